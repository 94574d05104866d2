// The game-fixes page: which box is which fix, the master box, presets, and
// the command line's fixes giving way to the page's once it is applied.
#include "EmulationPagesTestDialog.h"
#include "SettingsFixture.h"

#include "gui/app/App.h"
#include "gui/toolkit/CheckBox.h"

#include "support/gui/ModalAnswerer.h"

#include <wx/textctrl.h>

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// Clicks the real boxes of the game-fixes page, applies through the dialog's apply list, and
	// compares the outcome with g_AppConfig and with the text of the settings file. The FixRows
	// table joins a box's label to its ini key, and a row's position is its bit number, so one
	// loop can check all three. A test that needs a starting state writes it to g_AppConfig before
	// OpenFilled, since the page takes its ticks from there. The command line's fixes sit apart in
	// the app's Overrides, which outlives a single dialog.
	typedef SettingsFixture GameFixesTest;

	struct FixRow
	{
		const wxChar* label;
		const wxChar* iniKey;
	};

	// In bit order.
	const FixRow FixRows[] = {
		{wxT("VU Add Hack - Fixes Tri-Ace games boot crash."), wxT("VuAddSubHack")},
		{wxT("VU Clip Flag Hack - For Persona games (SuperVU recompiler only!)"), wxT("VuClipFlagHack")},
		{wxT("FPU Compare Hack - For Digimon Rumble Arena 2."), wxT("FpuCompareHack")},
		{wxT("FPU Multiply Hack - For Tales of Destiny."), wxT("FpuMulHack")},
		{wxT("FPU Negative Div Hack - For Gundam games."), wxT("FpuNegDivHack")},
		{wxT("VU XGkick Hack - For Erementar Gerad."), wxT("XgKickHack")},
		{wxT("FFX videos fix - Fixes bad graphics overlay in FFX videos."), wxT("IPUWaitHack")},
		{wxT("EE timing hack - Multi purpose hack. Try if all else fails."), wxT("EETimingHack")},
		{wxT("Skip MPEG hack - Skips videos/FMVs in games to avoid game hanging/freezes."), wxT("SkipMPEGHack")},
		{wxT("OPH Flag hack - Try if your game freezes showing the same frame."), wxT("OPHFlagHack")},
		{wxT("Ignore DMAC writes when it is busy."), wxT("DMABusyHack")},
		{wxT("Simulate VIF1 FIFO read ahead. Fixes slow loading games."), wxT("VIFFIFOHack")},
		{wxT("Delay VIF1 Stalls (VIF1 FIFO) - For SOCOM 2 HUD & Spy Hunter loading hang."), wxT("VIF1StallHack")},
		{wxT("Ignore Bus Direction on Path3 Transfer - Used for Hotwheels"), wxT("GIFReverseHack")},
		{wxT("Switch to Vorm software rendering when a FMV plays"), wxT("FMVinSoftwareHack")},
		{wxT("Preload TLB hack to avoid tlb miss on Goemon"), wxT("GoemonTlbHack")},
	};
	// The loop below uses the row index as the bit number, so a fix added to the enum without a
	// row stops the build. A row in the wrong place still compiles and shows up as a wrong bitset
	// in the test.
	static_assert(WXSIZEOF(FixRows) == GamefixId_COUNT, "one row per fix");

	// The keys of the "Gamefixes" group that the settings file holds as enabled.
	wxArrayString EnabledFixKeys(const AppConfig& config)
	{
		wxArrayString keys;
		wxString text = SettingsText(config);
		const int group = text.Find(wxT("[EmuCore/Gamefixes]"));
		// Without the group the list is empty, the same answer as for a group with nothing
		// enabled.
		if (group == wxNOT_FOUND)
			return keys;
		// AfterFirst drops the rest of the header line. BeforeFirst then cuts at the next group's
		// bracket, or keeps everything when this group is the last one. A line
		// "XgKickHack=enabled" yields "XgKickHack".
		wxString rest = text.Mid(group).AfterFirst(wxT('\n'));
		for (const wxString& line : wxSplit(rest.BeforeFirst(wxT('[')), wxT('\n')))
			if (line.EndsWith(wxT("=enabled")))
				keys.Add(line.BeforeFirst(wxT('=')));
		return keys;
	}

	wxCheckBox* FixBox(wxWindow& page, const wxString& label)
	{
		// The result is null when the window found is not a check box, so callers must test it
		// before use.
		return dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&page, label));
	}
} // namespace

TEST_F(GameFixesTest, EachBoxSetsItsOwnFixAndNothingElse)
{
	g_AppConfig->EnableGameFixes = true;
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	GameFixesPanel& page = dialog.Gamefixes();
	for (size_t bit = 0; bit < WXSIZEOF(FixRows); ++bit)
	{
		SCOPED_TRACE(FixRows[bit].iniKey);
		wxCheckBox* box = FixBox(page, FixRows[bit].label);
		ASSERT_NE(box, nullptr);
		EXPECT_TRUE(box->IsEnabled());
		Click(*box, true);
		ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
		// Comparing the whole bitset, not one bit, also catches a second fix being set: for the
		// fourth row, bit 3, the value must be exactly 8.
		EXPECT_EQ(g_AppConfig->EmuSettings.Gamefixes.bitset, 1u << bit);
		EXPECT_EQ(EnabledFixKeys(*g_AppConfig), wxArrayString(1, wxString(FixRows[bit].iniKey)));
		// Unticked without an apply of its own; the next round's ApplyAll stores this together
		// with the next tick.
		Click(*box, false);
	}
}

