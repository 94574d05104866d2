#pragma once

// The rows of the memory-card manager without its windows: the eight slot
// entries, the folder's cards that sit in no visible slot, the placeholder
// row between them, and the card commands (insert, eject, create, delete,
// rename, duplicate). What needs a window or the core thread (the name
// prompts, the message boxes, the create dialog, the close scope, the
// refresh of the view) is left to the owner, so the model also runs without
// a display.

#include "gui/settings/McdListItem.h"

#include "iop/FileMcd.h"

#include <wx/arrstr.h>

#include <memory>
#include <vector>

class AppConfig;
class BusyCursorScope;
class ICoreThreadScope;

class MemoryCardList : public IMcdList
{
public:
	MemoryCardList();
	~MemoryCardList() override = default;

	// IMcdList. GetLength is V + 1 + F: the visible slots, the placeholder
	// and the folder cards.
	int GetLength() const override;
	// Row -1 and row V are the placeholder; a row past the folder cards
	// throws std::out_of_range.
	McdListItem& GetCard(int idx) override;
	// The slot a row shows (rows past the slots answer their own number).
	int GetPort(int idx) const override;
	// Any of the eight slots, visible or not, by name with extension, exact case.
	bool IsFileInPort(const wxFileName& filename) const override;
	// Every slot holding the name is emptied and switched off.
	void UnassignFile(const wxFileName& filename) override;
	bool HasUnusedCards() const override { return !m_folderCards.empty(); }
	bool DuplicateCard(McdListItem& src, McdListItem& dest) override;

	int CountFolderCards() const { return int(m_folderCards.size()); }
	int CountVisibleSlots() const;
	McdListItem& GetFolderCard(int i);
	bool IsSlotVisible(int slot) const;
	// The folder's "*.ps2", "*.mcd" and "*.mcr" cards (extensions in any
	// case) that the probe accepts and no visible slot shows.
	void ScanCardFolder();
	bool IsFileInVisibleSlot(const wxFileName& file) const;
	// Probes every slot's card in the folder, then scans the folder.
	void ProbeSlotsAndFolder();

	// The slot entries from the settings' card records: an enabled card
	// missing from the folder is created (8 MB); a slot left without a
	// usable card is shown empty. Then the probe and the scan.
	void LoadSlotsFromSettings(const AppConfig& config);
	// Takes the settings' multitap switches; true when they changed.
	bool TakeMultitapSettings(const AppConfig& config);
	// Writes the eight card records, logs them and ejects every emulated
	// card for a moment, inside a close scope of the core thread.
	void ApplySlotsToSettings(AppConfig& config);

	McdListItem& GetSlotEntry(int slot) { return m_slots[slot]; }
	McdListItem& GetPlaceholder() { return m_placeholder; }
	bool IsMultitapEnabled(int port) const { return m_multitapEnabled[port != 0]; }

	// The card commands. The entry is changed in place.
	void InsertOrEjectCard(McdListItem& entry);
	void CreateCard(McdListItem& entry);
	void DeleteCard(McdListItem& entry);
	void RenameCard(McdListItem& entry);

	// " Port-1 / Multitap-1--Port-1" and the like: the slot's label in the
	// insert prompt.
	static wxString PortLabel(int slot);

	// What the owner supplies.
	// Writes the entries into the live settings (the dialog's Apply).
	virtual void Apply() = 0;
	// Rebuilds the rows from the files (probe and scan) and shows them.
	virtual void RebuildList() = 0;
	// Rescans the folder, then rebuilds.
	virtual void RescanAndRefresh() = 0;

protected:
	// A text prompt; empty for an empty answer or Cancel.
	virtual wxString AskText(const wxString& message, const wxString& caption) = 0;
	// A single-choice prompt; the chosen index, -1 for Cancel.
	virtual int AskChoice(const wxString& message, const wxString& caption, const wxArrayString& choices) = 0;
	virtual bool AskYesNo(const wxString& caption, const wxString& text) = 0;
	virtual void ShowAlert(const wxString& caption, const wxString& text) = 0;
	// Runs the create dialog; true with the new file's bare name once a card
	// was created.
	virtual bool RunCreateDialog(const wxString& suggestedName, wxString& createdName) = 0;
	// Holds the core thread closed (plug-ins closed) for the scope's life.
	virtual std::unique_ptr<ICoreThreadScope> CloseCoreThread() = 0;
	// The wait cursor of the given level for the scope's life (may be null).
	virtual std::unique_ptr<BusyCursorScope> ShowBusyCursor(int level) = 0;

	// The folder joined with the entry's name with extension.
	wxFileName CardPath(const McdListItem& entry) const;
	// Asks until CheckNewMcdFilename accepts "<answer>.ps2"; empty for an
	// empty answer. The refusal's text is shown in errorFormat ("%s").
	wxString AskNewCardName(const wxString& message, const wxString& caption, const wxString& errorFormat);

	McdListItem m_slots[McdSlotCount];
	std::vector<McdListItem> m_folderCards;
	McdListItem m_placeholder;
	bool m_multitapEnabled[2];
};
