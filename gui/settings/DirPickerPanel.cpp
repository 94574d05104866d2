/*
 * Moves one folder setting between g_AppConfig->Folders and a path picker. Both constructors go
 * through Init, which builds the controls and then loads them from the settings. The compact form
 * has no default box, so m_checkCtrl stays null there and the methods test it before use. Ticking
 * the box or picking a path changes only the controls; the settings are written by Apply, once the
 * folder exists. When that cannot be achieved, Apply throws and leaves the folder setting as it
 * was.
 */
#include "gui/settings/DirPickerPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/StaticText.h"

#include "Utilities/Exceptions.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{
	// A missing folder can be typed in and created, so the picker neither
	// insists on an existing folder nor hides its text field.
	constexpr long PickerStyle = wxDIRP_USE_TEXTCTRL;

	// Cancel or "Create".
	MsgButtons CreateOrCancel()
	{
		// Callers compare the answer with wxID_CANCEL only, so every other result counts as
		// consent to create the folder.
		MsgButtons buttons(MsgButtons::Cancel);
		buttons.customLabel = _("Create");
		buttons.customId = wxT("create");
		return buttons;
	}

	wxString WithAppName(const wxString& format)
	{
		// The format needs one %s for the name; the fixed name serves when there is no application
		// object.
		return wxString::Format(format, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(wxT("KOLVO")));
	}
} // namespace

DirPickerPanel::DirPickerPanel(wxWindow* parent, FolderId folderid, const wxString& frameLabel, const wxString& dialogLabel)
	: BaseApplicableConfigPanel(parent, wxVERTICAL, frameLabel)
{
	Init(folderid, dialogLabel, false);
}

DirPickerPanel::DirPickerPanel(wxWindow* parent, FolderId folderid, const wxString& dialogLabel)
	: BaseApplicableConfigPanel(parent, wxVERTICAL)
{
	Init(folderid, dialogLabel, true);
}

void DirPickerPanel::Init(FolderId folderid, const wxString& dialogLabel, bool isCompact)
{
	// Set before the calls below: ReloadFromSettings looks the folder up by this id, and
	// CreateControls leaves m_checkCtrl untouched in the compact form.
	m_FolderId = folderid;
	m_pickerCtrl = nullptr;
	m_checkCtrl = nullptr;
	CreateControls(dialogLabel, isCompact);

	// A missing or unreadable folder is no error here.
	wxLogNull noLogs;
	ReloadFromSettings();
}

void DirPickerPanel::CreateControls(const wxString& dialogLabel, bool isCompact)
{
	if (!isCompact)
	{
		m_checkCtrl = new kvCheckBox(this, _("Use default setting"));
		m_checkCtrl->SetToolTip(_("When checked this folder will automatically reflect the default associated with KOLVO's current usermode setting. "));
		Bind(wxEVT_CHECKBOX, &DirPickerPanel::OnCheckedDefault, this, m_checkCtrl->GetId());
	}

	m_pickerCtrl = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString, dialogLabel, wxDefaultPosition, wxDefaultSize,
		PickerStyle, wxDefaultValidator, wxT("dirpicker"));

	wxButton* explore = new wxButton(this, wxID_ANY, _("Open in Explorer"), wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, wxT("button"));
	explore->SetToolTip(_("Open an explorer window to this folder."));
	Bind(wxEVT_BUTTON, &DirPickerPanel::OnOpenInExplorer, this, explore->GetId());

	wxSizer* sizer = GetSizer();
	if (isCompact)
	{
		wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 4);
		// Gives spare width to the picker's column, while the button keeps its own size.
		grid->AddGrowableCol(0);
		grid->Add(m_pickerCtrl, wxSizerFlags().Expand());
		grid->Add(explore);
		sizer->Add(grid, wxSizerFlags().Expand());
	}
	else
	{
		sizer->Add(m_pickerCtrl, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, 4));
		wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
		row->Add(m_checkCtrl, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL));
		row->AddStretchSpacer(1);
		row->Add(explore);
		sizer->Add(row, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 4));
	}
}

wxString DirPickerPanel::GetFolderText(FolderId folderid)
{
	const FolderOptions& folders = g_AppConfig->Folders;
	return Path::Normalize(folders.IsDefault(folderid) ? GetDefaultFolder(folderid).ToString() : folders[folderid].ToString());
}

wxDirName DirPickerPanel::GetPath() const
{
	return m_pickerCtrl ? wxDirName(m_pickerCtrl->GetPath()) : wxDirName();
}

void DirPickerPanel::SetPickerPath(const wxString& path)
{
	m_pickerCtrl->SetPath(path);
	// SetPath leaves the text field alone while it has the focus; ChangeValue
	// sends no change event of its own.
	if (wxTextCtrl* text = m_pickerCtrl->GetTextCtrl())
		text->ChangeValue(path);
}

