#pragma once

// The "Breakpoints" page of a CPU tab: every memory check and every
// execution breakpoint the user placed, in a virtual report list drawn from
// a snapshot of the breakpoint store that the debugger frame reloads after
// each change. Delete removes the selected entry, Space enables or
// disables it, Enter edits it in the breakpoint dialog. The rules live in
// BreakpointListModel; this window shows them and routes keys.

#include "gui/debugger/BreakpointListModel.h"

#include <wx/listctrl.h>

class DebugInterface;
class DisassemblyView;

class BreakpointListView : public wxListView
{
public:
	BreakpointListView(wxWindow* parent, DebugInterface& cpu, DisassemblyView& disassembly);

	void Reload();
	void RemoveRow(int row);
	void ToggleEnabled(int row);
	void EditRow(int row);

	const BreakpointListModel& Model() const { return m_model; }

protected:
	wxString OnGetItemText(long item, long column) const override;

private:
	void InsertColumns();
	void ResizeColumns(int width);
	void OnSize(wxSizeEvent& evt);
	void OnKeyDown(wxKeyEvent& evt);
	void SelectRow(int row);

	BreakpointListModel m_model;
	DebugInterface& m_cpu;
	DisassemblyView& m_disassemblyView;
	int m_rowCount = 0;
};
