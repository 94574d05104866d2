#pragma once

// Message boxes and the assertion dialog, from any thread. Off the GUI thread
// the request travels to the GUI thread in a message-box event and the caller
// blocks (not cancellable) until the user has answered; an exception raised
// while the dialog was built or shown is rethrown in the caller's thread.

#include "gui/toolkit/AppEvents.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/MsgButtons.h"

class BaseMessageBoxEvent : public kvActionEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(BaseMessageBoxEvent);

public:
	explicit BaseMessageBoxEvent(const wxString& content = wxEmptyString, SynchronousActionState* state = nullptr);
	BaseMessageBoxEvent(const BaseMessageBoxEvent& src) = default;

	wxEvent* Clone() const override { return new BaseMessageBoxEvent(*this); }

	// The identifier stored by the GUI thread.
	int DispatchAndWait();

	// A box posted by another thread waits while another posted box is open,
	// so the boxes show one after the other, never one inside the other.
	void InvokeEvent() override;

protected:
	void DoInvoke() override;
	// Cancel, showing nothing.
	virtual int DoShowDialog();

	wxString m_Content;
	bool m_Posted = false; // came from another thread
};

class kvMessageBoxEvent : public BaseMessageBoxEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(kvMessageBoxEvent);

public:
	kvMessageBoxEvent(const wxString& title = wxEmptyString, const wxString& content = wxEmptyString,
		const MsgButtons& buttons = MsgButtons());
	kvMessageBoxEvent(const kvMessageBoxEvent& src) = default;

	wxEvent* Clone() const override { return new kvMessageBoxEvent(*this); }

protected:
	int DoShowDialog() override;

	wxString m_Title;
	MsgButtons m_Buttons;
};

class kvAssertionEvent : public BaseMessageBoxEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(kvAssertionEvent);

public:
	explicit kvAssertionEvent(const wxString& content = wxEmptyString, const wxString& trace = wxEmptyString);
	kvAssertionEvent(const kvAssertionEvent& src) = default;

	wxEvent* Clone() const override { return new kvAssertionEvent(*this); }

protected:
	int DoShowDialog() override;

	wxString m_Stacktrace;
};

// Offers to stop the program (Yes), continue (No) or ignore later assertions.
class AssertionDialog : public wxDialogWithHelpers
{
public:
	AssertionDialog(const wxString& text, const wxString& stacktrace);
	~AssertionDialog() override = default;
};

// The GUI-thread body of a message box; off the GUI thread it answers cancel.
int ShowMessageDialog(const wxString& caption, const wxString& text, const MsgButtons& buttons);

int ShowMessageBox(const wxString& caption, const wxString& text, const MsgButtons& buttons);
bool ShowYesNoBox(const wxString& caption, const wxString& text);
bool ShowOkCancelBox(const wxString& caption, const wxString& text);
// False, once the user has closed the OK-only box.
bool ShowAlertBox(const wxString& caption, const wxString& text);
// wxID_YES stop, wxID_NO continue, wxID_IGNORE ignore later ones, wxID_CANCEL closed.
int ShowAssertionBox(const wxString& text, const wxString& stacktrace);