void DirPickerPanel::ReloadFromSettings()
{
	const bool isDefault = g_AppConfig->Folders.IsDefault(m_FolderId);
	if (m_checkCtrl)
		m_checkCtrl->SetValue(isDefault);
	if (m_pickerCtrl)
	{
		// IsThisEnabled asks for the panel's own state and ignores its parents. A reload under a
		// disabled parent therefore does not disable the picker itself, which would outlast the
		// parent's being enabled again. In the compact form a default folder does not lock the
		// picker, as there is no box to untick.
		m_pickerCtrl->Enable(IsThisEnabled() && (!m_checkCtrl || !isDefault));
		SetPickerPath(GetFolderText(m_FolderId));
	}
}

void DirPickerPanel::OnCheckedDefault(wxCommandEvent& evt)
{
	// Lets the tick travel on to handlers further up.
	evt.Skip();
	UpdateCheckStatus(m_checkCtrl ? m_checkCtrl->GetValue() : false);
}

void DirPickerPanel::UpdateCheckStatus(bool useDefault)
{
	if (!m_pickerCtrl)
		return;
	m_pickerCtrl->Enable(!useDefault);
	// Unticking keeps the default path on show as a starting point for the user's own.
	if (!useDefault)
		return;

	const wxString normalized = Path::Normalize(GetDefaultFolder(m_FolderId).ToString());
	SetPickerPath(normalized);
	// Folder-scan panels above listen for the picker's change.
	wxFileDirPickerEvent changed(wxEVT_DIRPICKER_CHANGED, m_pickerCtrl, m_pickerCtrl->GetId(), normalized);
	// The path was set by code, which raises no picker event, so one is sent by hand. ProcessEvent
	// runs the handlers at once, and they have finished when this call returns.
	m_pickerCtrl->GetEventHandler()->ProcessEvent(changed);
}

bool DirPickerPanel::Enable(bool enable)
{
	// Goes by the box as it stands, not by the stored setting, because the tick may not be applied
	// yet. Enable(true) with the box ticked leaves the picker disabled.
	if (m_pickerCtrl)
		m_pickerCtrl->Enable(enable && (!m_checkCtrl || !m_checkCtrl->GetValue()));
	return BaseApplicableConfigPanel::Enable(enable);
}

void DirPickerPanel::OnOpenInExplorer(wxCommandEvent&)
{
	const wxDirName path(GetPath());
	if (path.GetPath().IsEmpty())
		return;

	if (!path.DirExists())
	{
		wxDialogWithHelpers createPanel(nullptr, _("Path does not exist"));
		createPanel.SetMinWidth(600);
		createPanel.GetSizer()->Add(createPanel.NewText(path.ToString()), wxSizerFlags().Center().Border(wxALL, 10));
		createPanel.GetSizer()->Add(createPanel.NewHeading(_("The specified path/directory does not exist.  Would you like to create it?")),
			wxSizerFlags().Expand());
		if (ShowDialogWithDisabler(createPanel, CreateOrCancel(), wxT("DirPicker:CreateOnExplore")) == wxID_CANCEL)
			return;
		// Tested again because the folder may have appeared while the question was open.
		if (!path.DirExists())
			path.Mkdir();
	}

	// The launcher gets the path as one argument, never through a shell.
	OpenInDefaultBrowser(path.ToString());
}

void DirPickerPanel::Apply()
{
	// The path is read once, so the question, the creation and the stored setting all refer to the
	// same folder.
	const wxDirName path(GetPath());

	if (!path.DirExists())
	{
		wxDialogWithHelpers dialog(nullptr, _("Create folder?"));
		dialog.GetSizer()->Add(dialog.NewHeading(WithAppName(_("A configured folder does not exist.  Should %s try to create it?"))),
			wxSizerFlags().Expand());
		dialog.GetSizer()->AddSpacer(12);
		dialog.GetSizer()->Add(dialog.NewHeading(path.ToString()), wxSizerFlags().Expand());
		// Cancel leaves by exception before the setting is touched, and the caller learns that
		// this panel was not applied.
		if (ShowDialogWithDisabler(dialog, CreateOrCancel(), wxT("CreateNewFolder")) == wxID_CANCEL)
			throw Exception::CannotApplySettings(this);
	}

	// Settings never name a folder that could not be made: that would fail
	// later, far from the page where the user can mend it.
	if (!path.DirExists() && !path.Mkdir())
	{
		wxString message = wxString::Format(_("The folder \"%s\" could not be created."), path.ToString());
		// The diagnostic text stays untranslated; the user's message goes through the translation.
		throw Exception::CannotApplySettings(this)
			.SetDiagnosticMessage(wxT("Cannot create the configured folder ") + path.ToString())
			.SetUserMessage(message);
	}

	// Without a box the flag passed is false, so applying the compact form stores the shown folder
	// as an explicit choice, even if the default was in use before.
	g_AppConfig->Folders.Set(m_FolderId, path, m_checkCtrl ? m_checkCtrl->GetValue() : false);
}
