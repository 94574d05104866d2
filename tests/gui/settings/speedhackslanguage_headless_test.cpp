// The speed-hack page's mapping between a settings record and its controls,
// its slider steps, and the language panel's selection and storing rules.
#include "gui/app/AppConfig.h"
#include "gui/settings/LanguageSelectionPanel.h"
#include "gui/settings/SpeedhacksPanel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	// Stands for loading a preset in the tests below; 0 stands for a full load.
	const int PresetFlags = BaseApplicableConfigPanel_WithConfig::LoadEmuSettingsOnly;
} // namespace

TEST(SpeedhackControls, RecordShownAndStoredBack)
{
	struct Case
	{
		int eeRate, vuSteal;
		uint32_t bits;
		// One more than the rate, as the slider counts from 1: rate 0 shows as 1 and rate 2 as 3.
		// The VU slider shows its value unshifted.
		int eeSlider;
		const wxChar* eeTextStart;
	} cases[] = {
		{0, 0, 0x00, 1, L"1 - Default"},
		{1, 3, 0x1F, 2, L"2 - Reduces the EE's cyclerate by about 33%"},
		{2, 1, 0x05, 3, L"3 - Reduces the EE's cyclerate by about 50%"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.eeRate);
		AppConfig config;
		config.EnableSpeedHacks = true;
		config.EmuSettings.Speedhacks.EECycleRate = uint8_t(c.eeRate);
		// In the second case, 0x1F with bit 5 added gives 0x3F.
		config.EmuSettings.Speedhacks.VUCycleSteal = uint8_t(c.vuSteal);
		// Bit 5 has no box: it must survive the round trip.
		config.EmuSettings.Speedhacks.bitset = c.bits | 0x20;
		const SpeedhackControlValues shown = SpeedhackControlsFromConfig(config, SpeedhackControlValues(), 0);
		EXPECT_EQ(shown.EeSlider, c.eeSlider);
		EXPECT_EQ(shown.VuSlider, c.vuSteal);
		EXPECT_TRUE(EeCycleRateLevelText(shown.EeSlider).StartsWith(c.eeTextStart));
		EXPECT_EQ(shown.FastCdvd, bool(c.bits & 1));
		EXPECT_EQ(shown.IntcStat, bool(c.bits & 2));
		EXPECT_EQ(shown.WaitLoop, bool(c.bits & 4));
		EXPECT_EQ(shown.VuFlagHack, bool(c.bits & 8));
		EXPECT_EQ(shown.VuThread, bool(c.bits & 16));

		AppConfig stored;
		// The target starts with bit 5 set as well. Storing may write only the five bits that have
		// boxes; if it rebuilt the whole field, the comparison below would fail.
		stored.EmuSettings.Speedhacks.bitset = 0x20;
		SpeedhackControlsToConfig(shown, stored);
		EXPECT_EQ(stored.EmuSettings.Speedhacks, config.EmuSettings.Speedhacks);
		EXPECT_TRUE(stored.EnableSpeedHacks);
	}
	// Level 4 is beyond both sliders, and the functions still return a text for it.
	EXPECT_EQ(EeCycleRateLevelText(4), L"Unreachable Warning Suppressor!!");
	EXPECT_EQ(VuCycleStealLevelText(4), L"Unreachable Warning Suppressor!!");
	EXPECT_TRUE(VuCycleStealLevelText(0).StartsWith(L"0 - Disables VU Cycle Stealing."));
}

TEST(SpeedhackControls, PresetLeavesMtvuAsTheUserSetIt)
{
	AppConfig preset;
	preset.EnablePresets = true;
	preset.EmuSettings.Speedhacks.bitset = 0x0F; // MTVU clear in the preset
	preset.EmuSettings.Speedhacks.EECycleRate = 1;
	preset.EmuSettings.Speedhacks.VUCycleSteal = 2;
	SpeedhackControlValues user;
	// The only value of the user's controls that differs from their defaults, and the only one
	// expected to survive the preset.
	user.VuThread = true;

	const SpeedhackControlValues shown = SpeedhackControlsFromConfig(preset, user, PresetFlags);
	EXPECT_TRUE(shown.VuThread);
	// The rate of 1 shows as 2 because of the shift, while the VU value of 2 is shown as it is.
	EXPECT_EQ(shown.EeSlider, 2);
	EXPECT_EQ(shown.VuSlider, 2);
	EXPECT_TRUE(shown.FastCdvd && shown.IntcStat && shown.WaitLoop && shown.VuFlagHack);
	// A full reload shows the record's own MTVU bit.
	EXPECT_FALSE(SpeedhackControlsFromConfig(preset, user, 0).VuThread);
}

