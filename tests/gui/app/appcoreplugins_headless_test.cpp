// The application's plug-in manager over the real executor and VmPlugins,
// with the project's plug-ins from the build. The "GUI loop" is the console
// application's event queue on the test's main thread: it runs the handed-over
// work and records the plug-in events, also while the main thread waits for
// the executor.

#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/GlobalCommands.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppFolders.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/PluginCommands.h"
#include "gui/app/PluginFileList.h"
#include "gui/toolkit/SysExecutor.h"

#include "pluginhost/PluginExceptions.h"

#include "core/pluginhost/pluginhost_support.h"
#include "support/ConsoleCapture.h"
#include "support/PluginPaths.h"
#include "support/TempDir.h"

#include "settings/SettingsFolder.h"

#include <wx/app.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	class GuiLoop
	{
	public:
		GuiLoop()
			: app(wxAppConsole::GetInstance())
		{
			SetActionEventsApp(app);
			app->Bind(kvEvt_InvokeAction, &GuiLoop::onAction, this);
			Threading::SetGuiYield([] { wxAppConsole::GetInstance()->ProcessPendingEvents(); });
		}
		~GuiLoop()
		{
			Threading::SetGuiYield(nullptr);
			app->Unbind(kvEvt_InvokeAction, &GuiLoop::onAction, this);
			SetActionEventsApp(nullptr);
		}

		// The plug-in events since the last call, in the order they arrived.
		std::vector<int> events()
		{
			app->ProcessPendingEvents();
			std::vector<int> seen;
			seen.swap(statuses);
			return seen;
		}

		// How many events of a class the loop ran (the handed-over work).
		std::map<std::string, int> handedOver;

	private:
		void onAction(kvActionEvent& evt)
		{
			if (auto* status = dynamic_cast<PluginStatusEvent*>(&evt))
				statuses.push_back(status->GetStatus());
			else
				++handedOver[wxString(evt.GetClassInfo()->GetClassName()).ToStdString()];
			evt.InvokeEvent();
		}

		wxAppConsole* app;
		std::vector<int> statuses;
	};

	// Runs the command on the executor and waits (the loop runs meanwhile).
	void RunOnExecutor(SysExecEvent&& command)
	{
		SynchronousActionState sync;
		command.SetSyncState(sync);
		GetSysExecutorThread().PostEvent(command);
		sync.WaitForResult();
	}

	void RunOnExecutor(FnType_Void* method) { RunOnExecutor(SysExecEvent_MethodVoid(method, L"TestMethod")); }

	class AppCorePluginsTest : public ::testing::Test
	{
	protected:
		KvTest::ConsoleCapture console;
		AppConfig config;
		AppConfig* savedConfig = g_AppConfig;
		wxDirName savedPluginsFolder = PluginsFolder;
		GuiLoop loop;

		// The configured plug-ins are the null ones of the build.
		void SetUp() override
		{
			wxString nullPlugins[PluginId_Count];
			KvTest::NullPluginPaths(nullPlugins);
			PluginsFolder = wxDirName(wxFileName(nullPlugins[0]).GetPath());
			for (int id = 0; id < PluginId_Count; ++id)
				config.Filenames.Plugins[id] = wxFileName(nullPlugins[id]).GetFullName();
			g_AppConfig = &config;
			GetSysExecutorThread();
			loop.events(); // what an earlier test left queued
		}

		void TearDown() override
		{
			try
			{
				VmPlugins.Close();
			}
			catch (const Exception::BaseException&)
			{
			}
			VmPlugins.Shutdown();
			VmPlugins.Unload();
			GetMtgs().Cancel();
			g_AppConfig = savedConfig;
			PluginsFolder = savedPluginsFolder;
			VmCoreThread.RequestStop();
			FrameLimitMode = 0;
		}
	};
} // namespace

