/*
 * Checks AppConfig's presets as plain data, without a running application. A deliberately unusual
 * record goes through ApplyPreset, and the result is compared with a table holding one row per
 * preset index, plus the values that are the same for each preset. Indexes outside the range must
 * return false and leave both the record and the description strings as they were. Each pass
 * builds its own record, so the tests share no changed settings.
 */
#include "gui/app/AppConfig.h"

#include "tests/gui/app/AppConfigFixture.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
	using KvTest::AppConfigTest;

	// A record far from every preset: user choices that presets keep, and
	// options that they reset.
	AppConfig UserTuned()
	{
		// Values that a preset must reset start out opposite to the expected result: fpuOverflow
		// and EnableVU1 are false here and must come back true, so a preset that skipped them
		// would show.
		AppConfig c;
		c.EmuSettings.Speedhacks.vuThread = true;
		c.EmuSettings.Speedhacks.fastCDVD = true;
		c.EmuSettings.Speedhacks.IntcStat = false;
		c.EmuSettings.Speedhacks.EECycleRate = 2;
		c.EmuSettings.Speedhacks.VUCycleSteal = 3;
		c.EmuSettings.Gs.FrameLimitEnable = false;
		c.EmuSettings.Gs.FrameSkipEnable = true;
		c.EmuSettings.Cpu.Recompiler.fpuOverflow = false;
		c.EmuSettings.Cpu.Recompiler.vuOverflow = false;
		c.EmuSettings.Cpu.Recompiler.EnableVU1 = false;
		c.EmuSettings.Gamefixes.Set(Fix_VuAddSub);
		c.EmuSettings.Gamefixes.Set(Fix_GoemonTlb);
		c.EmuSettings.EnablePatches = false;
		c.EmuSettings.MultitapPort1_Enabled = true; // not the presets' business
		c.EnableGameFixes = true;
		c.EnableSpeedHacks = false;
		c.Framerate.NominalScalar = FixedInt::FromRaw(150);
		c.Framerate.TurboScalar = FixedInt::FromRaw(300);
		c.Framerate.SlomoScalar = FixedInt::FromRaw(25);
		c.Framerate.SkipOnLimit = true;
		c.CurrentIso = L"/games/disc.iso";
		return c;
	}

	TEST_F(AppConfigTest, EveryPresetSetsItsRowAndKeepsTheUsersChoices)
	{
		struct Row
		{
			uint8_t eeCycleRate, vuCycleSteal;
			bool hacks;    // IntcStat, WaitLoop, vuFlagHack
			bool vuClamps; // the recompiler's default VU clamping
		};
		// Indexed by preset number. The check of GetMaxPresetIndex below stops the test before the
		// loop could read past these six rows.
		const Row rows[] = {
			{0, 0, false, true},
			{0, 0, true, true},
			{1, 0, true, true},
			{1, 1, true, false},
			{2, 1, true, false},
			{2, 2, true, false},
		};
		ASSERT_EQ(GetMaxPresetIndex(), 5);
		for (int n = 0; n <= GetMaxPresetIndex(); ++n)
		{
			SCOPED_TRACE(n);
			// A fresh record per preset keeps the result of preset n-1 from standing in for
			// something preset n failed to set.
			AppConfig c = UserTuned();
			ASSERT_TRUE(c.ApplyPreset(n));
			const SpeedhackSettings& hacks = c.EmuSettings.Speedhacks;
			const RecompilerSettings& rec = c.EmuSettings.Cpu.Recompiler;

			EXPECT_EQ(hacks.EECycleRate, rows[n].eeCycleRate);
			EXPECT_EQ(hacks.VUCycleSteal, rows[n].vuCycleSteal);
			EXPECT_EQ(bool(hacks.IntcStat), rows[n].hacks);
			EXPECT_EQ(bool(hacks.WaitLoop), rows[n].hacks);
			EXPECT_EQ(bool(hacks.vuFlagHack), rows[n].hacks);
			EXPECT_FALSE(hacks.fastCDVD);
			EXPECT_EQ(bool(rec.vuOverflow), rows[n].vuClamps);
			EXPECT_FALSE(rec.vuExtraOverflow);
			EXPECT_FALSE(rec.vuSignOverflow);
			EXPECT_TRUE(rec.fpuOverflow) << "the recompiler's defaults come back";
			EXPECT_TRUE(rec.EnableVU1);
			EXPECT_FALSE(c.EmuSettings.Gs.FrameSkipEnable);

			// Of the frame rate values only the nominal one is reset, from raw 150 to 100; turbo
			// and slow motion stay at 300 and 25.
			EXPECT_TRUE(hacks.vuThread);
			EXPECT_FALSE(c.EmuSettings.Gs.FrameLimitEnable);
			EXPECT_EQ(c.Framerate.TurboScalar.Raw, 300);
			EXPECT_EQ(c.Framerate.SlomoScalar.Raw, 25);
			EXPECT_EQ(c.Framerate.NominalScalar.Raw, 100);
			EXPECT_FALSE(c.Framerate.SkipOnLimit);

			// Both fixes set in UserTuned are cleared along with their master switch, while the
			// speed hack switch goes from off to on.
			EXPECT_EQ(c.EmuSettings.Gamefixes.bitset, 0u);
			EXPECT_FALSE(c.EnableGameFixes);
			EXPECT_TRUE(c.EnableSpeedHacks);
			EXPECT_TRUE(c.EmuSettings.EnablePatches);
			EXPECT_TRUE(c.EnablePresets);
			EXPECT_EQ(c.PresetIndex, n);

			EXPECT_TRUE(c.EmuSettings.MultitapPort1_Enabled);
			EXPECT_EQ(c.CurrentIso, L"/games/disc.iso");
		}
	}

	TEST_F(AppConfigTest, PresetOutOfRangeIsRefusedAndChangesNothing)
	{
		// The last valid index is 5, so 6 is the first one above the range and -1 the first below.
		for (int n : {6, 100, -1})
		{
			SCOPED_TRACE(n);
			AppConfig c = UserTuned();
			const AppConfig before = c;
			KvTest::ConsoleCapture console;
			EXPECT_FALSE(c.ApplyPreset(n));
			EXPECT_TRUE(console.saw(wxString::Format(L"DEV Warning: ApplyPreset(%d): index out of range, Aborting.", n)));
			EXPECT_TRUE(c.EmuSettings == before.EmuSettings);
			// Comparing the saved text also covers settings outside EmuSettings that Save writes.
			AppConfig copy = before;
			EXPECT_EQ(Save(c), Save(copy));
		}
	}

	TEST_F(AppConfigTest, PresetDescriptions)
	{
		// Labels count from 1 and indexes from 0: index 2 gives "3 - Balanced".
		const wchar_t* const expected[][2] = {
			{L"1 - Safest", L"Forest GREEN"},
			{L"2 - Safe (faster)", L"Dark Green"},
			{L"3 - Balanced", L"Blue"},
			{L"4 - Aggressive", L"Purple"},
			{L"5 - Aggressive plus", L"Orange"},
			{L"6 - Mostly Harmful", L"Red"},
		};
		for (int n = 0; n <= GetMaxPresetIndex(); ++n)
		{
			wxString label, colour;
			ASSERT_TRUE(GetPresetDescription(n, label, colour));
			EXPECT_EQ(label, expected[n][0]);
			EXPECT_EQ(colour, expected[n][1]);
		}
		for (int n : {6, -1})
		{
			// Filled beforehand, so that a refused call which emptied the strings would be
			// noticed.
			wxString label = L"kept", colour = L"Red";
			EXPECT_FALSE(GetPresetDescription(n, label, colour));
			EXPECT_EQ(label, L"kept");
			EXPECT_EQ(colour, L"Red");
		}
	}
} // namespace
