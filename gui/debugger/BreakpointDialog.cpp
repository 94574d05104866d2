/*
 * Builds the breakpoint form and moves data between its controls and one set of values, m_values.
 * The Load and Prepare methods fill m_values and then call ShowValues, which writes the controls.
 * The way back runs on OK: OnOk calls ParseInput, which copies the check boxes and lets m_values
 * parse the three texts, and the dialog closes when that succeeds. None of these methods changes
 * the breakpoint store; that is left to Apply, which relies on a successful parse because the
 * condition is compiled during it.
 */
#include "gui/debugger/BreakpointDialog.h"

#include "gui/debugger/DebuggerMessageBox.h"
#include "gui/toolkit/WindowSizing.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

BreakpointDialog::BreakpointDialog(wxWindow* parent, DebugInterface& cpu)
	: wxDialog(parent, wxID_ANY, L"Breakpoint", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, L"dialog")
	, m_cpu(cpu)
{
	auto label = [this](const wxString& text) { return new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, L"staticText"); };
	// Wide enough for a whole address, "0x" and eight hex digits.
	auto text = [this]() {
		wxTextCtrl* field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"text");
		kvFitWidthToDigits(field, 10);
		return field;
	};
	auto check = [this](const wxString& text) { return new wxCheckBox(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxCHK_2STATE, wxDefaultValidator, L"check"); };

	wxStaticText* addressLabel = label(L"Address");
	addressEdit = text();
	wxStaticText* sizeLabel = label(L"Size");
	sizeEdit = text();
	// wxRB_GROUP starts a group, and radio buttons created later without it join, so Memory has to
	// be created before Execute for the two to exclude each other.
	memoryRadio = new wxRadioButton(this, wxID_ANY, L"Memory", wxDefaultPosition, wxDefaultSize, wxRB_GROUP, wxDefaultValidator, L"radioButton");
	executeRadio = new wxRadioButton(this, wxID_ANY, L"Execute", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"radioButton");
	readCheck = check(L"Read");
	writeCheck = check(L"Write");
	onChangeCheck = check(L"On change");
	// The grid fills row by row, two cells each. This empty label takes the cell beside Read, so
	// that Write starts the third row with On change next to it.
	wxStaticText* filler = label(wxEmptyString);
	wxStaticText* conditionLabel = label(L"Condition");
	conditionEdit = text();
	enabledCheck = check(L"Enabled");
	logCheck = check(L"Log");
	okButton = new wxButton(this, wxID_OK, L"OK", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"button");
	cancelButton = new wxButton(this, wxID_CANCEL, L"Cancel", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"button");

	const int centredLabel = wxALIGN_CENTER_VERTICAL | wxBOTTOM;
	auto* leftGrid = new wxFlexGridSizer(2, 2, 7, 7);
	leftGrid->Add(addressLabel, 0, centredLabel, 1);
	leftGrid->Add(addressEdit, 1);
	leftGrid->Add(sizeLabel, 0, centredLabel, 1);
	leftGrid->Add(sizeEdit, 1);

	auto* rightGrid = new wxFlexGridSizer(3, 2, 7, 7);
	rightGrid->Add(memoryRadio, 1);
	rightGrid->Add(executeRadio, 1, wxLEFT, 8);
	rightGrid->Add(readCheck, 1);
	rightGrid->Add(filler, 1);
	rightGrid->Add(writeCheck, 1);
	rightGrid->Add(onChangeCheck, 1, wxLEFT, 8);

	auto* topRow = new wxBoxSizer(wxHORIZONTAL);
	topRow->Add(leftGrid, 1, wxLEFT | wxRIGHT | wxTOP, 8);
	topRow->Add(rightGrid, 1, wxLEFT | wxRIGHT | wxTOP, 8);

	auto* conditionRow = new wxBoxSizer(wxHORIZONTAL);
	conditionRow->Add(conditionLabel, 0, centredLabel, 1);
	conditionRow->AddSpacer(7);
	conditionRow->Add(conditionEdit, 1, wxEXPAND);

	auto* bottomRow = new wxBoxSizer(wxHORIZONTAL);
	bottomRow->AddStretchSpacer(1);
	bottomRow->Add(enabledCheck, 0, centredLabel, 1);
	bottomRow->AddSpacer(8);
	bottomRow->Add(logCheck, 0, centredLabel, 1);
	bottomRow->AddSpacer(8);
	bottomRow->Add(okButton, 1);
	bottomRow->AddSpacer(4);
	bottomRow->Add(cancelButton, 1);

	auto* mainColumn = new wxBoxSizer(wxVERTICAL);
	mainColumn->Add(topRow);
	mainColumn->AddSpacer(5);
	mainColumn->Add(conditionRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
	mainColumn->AddSpacer(5);
	mainColumn->Add(bottomRow, 0, wxALL, 8);

	// One width for the three labels, so that their fields line up.
	int labelWidth = 0;
	// The first pass finds the widest label and the second gives that width to all three, keeping
	// their own heights. Both must run before SetSizerAndFit, which computes the dialog's size
	// from these minimum sizes.
	for (wxStaticText* l : {addressLabel, sizeLabel, conditionLabel})
		labelWidth = std::max(labelWidth, l->GetBestSize().GetWidth());
	for (wxStaticText* l : {addressLabel, sizeLabel, conditionLabel})
		l->SetMinSize(wxSize(labelWidth, l->GetBestSize().GetHeight()));

	// Tab order follows the rows of the layout rather than creation.
	wxWindow* tabOrder[] = {addressEdit, memoryRadio, executeRadio, sizeEdit, readCheck, writeCheck,
		onChangeCheck, conditionEdit, enabledCheck, logCheck, okButton, cancelButton};
	// Starts at 1 because each control is placed behind its predecessor. The radio buttons thus
	// come between the address and size fields, although both fields were created before them.
	for (size_t i = 1; i < std::size(tabOrder); i++)
		tabOrder[i]->MoveAfterInTabOrder(tabOrder[i - 1]);

	SetSizerAndFit(mainColumn);
	okButton->SetDefault();

	Bind(wxEVT_RADIOBUTTON, &BreakpointDialog::OnRadioChanged, this);
	// Bound to the button itself, so OnOk sees the click before the dialog's own handling of
	// wxID_OK and can hold it back.
	okButton->Bind(wxEVT_BUTTON, &BreakpointDialog::OnOk, this);

	// Needs every control to exist. With the default values it selects Memory and leaves the
	// address field empty.
	ShowValues();
}

