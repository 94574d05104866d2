// The named commands and their keys: key combinations, the keys file's
// overrides and the warnings of a map, the GS-window and limiter commands
// on the settings record, slot cycling.
#include "gui/app/AppConfig.h"
#include "gui/app/GlobalCommands.h"
#include "gui/app/SaveSlots.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

#include <wx/accel.h>
#include <wx/defs.h>

#include <gtest/gtest.h>

namespace
{
	// Points g_AppConfig at a fresh record for each test, since the command handlers work on that
	// global. The old pointer is taken when the fixture is built, before SetUp changes it, and
	// TearDown puts it back. Other globals, such as FrameLimitMode and CurrentSaveSlot, are not
	// covered, so the tests that change them reset them.
	struct CommandsFixture : ::testing::Test
	{
		AppConfig config;
		AppConfig* savedConfig = g_AppConfig;
		void SetUp() override
		{
			g_AppConfig = &config;
			FillCommandTable();
		}
		void TearDown() override { g_AppConfig = savedConfig; }

		// Runs a command through the table, as a key press would find it. An unknown id fails the
		// test, but ASSERT_TRUE returns only from this helper, so the caller's later checks still
		// run.
		static void Run(const char* id)
		{
			const GlobalCommandEntry* command = nullptr;
			ASSERT_TRUE(GlobalCommands().TryGetValue(id, command)) << id;
			command->handler();
		}
	};

	int Code(int key, bool alt, bool ctrl, bool shift) { return KeyCombinationCode(key, alt, ctrl, shift); }
} // namespace

TEST(KeyCombination, PacksModifiersHighAndPrintsParseableText)
{
	struct Case
	{
		int key;
		bool alt, ctrl, shift;
		int code;
		const char* text;
	};
	// The key sits in the low 16 bits and the modifiers above them. Alt and Ctrl together give 6
	// and Shift adds 8, so all three give 14 << 16. The text names them in the order Alt, Ctrl,
	// Shift.
	const Case cases[] = {
		{WXK_F1, false, false, false, WXK_F1, "F1"},
		{WXK_F2, false, false, true, WXK_F2 | (8 << 16), "Shift+F2"},
		{WXK_NUMPAD_ADD, true, true, false, WXK_NUMPAD_ADD | (6 << 16), "Alt+Ctrl+Num +"},
		{'A', true, true, true, 'A' | (14 << 16), "Alt+Ctrl+Shift+A"},
	};
	for (const Case& c : cases)
	{
		const KeyCombination combo(c.key, c.alt, c.ctrl, c.shift);
		EXPECT_EQ(combo.code, c.code) << c.text;
		EXPECT_EQ(combo.KeyCode(), c.key) << c.text;
		EXPECT_EQ(combo.ToString(), wxString(c.text));
		// The text parses back to the same key (the keys file takes it as it is).
		wxAcceleratorEntry parsed;
		// The toolkit parses a menu label here and looks for the key only after a tab, so one is
		// put in front.
		ASSERT_TRUE(parsed.FromString(L"\t" + combo.ToString())) << c.text;
		EXPECT_EQ(parsed.GetKeyCode(), c.key) << c.text;
	}
}

TEST_F(CommandsFixture, KeysFileOverridesWarnsOnUnknownIdsAndOnKeysBoundTwice)
{
	KvTest::TempDir dir;
	// One entry for each way a line can be read: the default key again, a new key with a leading
	// tab, text that names no key, and an entry below a section header.
	const wxString keys = wxString::FromUTF8(dir.write("KOLVO_keys.ini",
		"States_FreezeCurrentSlot=F1\n"
		"States_DefrostCurrentSlot=\tCtrl+Shift+F7\n"
		"States_CycleSlotForward=no such key\n"
		"[Section]\nFrameskip_Toggle=F9\n"));
	KvTest::ConsoleCapture console;
	AcceleratorDictionary map;

	// An entry naming the default key still reports the override.
	map.Map(Code(WXK_F1, false, false, false), "States_FreezeCurrentSlot", keys);
	EXPECT_EQ(console.count(L"Overriding 'States_FreezeCurrentSlot': assigning F1 (instead of F1)", ConsoleColor::BoldGreen), 1);
	ASSERT_NE(map.Find(Code(WXK_F1, false, false, false)), nullptr);

	map.Map(Code(WXK_F3, false, false, false), "States_DefrostCurrentSlot", keys);
	EXPECT_TRUE(console.saw(L"Overriding 'States_DefrostCurrentSlot': assigning Ctrl+Shift+F7 (instead of F3)"));
	// An override moves the command: its default key F3 is left unbound.
	EXPECT_EQ(map.Find(Code(WXK_F3, false, false, false)), nullptr);
	ASSERT_NE(map.Find(Code(WXK_F7, false, true, true)), nullptr);
	EXPECT_STREQ(map.Find(Code(WXK_F7, false, true, true))->id, "States_DefrostCurrentSlot");

	// Text that does not parse, and entries inside a section, leave the default.
	map.Map(Code(WXK_F2, false, false, false), "States_CycleSlotForward", keys);
	map.Map(Code(WXK_F4, false, false, true), "Frameskip_Toggle", keys);
	EXPECT_STREQ(map.Find(Code(WXK_F2, false, false, false))->id, "States_CycleSlotForward");
	EXPECT_STREQ(map.Find(Code(WXK_F4, false, false, true))->id, "Frameskip_Toggle");

	// The later binding of a key wins; the warning names both.
	console.clear();
	// F2 is still held by States_CycleSlotForward, because its override above did not parse, so
	// this binding collides with it.
	map.Map(Code(WXK_F2, false, false, false), "States_CycleSlotBackward", keys);
	EXPECT_TRUE(console.saw(L"Kbd Accelerator 'F2' is mapped multiple times.\n\t'Command States_CycleSlotForward' is being replaced by 'States_CycleSlotBackward'"));
	EXPECT_STREQ(map.Find(Code(WXK_F2, false, false, false))->id, "States_CycleSlotBackward");

	console.clear();
	// An id missing from the command table only warns; nothing is bound to F5.
	map.Map(Code(WXK_F5, false, false, false), "No_Such_Command", keys);
	EXPECT_TRUE(console.saw(L"Kbd Accelerator 'F5' is mapped to unknown command 'No_Such_Command'"));
	EXPECT_EQ(map.Find(Code(WXK_F5, false, false, false)), nullptr);

	// Every id the GS window binds is in the command table.
	console.clear();
	AcceleratorDictionary panel;
	SetDefaultGsPanelKeys(panel);
	EXPECT_FALSE(console.saw(L"unknown command"));
	EXPECT_STREQ(panel.Find(Code(WXK_RETURN, true, false, false))->id, "FullscreenToggle");
}