TEST_F(AppCorePluginsTest, LoadCorePluginsLoadsTheSetOneByOneOnTheGuiThread)
{
	RunOnExecutor(SysExecEvent_LoadCorePlugins());
	RunOnExecutor([] { VmPlugins.Init(); });
	EXPECT_TRUE(VmPlugins.AreLoaded());
	EXPECT_EQ(VmPlugins.GetName(PluginId_DEV9), L"Null DEV9");
	EXPECT_EQ(loop.events(), (std::vector<int>{PluginStatus_Loaded, PluginStatus_Initialized}));
	EXPECT_EQ(loop.handedOver["LoadSinglePluginEvent"], PluginId_Count);
	EXPECT_EQ(loop.handedOver["SinglePluginMethodEvent"], PluginId_Count) << "one init each";

	loop.handedOver.clear();
	RunOnExecutor(SysExecEvent_LoadCorePlugins());
	EXPECT_EQ(loop.events(), std::vector<int>{}) << "all seven loaded: nothing posted";
	EXPECT_TRUE(loop.handedOver.empty());
}

// Each stage is announced after its work, and only when there was work.
TEST_F(AppCorePluginsTest, StagesArePostedOnlyWhenSomethingChanged)
{
	RunOnExecutor(SysExecEvent_LoadCorePlugins());
	RunOnExecutor([] { VmPlugins.Init(); });
	loop.events();

	const struct
	{
		const char* what;
		std::function<void()> run;
		std::vector<int> posted;
	} steps[] = {
		{"close with nothing open", [] { RunOnExecutor([] { VmPlugins.Close(); }); }, {}},
		{"init with everything initialised", [] { RunOnExecutor([] { VmPlugins.Init(); }); }, {}},
		{"open", [] { RunOnExecutor([] { VmPlugins.Open(); }); }, {PluginStatus_Opening, PluginStatus_Opened}},
		{"open with everything open", [] { RunOnExecutor([] { VmPlugins.Open(); }); }, {}},
		{"close", [] { RunOnExecutor([] { VmPlugins.Close(); }); }, {PluginStatus_Closing, PluginStatus_Closed}},
		{"shut down", [] { RunOnExecutor(SysExecEvent_ShutdownPlugins()); }, {PluginStatus_Shutdown}},
		{"shut down again", [] { RunOnExecutor(SysExecEvent_ShutdownPlugins()); }, {}},
		{"unload", [] { RunOnExecutor(SysExecEvent_UnloadPlugins()); }, {PluginStatus_Unloaded}},
	};
	for (const auto& step : steps)
	{
		SCOPED_TRACE(step.what);
		step.run();
		EXPECT_EQ(loop.events(), step.posted);
	}
	EXPECT_FALSE(VmPlugins.AreAnyLoaded());
}

// The loaded plug-ins are told the live settings' log and settings folders.
TEST_F(AppCorePluginsTest, LoadedPluginsGetTheFolders)
{
	RecorderControl recorder;
	recorder.Clear();
	for (int id = 0; id < PluginId_Count; ++id)
		config.Filenames.Plugins[id] = wxFileName(PluginPath(RecorderLibrary)).GetFullName();
	RunOnExecutor(SysExecEvent_LoadCorePlugins());

	const std::string logDir = (GetLogFolder().ToString() + L"/").ToStdString();
	const std::string settingsDir = (GetSettingsFolder() + L"/").ToStdString();
	const CallList calls = recorder.Calls();
	for (const char* type : {"GS", "PAD", "DEV9"})
	{
		SCOPED_TRACE(type);
		EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(type) + "setLogDir(\"" + logDir + "\")"), 1);
		EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(type) + "setSettingsDir(\"" + settingsDir + "\")"), 1);
	}
}

// A load that fails on the GUI thread reaches the command's waiter, carrying
// the names of both carriers.
TEST_F(AppCorePluginsTest, ALoadFailureOnTheGuiThreadReachesTheWaiter)
{
	config.Filenames.Plugins[PluginId_SPU2] = wxFileName(L"missingSPU2.so");
	try
	{
		RunOnExecutor(SysExecEvent_LoadCorePlugins());
		ADD_FAILURE() << "no exception";
	}
	catch (const Exception::PluginLoadError& ex)
	{
		EXPECT_EQ(ex.PluginId, PluginId_SPU2);
		const wxString diag = ex.FormatDiagnosticMessage();
		EXPECT_NE(diag.Find(L"(LoadSinglePluginEvent)"), wxNOT_FOUND) << diag;
		EXPECT_NE(diag.Find(L"(LoadCorePlugins)"), wxNOT_FOUND) << diag;
	}
	EXPECT_EQ(loop.events(), std::vector<int>{}) << "nothing loaded, nothing announced";
}

