#pragma once

// Driving the memory-card manager's card list panel as a user does: select
// a row, find a card's row, answer its name and port prompts.

#include "gui/settings/McdListView.h"
#include "gui/settings/MemoryCardListPanel.h"

#include "support/gui/ModalAnswerer.h"

#include <wx/choicdlg.h>
#include <wx/textdlg.h>

namespace McdTest
{
	// Only that row selected (none for -1), the buttons following it.
	inline void SelectRow(MemoryCardListPanel& panel, int row)
	{
		wxListView& view = *panel.GetListView();
		for (long sel = view.GetFirstSelected(); sel >= 0; sel = view.GetNextSelected(sel))
			view.Select(sel, false);
		if (row >= 0)
			view.Select(row);
		panel.UpdateButtons();
	}

	// The row showing the card of that name, -1 for none.
	inline int RowOf(MemoryCardListPanel& panel, const wxString& name)
	{
		for (int row = 0; row < panel.GetLength(); ++row)
			if (panel.GetCard(row).IsPresent && panel.GetCard(row).Filename.GetFullName() == name)
				return row;
		return -1;
	}

	// Types the answer into a name prompt.
	inline KvTest::ModalAnswerer::FillFn TypeText(const wxString& text)
	{
		return [text](wxDialog& dialog) { dynamic_cast<wxTextEntryDialog&>(dialog).SetValue(text); };
	}

	// Picks a row of the insert prompt.
	inline KvTest::ModalAnswerer::FillFn ChooseRow(int row)
	{
		return [row](wxDialog& dialog) { dynamic_cast<wxSingleChoiceDialog&>(dialog).SetSelection(row); };
	}
} // namespace McdTest
