// The card commands of the memory-card manager. Insert and eject change only
// the slot entries (the next Apply writes them); create, delete, rename and
// duplicate change files at once, with the core thread closed, and apply
// the slots themselves, so the dialog's Cancel does not undo them.

#include "gui/settings/MemoryCardList.h"

#include "gui/toolkit/BusyCursor.h"

#include "system/CoreThreadScope.h"

#include "Utilities/Console.h"

#include <wx/filefn.h>
#include <wx/intl.h>

namespace
{
	// The card files the commands make get this extension.
	const wxChar* const NewCardExtension = wxT(".ps2");
	// Checked against the name with its extension: 'a' becomes 'a.ps2', which has just 5
	// characters.
	constexpr size_t MinCardNameLength = 5;

	wxString CardName(const McdListItem& entry)
	{
		return entry.Filename.GetFullName();
	}
} // namespace

wxString MemoryCardList::PortLabel(int slot)
{
	const unsigned port = FileMcdPortOfSlot(unsigned(slot)) + 1;
	// Slots 0 and 1 are the console's own ports and also the first port of a multitap, so their
	// label carries both names; the others exist only on a multitap.
	if (slot < 2)
		return wxT(" ") + wxString::Format(_("Port-%u / Multitap-%u--Port-1"), port, port);
	return wxT(" ") + wxString::Format(_("             Multitap-%u--Port-%u"), port, FileMcdMultitapSlotOfSlot(unsigned(slot)) + 1);
}

// Asks again after each refused name, showing the reason, until a name passes the check or the
// answer is empty. An empty result means that the user gave up, and the callers then leave the
// files alone.
wxString MemoryCardList::AskNewCardName(const wxString& message, const wxString& caption, const wxString& errorFormat)
{
	const std::string folder(GetMcdPath().ToString().utf8_str());
	for (;;)
	{
		const wxString answer = AskText(message, caption);
		if (answer.IsEmpty())
			return wxEmptyString;
		// The extension is added whatever was typed, so 'x.ps2' becomes 'x.ps2.ps2'.
		const wxString name = answer + NewCardExtension;
		const std::pair<bool, wxString> check = CheckNewMcdFilename(folder, std::string(name.utf8_str()), MinCardNameLength);
		if (check.first)
			return name;
		ShowAlert(caption, wxString::Format(errorFormat, check.second));
	}
}

// Ejects an entry that is in a slot; for one in no slot, asks for a target port and puts the card
// there. The card file itself is not touched.
void MemoryCardList::InsertOrEjectCard(McdListItem& entry)
{
	if (entry.Slot >= 0)
	{
		entry.IsEnabled = false;
		entry.IsPresent = false;
		entry.Filename.Clear();
		RebuildList();
		return;
	}

	wxArrayString choices;
	// The choices follow the row order, so the chosen index is also the row to pass to GetCard.
	for (int row = 0; row < CountVisibleSlots(); ++row)
	{
		const McdListItem& slot = GetCard(row);
		choices.Add(PortLabel(slot.Slot) + wxT("   ( ") + (slot.IsPresent ? CardName(slot) : wxString(_("Empty"))) + wxT(" )"));
	}
	const int target = AskChoice(wxString::Format(_("Select a target port for '%s'"), CardName(entry)), _("Insert card"), choices);
	if (target < 0 || target >= CountVisibleSlots())
		return;

	McdListItem& dest = GetCard(target);
	// A card that replaces another keeps the slot's switch as it was; an empty slot is switched
	// on.
	const bool enabled = dest.IsPresent ? dest.IsEnabled : true;
	// The rescan below replaces the folder entries; keep the name.
	const wxFileName card = entry.Filename;
	// A card listed as unused may still sit in a hidden multitap slot, so it is taken out there
	// first.
	UnassignFile(card);
	dest.Filename = card;
	dest.IsPresent = true;
	dest.IsEnabled = enabled;
	RebuildList();
}

void MemoryCardList::CreateCard(McdListItem& entry)
{
	if (entry.IsPresent)
	{
		Console.WriteLn(wxT("Error: Aborted: create mcd invoked but but a file is already associated."));
		return;
	}

	const std::unique_ptr<ICoreThreadScope> closed = CloseCoreThread();
	wxString created;
	if (!RunCreateDialog(_("my memory card"), created))
		entry.IsEnabled = false;
	else
	{
		entry.IsEnabled = true;
		entry.Filename = wxFileName(created);
		entry.IsPresent = true;
		if (entry.Slot < 0)
			Console.WriteLn(wxT("Created a new unassigned card file: '%s'"), created.wc_str());
		else
			Console.WriteLn(wxT("setting new card to slot %u: '%s'"), unsigned(entry.Slot), created.wc_str());
	}
	Apply();
	RescanAndRefresh();
	if (closed)
		closed->AllowResume();
}

