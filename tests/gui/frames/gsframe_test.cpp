// The GS window inside the running application: opened when the GS plug-in
// opens, with its panel's X window handed to the plug-in; its title, its
// close box, its keys, the pointer and the screen saver.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/KeyCommandMap.h"
#include "gui/frames/GSFrame.h"
#include "gui/frames/GSPanel.h"
#include "gui/frames/GSPanelScreenSaver.h"

#include "gs/MTGS.h"
#include "ipu/IpuCommands.h"
#include "pluginhost/Plugins.h"
#include "system/AppSaveStateServices.h"

#include "plugins/hosttest_gs/HostTestGsControl.h"
#include "support/PluginPaths.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/RunnableMachine.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <X11/keysym.h>
#include <dlfcn.h>

#include <thread>

#include <gtest/gtest.h>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	GSFrame& OpenedGsFrame(KolvoApp& app)
	{
		app.OpenGsFrame();
		GSFrame* frame = app.GetGsFrame();
		EXPECT_NE(frame, nullptr);
		return *frame;
	}

	GSPanel& PanelOf(GSFrame& frame)
	{
		GSPanel* panel = frame.FindPanel();
		EXPECT_NE(panel, nullptr);
		return *panel;
	}

	int s_toggles = 0;
	void CountToggle() { ++s_toggles; }

	// Hands the event straight to the window's handlers, which run before ProcessEvent returns, so
	// a caller can check the result without pumping. The modifier flags keep their default of not
	// pressed: WXK_F5 sent here means plain F5.
	void SendKey(wxWindow& window, wxEventType type, int keyCode)
	{
		wxKeyEvent evt(type);
		evt.m_keyCode = keyCode;
		evt.SetEventObject(&window);
		window.GetEventHandler()->ProcessEvent(evt);
	}

	// Tells the handlers of a focus change without moving the real keyboard focus, so the tests do
	// not depend on a window manager granting it.
	void SendFocus(wxWindow& window, wxEventType type)
	{
		wxFocusEvent evt(type, window.GetId());
		evt.SetEventObject(&window);
		window.GetEventHandler()->ProcessEvent(evt);
	}

	// Counts the resumes the GUI has seen, so a test knows the machine's news arrived.
	struct ResumeCounter : EventListener_CoreThread
	{
		int resumes = 0;
		void OnCoreResumed() override { ++resumes; }
	};

	// Installed through GsMachineRunsHook, this flag lets the pointer and screen saver tests
	// choose whether a machine seems to run, without booting one.
	bool s_machineRuns = false;
	bool FakeMachineRuns() { return s_machineRuns; }
	int s_saverResets = 0;
	void CountSaverReset() { ++s_saverResets; }
} // namespace

