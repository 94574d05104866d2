// The settings the machine runs a game with, built inside the running
// application: its game database is a small fixture, the core thread is not
// started (the record is handed over directly), and the console and its
// title are captured.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppGameSettings.h"
#include "gui/app/AppResources.h"

#include "cdvd/CdvdElfInfo.h"
#include "settings/Config.h"
#include "system/GameDatabase.h"
#include "system/Patch.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// Holds the last title only; RunCase resets it before each case and compares it after
	// ApplySettings.
	wxString s_title;
	void RecordTitle(const wxString& title) { s_title = title; }

	// Two games. The first has six settings, of which five count: eeRoundMode 4 is out of range
	// and ignored, while FpuMulHack = 0 counts as a fix although it switches something off. That
	// is the "[5 Fixes]" in the expected title. The second game has no region, compatibility or
	// fixes, which gives the empty brackets and "Unknown" in its title.
	const char* const GameIndex = "Serial = SLUS-20001\n"
								  "Name = Test Game\n"
								  "Region = NTSC-U\n"
								  "Compat = 5\n"
								  "eeRoundMode = 4\n"
								  "vuRoundMode = 3\n"
								  "eeClampMode = 7\n"
								  "dovFlagSpeedHack = 1\n"
								  "VuAddSubHack = 1\n"
								  "FpuMulHack = 0\n"
								  "Serial = SLUS-20002\n"
								  "Name = Other Game\n";

	// One call of ApplySettings: the inputs down to hacksOff, then the expected title, the console
	// lines that must and must not appear, and an optional check of the resulting record.
	struct Case
	{
		const char* name;
		wxString serial;
		uint32_t crc;
		bool patches, cheats, widescreen, hacksOff;
		wxString title;
		std::vector<const char*> seen, unseen;
		std::function<void(const EmuCoreSettings&)> check;
	};

	// A HOME of the test's own, with cheat folders and the fixture database.
	struct GameSettingsFixture
	{
		TempDir home{"kv_gamesettings"};
		GameSettingsFixture()
		{
			// Has to happen before the driver runs the application, so the fixture is built ahead
			// of it in the test.
			setenv("HOME", home.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
			home.write("dbf/GameIndex.dbf", GameIndex);
			home.write("cheats/keep.txt", "");
			// One wide-screen patch for the game's CRC.
			home.write("cheats_ws/1234abcd.tweno", "patch=1,EE,00100000,word,00000001\n");
		}

		// Needs the running application, since it changes g_AppConfig and hands the loaded
		// database over to the resource cache, which then owns it. Speed hacks and game fixes are
		// both switched on so that the cases can show them being applied.
		void Install(KolvoApp& app)
		{
			g_AppConfig->Folders.Set(FolderId_Cheats, wxDirName(home / "cheats"), false);
			g_AppConfig->Folders.Set(FolderId_CheatsWS, wxDirName(home / "cheats_ws"), false);
			g_AppConfig->EnableSpeedHacks = true;
			g_AppConfig->EnableGameFixes = true;
			std::unique_ptr<GameDatabase> db(new GameDatabase);
			db->LoadFromFile(wxString::FromUTF8((home / "dbf/GameIndex.dbf").c_str()));
			app.GetResourceCache().GameDB = std::move(db);
		}
	};

	// Sets up the globals that ApplySettings works from, calls it directly and compares what came
	// out. Cases share the application's state, so one case can affect the next.
	void RunCase(KolvoApp& app, const Case& c)
	{
		SCOPED_TRACE(c.name);
		ConsoleCapture capture;
		Console.SetTitle = &RecordTitle;
		// A marker no case expects. The cases whose title is empty pass only if an empty title was
		// really set, as otherwise the marker would remain.
		s_title = L"(none)";
		DiscSerial = c.serial;
		ElfCRC = c.crc;
		app.Overrides.speedhacksOff = c.hacksOff;

		EmuCoreSettings src;
		src.EnablePatches = c.patches;
		src.EnableCheats = c.cheats;
		src.EnableWideScreenPatches = c.widescreen;
		// Switched on so that the last two cases can tell whether the speed hacks survived: they
		// differ only in hacksOff.
		src.Speedhacks.WaitLoop = true;
		// The flags are read from the running record, which otherwise starts
		// afresh: whatever the case shows was handed over by this call.
		EmuConfig = EmuCoreSettings();
		EmuConfig.EnablePatches = c.patches;
		EmuConfig.EnableCheats = c.cheats;
		EmuConfig.EnableWideScreenPatches = c.widescreen;

		VmCoreThread.ApplySettings(src);
		EXPECT_EQ(s_title, c.title);
		for (const char* line : c.seen)
			EXPECT_TRUE(capture.saw(line)) << line << "\n"
										   << capture.text();
		for (const char* line : c.unseen)
			EXPECT_FALSE(capture.saw(line)) << line << "\n"
											<< capture.text();
		if (c.check)
			c.check(EmuConfig);
	}
} // namespace

