#pragma once

// How the window that shows the emulated picture behaves: aspect ratio, zoom,
// custom size and the window's options (user-interface settings), and the two
// vsync options of the emulator settings, the only ones presets govern.

#include "gui/settings/ApplicableConfigPanel.h"

class kvCheckBox;
class wxComboBox;
class wxTextCtrl;

class GsWindowPanel : public BaseApplicableConfigPanel_WithConfig
{
public:
	explicit GsWindowPanel(wxWindow* parent);

	// A window size that is not two whole numbers refuses; a zoom that is no
	// number fails with its parse error.
	void Apply() override;
	// With LoadEmuSettingsOnly only the vsync boxes change.
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;

	wxComboBox* GetAspectRatioCombo() const { return AspectRatioCombo; }
	wxTextCtrl* GetZoomText() const { return ZoomText; }
	wxTextCtrl* GetWidthText() const { return WidthText; }
	wxTextCtrl* GetHeightText() const { return HeightText; }
	kvCheckBox* GetVsyncCheck() const { return VsyncCheck; }
	kvCheckBox* GetManagedVsyncCheck() const { return ManagedVsyncCheck; }
	kvCheckBox* GetCloseOnEscCheck() const { return CloseOnEscCheck; }

protected:
	wxComboBox* AspectRatioCombo;
	wxTextCtrl* ZoomText;

	kvCheckBox* DisableResizeBordersCheck;
	kvCheckBox* HideMouseCheck;
	kvCheckBox* CloseOnEscCheck;
	kvCheckBox* FullscreenOnOpenCheck;
	kvCheckBox* DoubleClickFullscreenCheck;
	kvCheckBox* VsyncCheck;
	kvCheckBox* ManagedVsyncCheck;

	wxTextCtrl* WidthText;
	wxTextCtrl* HeightText;
};