TEST(GSWindow, OpensWhenTheGsPluginOpensAndHandsItThePanelsWindow)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		// Loading a library file that is already loaded yields the same copy, so the function
		// looked up here reports the display that the host's own GS plug-in was opened with.
		void* library = dlopen(PluginLibraryFile("hosttest_gs2").c_str(), RTLD_NOW);
		ASSERT_NE(library, nullptr) << dlerror();
		auto openedDisplay = reinterpret_cast<hosttest_OpenedDisplayFn>(dlsym(library, HOSTTEST_OPENED_DISPLAY));
		ASSERT_NE(openedDisplay, nullptr);

		AppCorePlugins& host = VmPlugins;
		// The array is indexed by plug-in id, so the order of the entries matters: GS, PAD, SPU2,
		// CDVD, USB, FW, DEV9.
		wxString paths[PluginId_Count] = {PluginPath("hosttest_gs2"), PluginPath("nullPAD"), PluginPath("nullSPU2"),
			PluginPath("nullCDVD"), PluginPath("nullUSB"), PluginPath("nullFW"), PluginPath("nullDEV9")};
		host.Load(paths);
		host.Init();
		// Loading and initialising must not create the window yet; that belongs to OpenPlugin
		// below.
		EXPECT_EQ(app.GetGsFrame(), nullptr);
		host.OpenPlugin(PluginId_GS);
		GetMtgs().WaitForOpen();
		ASSERT_TRUE(GetMtgs().IsGsPluginOpened());

		GSFrame* frame = app.GetGsFrame();
		ASSERT_NE(frame, nullptr);
		EXPECT_TRUE(frame->IsShown());
		EXPECT_EQ(frame->GetParent(), app.GetMainFrame());
		const uintptr_t xid = PanelOf(*frame).GetNativeHandle();
		EXPECT_NE(xid, 0u);
		EXPECT_EQ(AppDisplayHandle, xid);
		EXPECT_EQ(openedDisplay(), xid);

		// The title follows the slot within a tick of the 333 ms timer.
		EXPECT_EQ(frame->GetTitleTimer().GetInterval(), GSFrame::TitleUpdateMs);
		// The EE figure varies with the load, so the text is matched up to its label, and the
		// percent sign is checked from the end of the title.
		EXPECT_TRUE(PumpUntil([&] { return frame->GetTitle().Contains(L"| fps:   0.00 | EE: "); }, 2000)) << frame->GetTitle();
		EXPECT_TRUE(frame->GetTitle().Contains(L"| Limiter: ")) << frame->GetTitle();
		EXPECT_TRUE(frame->GetTitle().EndsWith(L"% | State 0")) << frame->GetTitle();
		savestateAppConfig.CurrentSlot = 4;
		EXPECT_TRUE(PumpUntil([&] { return frame->GetTitle().EndsWith(L"State 4"); }, 1000)) << frame->GetTitle();
		savestateAppConfig.CurrentSlot = 0;

		// A second open keeps the window and hands over the same handle.
		AppDisplayHandle = 0;
		app.OpenGsFrame();
		EXPECT_EQ(app.GetGsFrame(), frame);
		// The handle was set to 0 before the second open, so finding xid here shows that this call
		// wrote it again.
		EXPECT_EQ(AppDisplayHandle, xid);

		host.ClosePlugin(PluginId_GS);
		host.Shutdown();
		// The window goes away through the event loop, hence the pumping before the GS thread is
		// cancelled and the plug-ins are unloaded.
		EXPECT_TRUE(PumpUntil([&] { return app.GetGsFrame() == nullptr; }));
		GetMtgs().Cancel();
		host.Unload();
	}),
		0);
}

TEST(GSWindow, PanelKeepsTheAspectRatioInsideTheFrame)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		GSWindowOptions& options = g_AppConfig->GSWindow;
		options.AspectRatio = AspectRatio_16_9;
		// Raw values count hundredths of a percent: 10000 is 100.00.
		options.Zoom = FixedInt::FromRaw(10000);
		options.VerticalStretch = FixedInt::FromRaw(10000);
		GSFrame& frame = OpenedGsFrame(app);
		frame.SetClientSize(800, 600);
		// At 16:9 a width of 800 gives a height of 800 * 9 / 16 = 450, and the 150 pixels left
		// over are split into 75 above and 75 below.
		EXPECT_TRUE(PumpUntil([&] { return PanelOf(frame).GetRect() == wxRect(0, 75, 800, 450); }))
			<< PanelOf(frame).GetRect().x << "," << PanelOf(frame).GetRect().y << " " << PanelOf(frame).GetSize().x << "x"
			<< PanelOf(frame).GetSize().y;
		// The frame also writes its new client size back into the settings.
		EXPECT_EQ(options.WindowSize, wxSize(800, 600));
	}),
		0);
}

TEST(GSWindow, ClosingItWhileAGameRunsSuspendsAndHides)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		RunnableMachine machine;
		GSFrame& frame = OpenedGsFrame(app);
		VmCoreThread.Resume();
		ASSERT_TRUE(PumpUntil(&RunnableMachine::Runs, 10000));
		frame.Close();
		// The suspend completes while events are pumped. The next check does not pump again, so
		// the window has to be hidden by the time the machine is suspended.
		EXPECT_TRUE(PumpUntil([] { return VmCoreThread.IsSuspended(); }, 10000));
		EXPECT_FALSE(frame.IsShown());
		EXPECT_EQ(app.GetGsFrame(), &frame) << "closing only hides it";
	}),
		0);
}

TEST(GSWindow, ClosingItWithNoGuiEndsTheProgram)
{
	TempHome home;
	KolvoAppDriver driver({"--nogui"});
	// The same Close that merely hides the window in the test above has to end the program under
	// --nogui, with exit code 0.
	driver.Step([](KolvoApp& app) { OpenedGsFrame(app).Close(); });
	EXPECT_EQ(driver.Run(20000), 0);
}

