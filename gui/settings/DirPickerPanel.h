#pragma once

// A settings panel editing one of the program's folders: a folder picker, a
// "Use default setting" box that ties it to the user mode's default location
// (full form only), and a button opening the folder in the file explorer.
// Applying a missing folder offers to create it.

#include "gui/app/AppFolders.h"
#include "gui/settings/ApplicableConfigPanel.h"

#include "Utilities/Path.h"

class kvCheckBox;
class wxDirPickerCtrl;

class DirPickerPanel : public BaseApplicableConfigPanel
{
public:
	// The full form, in a box titled frameLabel.
	DirPickerPanel(wxWindow* parent, FolderId folderid, const wxString& frameLabel, const wxString& dialogLabel);
	// The compact form: picker and button on one row, no default box.
	DirPickerPanel(wxWindow* parent, FolderId folderid, const wxString& dialogLabel);

	// The picker's current path (empty when there is no picker).
	wxDirName GetPath() const;
	wxDirPickerCtrl* GetPickerCtrl() const { return m_pickerCtrl; }
	kvCheckBox* GetUseDefaultCheck() const { return m_checkCtrl; }

	void Apply() override;
	void ReloadFromSettings() override;
	// The picker also stays disabled while the default box is ticked.
	bool Enable(bool enable = true) override;

	// Shows the path in the picker and in its text field.
	void SetPickerPath(const wxString& path);

	// The normalised folder the settings name: the default one when its
	// use-default bit is set.
	static wxString GetFolderText(FolderId folderid);

protected:
	void Init(FolderId folderid, const wxString& dialogLabel, bool isCompact);
	void CreateControls(const wxString& dialogLabel, bool isCompact);
	void UpdateCheckStatus(bool useDefault);

	void OnCheckedDefault(wxCommandEvent& evt);
	void OnOpenInExplorer(wxCommandEvent& evt);

	FolderId m_FolderId;
	wxDirPickerCtrl* m_pickerCtrl;
	kvCheckBox* m_checkCtrl;
};
