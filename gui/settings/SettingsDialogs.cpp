/*
 * Builds the settings dialogs out of page panels, and shows warnings when command-line options
 * override the stored settings. The page-book constructors keep one order: create the book, add
 * the pages, put the book in the sizer, then add the buttons. In the emulation dialog the slider
 * and the check box of the presets row lead to PreviewPreset, which changes a copy of g_AppConfig
 * and shows that copy in the pages and in the main frame's menus. The preset choice itself reaches
 * g_AppConfig only in BeforeApply, so OnCancelHook can restore the menus from the untouched
 * record.
 */
#include "gui/settings/SettingsDialogs.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppErrorRecovery.h"
#include "gui/app/AppResources.h"
#include "gui/frames/MainFrame.h"
#include "gui/settings/BiosSelectorPanel.h"
#include "gui/settings/CpuPanels.h"
#include "gui/settings/DialogNames.h"
#include "gui/settings/FolderPathsPanel.h"
#include "gui/settings/GameFixesPanel.h"
#include "gui/settings/GsWindowPanel.h"
#include "gui/settings/LogOptionsPanels.h"
#include "gui/settings/PluginSelectorPanel.h"
#include "gui/settings/SpeedhacksPanel.h"
#include "gui/settings/VideoPanel.h"
#include "gui/toolkit/BusyCursor.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/GuiUtilities.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/MsgButtons.h"
#include "gui/toolkit/StaticText.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/slider.h>

#include <algorithm>

bool ConfigChangesPending = false;

namespace
{
	// Preview and cancel both show a record in the menus with these flags.
	constexpr int kPreviewFlags = BaseApplicableConfigPanel_WithConfig::LoadEmuSettingsOnly | BaseApplicableConfigPanel_WithConfig::LoadSubPanels;

	// Null without an application object, or when the main frame is missing or of another type.
	// Every caller tests the result, so the dialogs also work without a main window.
	MainFrame* FindMainFrame()
	{
		return wxTheApp ? dynamic_cast<MainFrame*>(wxGetApp().GetMainFrame()) : nullptr;
	}

	// The title is itself the format string, so it and each translation of it must keep exactly
	// one %s, as in "Emulation Settings - %s".
	wxString WithAppName(const wxString& title)
	{
		return wxString::Format(title, kvGetAppName());
	}

	const ConfigIconIndices& IconIds()
	{
		// Built with the list; the indices are valid once it exists.
		wxGetApp().GetConfigImageList();
		return wxGetApp().GetResourceCache().ConfigIconIds;
	}

	// The dialog lives on the stack for the length of this call, while the text is made with new
	// because a wx parent window deletes its children. The two callers pass different keys, which
	// keeps "do not show again" for one warning apart from the other.
	void ShowOverridesWarning(wxWindow* parent, const wxString& title, const wxString& text, const wxString& disablerKey)
	{
		wxDialogWithHelpers dialog(parent, title);
		kvStaticText* message = new kvStaticText(&dialog, text, wxALIGN_LEFT);
		dialog.GetSizer()->Add(message, wxSizerFlags().Expand());
		ShowDialogWithDisabler(dialog, MsgButtons(MsgButtons::OK), disablerKey);
	}
} // namespace

// A file name that was never set has an empty full path, so the length test finds the entries the
// command line filled in. One is enough to answer true.
bool HasPluginFileOverride()
{
	const FilenameOptions& files = wxGetApp().Overrides.Filenames;
	for (const wxFileName& file : files.Plugins)
		if (file.GetFullPath().length() != 0)
			return true;
	return false;
}

// Runs from the GUI thread's queue, later than the constructor that posted it, so it tests the
// flags again. The parent is looked up by window name instead of being kept as a pointer: if the
// dialog is gone by then, the lookup gives null and the warning simply has no parent.
void ShowConfigOverridesWarning()
{
	const CommandLineOverrides& overrides = wxGetApp().Overrides;
	if (!overrides.speedhacksOff && !overrides.customGamefixes)
		return;
	wxWindow* parent = wxWindow::FindWindowByName(wxString(wxT("Dialog:")) + DialogNames::CoreSettings);
	ShowOverridesWarning(parent, _("Config Overrides Warning"),
		_("Warning!  You are running KOLVO with command line options that override your configured settings.  These command line options will not be reflected in the Settings dialog, and will be disabled if you apply any changes here."),
		wxT("Dialog.SysConfig.Overrides"));
}

