#pragma once

// The rounding and clamping choices of a floating-point recompiler: one
// panel for the EE's FPU and one for the vector units, embedded in the CPU
// pages and applied as settings panels of their own.

#include "gui/settings/ApplicableConfigPanel.h"

#include "settings/Config.h"

class kvRadioPanel;
struct RadioPanelItem;

class BaseAdvancedCpuOptions : public BaseApplicableConfigPanel_WithConfig
{
public:
	// Selects "Chop / Zero" and "Normal" in the controls; nothing is applied.
	void RestoreDefaults();

	kvRadioPanel* GetRoundModePanel() const { return RoundModePanel; }
	kvRadioPanel* GetClampModePanel() const { return ClampModePanel; }

protected:
	// name: the window name the pages find the panel by; the two clamping
	// items beyond "None" and "Normal" differ by unit.
	BaseAdvancedCpuOptions(wxWindow* parent, const wxString& name, const wxString& boxLabel, const RadioPanelItem& clamp2,
		const RadioPanelItem& clamp3);

	// Shows the choices; the panel is usable only while presets are off.
	void ShowChoices(const SseMxcsr& unitWord, int clampSelection, const AppConfig& config);
	// The rounding choice into the unit's word with denormals-are-zero and
	// flush-to-zero on; then both words lose their exception flags and mask
	// every exception, and the clamp bits (set by the caller) are made
	// consistent.
	void ApplyRounding(CpuSettings& cpu, SseMxcsr& unitWord);

	kvRadioPanel* RoundModePanel;
	kvRadioPanel* ClampModePanel;
};

class AdvancedOptionsVU : public BaseAdvancedCpuOptions
{
public:
	explicit AdvancedOptionsVU(wxWindow* parent);

	void Apply() override;
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;
};

class AdvancedOptionsFPU : public BaseAdvancedCpuOptions
{
public:
	explicit AdvancedOptionsFPU(wxWindow* parent);

	void Apply() override;
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;
};
