/*
 * Translates between button identifiers, the names under which answers are stored and the flags of
 * a set, using one table. Identifiers of the custom button are dealt with before the table is
 * searched. HasButton decides membership, and both the name lookup and the choice of focus rely on
 * it.
 */
#include "gui/toolkit/MsgButtons.h"

#include <wx/defs.h>
#include <wx/window.h>

namespace
{
	struct ButtonEntry
	{
		int id;
		// All bits are needed: Yes to all takes 4 | 16 = 20, and a set with Yes alone gives 4 & 20
		// = 4, so it lacks that button.
		uint32_t flags; // what the set must hold for the button
		const wxChar* name;
	};

	// In the order the name lookup tries them.
	const ButtonEntry s_buttons[] = {
		{wxID_OK, MsgButtons::OK, L"ok"},
		{wxID_CANCEL, MsgButtons::Cancel, L"cancel"},
		{wxID_APPLY, MsgButtons::Apply, L"apply"},
		{wxID_YES, MsgButtons::Yes, L"yes"},
		{wxID_NO, MsgButtons::No, L"no"},
		{wxID_YESTOALL, MsgButtons::Yes | MsgButtons::AllowToAll, L"yestoall"},
		{wxID_NOTOALL, MsgButtons::No | MsgButtons::AllowToAll, L"notoall"},
		{wxID_ABORT, MsgButtons::Abort, L"abort"},
		{wxID_RETRY, MsgButtons::Retry, L"retry"},
		{wxID_IGNORE, MsgButtons::Ignore, L"ignore"},
		{wxID_RESET, MsgButtons::Reset, L"reset"},
		{wxID_CLOSE, MsgButtons::Close, L"close"},
	};

	const ButtonEntry* FindEntry(int id)
	{
		for (const ButtonEntry& entry : s_buttons)
			if (entry.id == id)
				return &entry;
		return nullptr;
	}

	// Negative values count too, so with a custom label HasButton accepts the -1 and -3 of
	// ButtonNameToId; ParsePopupDisablerValue also tests for 5000 and up.
	bool IsCustomId(int id) { return id < 5000; }
} // namespace

bool MsgButtons::HasButton(int id) const
{
	if (IsCustomId(id))
		return !customLabel.IsEmpty();
	const ButtonEntry* entry = FindEntry(id);
	return entry && Has(entry->flags);
}

void MsgButtons::SetBestFocus() const
{
	// A set of Yes and No has no OK, so No gets the focus.
	const int order[] = {wxID_OK, wxID_NO, wxID_CLOSE, wxID_RETRY};
	for (int id : order)
		if (HasButton(id) && SetFocusById(id))
			return;
}

wxString ButtonIdToName(int id, const MsgButtons& buttons)
{
	if (IsCustomId(id))
		return buttons.customId;
	const ButtonEntry* entry = FindEntry(id);
	return entry ? wxString(entry->name) : wxString();
}

int ButtonNameToId(const wxString& name, const MsgButtons& buttons)
{
	if (name.IsEmpty())
		return -1;
	// The comparison is exact and the table's names are lower case, so callers must lower the text
	// first.
	for (const ButtonEntry& entry : s_buttons)
		if (entry.id != wxID_CLOSE && buttons.HasButton(entry.id) && name == entry.name)
			return entry.id;
	// The custom answer shows the dialog again; anything else names no button.
	if (!buttons.customLabel.IsEmpty() && name == buttons.customId)
		return -1;
	return -3;
}

bool SetFocusById(int id)
{
	// Without a parent the search covers all top-level windows.
	wxWindow* found = wxWindow::FindWindowById(id);
	if (!found)
		return false;
	found->SetFocus();
	return true;
}
