#pragma once

// The frame-skip settings: never, on turbo only, or always, and how many
// frames to draw and to skip in turn.

#include "gui/settings/ApplicableConfigPanel.h"

class AppConfig;
class kvRadioPanel;
class wxSpinCtrl;

// What the panel's controls show.
struct FrameSkipValues
{
	enum Mode
	{
		Disabled = 0,
		TurboOnly = 1,
		Constant = 2,
	};

	int SkipMode = Disabled;
	int FramesToDraw = 0;
	int FramesToSkip = 0;
	bool Enabled = true; // off while presets govern the page

	void Load(const AppConfig& config);
	// Turbo-only keeps the stored FrameSkipEnable.
	void Store(AppConfig& config) const;
};

class FrameSkipPanel : public BaseApplicableConfigPanel_WithConfig
{
public:
	explicit FrameSkipPanel(wxWindow* parent);
	~FrameSkipPanel() override = default;

	void Apply() override;
	// The flags change nothing here.
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;

	kvRadioPanel* GetModeRadio() const { return m_radio_SkipMode; }
	wxSpinCtrl* GetDrawSpin() const { return m_spin_FramesToDraw; }
	wxSpinCtrl* GetSkipSpin() const { return m_spin_FramesToSkip; }

protected:
	kvRadioPanel* m_radio_SkipMode;
	wxSpinCtrl* m_spin_FramesToDraw;
	wxSpinCtrl* m_spin_FramesToSkip;
};
