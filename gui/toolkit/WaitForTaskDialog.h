#pragma once

// A modal dialog that stays up while a background task runs. The task stores
// its exception (if any) in the dialog's completion record, posts the record
// and then sends kvEvt_ThreadTaskComplete to the dialog, which closes; the
// exception is rethrown to the caller of ShowModal.

#include "gui/toolkit/AppEvents.h"
#include "gui/toolkit/DialogWithHelpers.h"

class WaitForTaskDialog : public wxDialogWithHelpers
{
	wxDECLARE_CLASS(WaitForTaskDialog);

public:
	// The heading: heading, else title, else "Waiting for task...".
	explicit WaitForTaskDialog(const wxString& title = wxEmptyString, const wxString& heading = wxEmptyString);
	~WaitForTaskDialog() override = default;

	SynchronousActionState& GetSyncState() { return m_sync; }

	// The loop's result (wxID_OK when the task completed); rethrows the task's exception.
	int ShowModal() override;

protected:
	void OnTaskComplete(wxCommandEvent& evt);

	SynchronousActionState m_sync;
};
