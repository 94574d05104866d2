#pragma once

// One row of the memory-card manager's list (a console slot, the separator
// row, or a card file of the folder) and the interface through which the
// list view and its drop target reach the panel that owns the rows.

#include "Utilities/Path.h"

#include <wx/datetime.h>
#include <wx/filename.h>

#include <cstdint>

struct McdListItem
{
	// 0-7, or -1 for a row in no slot (the separator row, a folder card).
	int Slot = -1;
	// A card file is attached to the row.
	bool IsPresent = false;
	wxFileName Filename;
	// The card holds the console's file system.
	bool IsFormatted = false;
	bool IsPSX = false;
	// MB for a PS2 card, Mbit for a PS1 card.
	uint32_t SizeInMB = 0;
	wxDateTime DateCreated;
	wxDateTime DateModified;
	// The slot is switched on.
	bool IsEnabled = false;
};

class IMcdList
{
public:
	virtual ~IMcdList() = default;

	// Re-reads the folder and the slots and refreshes the list.
	virtual void RefreshMcds() = 0;
	// Visible slots, one separator row, and the card files in no slot.
	virtual int GetLength() const = 0;
	virtual McdListItem& GetCard(int idx) = 0;
	// The slot that a row shows.
	virtual int GetPort(int idx) const = 0;
	// The card folder chosen in the panel.
	virtual wxDirName GetMcdPath() const = 0;
	virtual void PublicApply() = 0;
	// One of the eight slots holds a file of that name.
	virtual bool IsFileInPort(const wxFileName& filename) const = 0;
	// Every slot holding a file of that name loses it.
	virtual void UnassignFile(const wxFileName& filename) = 0;
	// At least one card file of the folder is in no slot.
	virtual bool HasUnusedCards() const = 0;
	virtual bool DuplicateCard(McdListItem& src, McdListItem& dest) = 0;
};
