#pragma once

// The two CPU pages of the emulation settings: interpreter or recompiler for
// the EE and the IOP (with the EE cache and the FPU's rounding and clamping),
// and interpreter, zavedER or superVU for each vector unit (with the VUs'
// rounding and clamping). Disabled while presets are on.

#include "gui/settings/ApplicableConfigPanel.h"

class AdvancedOptionsFPU;
class AdvancedOptionsVU;
class kvCheckBox;
class kvRadioPanel;

class EeIopCpuPanel : public BaseApplicableConfigPanel_WithConfig
{
public:
	explicit EeIopCpuPanel(wxWindow* parent);

	void Apply() override;
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;

	kvRadioPanel* GetEeRecPanel() const { return EeRecPanel; }
	kvRadioPanel* GetIopRecPanel() const { return IopRecPanel; }
	kvCheckBox* GetEeCacheCheck() const { return EeCacheCheck; }
	AdvancedOptionsFPU* GetAdvancedFpu() const { return AdvancedFpu; }

protected:
	// The recompilers where they can run, and the FPU's default rounding and
	// clamping, in the controls only.
	void OnRestoreDefaults(wxCommandEvent& evt);

	kvRadioPanel* EeRecPanel;
	kvRadioPanel* IopRecPanel;
	kvCheckBox* EeCacheCheck;
	AdvancedOptionsFPU* AdvancedFpu;
};

class VuCpuPanel : public BaseApplicableConfigPanel_WithConfig
{
public:
	explicit VuCpuPanel(wxWindow* parent);

	void Apply() override;
	// The recompiler items are usable only on a host with SSE2.
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;

	kvRadioPanel* GetVu0RecPanel() const { return Vu0RecPanel; }
	kvRadioPanel* GetVu1RecPanel() const { return Vu1RecPanel; }
	AdvancedOptionsVU* GetAdvancedVu() const { return AdvancedVu; }

protected:
	void OnRestoreDefaults(wxCommandEvent& evt);

	kvRadioPanel* Vu0RecPanel;
	kvRadioPanel* Vu1RecPanel;
	AdvancedOptionsVU* AdvancedVu;
};
