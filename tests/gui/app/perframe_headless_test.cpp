// The per-frame work's pure parts: the frame rate from counter readings, the
// managed vsync over a run of frames, the FMV renderer switch and the pad
// plug-in's keys.
#include "gui/app/FmvRendererSwitch.h"
#include "gui/app/FramerateManager.h"
#include "gui/app/KeyCommandMap.h"
#include "gui/app/ManagedVsync.h"
#include "gui/app/PadKeyTranslation.h"

#include "ipu/IpuCommands.h"

#include <X11/keysym.h>
#include <wx/defs.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
	// Shared by the two FramerateManager tests, so each sets its own start value before it builds
	// a manager; a value left by an earlier test then cannot matter.
	int64_t s_counter = 0;
	int64_t FakeCounter() { return s_counter; }
	// One tick is a microsecond: an interval of 20000 ticks is 50 frames per second, one of 10000
	// is 100.
	int64_t FakeFrequency() { return 1000000; }

	// Frames fps apart on the fake 1 MHz counter.
	void RunFrames(FramerateManager& fps, int frames, int64_t interval)
	{
		for (int i = 0; i < frames; ++i)
		{
			// The counter moves before the call, so the first DoFrame already reads one interval
			// past the value the manager was built at.
			s_counter += interval;
			fps.DoFrame();
		}
	}
} // namespace

TEST(FramerateManager, ReadsZeroForTheFirst32FramesThenTheRate)
{
	s_counter = 5000;
	FramerateManager fps(&FakeCounter, &FakeFrequency);
	for (int frame = 1; frame < 32; ++frame)
	{
		// The loop makes 31 calls that must answer 0.0; the call after it is the 32nd and gives
		// the first rate, 1000000 / 20000 = 50.
		RunFrames(fps, 1, 20000);
		EXPECT_EQ(fps.GetFramerate(), 0.0) << frame;
	}
	RunFrames(fps, 1, 20000);
	EXPECT_DOUBLE_EQ(fps.GetFramerate(), 50.0);

	// Once the ring is full it averages the last 63 intervals.
	RunFrames(fps, 100, 10000);
	// 100 frames are more than the 63 intervals averaged, so no 20000-tick interval is left to
	// pull the rate below 100.
	EXPECT_DOUBLE_EQ(fps.GetFramerate(), 100.0);
	EXPECT_EQ(fps.Unfilled(), 1);
	// The count takes in the frames that read zero: 31 + 1 + 100.
	EXPECT_EQ(fps.FrameCount(), 132u);

	fps.Reset();
	// After a reset the wait starts over, so 31 frames are again one too few.
	RunFrames(fps, 31, 10000);
	EXPECT_EQ(fps.GetFramerate(), 0.0);
}

TEST(FramerateManager, ACounterThatDoesNotMoveAnswersZero)
{
	// With no ticks elapsed the average frame time is 0, and the answer must be a plain 0.0 and
	// not the result of dividing by it.
	s_counter = 77;
	FramerateManager fps(&FakeCounter, &FakeFrequency);
	RunFrames(fps, 64, 0);
	EXPECT_EQ(fps.GetFramerate(), 0.0);
	// Fewer ticks than frames: the average frame time rounds to 0.
	RunFrames(fps, 64, 0);
	s_counter += 10;
	fps.DoFrame();
	EXPECT_EQ(fps.GetFramerate(), 0.0);
}

TEST(ManagedVsync, NtscTurnsOffOnTheFifthSlowFrameAndOnAfterThirteenFast)
{
	ManagedVsync vsync;
	std::vector<ManagedVsync::Action> actions;
	for (int i = 0; i < 6; ++i)
		actions.push_back(vsync.Frame(58.0, Region_NTSC, true));
	// Off is answered once, on the fifth slow frame; the sixth gives None because vsync is already
	// off.
	EXPECT_EQ(actions, (std::vector<ManagedVsync::Action>{ManagedVsync::Action_None, ManagedVsync::Action_None, ManagedVsync::Action_None, ManagedVsync::Action_None, ManagedVsync::Action_Off, ManagedVsync::Action_None}));
	EXPECT_FALSE(vsync.IsVsyncOn());

	for (int i = 1; i <= 12; ++i)
		EXPECT_EQ(vsync.Frame(59.0, Region_NTSC, true), ManagedVsync::Action_None) << i;
	// Twelve frames at 59.0 and this one at 60.0 make the thirteen, so 59.0 already counts as fast
	// for NTSC while 58.0 is slow.
	EXPECT_EQ(vsync.Frame(60.0, Region_NTSC, true), ManagedVsync::Action_On);
	EXPECT_TRUE(vsync.IsVsyncOn());
}

TEST(ManagedVsync, PalLimitsAndASlowFrameRestartTheFastCount)
{
	ManagedVsync vsync;
	// PAL needs four slow frames where NTSC needs five. 49.1 is slow and the 49.2 used below is
	// fast, so the limit lies between them.
	for (int i = 1; i <= 3; ++i)
		EXPECT_EQ(vsync.Frame(49.1, Region_PAL, true), ManagedVsync::Action_None) << i;
	EXPECT_EQ(vsync.Frame(49.1, Region_PAL, true), ManagedVsync::Action_Off);

	// Fifteen fast frames are one short of the sixteen PAL needs; the single slow frame then
	// throws them all away, and the full sixteen are needed again.
	for (int i = 0; i < 15; ++i)
		vsync.Frame(50.0, Region_PAL, true);
	vsync.Frame(10.0, Region_PAL, true);
	EXPECT_EQ(vsync.FastEnoughCount(), 0);
	for (int i = 1; i <= 15; ++i)
		EXPECT_EQ(vsync.Frame(49.2, Region_PAL, true), ManagedVsync::Action_None) << i;
	EXPECT_EQ(vsync.Frame(49.2, Region_PAL, true), ManagedVsync::Action_On);
}