TEST(GameSettings, TheRecordTheMachineRunsWith)
{
	GameSettingsFixture fixture;
	// Compat = 5 in the fixture is what shows as "Playable".
	const wxString game = L"Test Game (NTSC-U) [SLUS-20001] [Status = Playable]";
	const std::vector<Case> cases = {
		{"no disc, no ELF", L"", 0, true, true, false, false, L"Booting PS2 BIOS... ",
			{"Patches: No CRC, using 00000000 instead."}, {"(GameDB)"}, nullptr},
		{"first time of a game", L"SLUS-20001", 0x1234abcd, true, false, false, false, game + L" [5 Fixes]",
			{"(GameDB) Changing VU0/VU1 roundmode to 3 [Chop]", "(GameDB) Changing EE/FPU clamp mode [mode=7]",
				"(GameDB) Enabled Gamefix: VuAddSubHack", "(GameDB) Disabled Gamefix: FpuMulHack",
				"(GameDB) Changing dOV flag speed hack [mode=1]"},
			{"EE/FPU roundmode", "No CRC"},
			[](const EmuCoreSettings& s) {
				// Clamp mode 7 switches on all three flags, and the fixture's vuRoundMode of 3
				// arrives unchanged as the rounding control.
				EXPECT_TRUE(s.Cpu.Recompiler.fpuOverflow && s.Cpu.Recompiler.fpuExtraOverflow && s.Cpu.Recompiler.fpuFullMode);
				EXPECT_EQ(s.Cpu.VuMxcsr.RoundingControl, 3u);
				EXPECT_EQ(s.Cpu.FpuMxcsr.RoundingControl, EmuCoreSettings().Cpu.FpuMxcsr.RoundingControl)
					<< "a round mode of 4 is ignored";
				EXPECT_TRUE(s.Gamefixes.Get(Fix_VuAddSub));
				EXPECT_TRUE(s.Speedhacks.vuFlagHack);
			}},
		{"the same game again", L"SLUS-20001", 0x1234abcd, true, false, false, false, game + L" [5 Fixes]", {},
			{"(GameDB)"},
			[](const EmuCoreSettings& s) {
				// RunCase reset EmuConfig, so the flag must have been set again by this call, even
				// though the repeated game wrote no GameDB lines. This case depends on following
				// the one before it.
				EXPECT_TRUE(s.Cpu.Recompiler.fpuFullMode) << "applied though not written";
			}},
		{"patches off", L"SLUS-20001", 0x1234abcd, false, false, false, false, game, {}, {"(GameDB)"},
			[](const EmuCoreSettings& s) {
				// With patches off the database still supplies the game's name for the title, but
				// none of its fixes: no count in the title and the recompiler bits of a default
				// record.
				EXPECT_EQ(s.Cpu.Recompiler.bitset, EmuCoreSettings().Cpu.Recompiler.bitset);
				EXPECT_FALSE(s.Gamefixes.Get(Fix_VuAddSub));
			}},
		{"a wide-screen file in the folder", L"SLUS-20002", 0x1234abcd, true, false, true, false,
			L"Other Game () [SLUS-20002] [Status = Unknown] [1 widescreen hacks]", {"Found Widescreen hacks file"},
			{"(Wide Screen Cheats DB)", "No CRC"}, nullptr},
		{"speed hacks off on the command line", L"", 0x00000001, false, false, false, true, L"", {}, {},
			[](const EmuCoreSettings& s) { EXPECT_FALSE(s.Speedhacks.WaitLoop); }},
		{"speed hacks kept", L"", 0x00000001, false, false, false, false, L"", {}, {},
			[](const EmuCoreSettings& s) { EXPECT_TRUE(s.Speedhacks.WaitLoop); }},
	};

	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Install(app);
			// The record, serial and CRC are put back before the next step closes the main window,
			// so the application doesn't shut down with a case's values.
			const EmuCoreSettings saved = EmuConfig;
			for (const Case& c : cases)
				RunCase(app, c);
			DiscSerial.clear();
			ElfCRC = 0;
			EmuConfig = saved;
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

TEST(GameSettings, DatabaseValuesOneByOne)
{
	// A single database key with its value, the number of fixes the call must report, and a test
	// of the resulting record. A null holds skips that test, as for Name, which is no fix and
	// counts 0.
	struct Row
	{
		const char* key;
		const char* value;
		int counted;
		std::function<bool(const EmuCoreSettings&)> holds;
	};
	const std::vector<Row> rows = {
		{"eeRoundMode", "4", 0, [](const EmuCoreSettings& s) { return s.Cpu.FpuMxcsr == EmuCoreSettings().Cpu.FpuMxcsr; }},
		{"eeRoundMode", "1", 1, [](const EmuCoreSettings& s) { return s.Cpu.FpuMxcsr.RoundingControl == 1; }},
		{"eeClampMode", "7", 1,
			[](const EmuCoreSettings& s) {
				return s.Cpu.Recompiler.fpuOverflow && s.Cpu.Recompiler.fpuExtraOverflow && s.Cpu.Recompiler.fpuFullMode;
			}},
		{"vuClampMode", "1", 1,
			[](const EmuCoreSettings& s) {
				// Mode 1 sets the first flag alone, unlike the EE mode 7 above, which sets all
				// three.
				return s.Cpu.Recompiler.vuOverflow && !s.Cpu.Recompiler.vuExtraOverflow && !s.Cpu.Recompiler.vuSignOverflow;
			}},
		{"dovFlagSpeedHack", "0", 1, [](const EmuCoreSettings& s) { return !s.Speedhacks.vuFlagHack; }},
		{"GoemonTlbHack", "1", 1, [](const EmuCoreSettings& s) { return s.Gamefixes.Get(Fix_GoemonTlb); }},
		{"Name", "only a name", 0, nullptr},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(std::string(row.key) + "=" + row.value);
		GameRecord game;
		game.WriteString(row.key, row.value);
		EmuCoreSettings dest;
		// Preset to true so that the dovFlagSpeedHack=0 row proves the value was actively switched
		// off and not just left at a default.
		dest.Speedhacks.vuFlagHack = true;
		EXPECT_EQ(ApplyGameDatabaseFixes(dest, game, false), row.counted);
		if (row.holds)
			EXPECT_TRUE(row.holds(dest));
	}
	EmuCoreSettings untouched;
	// A record without any keys reports no fixes.
	EXPECT_EQ(ApplyGameDatabaseFixes(untouched, GameRecord(), true), 0);
	EXPECT_EQ(CompatStatusName(4), L"In-Game");
	EXPECT_EQ(CompatStatusName(0), L"Unknown");
	EXPECT_EQ(CompatStatusName(7), L"Unknown");
	// 3 is the highest round mode accepted; 4 and -1 lie just outside the range, which is why the
	// eeRoundMode=4 row counts 0.
	EXPECT_TRUE(IsValidRoundMode(3));
	EXPECT_FALSE(IsValidRoundMode(4));
	EXPECT_FALSE(IsValidRoundMode(-1));
}