TEST_F(GameFixesTest, TheFixesCarryTheirToolTips)
{
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	GameFixesPanel& page = dialog.Gamefixes();
	EXPECT_EQ(page.GetFixCheck(Fix_VuClipFlag)->GetCheckBox()->GetToolTipText(), wxEmptyString);
	// Wrapping may break lines where there were blanks; the words stay.
	wxString tip = page.GetFixCheck(Fix_DMABusy)->GetCheckBox()->GetToolTipText();
	tip.Replace(wxT("\n"), wxT(" "));
	EXPECT_TRUE(tip.Contains(wxT("Mana Khemia 1 (Going \"off campus\")"))) << tip;
}

TEST_F(GameFixesTest, TheMasterBoxGreysTheFixesAndTheirTicksAreKeptAndStored)
{
	g_AppConfig->EnableGameFixes = true;
	// One tick comes from the settings and the other from a click, so both kinds are shown to
	// outlast the greying.
	g_AppConfig->EmuSettings.Gamefixes.Set(Fix_EETiming);
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	GameFixesPanel& page = dialog.Gamefixes();
	ASSERT_TRUE(page.GetFixCheck(Fix_EETiming)->GetValue());

	// This click has to come before the master box is cleared, because that greys the fix boxes.
	Click(*page.GetFixCheck(Fix_SkipMpeg)->GetCheckBox(), true);
	Click(*page.GetEnableManualCheck()->GetCheckBox(), false);
	for (GamefixId id = GamefixId_FIRST; id < GamefixId_COUNT; ++id)
		EXPECT_FALSE(page.GetFixCheck(id)->IsThisEnabled()) << id;
	EXPECT_TRUE(page.GetFixCheck(Fix_EETiming)->GetValue());
	EXPECT_TRUE(page.GetFixCheck(Fix_SkipMpeg)->GetValue());
	EXPECT_TRUE(ApplyEnabled(dialog));

	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_FALSE(g_AppConfig->EnableGameFixes);
	// Greyed ticks are stored all the same: bits 7 and 8 give 0x180.
	EXPECT_EQ(g_AppConfig->EmuSettings.Gamefixes.bitset, (1u << Fix_EETiming) | (1u << Fix_SkipMpeg));
	// The settings-applied refill keeps them greyed.
	EXPECT_FALSE(page.GetFixCheck(Fix_EETiming)->IsThisEnabled());

	Click(*page.GetEnableManualCheck()->GetCheckBox(), true);
	EXPECT_TRUE(page.GetFixCheck(Fix_EETiming)->IsThisEnabled());
}

TEST_F(GameFixesTest, ApplyingEndsTheCommandLinesFixes)
{
	// As "--gamefixes FpuMul" leaves the run.
	CommandLineOverrides& overrides = wxGetApp().Overrides;
	overrides.customGamefixes = true;
	overrides.gamefixes.Set(Fix_FpuMul);
	g_AppConfig->EnableGameFixes = true;
	g_AppConfig->EmuSettings.Gamefixes.Set(Fix_OPHFlag);

	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_FALSE(overrides.customGamefixes);
	// The page stores its own tick, and the command line's FpuMul does not leak into the settings.
	EXPECT_EQ(g_AppConfig->EmuSettings.Gamefixes.bitset, 1u << Fix_OPHFlag);

	// A refused apply keeps the command line's fixes in force.
	overrides.customGamefixes = true;
	// The bad height is on another page, yet it makes the whole apply fail, so the overrides must
	// stay.
	dialog.GsWindow().GetHeightText()->SetValue(wxT("tall"));
	KvTest::ModalAnswerer answerer;
	answerer.Answer(wxT("Cannot apply settings..."), wxID_OK);
	EXPECT_FALSE(dialog.GetApplyList().ApplyAll());
	EXPECT_TRUE(overrides.customGamefixes);
	// The overrides belong to the app object, so they are reset here to keep them out of later
	// tests.
	overrides = CommandLineOverrides();
}

TEST_F(GameFixesTest, PresetsDisableThePageAndAPreviewShowsThePresetsFixes)
{
	g_AppConfig->EnablePresets = true;
	g_AppConfig->EnableGameFixes = true;
	g_AppConfig->EmuSettings.Gamefixes.Set(Fix_VuAddSub);
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	GameFixesPanel& page = dialog.Gamefixes();
	EXPECT_FALSE(page.IsThisEnabled());
	EXPECT_FALSE(page.GetFixCheck(Fix_VuAddSub)->IsThisEnabled());
	EXPECT_TRUE(page.GetFixCheck(Fix_VuAddSub)->GetValue());

	// The preset goes into a copy, which leaves g_AppConfig as it was.
	AppConfig preview(*g_AppConfig);
	ASSERT_TRUE(preview.ApplyPreset(0));
	page.LoadFromConfig(preview, 3);
	// The copy started with this fix set, so a cleared box can only come from the preset.
	EXPECT_FALSE(page.GetFixCheck(Fix_VuAddSub)->GetValue());
	EXPECT_FALSE(page.GetEnableManualCheck()->GetValue());
	EXPECT_FALSE(page.IsThisEnabled());
}