TEST(SpeedhackControls, SliderStepsByOneAndStopsAtTheEnds)
{
	// A page step moves by one just as a line step does, so PAGEDOWN takes 2 to 3. TOP and BOTTOM
	// jump to the ends, and dragging the thumb leaves the value alone.
	struct Case
	{
		int value;
		wxEventType step;
		int expected;
	} cases[] = {
		{1, wxEVT_SCROLL_LINEUP, 1}, // at the minimum
		{1, wxEVT_SCROLL_PAGEUP, 1},
		{2, wxEVT_SCROLL_PAGEUP, 1},
		{3, wxEVT_SCROLL_LINEDOWN, 3}, // at the maximum
		{3, wxEVT_SCROLL_PAGEDOWN, 3},
		{2, wxEVT_SCROLL_PAGEDOWN, 3},
		{2, wxEVT_SCROLL_LINEDOWN, 3},
		{2, wxEVT_SCROLL_TOP, 1},
		{2, wxEVT_SCROLL_BOTTOM, 3},
		{2, wxEVT_SCROLL_THUMBTRACK, 2},
	};
	for (const Case& c : cases)
		EXPECT_EQ(SliderStepValue(c.value, 1, 3, c.step), c.expected) << c.value << " " << c.step;
}

namespace
{
	// The leading space of the default entry is part of its name, and choices are matched by the
	// exact name.
	const LanguageList FixedLanguages = {
		LanguageEntry(wxLANGUAGE_DEFAULT, L"default", L" System Default (default)"),
		LanguageEntry(wxLANGUAGE_FRENCH, L"fr_FR", L"French"),
		LanguageEntry(wxLANGUAGE_GERMAN, L"de_DE", L"German"),
	};

	// Records each switch asked for; succeeds unless told otherwise.
	struct FakeSwitch
	{
		bool succeeds = true;
		std::vector<int> asked;
		LanguageChoice::LanguageSwitch Get()
		{
			// Captures this, so the FakeSwitch must outlive the returned function. In return, a
			// later change of succeeds applies to functions already handed out.
			return [this](int id, const wxString&) {
				asked.push_back(id);
				return succeeds;
			};
		}
	};
} // namespace

TEST(LanguageChoice, StoredCodeSelectsItsEntry)
{
	// An empty code becomes "default" in the configuration. A known code matches whatever its case
	// but is not rewritten. An unknown code shows the default entry and is kept as it was.
	struct Case
	{
		const wxChar* code;
		const wxChar* shown;
		const wxChar* codeAfter;
	} cases[] = {
		{L"", L" System Default (default)", L"default"},
		{L"FR_fr", L"French", L"FR_fr"},
		{L"de_DE", L"German", L"de_DE"},
		{L"xx_YY", L" System Default (default)", L"xx_YY"},
	};
	for (const Case& c : cases)
	{
		AppConfig config;
		config.LanguageCode = c.code;
		EXPECT_EQ(LanguageChoice::DisplayNameForCode(FixedLanguages, config), c.shown) << c.code;
		EXPECT_EQ(config.LanguageCode, c.codeAfter);
	}
}

TEST(LanguageChoice, OnlyASuccessfulSwitchIsStored)
{
	AppConfig config;
	FakeSwitch fake;
	LanguageChoice::StoreChoice(FixedLanguages, L"German", fake.Get(), config);
	EXPECT_EQ(config.LanguageCode, L"de_DE");
	EXPECT_EQ(config.LanguageId, wxLANGUAGE_GERMAN);

	fake.succeeds = false;
	LanguageChoice::StoreChoice(FixedLanguages, L"French", fake.Get(), config);
	// A failed switch does not keep the German choice stored before: the configuration falls back
	// to the default code and id 0, which is wxLANGUAGE_DEFAULT.
	EXPECT_EQ(config.LanguageCode, L"default");
	EXPECT_EQ(config.LanguageId, 0);

	fake.succeeds = true;
	// Set to another language first, so that the return to the default can be seen.
	config.LanguageCode = L"de_DE";
	LanguageChoice::StoreChoice(FixedLanguages, L" System Default (default)", fake.Get(), config);
	EXPECT_EQ(config.LanguageCode, L"default");
	EXPECT_EQ(config.LanguageId, 0);

	// The match is exact: another case finds nothing and switches nothing.
	fake.asked.clear();
	// An unmatched name still resets the stored code to "default", although no switch is asked
	// for.
	config.LanguageCode = L"de_DE";
	LanguageChoice::StoreChoice(FixedLanguages, L"german", fake.Get(), config);
	EXPECT_TRUE(fake.asked.empty());
	EXPECT_EQ(config.LanguageCode, L"default");
}
