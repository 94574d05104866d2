// The application's three event sources: which handler each value reaches,
// the dispatches that do nothing off the main thread, the registering bases,
// and what the core-thread dispatch does besides (frame-rate reset, the core
// thread's stored exception, the held modifiers dropped, the busy cursor's
// default back to normal).
#include "gui/app/App.h"
#include "gui/app/AppEventListeners.h"
#include "gui/toolkit/BusyCursor.h"

#include "system/SysCoreThread.h"

#include "Utilities/HostSys.h"
#include "Utilities/IniInterface.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
	// Every handler below appends here and no lock guards it, so a test that dispatches from
	// another thread must join that thread before reading.
	std::vector<std::string> heard;

	class PluginListener : public EventListener_Plugins
	{
	protected:
		void OnPluginLoaded() override { heard.push_back("loaded"); }
		void OnPluginInitialized() override { heard.push_back("initialized"); }
		void OnPluginOpening() override { heard.push_back("opening"); }
		void OnPluginOpened() override { heard.push_back("opened"); }
		void OnPluginClosing() override { heard.push_back("closing"); }
		void OnPluginClosed() override { heard.push_back("closed"); }
		void OnPluginShutdown() override { heard.push_back("shutdown"); }
		void OnPluginUnloaded() override { heard.push_back("unloaded"); }
	};

	// Overrides only the single handlers and leaves DispatchEvent to the base, so what lands in
	// the log also tests the base's mapping from value to handler. CoreWatcher replaces
	// DispatchEvent itself and so bypasses that mapping.
	class CoreListener : public EventListener_CoreThread
	{
	protected:
		void OnCoreStarted() override { heard.push_back("started"); }
		void OnCoreResumed() override { heard.push_back("resumed"); }
		void OnCoreSuspended() override { heard.push_back("suspended"); }
		void OnCoreReset() override { heard.push_back("reset"); }
		void OnCoreStopped() override { heard.push_back("stopped"); }
	};

	// Sees every value, as the main window does to refresh its menus.
	class CoreWatcher : public EventListener_CoreThread
	{
	public:
		void DispatchEvent(const CoreThreadStatus& status) override { heard.push_back("any " + std::to_string(status)); }
	};

	// The leading space lets callers append the result to a short prefix: "ui" with a loading ini
	// gives "ui load", with a saving one "ui save".
	std::string LoadOrSave(const SettingsEventRecord& evt) { return evt.ini.IsLoading() ? " load" : " save"; }

	class StatusListener : public EventListener_AppStatus
	{
	protected:
		void OnUiSettingsLoadSave(const SettingsEventRecord& evt) override { heard.push_back("ui" + LoadOrSave(evt)); }
		void OnVmSettingsLoadSave(const SettingsEventRecord& evt) override { heard.push_back("vm" + LoadOrSave(evt)); }
		void OnSettingsApplied() override { heard.push_back("applied"); }
		void OnAppExit() override { heard.push_back("exit"); }
	};

	// An owner that cannot derive from the listener.
	class StatusOwner
	{
	public:
		void AppStatusEvent_OnSettingsApplied() { heard.push_back("owner applied"); }
		void AppStatusEvent_OnUiSettingsLoadSave(const SettingsEventRecord& evt) { heard.push_back("owner ui" + LoadOrSave(evt)); }
		void AppStatusEvent_OnVmSettingsLoadSave(const SettingsEventRecord& evt) { heard.push_back("owner vm" + LoadOrSave(evt)); }
		void AppStatusEvent_OnExit() { heard.push_back("owner exit"); }

		// Passes its owner as the pointer to call back. As a member it is destroyed together with
		// the owner, so it cannot outlive the object it calls.
		EventListenerHelper_AppStatus<StatusOwner> helper{this};
	};

	// Returns a copy of what one dispatch logged, dropping earlier entries first, so results of
	// separate calls never mix. If the dispatch throws there is no return value; such a test has
	// to read the log directly.
	std::vector<std::string> Heard(const std::function<void()>& dispatch)
	{
		heard.clear();
		dispatch();
		return heard;
	}

	typedef std::vector<std::string> Lines;
} // namespace

TEST(AppEvents, EachPluginValueReachesItsHandlerOnly)
{
	PluginListener listener;
	const char* const names[] = {"loaded", "initialized", "opening", "opened", "closing", "closed", "shutdown", "unloaded"};
	// The status value is used directly as the index into names, so the table must follow the
	// enum's order, starting at zero: value 2 expects exactly "opening". Comparing with a
	// one-entry list also catches a second handler being called or the same one twice.
	for (int v = PluginStatus_Loaded; v <= PluginStatus_Unloaded; ++v)
		EXPECT_EQ(Heard([v] { wxGetApp().DispatchPluginEvent(PluginStatus(v)); }), Lines{names[v]}) << v;
}

