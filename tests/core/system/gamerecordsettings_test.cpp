// A game's database record applied to the emulator settings: rounding and
// clamping modes from 0 to 3, the game fixes by name, and what is left alone.

#include "settings/Config.h"
#include "system/GameDatabase.h"
#include "system/GameRecordSettings.h"

#include <gtest/gtest.h>

namespace
{
	GameRecord Record(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> pairs)
	{
		GameRecord game;
		// Only the field is set, so the serial is not among the entries that get applied.
		game.serial = L"SLUS-00001";
		for (const auto& [key, value] : pairs)
			game.WriteString(key, value);
		return game;
	}
} // namespace

TEST(GameRecordSettings, ClampModesSetTheirLevels)
{
	struct Case
	{
		const wchar_t* mode;
		// Each mode keeps the flags of the one below and adds one: 1 sets overflow, 2 adds extra,
		// 3 adds the top flag.
		bool overflow, extra, top; // fpuFullMode or vuSignOverflow
	} cases[] = {{L"0", false, false, false}, {L"1", true, false, false}, {L"2", true, true, false}, {L"3", true, true, true}};
	for (const Case& c : cases)
	{
		EmuCoreSettings s;
		// The result counts the settings applied, here one for each of the two keys.
		EXPECT_EQ(ApplyGameRecordSettings(Record({{L"eeClampMode", c.mode}, {L"vuClampMode", c.mode}}), s), 2);
		const RecompilerSettings& r = s.Cpu.Recompiler;
		EXPECT_EQ(bool(r.fpuOverflow), c.overflow) << c.mode;
		EXPECT_EQ(bool(r.fpuExtraOverflow), c.extra) << c.mode;
		EXPECT_EQ(bool(r.fpuFullMode), c.top) << c.mode;
		EXPECT_EQ(bool(r.vuOverflow), c.overflow) << c.mode;
		EXPECT_EQ(bool(r.vuExtraOverflow), c.extra) << c.mode;
		EXPECT_EQ(bool(r.vuSignOverflow), c.top) << c.mode;
	}
}

TEST(GameRecordSettings, RoundModesFixesAndWhatIsLeftAlone)
{
	EmuCoreSettings s;
	// Switched on first, so that the record's 0 can be seen to switch it off.
	s.Gamefixes.Set(Fix_VuAddSub, true);
	const EmuCoreSettings before = s;
	const GameRecord game = Record({{L"eeRoundMode", L"1"}, {L"VURoundMode", L"3"}, {L"vuaddsubhack", L"0"},
		{L"GoemonTlbHack", L"1"}, {L"eeClampMode", L"4"}, {L"vuClampMode", L"x"}, {L"XGKickHack", L"yes"}, {L"Name", L"G"}});
	// The four are the two rounding modes and the two fixes set to 0 and 1. Clamp mode 4 is out of
	// range, x and yes are not numbers, and Name is no setting, so none of these count.
	EXPECT_EQ(ApplyGameRecordSettings(game, s), 4);
	EXPECT_EQ(s.Cpu.FpuMxcsr.RoundingControl, 1u);
	EXPECT_EQ(s.Cpu.VuMxcsr.RoundingControl, 3u);
	EXPECT_FALSE(s.Gamefixes.Get(Fix_VuAddSub));
	EXPECT_TRUE(s.Gamefixes.Get(Fix_GoemonTlb));
	EXPECT_EQ(s.Gamefixes.Get(Fix_XGKick), before.Gamefixes.Get(Fix_XGKick));
	EXPECT_EQ(s.Cpu.Recompiler.bitset, before.Cpu.Recompiler.bitset) << "out-of-range clamp modes change nothing";
}