TEST(GSWindow, CloseOnEscHidesOnSuspendAndShowsOnResume)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		g_AppConfig->GSWindow.CloseOnEsc = true;
		RunnableMachine machine;
		// Created before the first Resume, so that no resume is missed in the count.
		ResumeCounter news;
		GSFrame& frame = OpenedGsFrame(app);
		VmCoreThread.Resume();
		// Running is not enough: the GUI must have handled the resume as well. Otherwise that late
		// news could show the window again after the suspend below has hidden it.
		ASSERT_TRUE(PumpUntil([&] { return RunnableMachine::Runs() && news.resumes == 1; }, 10000));
		EXPECT_TRUE(frame.IsShown());
		VmCoreThread.Suspend();
		EXPECT_TRUE(PumpUntil([&] { return !frame.IsShown(); }));
		VmCoreThread.Resume();
		// The title timer has to run again too, or the title would stand still after a resume.
		EXPECT_TRUE(PumpUntil([&] { return frame.IsShown() && frame.GetTitleTimer().IsRunning(); }));
	}),
		0);
}

TEST(GSWindow, PanelKeysRunTheirCommandOncePerPressAndPadKeysFollowTheWindow)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		GSFrame& frame = OpenedGsFrame(app);
		GSPanel& panel = PanelOf(frame);
		s_toggles = 0;
		KeyCommand toggle;
		toggle.id = "Test_Toggle";
		toggle.handler = &CountToggle;
		// Bound without modifiers in the panel's own map, so the counter moves when the panel
		// itself resolves the key.
		panel.GetKeyMap().Bind(KeyCombinationCode(WXK_F5, false, false, false), toggle);

		SendKey(panel, wxEVT_KEY_DOWN, WXK_F5);
		EXPECT_EQ(s_toggles, 1);
		SendKey(panel, wxEVT_KEY_UP, WXK_F5);
		EXPECT_EQ(s_toggles, 1) << "a release runs nothing";
		SendKey(panel, wxEVT_KEY_DOWN, WXK_F6);
		EXPECT_EQ(s_toggles, 1) << "an unbound key runs nothing";
		SendKey(panel, wxEVT_KEY_DOWN, WXK_F5);
		EXPECT_EQ(s_toggles, 2);

		// A pad report reaches the open window's panel; shift held, F5 is another key.
		app.DispatchPadKey({XK_F5, 1});
		// In these reports 1 is a press and 2 a release. The pair adds one run, from 2 to 3, after
		// the X keysym XK_F5 has been matched to the binding made with WXK_F5.
		app.DispatchPadKey({XK_F5, 2});
		EXPECT_EQ(s_toggles, 3);
		// A report carries no modifier state, so shift counts as held from its own press until its
		// release; the F5 in between finds no binding.
		app.DispatchPadKey({XK_Shift_L, 1});
		app.DispatchPadKey({XK_F5, 1});
		EXPECT_EQ(s_toggles, 3);
		app.DispatchPadKey({XK_Shift_L, 2});

		// Without the window the global accelerators take it.
		KeyCommandTable global;
		int globalRuns = 0;
		// The handler is a plain function pointer, so its lambda cannot capture; the static
		// pointer gives it access to the local counter.
		static int* s_global = &globalRuns;
		KeyCommand globalToggle;
		globalToggle.handler = [] { ++*s_global; };
		// The last flag is shift: this table knows shift+F5 and not F5 alone.
		global.Bind(KeyCombinationCode(WXK_F5, false, false, true), globalToggle);
		GlobalAccelerators = &global;
		frame.Destroy();
		// Destroy takes effect through the event loop. Until GetGsFrame returns null, reports
		// could still go to the panel instead of the global table.
		ASSERT_TRUE(PumpUntil([&] { return app.GetGsFrame() == nullptr; }));
		app.DispatchPadKey({XK_Shift_R, 1});
		app.DispatchPadKey({XK_F5, 1});
		app.DispatchPadKey({XK_F5, 2});
		EXPECT_EQ(globalRuns, 1);
		app.DispatchPadKey({XK_Shift_R, 2});
		app.DispatchPadKey({XK_F5, 1});
		EXPECT_EQ(globalRuns, 1) << "F5 without shift is bound nowhere";
		EXPECT_EQ(s_toggles, 3);
		// The table lives on this step's stack, so the global pointer must not outlast it.
		GlobalAccelerators = nullptr;
	}),
		0);
}