TEST(AppEvents, EachCoreValueReachesItsHandlerAndTheRefreshOnlyAnOverride)
{
	CoreListener listener;
	CoreWatcher watcher;
	// The first entry is null because the indeterminate value has no handler of its own: for 0
	// only the watcher's "any 0" is expected, while 1 expects both "any 1" and "started".
	const char* const names[] = {nullptr, "started", "resumed", "suspended", "reset", "stopped"};
	for (int v = CoreStatus_Indeterminate; v <= CoreStatus_Stopped; ++v)
	{
		Lines got = Heard([v] { wxGetApp().DispatchCoreThreadEvent(CoreThreadStatus(v)); });
		// Two listeners hear each dispatch, and the test does not depend on which is called first,
		// so both lists are sorted before they are compared.
		std::sort(got.begin(), got.end());
		Lines expected{"any " + std::to_string(v)};
		if (names[v])
			expected.push_back(names[v]);
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(got, expected) << v;
	}
}

TEST(AppEvents, EachAppStatusValueReachesItsHandlerAndTheHelpersOwner)
{
	StatusListener listener;
	StatusOwner owner;
	// An in-memory config lets a loader and a saver exist without a file on disk. The handlers
	// only ask which of the two they were given.
	wxStringInputStream empty(wxEmptyString);
	wxFileConfig config(empty);
	IniLoader loader(config);
	IniSaver saver(config);
	struct Case
	{
		std::function<void()> dispatch;
		const char* handler;
	} cases[] = {
		{[&] { wxGetApp().DispatchUiSettingsEvent(loader); }, "ui load"},
		{[&] { wxGetApp().DispatchUiSettingsEvent(saver); }, "ui save"},
		{[&] { wxGetApp().DispatchVmSettingsEvent(loader); }, "vm load"},
		{[&] { wxGetApp().DispatchVmSettingsEvent(saver); }, "vm save"},
		{[] { wxGetApp().DispatchAppStatusEvent(AppStatus_SettingsApplied); }, "applied"},
		{[] { wxGetApp().DispatchAppStatusEvent(AppStatus_Exiting); }, "exit"},
	};
	for (const Case& c : cases)
	{
		Lines got = Heard(c.dispatch);
		std::sort(got.begin(), got.end());
		// The derived listener and the helper's owner must both hear the event with the same
		// direction, for example "ui load" and "owner ui load".
		Lines expected{c.handler, std::string("owner ") + c.handler};
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(got, expected) << c.handler;
	}
	// A settings value without its file reaches no handler.
	EXPECT_EQ(Heard([] { wxGetApp().DispatchAppStatusEvent(AppStatus_UiSettingsLoad); }), Lines{});
}

TEST(AppEvents, DispatchesFromAWorkerThreadChangeNothing)
{
	PluginListener plugins;
	StatusListener status;
	wxStringInputStream empty(wxEmptyString);
	wxFileConfig config(empty);
	IniLoader loader(config);
	heard.clear();
	std::thread worker([&] {
		wxGetApp().DispatchPluginEvent(PluginStatus_Opened);
		wxGetApp().DispatchAppStatusEvent(AppStatus_SettingsApplied);
		wxGetApp().DispatchUiSettingsEvent(loader);
		wxGetApp().DispatchVmSettingsEvent(loader);
	});
	// The join completes all four dispatches before the log is read, so an empty log means they
	// were ignored and not merely late.
	worker.join();
	EXPECT_EQ(heard, Lines{});
}

TEST(AppEvents, RegisteringBasesLeaveTheirSourceWhenDestroyed)
{
	// Held by pointer so that it can be destroyed in the middle of the test. The first dispatch
	// proves it was registered; without that, the silence after the reset would prove nothing.
	auto listener = std::make_unique<StatusListener>();
	EXPECT_EQ(Heard([] { wxGetApp().DispatchAppStatusEvent(AppStatus_Exiting); }), Lines{"exit"});
	listener.reset();
	EXPECT_EQ(Heard([] { wxGetApp().DispatchAppStatusEvent(AppStatus_Exiting); }), Lines{});
	{
		// Both register and are destroyed before the dispatches below; a registration left behind
		// would call into a dead object.
		CoreListener core;
		PluginListener plugin;
	}
	EXPECT_EQ(Heard([] {
		wxGetApp().DispatchCoreThreadEvent(CoreStatus_Started);
		wxGetApp().DispatchPluginEvent(PluginStatus_Loaded);
	}),
		Lines{});
}

