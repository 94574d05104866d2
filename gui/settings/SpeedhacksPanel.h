#pragma once

// The speed-hack page: the master switch, the EE cycle-rate and VU
// cycle-stealing sliders with a text explaining each level, and five hack
// boxes. While presets are on the preset decides, so the page is read-only.

#include "gui/settings/ApplicableConfigPanel.h"

#include "settings/Config.h"

#include <wx/string.h>

class kvCheckBox;
class kvStaticHeading;
class wxButton;
class wxFlexGridSizer;
class wxScrollEvent;
class wxSlider;

// What the page's controls show: the sliders in their own positions (the EE
// slider runs 1..3 for the stored rates 0..2).
struct SpeedhackControlValues
{
	bool EnableSpeedHacks = false;
	int EeSlider = 1;
	int VuSlider = 0;
	bool FastCdvd = false;
	bool IntcStat = false;
	bool WaitLoop = false;
	bool VuFlagHack = false;
	bool VuThread = false;
};

// The controls for a settings record; a preset being applied (flag
// LoadEmuSettingsOnly) leaves the MTVU box as the user set it in current.
SpeedhackControlValues SpeedhackControlsFromConfig(const AppConfig& config, const SpeedhackControlValues& current, int flags);
// Writes the controls into the record; hack bits the page has no box for stay.
void SpeedhackControlsToConfig(const SpeedhackControlValues& values, AppConfig& config);

// The slider value after a step event: one position per line or page step
// whatever the widget's own step, the ends for top and bottom.
int SliderStepValue(int value, int minValue, int maxValue, wxEventType step);

wxString EeCycleRateLevelText(int sliderPosition);
wxString VuCycleStealLevelText(int value);

class SpeedhacksPanel : public BaseApplicableConfigPanel_WithConfig
{
public:
	enum
	{
		ID_RestoreDefaults = 5108
	};

	explicit SpeedhacksPanel(wxWindow* parent);

	void Apply() override;
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;

	// Both columns usable exactly when the master box is ticked.
	void UpdateHackControls();

	SpeedhackControlValues GetControlValues() const;

	kvCheckBox* GetEnableCheck() const { return m_check_Enable; }
	wxSlider* GetEeSlider() const { return m_slider_eecycle; }
	wxSlider* GetVuSlider() const { return m_slider_vustealer; }
	kvStaticHeading* GetEeLevelText() const { return m_msg_eecycle; }
	kvStaticHeading* GetVuLevelText() const { return m_msg_vustealer; }
	wxButton* GetRestoreDefaultsButton() const { return m_button_Defaults; }

protected:
	void SetControlValues(const SpeedhackControlValues& values);
	void SetEeLevelText(int position);
	void SetVuLevelText(int value);

	void OnEnableToggled(wxCommandEvent& evt);
	void OnRestoreDefaults(wxCommandEvent& evt);
	void OnEeSliderChanged(wxCommandEvent& evt);
	void OnVuSliderChanged(wxCommandEvent& evt);
	static void SliderStepByOne(wxScrollEvent& evt);

	kvCheckBox* m_check_Enable;
	wxButton* m_button_Defaults;
	wxSlider* m_slider_eecycle;
	wxSlider* m_slider_vustealer;
	kvStaticHeading* m_msg_eecycle;
	kvStaticHeading* m_msg_vustealer;
	kvCheckBox* m_check_intc;
	kvCheckBox* m_check_waitloop;
	kvCheckBox* m_check_fastCDVD;
	kvCheckBox* m_check_vuFlagHack;
	kvCheckBox* m_check_vuThread;
	wxFlexGridSizer* m_hackGrid;
};