// Tests the overrides again for the same reason as ShowConfigOverridesWarning: it is posted, and
// they may have changed before it runs.
void ShowComponentsOverridesWarning()
{
	if (!HasPluginFileOverride())
		return;
	ShowOverridesWarning(nullptr, _("Components Overrides Warning"),
		_("Warning!  You are running KOLVO with command line options that override your configured plugin and/or folder settings.  These command line options will not be reflected in the settings dialog, and will be disabled when you apply settings changes here."),
		wxT("Dialog.ComponentsConfig.Overrides"));
}

// --------------------------------------------------------------------------------------
//  EmulationSettingsDialog
// --------------------------------------------------------------------------------------

EmulationSettingsDialog::EmulationSettingsDialog(wxWindow* parent)
	: PagedSettingsDialog(parent, WithAppName(_("Emulation Settings - %s")), 580)
	, m_check_presets(nullptr)
	, m_slider_presets(nullptr)
	, m_msg_preset(nullptr)
{
	BusyCursorScope busy(2);
	CreatePageBook(&wxGetApp().GetConfigImageList());
	const ConfigIconIndices& icons = IconIds();
	AddSettingsPage<EeIopCpuPanel>(wxT("EE/IOP"), icons.Cpu);
	AddSettingsPage<VuCpuPanel>(wxT("VUs"), icons.Cpu);
	AddSettingsPage<VideoPanel>(wxT("GS"), icons.Cpu);
	AddSettingsPage<GsWindowPanel>(wxT("GS Window"), icons.Video);
	AddSettingsPage<SpeedhacksPanel>(wxT("Speedhacks"), icons.Speedhacks);
	AddSettingsPage<GameFixesPanel>(wxT("Game Fixes"), icons.Gamefixes);
	AddPageBookToSizer();
	AddDialogButtons();
	// Must follow AddDialogButtons, because the presets controls are placed in the button row.
	AddPresetsControl();

	const CommandLineOverrides& overrides = wxGetApp().Overrides;
	// Posted instead of called, because the warning looks for this dialog as its parent and the
	// dialog is still under construction here.
	if (overrides.speedhacksOff || overrides.customGamefixes)
		wxGetApp().PostToGuiThread(ShowConfigOverridesWarning);
}

wxString EmulationSettingsDialog::GetNameStatic()
{
	return DialogNames::CoreSettings;
}

// Returns a reference into the live settings, so the base class can both read the remembered page
// and store a new one through it.
wxString& EmulationSettingsDialog::GetRememberedPageSetting()
{
	return g_AppConfig->SysSettingsTabName;
}

// The base class decides; the copy in the global lets code without a pointer to this dialog read
// the answer.
bool EmulationSettingsDialog::ReportApplyState()
{
	ConfigChangesPending = PagedSettingsDialog::ReportApplyState();
	return ConfigChangesPending;
}

