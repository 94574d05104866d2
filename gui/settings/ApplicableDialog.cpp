/*
 * Fills a dialog after its construction: the constructor queues a reload event carrying the
 * dialog's own id, and the handler turns that event into a ReloadFromSettings call.
 */
#include "gui/settings/ApplicableDialog.h"

#include "gui/settings/ApplicableConfigPanel.h"

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(BaseApplicableDialog, wxDialogWithHelpers);

namespace
{
	DialogCreationOptions ApplicableOptions(DialogCreationOptions options)
	{
		// A larger minimum from the caller is kept: 600 stays 600, while 300 becomes 425.
		options.MinimumSize.SetWidth(std::max(options.MinimumSize.GetWidth(), 425));
		options.hasMinimizeBox = true;
		return options;
	}
} // namespace

BaseApplicableDialog::BaseApplicableDialog() {}

BaseApplicableDialog::BaseApplicableDialog(wxWindow* parent, const wxString& title, const DialogCreationOptions& options)
	: wxDialogWithHelpers(parent, title, ApplicableOptions(options))
{
	Init();
}

// The list is emptied here because the window base destroys the child panels only after this body
// has run.
BaseApplicableDialog::~BaseApplicableDialog() { m_ApplyState.Clear(); }

void BaseApplicableDialog::Init()
{
	Bind(kvEvt_SettingsReload, &BaseApplicableDialog::OnSettingsReloadEvent, this);

	// Handled once the derived dialog's constructor has built its pages.
	wxCommandEvent reload(kvEvt_SettingsReload, GetId());
	GetEventHandler()->AddPendingEvent(reload);
}

wxString BaseApplicableDialog::GetDialogName() const { return wxT("Unnamed"); }

void BaseApplicableDialog::OnSettingsReloadEvent(wxCommandEvent& evt)
{
	evt.Skip();
	// Command events climb from child windows, so a panel's own reload arrives here too; the id
	// keeps it from refilling the dialog.
	if (evt.GetId() == GetId())
		ReloadFromSettings();
}