TEST(ManagedVsync, LimiterOffOrNotNormalTurnsVsyncOffAndStartsTheCountsAgain)
{
	ManagedVsync vsync;
	for (int i = 0; i < 5; ++i)
		vsync.Frame(30.0, Region_NTSC, true);
	ASSERT_FALSE(vsync.IsVsyncOn());
	// A false third argument answers Off although vsync was off already, and IsVsyncOn goes back
	// to true. The returned action and the flag therefore differ here.
	EXPECT_EQ(vsync.Frame(30.0, Region_NTSC, false), ManagedVsync::Action_Off);
	EXPECT_TRUE(vsync.IsVsyncOn());
	EXPECT_EQ(vsync.TooSlowCount(), 0);
	EXPECT_EQ(vsync.FastEnoughCount(), 0);
	// The counts start from 0: four slow frames do nothing yet.
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(vsync.Frame(30.0, Region_NTSC, true), ManagedVsync::Action_None);
}

TEST(FmvRendererSwitch, AStartedVideoSwitchesOnAndAnIdleOneOff)
{
	// These variables are globals shared with the IPU code, so the test sets each one it depends
	// on.
	ipuFmvStartRequest = 1;
	ipuFmvActive = 1;
	ipuLastVdecCycle = 1000;
	EXPECT_EQ(TakeFmvSwitchRequest(1000), FmvSwitch_On);
	// Taking the request clears it; otherwise the next call would switch on again.
	EXPECT_EQ(ipuFmvStartRequest.load(), 0);
	// A distance of exactly FmvIdleCycles is still not idle; one cycle more is.
	EXPECT_EQ(TakeFmvSwitchRequest(1000 + FmvIdleCycles), FmvSwitch_None);
	EXPECT_EQ(TakeFmvSwitchRequest(1001 + FmvIdleCycles), FmvSwitch_Off);
	EXPECT_EQ(ipuFmvActive.load(), 0);
	// The video is no longer active, so even a huge distance asks for nothing.
	EXPECT_EQ(TakeFmvSwitchRequest(4000000000u), FmvSwitch_None);

	// Across the counter's wrap the distance still counts.
	ipuFmvActive = 1;
	ipuLastVdecCycle = 0xFFFFFF00u;
	// The unsigned distance from 0xFFFFFF00 to 0x100 is 0x200, within the limit. The next call is
	// FmvIdleCycles + 0x100 away and so past it.
	EXPECT_EQ(TakeFmvSwitchRequest(0x100), FmvSwitch_None);
	EXPECT_EQ(TakeFmvSwitchRequest(FmvIdleCycles), FmvSwitch_Off);
}

TEST(PadKeys, ShiftSetsOnlyTheModifierAndTheNextPressCarriesIt)
{
	PadKeyState state;
	// The second member is 1 for a press and 2 for a release. A modifier's press answers false, as
	// there is no command to run yet.
	EXPECT_FALSE(ApplyPadKeyReport({XK_Shift_L, 1}, state));
	EXPECT_TRUE(state.shift);
	EXPECT_EQ(state.keyCode, 0);

	EXPECT_TRUE(ApplyPadKeyReport({XK_F2, 1}, state));
	EXPECT_EQ(state.keyCode, WXK_F2);
	EXPECT_EQ(KeyCombinationCode(state.keyCode, state.alt, state.control, state.shift), WXK_F2 | (KeyMod_Shift << 16));

	// Releases run nothing; the shift release clears the flag.
	EXPECT_FALSE(ApplyPadKeyReport({XK_F2, 2}, state));
	EXPECT_FALSE(ApplyPadKeyReport({XK_Shift_L, 2}, state));
	EXPECT_FALSE(state.shift);
	EXPECT_TRUE(ApplyPadKeyReport({XK_a, 1}, state));
	// The lower-case keysym gives the capital letter, and with shift released no modifier bits are
	// set above it.
	EXPECT_EQ(KeyCombinationCode(state.keyCode, state.alt, state.control, state.shift), 'A');

	// Right Control and left Alt set the same flags that the combination reads, whichever side the
	// key is on.
	EXPECT_FALSE(ApplyPadKeyReport({XK_Control_R, 1}, state));
	EXPECT_FALSE(ApplyPadKeyReport({XK_Alt_L, 1}, state));
	EXPECT_TRUE(ApplyPadKeyReport({XK_Return, 1}, state));
	EXPECT_EQ(KeyCombinationCode(state.keyCode, state.alt, state.control, state.shift), WXK_RETURN | ((KeyMod_Alt | KeyMod_Ctrl) << 16));
}

TEST(PadKeys, KeysymsBecomeTheLibrarysKeyCodes)
{
	struct
	{
		uint32_t keysym;
		int keyCode;
	} const cases[] = {
		{XK_a, 'A'}, {XK_Z, 'Z'}, {XK_5, '5'}, {XK_space, ' '}, {XK_F1, WXK_F1}, {XK_F12, WXK_F12}, {XK_Escape, WXK_ESCAPE},
		{XK_Tab, WXK_TAB}, {XK_KP_Add, WXK_NUMPAD_ADD}, {XK_KP_7, WXK_NUMPAD7}, {XK_Left, WXK_LEFT}, {XK_Menu, WXK_MENU},
		{0x12345678u, 0x12345678}, // no translation: kept raw
	};
	for (const auto& c : cases)
		EXPECT_EQ(TranslateHostKeyCode(c.keysym), c.keyCode) << std::hex << c.keysym;
}
