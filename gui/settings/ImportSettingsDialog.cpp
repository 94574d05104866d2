/*
 * Asks whether settings found in the chosen folder are to be imported or overwritten. Both answers
 * run through Finish, which differs only in the flag it hands to OnSettingsFolderChanged, while
 * Cancel is left to the dialog's standard handling and touches nothing.
 */
#include "gui/settings/ImportSettingsDialog.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/toolkit/StaticText.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

ImportSettingsDialog::ImportSettingsDialog(wxWindow* parent)
	: wxDialogWithHelpers(parent, _("Import Existing Settings?"))
{
	SetMinWidth(440);

	wxString message(_("Existing %s settings have been found in the configured settings folder.  Would you like to "
					   "import these settings or overwrite them with %s default values?\n\n(or press Cancel to select "
					   "a different settings folder)"));
	// Replace fills in both places at once and needs no format arguments, so a translation may use
	// the name more or less often. Without an application object the fixed name stands in.
	message.Replace(L"%s", wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(L"KOLVO"));
	kvStaticText* text = NewText(message);

	wxButton* import = new wxButton(this, wxWindow::NewControlId(), _("Import"), wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, L"Import");
	wxButton* overwrite = new wxButton(this, wxWindow::NewControlId(), _("Overwrite"), wxDefaultPosition, wxDefaultSize,
		0, wxDefaultValidator, L"Overwrite");

	// A horizontal row takes no horizontal alignment flag; the row itself is centred.
	wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
	buttons->Add(import, wxSizerFlags().Border(wxALL, 4));
	buttons->AddSpacer(16);
	buttons->Add(overwrite, wxSizerFlags().Border(wxALL, 4));
	buttons->AddSpacer(16);
	buttons->Add(new wxButton(this, wxID_CANCEL), wxSizerFlags().Border(wxALL, 4));

	wxSizer* sizer = GetSizer();
	sizer->AddSpacer(4);
	sizer->Add(text, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer->AddSpacer(12);
	sizer->Add(buttons, wxSizerFlags().Center().Border(wxALL, 10));

	// Import and Overwrite have freshly made ids, so each is bound by the id of its own button.
	Bind(wxEVT_BUTTON, &ImportSettingsDialog::OnImport_Click, this, import->GetId());
	Bind(wxEVT_BUTTON, &ImportSettingsDialog::OnOverwrite_Click, this, overwrite->GetId());
}

void ImportSettingsDialog::OnImport_Click(wxCommandEvent&) { Finish(false); }
void ImportSettingsDialog::OnOverwrite_Click(wxCommandEvent&) { Finish(true); }

void ImportSettingsDialog::Finish(bool overwrite)
{
	OnSettingsFolderChanged(overwrite);
	// Looked up only after the settings folder was reopened, so that the folder made is the one
	// from the settings now in force.
	const wxDirName& bios = g_AppConfig->Folders.Bios;
	if (!bios.DirExists())
		bios.Mkdir();
	EndModal(wxID_OK);
}