TEST(AppEvents, CoreDispatchResetsTheFrameRateOnStartResetAndStop)
{
	FramerateManager& fps = wxGetApp().FpsManager;
	struct Case
	{
		CoreThreadStatus status;
		bool resets;
	} cases[] = {{CoreStatus_Indeterminate, false}, {CoreStatus_Started, true}, {CoreStatus_Resumed, false},
		{CoreStatus_Suspended, false}, {CoreStatus_Reset, true}, {CoreStatus_Stopped, true}};
	for (const Case& c : cases)
	{
		fps.Reset();
		const int64_t before = GetCPUTicks();
		// Spins until the tick counter moves, so that times stored by the Reset above are older
		// than "after". If that Reset stamped 100, "after" is at least 101: an untouched sample
		// stays below it, and one rewritten by the dispatch does not.
		while (GetCPUTicks() == before)
			;
		const int64_t after = GetCPUTicks();
		wxGetApp().DispatchCoreThreadEvent(c.status);
		EXPECT_EQ(fps.Sample(63) >= after, c.resets) << c.status;
		// Expected whether or not the dispatch resets, since the Reset at the top of the loop
		// already left the queue in this state. A dispatch must not add a frame.
		EXPECT_EQ(fps.Unfilled(), FramerateManager::FramerateQueueDepth);
		EXPECT_EQ(fps.Position(), 0);
	}
}

namespace
{
	// A core thread that has failed: its stored exception waits for the main thread.
	class FailedCoreThread : public SysCoreThread
	{
	public:
		// The argument may be a temporary that ends with the calling statement, so a clone is
		// stored. Cloning also keeps the concrete type, which the test later expects to catch.
		void Fail(const Exception::BaseException& ex) { m_except.Reassign(ex.Clone()); }
	};
} // namespace

TEST(AppEvents, CoreDispatchRethrowsTheCoreThreadsStoredExceptionAfterTheListeners)
{
	CoreListener listener;
	FailedCoreThread core;
	// The application now refers to a local object, so it must be detached again before the test
	// returns.
	SetCoreThread(&core);
	core.Fail(Exception::RuntimeError().SetDiagnosticMessage(L"core failed"));
	heard.clear();
	EXPECT_THROW(wxGetApp().DispatchCoreThreadEvent(CoreStatus_Stopped), Exception::RuntimeError);
	// The handler's entry is there although the dispatch threw, which shows that the listeners ran
	// before the rethrow.
	EXPECT_EQ(heard, Lines{"stopped"});
	// Taken out once.
	EXPECT_NO_THROW(wxGetApp().DispatchCoreThreadEvent(CoreStatus_Stopped));
	SetCoreThread(nullptr);
}

// A modifier held as the machine pauses is not carried to the next pad key
// (its release went by while the pad plug-in was closed), and a busy cursor
// left as the default is put back to the normal one.
TEST(AppEvents, CoreStatusDropsHeldModifiersAndTheDefaultBusyCursor)
{
	const uint32_t XK_F2 = 0xFFBF, XK_Shift_L = 0xFFE1, XK_Control_L = 0xFFE3, XK_Alt_L = 0xFFE9;
	KolvoApp& app = wxGetApp();
	struct KeyRecorder : wxEvtHandler
	{
		std::vector<std::string> keys;
		// Logs the modifiers in a fixed order before the key code, so a line can be compared as
		// text. Skip lets the event go on to other handlers.
		void OnKey(wxKeyEvent& evt)
		{
			keys.push_back(std::string(evt.ShiftDown() ? "shift+" : "") + (evt.ControlDown() ? "ctrl+" : "") +
				(evt.AltDown() ? "alt+" : "") + std::to_string(evt.GetKeyCode()));
			evt.Skip();
		}
	} recorder;
	std::vector<std::string>& keys = recorder.keys;
	app.Bind(wxEVT_KEY_DOWN, &KeyRecorder::OnKey, &recorder);
	std::vector<int> cursors;
	// The callback captures nothing, so it reaches the local vector through this static pointer.
	// It has to be removed before the vector goes out of scope.
	static std::vector<int>* shown = nullptr;
	shown = &cursors;
	SetBusyCursorApply([](int level) { shown->push_back(level); });

	for (uint32_t modifier : {XK_Shift_L, XK_Control_L, XK_Alt_L})
		app.DispatchPadKey(PluginKeyEvent{modifier, 1});
	app.DispatchPadKey(PluginKeyEvent{XK_F2, 1});
	app.DispatchPadKey(PluginKeyEvent{XK_F2, 2});
	SetDefaultBusyCursorLevel(2);
	// The pause's status, as its event hands it over.
	app.DispatchCoreThreadEvent(CoreStatus_Suspended);
	// Only the status dispatch lies between this press and the earlier ones, and no modifier was
	// released. The missing prefix on the second logged key therefore comes from that dispatch.
	app.DispatchPadKey(PluginKeyEvent{XK_F2, 1});

	const std::string f2 = std::to_string(WXK_F2);
	EXPECT_EQ(keys, (std::vector<std::string>{"shift+ctrl+alt+" + f2, f2}));
	EXPECT_EQ(GetDefaultBusyCursorLevel(), 0);
	// Setting the default level applied 2, and the suspended status then applied 0.
	EXPECT_EQ(cursors, (std::vector<int>{2, 0}));

	SetBusyCursorApply(nullptr);
	app.Unbind(wxEVT_KEY_DOWN, &KeyRecorder::OnKey, &recorder);
}
