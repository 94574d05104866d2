#pragma once

// The row of buttons every message box and confirmation ends in, the modal
// run that answers the pressed button, and the popup disabler: a check box
// with which the user makes the current answer permanent (stored under
// "/PopupDisablers" in the application's settings object).

#include "gui/toolkit/MsgButtons.h"
#include "gui/toolkit/PanelWithHelpers.h"

class wxCommandEvent;
class wxDialog;
class wxDialogWithHelpers;

class MessageButtonPanel : public wxPanelWithHelpers
{
public:
	MessageButtonPanel(wxWindow* parent, const MsgButtons& buttons);
	~MessageButtonPanel() override = default;

	virtual void AddActionButton(int id);
	virtual void AddCustomButton(int id, const wxString& label);
	// Ends the modal loop of the row's dialog with the clicked button's identifier.
	virtual void OnActionButtonClicked(wxCommandEvent& evt);

protected:
	void AddButton(int id, const wxString& label);
};

// Adds the row, focuses the best button and runs the dialog modally.
int AddMessageButtons(wxDialogWithHelpers& dialog, const MsgButtons& buttons);

// The stored answer of the key when there is one for a button of the set,
// else the answer of the dialog (stored when the check box was ticked).
int ShowDialogWithDisabler(wxDialogWithHelpers& dialog, const MsgButtons& buttons, const wxString& disablerKey);

// The part of the disabler that reads: the stored answer for the set, or
// -1 when the dialog must be shown.
int ParsePopupDisablerValue(const wxString& value, const MsgButtons& buttons);