TEST(GSWindow, PointerHidesAfterTheDelayOnlyWhileFocusedAndRunning)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		GsMachineRunsHook = &FakeMachineRuns;
		GSPanel& panel = PanelOf(OpenedGsFrame(app));
		panel.RevealCursor();
		EXPECT_TRUE(panel.GetCursorTimer().IsRunning());
		EXPECT_TRUE(panel.GetCursorTimer().IsOneShot());
		EXPECT_EQ(panel.GetCursorTimer().GetInterval(), GSPanel::CursorHideDelayMs);

		// All four combinations of focus and running. The one that hides the pointer comes last,
		// so the movement sent after the loop starts from a hidden pointer.
		struct
		{
			bool focus, runs, shown;
		} const cases[] = {{false, false, true}, {false, true, true}, {true, false, true}, {true, true, false}};
		for (const auto& c : cases)
		{
			SendFocus(panel, c.focus ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS);
			s_machineRuns = c.runs;
			// Called directly, the timer's work is tested without waiting out the delay.
			panel.HandleCursorTimer();
			EXPECT_EQ(panel.IsCursorShown(), c.shown) << c.focus << c.runs;
		}

		// A movement shows it again and starts the delay over.
		wxMouseEvent motion(wxEVT_MOTION);
		motion.SetEventObject(&panel);
		panel.GetEventHandler()->ProcessEvent(motion);
		EXPECT_TRUE(panel.IsCursorShown());
		EXPECT_TRUE(panel.GetCursorTimer().IsRunning());

		// AlwaysHideMouse hides it as soon as the panel has the focus.
		g_AppConfig->GSWindow.AlwaysHideMouse = true;
		// With the machine stopped the ordinary delay would leave the pointer visible, so hiding
		// it now must come from AlwaysHideMouse.
		s_machineRuns = false;
		SendFocus(panel, wxEVT_KILL_FOCUS);
		SendFocus(panel, wxEVT_SET_FOCUS);
		EXPECT_FALSE(panel.IsCursorShown());
		g_AppConfig->GSWindow.AlwaysHideMouse = false;
	}),
		0);
}

TEST(GSWindow, TitleTicksHoldTheScreenSaverOffOnlyWhileTheGuardHolds)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		GsMachineRunsHook = &FakeMachineRuns;
		GsResetScreenSaverHook = &CountSaverReset;
		GSFrame& frame = OpenedGsFrame(app);
		GSPanel& panel = PanelOf(frame);
		GSWindowOptions& options = g_AppConfig->GSWindow;

		// One case with all three conditions met, then each condition missing in turn.
		struct
		{
			bool focus, option, runs;
			int resets;
		} const cases[] = {{true, true, true, 1}, {false, true, true, 0}, {true, false, true, 0}, {true, true, false, 0}};
		for (const auto& c : cases)
		{
			SendFocus(panel, c.focus ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS);
			options.DisableScreenSaver = c.option;
			s_machineRuns = c.runs;
			s_saverResets = 0;
			// One direct call stands for one tick. No events are pumped between clearing the
			// counter and checking it, so the real timer cannot add a reset of its own.
			frame.UpdateTitle();
			EXPECT_EQ(s_saverResets, c.resets) << c.focus << c.option << c.runs;
		}
		s_machineRuns = false;
	}),
		0);
}

TEST(GSWindow, FramesFromTheCoreThreadCountAndAVideoSwitchesTheRenderer)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		RunnableMachine machine;
		VmCoreThread.Resume();
		ASSERT_TRUE(PumpUntil([] { return RunnableMachine::Runs() && VmCoreThread.HasActiveMachine(); }, 10000));
		// The core thread's vsync only posts the frame's work.
		const uint32_t before = app.FpsManager.FrameCount();
		// A separate thread plays the core thread. The join shows that the call returns without
		// waiting for the GUI, which counts the frame once events are pumped.
		std::thread vsync([&] { app.LogicalVsync(); });
		vsync.join();
		EXPECT_TRUE(PumpUntil([&] { return app.FpsManager.FrameCount() == before + 1; }));

		// A video start switches to the software renderer, through the swap of the GS plug-in.
		EmuConfig.Gamefixes.FMVinSoftwareHack = true;
		const bool switchBefore = rendererSwitch;
		ipuFmvStartRequest = 1;
		// Called on the step's own thread this time, and the switch is checked right after the
		// call, without pumping.
		app.LogicalVsync();
		EXPECT_NE(rendererSwitch, switchBefore);
		// The request is used up, so the next vsync does not switch the renderer a second time.
		EXPECT_EQ(ipuFmvStartRequest.load(), 0);
		EXPECT_TRUE(PumpUntil(&RunnableMachine::Runs, 10000)) << "the machine runs on after the swap";
		// The switch and the gamefix are globals, so both are put back.
		rendererSwitch = switchBefore;
		EmuConfig.Gamefixes.FMVinSoftwareHack = false;
	}),
		0);
}
