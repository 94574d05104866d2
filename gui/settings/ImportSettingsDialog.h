#pragma once

// The question the first-time wizard asks when settings files already exist in
// the chosen settings folder: import them, overwrite them with defaults, or
// Cancel to choose another folder. ShowModal answers wxID_OK after Import or
// Overwrite (the settings folder then reopened), wxID_CANCEL after Cancel
// (nothing changed).

#include "gui/toolkit/DialogWithHelpers.h"

class ImportSettingsDialog : public wxDialogWithHelpers
{
public:
	explicit ImportSettingsDialog(wxWindow* parent);

protected:
	void OnImport_Click(wxCommandEvent& evt);
	void OnOverwrite_Click(wxCommandEvent& evt);
	// Reopens the settings folder, makes the BIOS folder when it is missing and ends with wxID_OK.
	void Finish(bool overwrite);
};
