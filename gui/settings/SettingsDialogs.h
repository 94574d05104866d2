#pragma once

// The settings dialogs the menus open: emulation settings (with the presets
// row that previews a speed-hack preset in the pages before anything is
// applied), the component selectors, and appearance.

#include "gui/settings/ApplicableConfigPanel.h"
#include "gui/settings/PagedSettingsDialog.h"

class kvCheckBox;
class kvStaticText;
class wxSlider;

// The last answer of the emulation dialog's ReportApplyState: whether its
// Apply button is enabled (key commands then leave the settings alone).
extern bool ConfigChangesPending;

// Whether any plug-in file name of the command-line overrides is set.
bool HasPluginFileOverride();
void ShowConfigOverridesWarning();
void ShowComponentsOverridesWarning();

class EmulationSettingsDialog : public PagedSettingsDialog
{
public:
	explicit EmulationSettingsDialog(wxWindow* parent = nullptr);
	~EmulationSettingsDialog() override = default;

	static wxString GetNameStatic();
	wxString GetDialogName() const override { return GetNameStatic(); }

	bool ReportApplyState() override;

	// Shows the preset in every page that takes a record copy; the live
	// settings stay as they are until OK or Apply.
	void PreviewPreset(int presetIndex, bool presetsEnabled);

	kvCheckBox* GetPresetsBox() const { return m_check_presets; }
	wxSlider* GetPresetsSlider() const { return m_slider_presets; }

protected:
	wxString& GetRememberedPageSetting() override;
	void BeforeApply() override;
	void OnCancelHook() override;

	void AddPresetsControl();
	void OnSliderChanged(wxCommandEvent& evt);
	void OnPresetsToggled(wxCommandEvent& evt);

	kvCheckBox* m_check_presets;
	wxSlider* m_slider_presets;
	kvStaticText* m_msg_preset;
};

class ComponentsDialog : public PagedSettingsDialog
{
public:
	explicit ComponentsDialog(wxWindow* parent = nullptr);
	~ComponentsDialog() override = default;

	static wxString GetNameStatic();
	wxString GetDialogName() const override { return GetNameStatic(); }

protected:
	wxString& GetRememberedPageSetting() override;
};

// No controls yet: shows and applies nothing.
class AppearancePagePanel : public BaseApplicableConfigPanel
{
public:
	explicit AppearancePagePanel(wxWindow* parent)
		: BaseApplicableConfigPanel(parent)
	{}
	void Apply() override {}
	void ReloadFromSettings() override {}
};

class InterfaceConfigDialog : public PagedSettingsDialog
{
public:
	explicit InterfaceConfigDialog(wxWindow* parent = nullptr);
	~InterfaceConfigDialog() override = default;

	static wxString GetNameStatic();
	wxString GetDialogName() const override { return GetNameStatic(); }

protected:
	wxString& GetRememberedPageSetting() override;
};

// Installs the components dialog as the one the start-up recovery opens.
void InstallComponentsDialogMaker();

class LogOptionsPanel;

// One panel, no page book; its page memory lives for the run, unsaved.
class TraceLogSettingsDialog : public PagedSettingsDialog
{
public:
	explicit TraceLogSettingsDialog(wxWindow* parent = nullptr);
	~TraceLogSettingsDialog() override = default;

	static wxString GetNameStatic();
	wxString GetDialogName() const override { return GetNameStatic(); }

	LogOptionsPanel* GetLogPanel() const { return m_panel; }

protected:
	wxString& GetRememberedPageSetting() override;

	LogOptionsPanel* m_panel;
};