void MemoryCardList::DeleteCard(McdListItem& entry)
{
	if (!entry.IsPresent)
	{
		Console.WriteLn(wxT("Error: Aborted: delete mcd invoked but but a file is not associated."));
		return;
	}

	const wxString name = CardName(entry);
	// Only a formatted card needs a confirmation; an unformatted one is deleted at once.
	if (entry.IsFormatted &&
		!AskYesNo(_("Delete memory file?"),
			wxString::Format(_("You are about to delete the formatted memory card '%s'. All data on this card will be lost!  Are you absolutely and quite positively sure?"), name)))
		return;

	const std::unique_ptr<ICoreThreadScope> closed = CloseCoreThread();
	// A copy is needed: UnassignFile clears the entry's own file name when it matches, and a
	// reference to it would then no longer match the remaining slots.
	const wxFileName card = entry.Filename;
	const wxString path = CardPath(entry).GetFullPath();
	// The slot is switched off in the settings before the file goes, so that they do not name it
	// as an active card.
	entry.IsEnabled = false;
	Apply();

	if (wxRemoveFile(path))
	{
		// Every slot that held the card lets it go, hidden ones too: a slot
		// left naming the gone file would get an empty card of that name at
		// the next reload.
		UnassignFile(card);
		Apply();
	}
	else
		ShowAlert(_("Delete memory file?"), wxString::Format(_("Error: The memory card '%s' could not be deleted."), name));

	RescanAndRefresh();
	if (closed)
		closed->AllowResume();
}

void MemoryCardList::RenameCard(McdListItem& entry)
{
	if (!entry.IsPresent)
	{
		Console.WriteLn(wxT("Error: Aborted: Rename mcd invoked but no file is associated."));
		return;
	}

	const wxString caption = _("Rename memory card");
	const wxString newName = AskNewCardName(
		wxString::Format(_("Select a new name for the memory card '%s'\n( '.ps2' will be added automatically)"), CardName(entry)),
		caption, _("Error (%s)"));
	if (newName.IsEmpty())
		return;

	const std::unique_ptr<ICoreThreadScope> closed = CloseCoreThread();
	const bool enabled = entry.IsEnabled;
	// Copied because the loop below may rename this very entry, after which its name would no
	// longer match the other slots.
	const wxFileName oldName = entry.Filename;
	entry.IsEnabled = false;
	Apply();

	// The last argument forbids overwriting, so a file already at the new name makes the rename
	// fail.
	if (!wxRenameFile(CardPath(entry).GetFullPath(), GetMcdPath().Combine(wxFileName(newName)).GetFullPath(), false))
	{
		entry.IsEnabled = enabled;
		Apply();
		ShowAlert(caption, _("Error: Rename could not be completed.\n"));
	}
	else
	{
		// Every slot holding the card follows it, hidden ones too.
		for (McdListItem& slot : m_slots)
			if (slot.Filename.GetFullName() == oldName.GetFullName())
				slot.Filename = wxFileName(newName);
		entry.Filename = wxFileName(newName);
		entry.IsEnabled = enabled;
		Apply();
		RescanAndRefresh();
	}
	if (closed)
		closed->AllowResume();
}

bool MemoryCardList::DuplicateCard(McdListItem& src, McdListItem& dest)
{
	const wxString caption = _("Duplicate memory card");
	if (!src.IsPresent)
	{
		ShowAlert(caption, _("Failed: Can only duplicate an existing card."));
		return false;
	}
	// A target in no slot only means that the copy stays in the folder, so a card already on that
	// row is no obstacle: the copy gets a name of its own.
	if (dest.IsPresent && dest.Slot != -1)
	{
		ShowAlert(caption, _("Failed: Duplicate is only allowed to an empty PS2-Port or to the file system."));
		return false;
	}

	const wxString newName = AskNewCardName(_("Select a name for the duplicate\n( '.ps2' will be added automatically)"), caption, _("Failed: %s"));
	if (newName.IsEmpty())
		return false;

	dest.Filename = wxFileName(newName);
	const wxString srcPath = CardPath(src).GetFullPath();
	const wxString destPath = CardPath(dest).GetFullPath();

	const std::unique_ptr<BusyCursorScope> busy = ShowBusyCursor(2);
	const std::unique_ptr<ICoreThreadScope> closed = CloseCoreThread();
	// Noted before the copy, so that a failed one removes only a file it made itself and not one
	// that was there before.
	const bool existed = wxFileName::Exists(destPath);
	if (!wxCopyFile(srcPath, destPath, false))
	{
		// What was written of the copy goes: a cut-off card of an accepted
		// length would be listed as a card.
		if (!existed && wxFileName::FileExists(destPath))
			wxRemoveFile(destPath);
		ShowAlert(_("Copy failed!"), wxString::Format(_("Failed: Destination memory card '%s' is in use."), CardName(dest)) + wxT("\n\n"));
		if (closed)
			closed->AllowResume();
		return false;
	}

	ShowAlert(_("Success"), wxString::Format(_("Memory card '%s' duplicated to '%s'."), CardName(src), CardName(dest)));
	dest.IsPresent = true;
	dest.IsEnabled = true;
	Apply();
	RebuildList();
	if (closed)
		closed->AllowResume();
	return true;
}