TEST_F(AppCorePluginsTest, BuildPluginFileListTakesOnlyExistingOverrides)
{
	KvTest::TempDir dir("kv_plugin_list");
	const wxString existing = wxString::FromUTF8(dir.write("myPAD.so", "").c_str());
	const wxString folder = wxString::FromUTF8(dir.path().c_str());

	wxFileName overrides[PluginId_Count];
	overrides[PluginId_PAD] = wxFileName(existing);
	overrides[PluginId_SPU2] = wxFileName(folder + L"/missing.so");
	overrides[PluginId_CDVD] = wxFileName(folder); // a folder is no file
	wxString files[PluginId_Count];
	BuildPluginFileList(files, overrides);

	for (int id = 0; id < PluginId_Count; ++id)
	{
		SCOPED_TRACE(id);
		const wxString configured = config.GetPluginFilePath(PluginsEnum_t(id)).GetFullPath();
		EXPECT_EQ(files[id], id == PluginId_PAD ? existing : configured);
	}
}

// Regular files only: a FIFO or device named like a library is left out.
TEST_F(AppCorePluginsTest, EnumeratePluginsInFolderListsTopLevelLibrariesAbsolute)
{
	KvTest::TempDir dir("kv_plugin_scan");
	dir.write("libone.so", "");
	dir.write("libtwo.so", "");
	dir.write("readme.txt", "");
	dir.write(".hidden.so", "");
	dir.write("sub/libdeep.so", "");
	// Named like libraries, but loading them would block for good.
	ASSERT_EQ(::mkfifo((dir / "libpipe.so").c_str(), 0600), 0);
	ASSERT_EQ(::symlink("/dev/zero", (dir / "libzero.so").c_str()), 0);

	// Relative to the current folder, as a user may give it.
	const wxString cwd = wxGetCwd();
	ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(dir.path().c_str())));
	wxArrayString found;
	found.Add(L"kept");
	const int count = EnumeratePluginsInFolder(wxDirName(L"."), &found);
	const int countOnly = EnumeratePluginsInFolder(wxDirName(L"."));
	wxSetWorkingDirectory(cwd);

	EXPECT_EQ(count, 2);
	EXPECT_EQ(countOnly, 2);
	found.Sort();
	ASSERT_EQ(found.size(), 3u);
	EXPECT_EQ(found[0], wxString::FromUTF8((dir / "libone.so").c_str()));
	EXPECT_EQ(found[1], wxString::FromUTF8((dir / "libtwo.so").c_str()));
	EXPECT_EQ(found[2], L"kept") << "entries already there stay as they were";

	EXPECT_EQ(EnumeratePluginsInFolder(wxDirName(wxString::FromUTF8((dir / "none").c_str())), &found), 0);
}

// --------------------------------------------------------------------------------------
//  Swapping one plug-in
// --------------------------------------------------------------------------------------
namespace
{
	class SaveSinglePluginTest : public AppCorePluginsTest
	{
	protected:
		RecorderControl recorder;

		HostTestGsControl hostGs{HostTestGsLibrary};

		// Every type from the recorder (or the GS from another library), the
		// GS open on its thread.
		void loadWithGs(const char* gsLibrary = RecorderLibrary)
		{
			wxString paths[PluginId_Count];
			for (wxString& path : paths)
				path = PluginPath(RecorderLibrary);
			paths[PluginId_GS] = PluginPath(gsLibrary);
			VmPlugins.Load(paths);
			VmPlugins.Init();
			VmPlugins.OpenPlugin(PluginId_GS);
			MtgsThread& mtgs = GetMtgs();
			mtgs.WaitForOpen();
			ASSERT_TRUE(mtgs.IsGsPluginOpened());
			mtgs.SendSimplePacket(GsRingModeNotice, 0, 0, 0);
			mtgs.WaitForGs(false, false, false);
			recorder.Clear();
			recorder.ResetResults();
			recorder.SetResult("GSfreeze.size", 16);
			hostGs.Reset();
			console.clear();
		}

