// The card commands of the memory-card manager. Insert and eject change only
// the slot entries (the next Apply writes them); the commands that change
// files are not built yet.

#include "gui/settings/MemoryCardList.h"

#include "Utilities/Console.h"

#include <wx/filefn.h>
#include <wx/intl.h>

namespace
{
	// The card files the commands make get this extension.
	const wxChar* const NewCardExtension = wxT(".ps2");
	constexpr size_t MinCardNameLength = 5;

	wxString CardName(const McdListItem& entry)
	{
		return entry.Filename.GetFullName();
	}
} // namespace

wxString MemoryCardList::PortLabel(int slot)
{
	const unsigned port = FileMcdPortOfSlot(unsigned(slot)) + 1;
	if (slot < 2)
		return wxT(" ") + wxString::Format(_("Port-%u / Multitap-%u--Port-1"), port, port);
	return wxT(" ") + wxString::Format(_("             Multitap-%u--Port-%u"), port, FileMcdMultitapSlotOfSlot(unsigned(slot)) + 1);
}

wxString MemoryCardList::AskNewCardName(const wxString& message, const wxString& caption, const wxString& errorFormat)
{
	const std::string folder(GetMcdPath().ToString().utf8_str());
	for (;;)
	{
		const wxString answer = AskText(message, caption);
		if (answer.IsEmpty())
			return wxEmptyString;
		const wxString name = answer + NewCardExtension;
		const std::pair<bool, wxString> check = CheckNewMcdFilename(folder, std::string(name.utf8_str()), MinCardNameLength);
		if (check.first)
			return name;
		ShowAlert(caption, wxString::Format(errorFormat, check.second));
	}
}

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
	for (int row = 0; row < CountVisibleSlots(); ++row)
	{
		const McdListItem& slot = GetCard(row);
		choices.Add(PortLabel(slot.Slot) + wxT("   ( ") + (slot.IsPresent ? CardName(slot) : wxString(_("Empty"))) + wxT(" )"));
	}
	const int target = AskChoice(wxString::Format(_("Select a target port for '%s'"), CardName(entry)), _("Insert card"), choices);
	if (target < 0 || target >= CountVisibleSlots())
		return;

	McdListItem& dest = GetCard(target);
	const bool enabled = dest.IsPresent ? dest.IsEnabled : true;
	// The rescan below replaces the folder entries; keep the name.
	const wxFileName card = entry.Filename;
	UnassignFile(card);
	dest.Filename = card;
	dest.IsPresent = true;
	dest.IsEnabled = enabled;
	RebuildList();
}

void MemoryCardList::CreateCard(McdListItem& entry)
{
	if (entry.IsPresent)
		Console.WriteLn(wxT("Error: Aborted: create mcd invoked but but a file is already associated."));
}

void MemoryCardList::DeleteCard(McdListItem& entry)
{
	if (!entry.IsPresent)
		Console.WriteLn(wxT("Error: Aborted: delete mcd invoked but but a file is not associated."));
}

void MemoryCardList::RenameCard(McdListItem& entry)
{
	if (!entry.IsPresent)
		Console.WriteLn(wxT("Error: Aborted: Rename mcd invoked but no file is associated."));
}

bool MemoryCardList::DuplicateCard(McdListItem&, McdListItem&)
{
	return false;
}