void EmulationSettingsDialog::AddPresetsControl()
{
	// The slider position is the zero-based preset index itself. It goes unconverted to
	// GetPresetDescription, ApplyPreset and PresetIndex, so the lower end has to stay 0.
	m_slider_presets = new wxSlider(this, wxID_ANY, g_AppConfig->PresetIndex, 0, GetMaxPresetIndex(),
		wxDefaultPosition, wxDefaultSize, wxHORIZONTAL, wxDefaultValidator, wxT("slider"));
	// At least 100x25, and never below what the toolkit needs to draw it.
	const wxSize sliderBest = m_slider_presets->GetBestSize();
	m_slider_presets->SetMinSize(wxSize(std::max(100, sliderBest.x), std::max(25, sliderBest.y)));
	m_slider_presets->SetToolTip(_("The Presets apply speed hacks, some recompiler options and some game fixes known to boost speed.\nKnown important game fixes will be applied automatically.\n\nPresets info:\n1 -     The most accurate emulation but also the slowest.\n3 --> Tries to balance speed with compatibility.\n4 -     Some more aggressive hacks.\n6 -     Too many hacks which will probably slow down most games.\n"));
	m_slider_presets->Enable(g_AppConfig->EnablePresets);

	m_check_presets = new kvCheckBox(this, _("Preset:"));
	m_check_presets->SetToolTip(_("The Presets apply speed hacks, some recompiler options and some game fixes known to boost speed.\nKnown important game fixes will be applied automatically.\n\n--> Uncheck to modify settings manually (with current preset as base)"));
	m_check_presets->SetValue(g_AppConfig->EnablePresets);

	// GetPresetDescription fills both strings. Red is what remains if it sets no colour.
	wxString label;
	wxString colour = wxT("Red");
	GetPresetDescription(g_AppConfig->PresetIndex, label, colour);
	m_msg_preset = new kvStaticText(this, label, wxALIGN_LEFT);
	m_msg_preset->Unwrapped().SetBold().SetMinWidth(150);
	m_msg_preset->SetForegroundColour(wxColour(colour));
	m_msg_preset->Enable(g_AppConfig->EnablePresets);

	// Beside the buttons, in the row's left part (after the screenshot button).
	wxSizer* row = GetExtraButtonSizer();
	// Without a button row the controls go to the end of the dialog's main sizer.
	if (!row)
		row = GetSizer();
	row->AddSpacer(20);
	row->Add(m_check_presets, wxSizerFlags().CenterVertical());
	row->Add(m_slider_presets, wxSizerFlags().CenterVertical());
	row->AddSpacer(5);
	row->Add(m_msg_preset, wxSizerFlags().CenterVertical());
	Layout();

	// Sent for every new position, while the thumb is dragged too.
	m_slider_presets->Bind(wxEVT_SLIDER, &EmulationSettingsDialog::OnSliderChanged, this);
	// kvCheckBox is a wrapper, so the event is bound on the wx check box inside it.
	m_check_presets->GetCheckBox()->Bind(wxEVT_CHECKBOX, &EmulationSettingsDialog::OnPresetsToggled, this);
}

// Updates the description first, then the pages. The slider is enabled only while the box is
// ticked, so a drag by the user previews with presets on. Skip lets further handlers see the event
// too.
void EmulationSettingsDialog::OnSliderChanged(wxCommandEvent& evt)
{
	const int index = m_slider_presets->GetValue();
	wxString label;
	wxString colour = wxT("Red");
	GetPresetDescription(index, label, colour);
	m_msg_preset->SetLabel(label);
	m_msg_preset->SetForegroundColour(wxColour(colour));
	PreviewPreset(index, m_check_presets->GetValue());
	evt.Skip();
}

// Unticking previews the same preset once more, but with EnablePresets off. The pages then keep
// the preset's values as a starting point and become editable, as SpeedhacksPanel::LoadFromConfig
// shows.
void EmulationSettingsDialog::OnPresetsToggled(wxCommandEvent& evt)
{
	const bool enabled = m_check_presets->GetValue();
	m_slider_presets->Enable(enabled);
	m_msg_preset->Enable(enabled);
	PreviewPreset(m_slider_presets->GetValue(), enabled);
	evt.Skip();
}

// Works on a copy of g_AppConfig, so settings a preset does not touch appear with their stored
// values. EnablePresets is set after ApplyPreset, so the caller's choice holds whatever
// ApplyPreset leaves in that field. For index 3 with the box unticked, the pages get the values of
// preset 3 and a record that says presets are off.
void EmulationSettingsDialog::PreviewPreset(int presetIndex, bool presetsEnabled)
{
	if (!PageBook)
		return;
	AppConfig preview(*g_AppConfig);
	preview.ApplyPreset(presetIndex);
	preview.EnablePresets = presetsEnabled;
	for (size_t i = 0; i < PageBook->GetPageCount(); ++i)
	{
		// Pages of another type, or those that decline a copy, cannot show a record other than the
		// live one and are passed over.
		auto* panel = dynamic_cast<BaseApplicableConfigPanel_WithConfig*>(PageBook->GetPage(i));
		if (panel && panel->TakesConfigCopy())
			panel->LoadFromConfig(preview, kPreviewFlags);
	}
	// The menus show some of the same settings, so they get the same record as the pages. They
	// outlive the dialog, which is why OnCancelHook has to put them back.
	if (MainFrame* frame = FindMainFrame())
		frame->ApplyConfigToMenus(preview, kPreviewFlags);
}