		// The GS plug-in's freeze, close and open calls: the name, and a freeze's mode.
		std::vector<std::string> gsCalls() const
		{
			std::vector<std::string> calls;
			for (const std::string& call : recorder.Calls())
				if (call.compare(0, 8, "GSfreeze") == 0 || call.compare(0, 7, "GSclose") == 0 || call.compare(0, 6, "GSopen") == 0)
				{
					std::string head = call.substr(0, call.find('(') + 1);
					if (head == "GSfreeze(")
						head += call[head.size()]; // the mode
					calls.push_back(head);
				}
			return calls;
		}

		// Swaps the GS as the plug-in selector does: the work happens inside
		// the scope. Returns once the executor is done with the command.
		bool keptOpenDuringWork = false;
		void swapGs()
		{
			struct Fence
			{
				~Fence()
				{
					RunOnExecutor([] {});
				}
			} fence;
			ScopedCoreThreadPause paused(new SysExecEvent_SaveSinglePlugin(PluginId_GS));
			keptOpenDuringWork = KeepGsWindowOpen;
			paused.AllowResume();
		}
	};
} // namespace

TEST_F(SaveSinglePluginTest, WithAMachineTheStateIsStoredAndRestored)
{
	loadWithGs();
	VmCoreThread.MarkMachineRunning();
	swapGs();

	const std::vector<std::string> expected = {"GSfreeze(2", "GSfreeze(1", "GSclose(", "GSopen2(", "GSfreeze(2", "GSfreeze(0"};
	EXPECT_EQ(gsCalls(), expected);
	// What was stored is what came back.
	const CallList calls = recorder.Calls();
	std::string saved, loaded;
	for (const std::string& call : calls)
	{
		if (call.compare(0, 11, "GSfreeze(1,") == 0)
			saved = call.substr(call.find("sum"));
		if (call.compare(0, 11, "GSfreeze(0,") == 0)
			loaded = call.substr(call.find("sum"));
	}
	EXPECT_EQ(loaded, saved);
	EXPECT_NE(saved, "sum 0)");
	EXPECT_TRUE(keptOpenDuringWork);
	EXPECT_FALSE(KeepGsWindowOpen);
	const wxString text = console.text();
	EXPECT_NE(text.Find(L"Suspending single plugin: GS"), wxNOT_FOUND) << text;
	EXPECT_NE(text.Find(L"Recovering single plugin: GS"), wxNOT_FOUND) << text;
}

TEST_F(SaveSinglePluginTest, WithoutAMachineNothingIsStoredOrRestored)
{
	loadWithGs();
	VmCoreThread.RequestStop();
	swapGs();

	EXPECT_EQ(gsCalls(), std::vector<std::string>{"GSclose("});
	EXPECT_TRUE(keptOpenDuringWork);
	EXPECT_FALSE(KeepGsWindowOpen);
	EXPECT_EQ(console.text().Find(L"single plugin"), wxNOT_FOUND);
}

TEST_F(SaveSinglePluginTest, AFailedStoreReachesThePosterAndClearsTheFlag)
{
	loadWithGs(HostTestGsLibrary);
	VmCoreThread.MarkMachineRunning();
	hostGs.SetState(reinterpret_cast<const uint8_t*>("state"), 5);
	hostGs.SetFreezeResult(FreezeMode_Save, -1);
	EXPECT_THROW(swapGs(), Exception::FreezePluginFailure);
	EXPECT_FALSE(keptOpenDuringWork) << "the poster's work never ran";
	EXPECT_FALSE(KeepGsWindowOpen);
	EXPECT_EQ(hostGs.CallCount("GSclose"), 0) << "it left before the close";
}
