#pragma once

// A dialog whose settings panels join its apply list, so its OK and Apply
// apply them all at once.

#include "gui/settings/PanelApplyList.h"
#include "gui/toolkit/DialogWithHelpers.h"

class BaseApplicableDialog : public wxDialogWithHelpers, public ApplyListHolder
{
	wxDECLARE_DYNAMIC_CLASS_NO_COPY(BaseApplicableDialog);

public:
	BaseApplicableDialog(); // for the class factory: no window
	// The minimum width is raised to 425 pixels and the minimize box added.
	BaseApplicableDialog(wxWindow* parent, const wxString& title, const DialogCreationOptions& options = MakeStandardDialogOptions());
	~BaseApplicableDialog() override;

	PanelApplyList& GetApplyList() override { return m_ApplyState; }
	wxString GetDialogName() const override;

	virtual void ReloadFromSettings() {}

protected:
	// Handles kvEvt_SettingsReload: the dialog's own one (posted once it is
	// built) calls ReloadFromSettings; the event travels on in any case.
	virtual void OnSettingsReloadEvent(wxCommandEvent& evt);

	PanelApplyList m_ApplyState;

private:
	void Init();
};
