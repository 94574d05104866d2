/*
 * Connects the list model to a virtual wxListView: the control asks for cell texts while drawing,
 * and the model answers from its snapshot. Keys go through BreakpointListKey and come back as a
 * selection change and an action, which the model carries out on the store. The rows on screen
 * follow such a change once Reload is called.
 */
#include "gui/debugger/BreakpointListView.h"

#include "gui/debugger/BreakpointDialog.h"
#include "gui/debugger/DisassemblyView.h"

BreakpointListView::BreakpointListView(wxWindow* parent, DebugInterface& cpu, DisassemblyView& disassembly)
	: wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
		  wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_NONE, wxDefaultValidator, L"listCtrl")
	, m_cpu(cpu)
	, m_disassemblyView(disassembly)
{
	InsertColumns();
	Bind(wxEVT_SIZE, &BreakpointListView::OnSize, this);
	Bind(wxEVT_KEY_DOWN, &BreakpointListView::OnKeyDown, this);
}

void BreakpointListView::InsertColumns()
{
	const int width = GetSize().GetWidth();
	for (int i = 0; i < BreakpointColumn_Count; i++)
		AppendColumn(BreakpointColumns[i].title, wxLIST_FORMAT_LEFT, BreakpointColumnWidth(i, width));
}

void BreakpointListView::ResizeColumns(int width)
{
	for (int i = 0; i < BreakpointColumn_Count; i++)
		SetColumnWidth(i, BreakpointColumnWidth(i, width));
}

void BreakpointListView::OnSize(wxSizeEvent& evt)
{
	ResizeColumns(evt.GetSize().GetWidth());
	evt.Skip(); // the list lays out its own header and rows
}

void BreakpointListView::Reload()
{
	m_model.Reload();
	m_rowCount = m_model.GetRowCount();
	// A virtual list holds no items and needs to be told their number; Refresh then makes it ask
	// for the texts again, even if the number is unchanged.
	SetItemCount(m_rowCount);
	Refresh();
}

wxString BreakpointListView::OnGetItemText(long item, long column) const
{
	return m_model.GetRowText(static_cast<int>(item), static_cast<int>(column),
		[this](uint32_t address) { return m_disassemblyView.GetOpcodeText(address); });
}

void BreakpointListView::SelectRow(int row)
{
	// Also filters out the -1 by which the key result leaves the selection alone.
	if (row < 0 || row >= m_rowCount)
		return;
	Select(row);
	Focus(row);
}

void BreakpointListView::OnKeyDown(wxKeyEvent& evt)
{
	// Never passed on: the list's own keys would move its selection too.
	const BreakpointKeyResult result = BreakpointListKey(evt.GetKeyCode(), static_cast<int>(GetFirstSelected()), m_rowCount);
	// The selection moves first, while m_rowCount still matches the rows on screen; the action
	// uses result.row, the row from before the move.
	SelectRow(result.selectRow);
	switch (result.action)
	{
		case BreakpointKeyAction::Remove: RemoveRow(result.row); break;
		case BreakpointKeyAction::Edit: EditRow(result.row); break;
		case BreakpointKeyAction::Toggle: ToggleEnabled(result.row); break;
		case BreakpointKeyAction::None: break;
	}
}

void BreakpointListView::RemoveRow(int row)
{
	m_model.RemoveRow(row);
}

void BreakpointListView::ToggleEnabled(int row)
{
	m_model.ToggleEnabled(row);
}

void BreakpointListView::EditRow(int row)
{
	m_model.EditRow(
		row,
		[this](BreakpointValues& values) {
			BreakpointDialog dialog(this, m_cpu);
			dialog.Values() = values;
			// The constructor has already shown default values, so the controls need writing again
			// after Values() is replaced.
			dialog.ShowValues();
			if (dialog.ShowModal() != wxID_OK)
				return false;
			// Reached after OK, when the dialog has parsed the fields and compiled the condition
			// that Apply will use.
			values = dialog.Values();
			return true;
		},
		m_cpu);
}