void BreakpointDialog::LoadBreakpoint(const ExecBreakpoint& breakpoint)
{
	m_values.LoadBreakpoint(breakpoint);
	ShowValues();
}

void BreakpointDialog::LoadMemCheck(const MemoryCheck& check)
{
	m_values.LoadMemCheck(check);
	ShowValues();
}

void BreakpointDialog::PrepareNewBreakpoint(uint32_t address)
{
	m_values.PrepareNewBreakpoint(address);
	ShowValues();
}

// Size, accesses and logging apply to memory checks, the condition to execution breakpoints.
// Address and Enabled serve both kinds and are never disabled here. It reads m_values rather than
// the radio buttons, so isMemCheck must be up to date before the call.
void BreakpointDialog::EnableControls()
{
	const bool memory = m_values.isMemCheck;
	for (wxWindow* w : std::initializer_list<wxWindow*>{readCheck, writeCheck, onChangeCheck, sizeEdit, logCheck})
		w->Enable(memory);
	conditionEdit->Enable(!memory);
}

void BreakpointDialog::ShowValues()
{
	const BreakpointValues& v = m_values;
	executeRadio->SetValue(!v.isMemCheck);
	memoryRadio->SetValue(v.isMemCheck);
	readCheck->SetValue(v.accessRead);
	writeCheck->SetValue(v.accessWrite);
	onChangeCheck->SetValue(v.accessOnChange);
	enabledCheck->SetValue(v.isEnabled);
	logCheck->SetValue(v.logAccess);
	EnableControls();
	// ChangeValue sets the text without sending a text event. With NoAddress the field keeps what
	// it shows, instead of displaying 0xFFFFFFFF.
	if (v.startAddress != BreakpointValues::NoAddress)
		addressEdit->ChangeValue(wxString::Format(L"0x%08X", v.startAddress));
	sizeEdit->ChangeValue(wxString::Format(L"0x%08X", v.rangeSize));
	conditionEdit->ChangeValue(wxString(v.conditionString));
}

// Handles both radio buttons, whose events travel up to the dialog. Only the kind is stored at
// once, because EnableControls depends on it; the other controls are read on OK.
void BreakpointDialog::OnRadioChanged(wxCommandEvent& evt)
{
	m_values.isMemCheck = memoryRadio->GetValue();
	EnableControls();
	evt.Skip();
}

void BreakpointDialog::OnOk(wxCommandEvent& evt)
{
	// Without Skip the click ends here, so after a failed parse the dialog stays open with the
	// user's input.
	if (ParseInput())
		evt.Skip(); // the dialog's own OK handling ends the modal loop
}

bool BreakpointDialog::ParseInput()
{
	BreakpointValues& v = m_values;
	// The kind must be stored before the texts are parsed, since it decides whether the size is
	// evaluated at all. A failed attempt leaves the values read so far in m_values.
	v.isMemCheck = memoryRadio->GetValue();
	v.accessRead = readCheck->GetValue();
	v.accessWrite = writeCheck->GetValue();
	v.isEnabled = enabledCheck->GetValue();
	v.logAccess = logCheck->GetValue();
	v.accessOnChange = onChangeCheck->GetValue();

	const BreakpointFieldTexts texts{addressEdit->GetValue().ToStdString(), sizeEdit->GetValue().ToStdString(),
		conditionEdit->GetValue().ToStdString()};
	wxTextCtrl* failed = nullptr;
	// Any result but None picks the field at fault, so failed is set when the message below quotes
	// its text.
	switch (v.ParseInput(m_cpu, texts))
	{
		case BreakpointField::None: return true;
		case BreakpointField::Address: failed = addressEdit; break;
		case BreakpointField::Size: failed = sizeEdit; break;
		case BreakpointField::Condition: failed = conditionEdit; break;
	}
	ShowDebuggerError(wxString::Format(L"Invalid expression \"%s\".", failed->GetValue()), L"Error", this);
	return false;
}
