/*
 * Keeps a modal loop running until kvEvt_ThreadTaskComplete arrives, then reports the task's
 * outcome to the caller of ShowModal. The event handler only collects the completion and ends the
 * loop. A stored exception is rethrown after the loop has returned, so it does not pass through
 * event dispatch.
 */
#include "gui/toolkit/WaitForTaskDialog.h"

#include "gui/toolkit/AppCommandEvents.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"

#include <wx/intl.h>

wxIMPLEMENT_CLASS(WaitForTaskDialog, wxDialogWithHelpers);

WaitForTaskDialog::WaitForTaskDialog(const wxString& title, const wxString& heading)
	: wxDialogWithHelpers(nullptr, _("Waiting for tasks..."), MakeStandardDialogOptions())
{
	SetMinWidth(300);

	wxString text = heading;
	if (text.IsEmpty())
		text = title;
	if (text.IsEmpty())
		text = _("Waiting for task...");

	wxSizer& sizer = *GetSizer();
	SizerAddSpacer(sizer, 12);
	sizer.Add(&NewHeading(text)->Unwrapped(), kvSizerFlags::StdExpand(&sizer));
	SizerAddSpacer(sizer, 12);

	Bind(kvEvt_ThreadTaskComplete, &WaitForTaskDialog::OnTaskComplete, this);
}

void WaitForTaskDialog::OnTaskComplete(wxCommandEvent& evt)
{
	// Leaves the event unconsumed, so handlers further along still receive it.
	evt.Skip();
	// The task posted the record before it sent the event: this wait is short.
	m_sync.WaitForResult_NoExceptions();
	EndModal(wxID_OK);
}

int WaitForTaskDialog::ShowModal()
{
	const int result = wxDialogWithHelpers::ShowModal();
	m_sync.RethrowException();
	return result;
}
