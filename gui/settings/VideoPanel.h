#pragma once

// The settings page of the GS thread and frame pacing: synchronized MTGS,
// no GS output at all, and the frame-limiter and frame-skip panels, which
// apply themselves.

#include "gui/settings/ApplicableConfigPanel.h"

class AppConfig;
class FramelimiterPanel;
class FrameSkipPanel;
class kvCheckBox;

class VideoPanel : public BaseApplicableConfigPanel_WithConfig
{
public:
	explicit VideoPanel(wxWindow* parent);
	~VideoPanel() override = default;

	void Apply() override;
	// With LoadSubPanels the frame panels show the record too, as a preset.
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;

	kvCheckBox* GetSynchronousBox() const { return m_check_SynchronousGS; }
	kvCheckBox* GetDisableOutputBox() const { return m_check_DisableOutput; }
	FramelimiterPanel* GetFramelimiter() const { return m_span; }
	FrameSkipPanel* GetFrameSkip() const { return m_fpan; }

protected:
	kvCheckBox* m_check_SynchronousGS;
	kvCheckBox* m_check_DisableOutput;
	FrameSkipPanel* m_fpan;
	FramelimiterPanel* m_span;
};
