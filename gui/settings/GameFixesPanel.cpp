#include "gui/settings/GameFixesPanel.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/SizerFlags.h"

#include <wx/intl.h>
#include <wx/sizer.h>

namespace
{
	struct FixText
	{
		const wxChar* label;
		const wxChar* toolTip; // empty for none
	};

	// In GamefixId order.
	const FixText FixTexts[] = {
		{wxTRANSLATE(L"VU Add Hack - Fixes Tri-Ace games boot crash."),
			wxTRANSLATE(L"Games that need this hack to boot:\n * Star Ocean 3\n * Radiata Stories\n * Valkyrie Profile 2")},
		{wxTRANSLATE(L"VU Clip Flag Hack - For Persona games (SuperVU recompiler only!)"), L""},
		{wxTRANSLATE(L"FPU Compare Hack - For Digimon Rumble Arena 2."), L""},
		{wxTRANSLATE(L"FPU Multiply Hack - For Tales of Destiny."), L""},
		{wxTRANSLATE(L"FPU Negative Div Hack - For Gundam games."), L""},
		{wxTRANSLATE(L"VU XGkick Hack - For Erementar Gerad."), L""},
		{wxTRANSLATE(L"FFX videos fix - Fixes bad graphics overlay in FFX videos."), L""},
		{wxTRANSLATE(L"EE timing hack - Multi purpose hack. Try if all else fails."),
			wxTRANSLATE(L"Known to affect following games:\n * Digital Devil Saga (Fixes FMV and crashes)\n * SSX (Fixes bad graphics "
						L"and crashes)\n * Resident Evil: Dead Aim (Causes garbled textures)")},
		{wxTRANSLATE(L"Skip MPEG hack - Skips videos/FMVs in games to avoid game hanging/freezes."), L""},
		{wxTRANSLATE(L"OPH Flag hack - Try if your game freezes showing the same frame."),
			wxTRANSLATE(L"Known to affect following games:\n * Bleach Blade Battler\n * Growlanser II and III\n * Wizardry")},
		{wxTRANSLATE(L"Ignore DMAC writes when it is busy."),
			wxTRANSLATE(L"Known to affect following games:\n * Mana Khemia 1 (Going \"off campus\")\n")},
		{wxTRANSLATE(L"Simulate VIF1 FIFO read ahead. Fixes slow loading games."),
			wxTRANSLATE(L"Known to affect following games:\n * Test Drive Unlimited\n * Transformers")},
		{wxTRANSLATE(L"Delay VIF1 Stalls (VIF1 FIFO) - For SOCOM 2 HUD & Spy Hunter loading hang."), L""},
		{wxTRANSLATE(L"Ignore Bus Direction on Path3 Transfer - Used for Hotwheels"), L""},
		{wxTRANSLATE(L"Switch to Vorm software rendering when a FMV plays"), L""},
		{wxTRANSLATE(L"Preload TLB hack to avoid tlb miss on Goemon"), L""},
	};
	static_assert(WXSIZEOF(FixTexts) == GamefixId_COUNT, "one text per game fix");

	wxString Translated(const wxChar* text) { return *text ? wxGetTranslation(text) : wxString(); }
} // namespace

GameFixesPanel::GameFixesPanel(wxWindow* parent)
	: BaseApplicableConfigPanel_WithConfig(parent)
{
	wxStaticBoxSizer* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Gamefixes"));
	for (GamefixId id = GamefixId_FIRST; id < GamefixId_COUNT; ++id)
	{
		FixChecks[id] = new kvCheckBox(this, wxGetTranslation(FixTexts[id].label));
		FixChecks[id]->SetToolTip(Translated(FixTexts[id].toolTip));
		group->Add(FixChecks[id], wxSizerFlags().Expand());
	}

	EnableManualCheck = new kvCheckBox(this, _("Enable manual game fixes [Not recommended]"),
		_("It's better to enable 'Automatic game fixes' at the main menu instead, and leave this page empty. ('Automatic' means: "
		  "selectively use specific tested fixes for specific games)"));
	EnableManualCheck->SetToolTip(_("Gamefixes can work around wrong emulation in some titles. \nThey may also cause compatibility or "
									"performance issues.\n\nThe safest way to make sure that all game fixes are completely disabled."));
	EnableManualCheck->SetSubMargin(1);
	EnableManualCheck->SetValue(g_AppConfig->EnableGameFixes);

	wxSizer& sizer = *GetSizer();
	sizer.Add(EnableManualCheck, kvSizerFlags::StdExpand(&sizer));
	sizer.Add(group, wxSizerFlags().CentreHorizontal());

	// The box's clicks reach the panel under the box's own id.
	Bind(wxEVT_CHECKBOX, &GameFixesPanel::OnEnableChanged, this, EnableManualCheck->GetId());
	EnableFixChecks();
}

void GameFixesPanel::EnableFixChecks(const AppConfig* config)
{
	EnableFixChecks((config ? *config : *g_AppConfig).EnablePresets);
}

void GameFixesPanel::EnableFixChecks(bool presetsEnabled)
{
	const bool usable = EnableManualCheck->GetValue() && !presetsEnabled;
	for (kvCheckBox* check : FixChecks)
		check->Enable(usable);
}

void GameFixesPanel::LoadFromConfig(const AppConfig& configToLoad, int)
{
	for (GamefixId id = GamefixId_FIRST; id < GamefixId_COUNT; ++id)
		FixChecks[id]->SetValue(configToLoad.EmuSettings.Gamefixes.Get(id));
	EnableManualCheck->SetValue(configToLoad.EnableGameFixes);
	EnableFixChecks(&configToLoad);
	Enable(!configToLoad.EnablePresets);
}

void GameFixesPanel::OnEnableChanged(wxCommandEvent& evt)
{
	evt.Skip();
	// A click is possible only while presets are off.
	EnableFixChecks(false);
}

void GameFixesPanel::Apply()
{
	g_AppConfig->EnableGameFixes = EnableManualCheck->GetValue();
	// The boxes count even while the master box is clear.
	for (GamefixId id = GamefixId_FIRST; id < GamefixId_COUNT; ++id)
		g_AppConfig->EmuSettings.Gamefixes.Set(id, FixChecks[id]->GetValue());
	// From now on the page's fixes count, not those of the command line.
	wxGetApp().Overrides.customGamefixes = false;
}
