#pragma once

// The frame limiter's settings: whether it runs, the speed scalars of the
// normal, slow-motion and turbo modes (shown in percent), and the NTSC and
// PAL frame rates, shown but not editable.

#include "gui/settings/ApplicableConfigPanel.h"

#include <wx/string.h>

class AppConfig;
class kvCheckBox;
class wxSpinCtrl;
class wxTextCtrl;

// What the panel's controls show, apart from the controls themselves.
struct FramelimiterValues
{
	bool DisableLimiting = false;
	int NominalPercent = 100;
	int SlomoPercent = 50;
	int TurboPercent = 200;
	bool NominalEnabled = true;
	wxString NtscText;
	wxString PalText;

	// The record's view. While a preset is applied (LoadEmuSettingsOnly) the
	// box and the slow-motion and turbo values stay as the user left them.
	void Load(const AppConfig& config, int flags);
	// Writes into the record, then keeps its scalars in range. A frame rate
	// that does not parse throws Exception::CannotApplySettings naming the
	// panel; what was written before it stays written.
	void Store(AppConfig& config, BaseApplicableConfigPanel* panel) const;
};

class FramelimiterPanel : public BaseApplicableConfigPanel_WithConfig
{
public:
	explicit FramelimiterPanel(wxWindow* parent);
	~FramelimiterPanel() override = default;

	void Apply() override;
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;

	kvCheckBox* GetDisableBox() const { return m_check_LimiterDisable; }
	wxSpinCtrl* GetNominalSpin() const { return m_spin_NominalPct; }
	wxSpinCtrl* GetSlomoSpin() const { return m_spin_SlomoPct; }
	wxSpinCtrl* GetTurboSpin() const { return m_spin_TurboPct; }
	wxTextCtrl* GetNtscText() const { return m_text_BaseNtsc; }
	wxTextCtrl* GetPalText() const { return m_text_BasePal; }

protected:
	FramelimiterValues ReadControls() const;
	void ShowValues(const FramelimiterValues& values);

	kvCheckBox* m_check_LimiterDisable;
	wxSpinCtrl* m_spin_NominalPct;
	wxSpinCtrl* m_spin_SlomoPct;
	wxSpinCtrl* m_spin_TurboPct;
	wxTextCtrl* m_text_BaseNtsc;
	wxTextCtrl* m_text_BasePal;
};
