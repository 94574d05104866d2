#pragma once

// The manual game fixes: sixteen workarounds for particular games, usable
// only while the master box is ticked and presets are off. Applying the page
// ends the command line's game fixes for the rest of the run.

#include "gui/settings/ApplicableConfigPanel.h"

#include "settings/Config.h"

class kvCheckBox;

class GameFixesPanel : public BaseApplicableConfigPanel_WithConfig
{
public:
	explicit GameFixesPanel(wxWindow* parent);

	void Apply() override;
	void LoadFromConfig(const AppConfig& configToLoad, int flags) override;

	// Each fix box usable exactly when the master box is ticked and the
	// record (null: the live settings) has presets off.
	void EnableFixChecks(const AppConfig* config = nullptr);

	kvCheckBox* GetFixCheck(GamefixId id) const { return FixChecks[id]; }
	kvCheckBox* GetEnableManualCheck() const { return EnableManualCheck; }

protected:
	void OnEnableChanged(wxCommandEvent& evt);
	void EnableFixChecks(bool presetsEnabled);

	kvCheckBox* FixChecks[GamefixId_COUNT];
	kvCheckBox* EnableManualCheck;
};
