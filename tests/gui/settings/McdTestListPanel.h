/*
 * Serves as both the settings page and the row source that its list view reads. Settings flow into
 * the slot rows on a reload, the folder scan then fills the rows below them, and the view is told
 * the new row count and fetches cards by index. Unassigning or duplicating changes only the rows
 * held here, and the live settings follow when the panel is applied.
 */
#pragma once

// A small card list panel for the memory-card manager's tests: the two port
// slots of the live settings, the separator row, and the "*.ps2" files of
// the card folder that sit in no slot. It keeps its column widths in the
// group "MemoryCardListPanel" of the UI settings.

#include "gui/app/AppConfig.h"
#include "gui/settings/ApplicableConfigPanel.h"
#include "gui/settings/McdDragDrop.h"
#include "gui/settings/McdListItem.h"
#include "gui/settings/McdListView.h"
#include "gui/toolkit/DialogPositions.h"

#include "iop/FileMcd.h"

#include "Utilities/IniInterface.h"

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/sizer.h>

#include <vector>

namespace SettingsTest
{
	class McdTestListPanel : public BaseApplicableConfigPanel, public IMcdList
	{
	public:
		static constexpr int SlotRows = 2;

		explicit McdTestListPanel(wxWindow* parent)
			: BaseApplicableConfigPanel(parent)
			, View(new McdSimpleListView(this))
			, Target(new McdDropTarget(View))
		{
			View->SetDropTarget(Target);
			View->SetMinSize(wxSize(600, 200));
			GetSizer()->Add(View, wxSizerFlags(1).Expand());
			// DuplicateCard tells a slot from other rows by this number. A reload does not set it
			// again, so code that replaces a whole slot item must keep it.
			for (int slot = 0; slot < SlotRows; ++slot)
				Slots[slot].Slot = slot;
			LoadSaveColumns(true);
			View->SetInterface(this);
		}
		// Saved in the destructor body because the view, a child window, is destroyed only later
		// by the base class.
		~McdTestListPanel() override { LoadSaveColumns(false); }

		void LoadSaveColumns(bool loading)
		{
			wxConfigBase* settings = kvGetDialogSettings();
			if (!settings)
				return;
			if (loading)
			{
				IniLoader loader(settings);
				ScopedIniGroup group(loader, wxT("MemoryCardListPanel"));
				View->LoadSaveColumns(loader);
			}
			else
			{
				IniSaver saver(settings);
				{
					// The inner block leaves the group before the flush.
					ScopedIniGroup group(saver, wxT("MemoryCardListPanel"));
					View->LoadSaveColumns(saver);
				}
				saver.Flush();
			}
		}

		void Apply() override
		{
			// An empty slot stores a blank file name but keeps its enabled flag. Settings slots
			// past the first two are left alone.
			for (int slot = 0; slot < SlotRows; ++slot)
				g_AppConfig->McdSlots[slot] = {Slots[slot].IsPresent ? Slots[slot].Filename : wxFileName(), Slots[slot].IsEnabled};
		}
		void ReloadFromSettings() override
		{
			++Reloads;
			for (int slot = 0; slot < SlotRows; ++slot)
			{
				const McdSlotOptions& options = g_AppConfig->McdSlots[slot];
				Slots[slot].Filename = options.Filename;
				Slots[slot].IsPresent = options.Filename.HasName();
				Slots[slot].IsEnabled = options.Enabled;
			}
			// The slots must be filled first, since the scan leaves out files that IsFileInPort
			// finds in them.
			RefreshMcds();
		}

		void RefreshMcds() override
		{
			if (ScanFolder)
			{
				// Rebuilding the vector invalidates references that GetCard gave out for folder
				// rows.
				Folder.clear();
				wxArrayString files;
				wxDir::GetAllFiles(GetMcdPath().ToString(), &files, wxT("*.ps2"), wxDIR_FILES);
				files.Sort();
				for (const wxString& file : files)
				{
					McdListItem item;
					item.IsPresent = true;
					item.Filename = wxFileName(wxFileName(file).GetFullName());
					// The cast drops any fraction, so a file shorter than McdBytesPerMB counts as
					// 0.
					item.SizeInMB = uint32_t(wxFileName::GetSize(file).GetValue() / McdBytesPerMB);
					if (!IsFileInPort(item.Filename))
						Folder.push_back(item);
				}
			}
			View->SetCardCount(GetLength());
		}
		int GetLength() const override { return SlotRows + 1 + int(Folder.size()); }
		McdListItem& GetCard(int idx) override
		{
			if (idx < SlotRows)
				return Slots[idx];
			if (idx == SlotRows)
				return Separator;
			// Rows 0 and 1 are slots and row 2 the separator, so row 3 is Folder entry 0. An index
			// past the end throws.
			return Folder.at(idx - SlotRows - 1);
		}
		int GetPort(int idx) const override { return idx < SlotRows ? idx : -1; }
		wxDirName GetMcdPath() const override { return g_AppConfig->Folders.MemoryCards; }
		void PublicApply() override { Apply(); }
		bool IsFileInPort(const wxFileName& filename) const override
		{
			for (const McdListItem& slot : Slots)
				if (slot.IsPresent && slot.Filename.GetFullName() == filename.GetFullName())
					return true;
			return false;
		}
		// Empties every slot with that name without a rescan, so the file joins the folder rows
		// only at the next RefreshMcds.
		void UnassignFile(const wxFileName& filename) override
		{
			++Unassigns;
			for (McdListItem& slot : Slots)
				if (slot.Filename.GetFullName() == filename.GetFullName())
				{
					slot.Filename.Clear();
					slot.IsPresent = false;
					slot.IsEnabled = false;
				}
		}
		bool HasUnusedCards() const override { return !Folder.empty(); }
		// Copies the card beside itself as "copy of <name>", into the
		// destination when that is a slot.
		bool DuplicateCard(McdListItem& src, McdListItem& dest) override
		{
			// Counted before the checks, so refused and failed attempts are included.
			++Duplicates;
			if (!DuplicateAnswer || !src.IsPresent)
				return false;
			const wxFileName copy(wxT("copy of ") + src.Filename.GetFullName());
			// wxCopyFile overwrites by default, so a second copy of the same card replaces the
			// first.
			if (!wxCopyFile(GetMcdPath().Combine(src.Filename).GetFullPath(), GetMcdPath().Combine(copy).GetFullPath()))
				return false;
			if (dest.Slot >= 0)
			{
				dest.Filename = copy;
				dest.IsPresent = true;
				dest.IsEnabled = true;
			}
			return true;
		}

		McdSimpleListView* View;
		McdDropTarget* Target; // owned by the view
		McdListItem Slots[SlotRows];
		McdListItem Separator;
		std::vector<McdListItem> Folder;
		// Off: the rows stay as a test set them.
		bool ScanFolder = true;
		bool DuplicateAnswer = true;
		int Reloads = 0;
		int Unassigns = 0;
		int Duplicates = 0;
	};
} // namespace SettingsTest
