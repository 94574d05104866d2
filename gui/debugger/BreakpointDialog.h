#pragma once

// The dialog that creates or edits one entry of the breakpoint store: an
// execution breakpoint (address, enabled, condition) or a memory check
// (range, accesses watched, what a hit does). Addresses and sizes are
// debugger expressions. The opener shows it modally and, on OK, removes the
// entry it edits (if any) and calls Apply.

#include "gui/debugger/BreakpointValues.h"

#include <wx/dialog.h>

class DebugInterface;
class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

class BreakpointDialog : public wxDialog
{
public:
	BreakpointDialog(wxWindow* parent, DebugInterface& cpu);

	void LoadBreakpoint(const ExecBreakpoint& breakpoint);
	void LoadMemCheck(const MemoryCheck& check);
	void PrepareNewBreakpoint(uint32_t address);
	// Values to controls; call after changing Values() directly.
	void ShowValues();
	void Apply() { m_values.Apply(m_cpu); }

	BreakpointValues& Values() { return m_values; }

private:
	void EnableControls();
	void OnRadioChanged(wxCommandEvent& evt);
	void OnOk(wxCommandEvent& evt);
	bool ParseInput();

	DebugInterface& m_cpu;
	wxTextCtrl* addressEdit;
	wxTextCtrl* sizeEdit;
	wxRadioButton* memoryRadio;
	wxRadioButton* executeRadio;
	wxCheckBox* readCheck;
	wxCheckBox* writeCheck;
	wxCheckBox* onChangeCheck;
	wxTextCtrl* conditionEdit;
	wxCheckBox* enabledCheck;
	wxCheckBox* logCheck;
	wxButton* okButton;
	wxButton* cancelButton;
	BreakpointValues m_values;
};
