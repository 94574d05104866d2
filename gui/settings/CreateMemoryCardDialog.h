#pragma once

// The dialog in which the user names a new memory card, picks its size and
// decides on NTFS compression; "Create" writes the card file.

#include "gui/toolkit/DialogWithHelpers.h"

#include "Utilities/Path.h"

class kvCheckBox;
class kvRadioPanel;
class wxTextCtrl;

class CreateMemoryCardDialog : public wxDialogWithHelpers
{
public:
	CreateMemoryCardDialog(wxWindow* parent, const wxDirName& mcdPath, const wxString& suggested);
	~CreateMemoryCardDialog() override = default;

	// The new file's name with its ".ps2" and without the folder after a
	// card was created; "_INVALID_FILE_NAME_" after a failed attempt.
	wxString GetResultFilename() const { return result_createdMcdFilename; }

	wxTextCtrl* GetNameBox() const { return m_text_filenameInput; }
	kvRadioPanel* GetSizeChoice() const { return m_radio_CardSize; }
	kvCheckBox* GetNtfsBox() const { return m_check_CompressNTFS; }

protected:
	void CreateControls();
	void OnOk_Click(wxCommandEvent& evt);
	void FocusNameBox();

	wxDirName m_mcdpath;
	wxString m_mcdfile;
	wxTextCtrl* m_text_filenameInput;
	kvRadioPanel* m_radio_CardSize;
	kvCheckBox* m_check_CompressNTFS;
	wxString result_createdMcdFilename;
};