// Raw counts hundredths, so 101 * 100 is 101 percent. A zoom of 0 is stepped as if it were 100,
// giving 101 or 99. The toggle goes from 99 to 100, and from 100 to 0.
TEST_F(CommandsFixture, WindowCommandsWorkInPercentAndIgnoreValuesOutOfRange)
{
	GSWindowOptions& gsw = config.GSWindow;
	gsw.Zoom = FixedInt::FromRaw(0);
	Run("GSwindow_ZoomIn");
	EXPECT_EQ(gsw.Zoom.Raw, 101 * 100);
	gsw.Zoom = FixedInt::FromRaw(0);
	Run("GSwindow_ZoomOut");
	EXPECT_EQ(gsw.Zoom.Raw, 99 * 100);
	Run("GSwindow_ZoomToggle");
	EXPECT_EQ(gsw.Zoom.Raw, 100 * 100);
	Run("GSwindow_ZoomToggle");
	EXPECT_EQ(gsw.Zoom.Raw, 0);

	// Raw 100 is 1 percent, so one step down would reach 0.
	gsw.VerticalStretch = FixedInt::FromRaw(100);
	Run("GSwindow_ZoomOutY");
	EXPECT_EQ(gsw.VerticalStretch.Raw, 100) << "a stretch of 0 is ignored";

	gsw.OffsetX = FixedInt::FromRaw(0);
	gsw.OffsetY = FixedInt::FromRaw(0);
	Run("GSwindow_OffsetXminus");
	Run("GSwindow_OffsetYplus");
	EXPECT_EQ(gsw.OffsetX.Raw, -100);
	EXPECT_EQ(gsw.OffsetY.Raw, 100);

	gsw.AspectRatio = AspectRatio_16_9;
	Run("GSwindow_CycleAspectRatio");
	EXPECT_EQ(gsw.AspectRatio, AspectRatio_Stretch);
}

TEST_F(CommandsFixture, TurboWithTheLimiterOffTurnsItOnInTurbo)
{
	// One command must do it all: switch the limiter on, enter mode 1, copy the turbo scalar into
	// LimitScalar and, with SkipOnTurbo set, have frame skipping on.
	GsSettings& gs = config.EmuSettings.Gs;
	gs.FrameLimitEnable = false;
	config.Framerate.SkipOnTurbo = true;
	FrameLimitMode = 0;
	KvTest::ConsoleCapture console;
	Run("Framelimiter_TurboToggle");
	EXPECT_TRUE(gs.FrameLimitEnable);
	EXPECT_EQ(FrameLimitMode, 1);
	EXPECT_EQ(gs.LimitScalar, config.Framerate.TurboScalar);
	EXPECT_TRUE(gs.FrameSkipEnable);
	EXPECT_TRUE(console.saw(L"(FrameLimiter) Turbo + FrameLimit ENABLED."));
	FrameLimitMode = 0;
}

TEST_F(CommandsFixture, SlotsCycleAroundTenAndSelectionClamps)
{
	KvTest::ConsoleCapture console;
	// Slots run from 0 to 9. Cycling wraps at both ends, while selecting a slot directly clamps:
	// -3 becomes 0 and 42 becomes 9.
	CurrentSaveSlot = 9;
	Run("States_CycleSlotForward");
	EXPECT_EQ(CurrentSaveSlot, 0);
	EXPECT_TRUE(console.saw(L" > Selected savestate slot 0"));
	Run("States_CycleSlotBackward");
	EXPECT_EQ(CurrentSaveSlot, 9);
	States_SelectSlot(-3);
	EXPECT_EQ(States_GetCurrentSlot(), 0);
	States_SelectSlot(42);
	EXPECT_EQ(States_GetCurrentSlot(), 9);
	CurrentSaveSlot = 0;
}