// Stores only the preset choice, not the preset's values. Those are already in the pages' controls
// from the preview and are stored by the pages' own Apply, as in SpeedhacksPanel::Apply.
void EmulationSettingsDialog::BeforeApply()
{
	g_AppConfig->EnablePresets = m_check_presets->GetValue();
	g_AppConfig->PresetIndex = m_slider_presets->GetValue();
	if (MainFrame* frame = FindMainFrame())
		frame->ReadGamefixesMenuState();
}

// A preview never writes to g_AppConfig, so showing that record again with the same flags undoes
// every previewed menu state.
void EmulationSettingsDialog::OnCancelHook()
{
	if (MainFrame* frame = FindMainFrame())
		frame->ApplyConfigToMenus(*g_AppConfig, kPreviewFlags);
}

// --------------------------------------------------------------------------------------
//  ComponentsDialog
// --------------------------------------------------------------------------------------

ComponentsDialog::ComponentsDialog(wxWindow* parent)
	: PagedSettingsDialog(parent, WithAppName(_("Components Selectors - %s")), 650)
{
	BusyCursorScope busy(2);
	CreatePageBook(&wxGetApp().GetConfigImageList());
	const ConfigIconIndices& icons = IconIds();
	AddSettingsPage<PluginSelectorPanel>(wxT("Plugins"), icons.Plugins);
	AddSettingsPage<BiosSelectorPanel>(wxT("BIOS"), icons.Cpu);
	AddSettingsPage<FolderPathsPanel>(wxT("Folders"), icons.Paths);
	AddPageBookToSizer();
	AddDialogButtons();

	// Posted for the same reason as in EmulationSettingsDialog, though this warning is shown
	// without a parent.
	if (HasPluginFileOverride())
		wxGetApp().PostToGuiThread(ShowComponentsOverridesWarning);
}

wxString ComponentsDialog::GetNameStatic()
{
	return DialogNames::AppSettings;
}

// Mind the names: this dialog is called AppSettings but remembers its page in ComponentsTabName.
// AppSettingsTabName belongs to InterfaceConfigDialog.
wxString& ComponentsDialog::GetRememberedPageSetting()
{
	return g_AppConfig->ComponentsTabName;
}

// The lambda makes a new dialog at each call and hands it to the caller, who then has to dispose
// of it. It captures nothing, so it stays valid for the whole run.
void InstallComponentsDialogMaker()
{
	SetAppSettingsDialogMaker([]() -> wxDialog* { return new ComponentsDialog(nullptr); });
}

// --------------------------------------------------------------------------------------
//  InterfaceConfigDialog
// --------------------------------------------------------------------------------------

InterfaceConfigDialog::InterfaceConfigDialog(wxWindow* parent)
	: PagedSettingsDialog(parent, WithAppName(_("Appearance/Themes - %s")), 400)
{
	BusyCursorScope busy(2);
	CreatePageBook(&wxGetApp().GetConfigImageList());
	AddSettingsPage<AppearancePagePanel>(wxT("Appearance"), IconIds().Appearance);
	AddPageBookToSizer();
	AddDialogButtons();
}

wxString InterfaceConfigDialog::GetNameStatic()
{
	return DialogNames::InterfaceConfig;
}

wxString& InterfaceConfigDialog::GetRememberedPageSetting()
{
	return g_AppConfig->AppSettingsTabName;
}

// --------------------------------------------------------------------------------------
//  TraceLogSettingsDialog
// --------------------------------------------------------------------------------------

TraceLogSettingsDialog::TraceLogSettingsDialog(wxWindow* parent)
	: PagedSettingsDialog(parent, _("Trace Logging"), 720)
	, m_panel(new LogOptionsPanel(this))
{
	// The panel goes straight into the main sizer, since there is no page book to hold it. The
	// dialog is its parent and deletes it.
	GetSizer()->Add(m_panel, wxSizerFlags().Expand().Border(wxALL, 4));
	AddDialogButtons();
}

wxString TraceLogSettingsDialog::GetNameStatic()
{
	return DialogNames::TraceLogSettings;
}

wxString& TraceLogSettingsDialog::GetRememberedPageSetting()
{
	// The base class wants a reference, so the string must outlive this call. Being static, it is
	// shared by all instances of the dialog.
	static wxString page = wxT("TraceLogs");
	return page;
}
