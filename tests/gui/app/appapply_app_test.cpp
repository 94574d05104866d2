// Applying the application settings and the application's small services,
// inside the running application: the folders it creates, when it switches
// the language, its event, and methods carried to the GUI thread.
#include "gui/app/App.h"
#include "gui/app/AppApplySettings.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/DebuggerNotifications.h"

#include "settings/Config.h"
#include "Utilities/Console.h"
#include "Utilities/Threading.h"

#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/WindowFinder.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace KvTest;

namespace
{
	struct AppliedCounter : EventListener_AppStatus
	{
		int applied = 0;
		void OnSettingsApplied() override { ++applied; }
	};

	// What the application tells the debugger window, in order.
	std::vector<std::string> s_notices;

	class FakeDebugger : public wxWindow, public IDebuggerWindow
	{
	public:
		explicit FakeDebugger(wxWindow* parent)
			: wxWindow(parent, wxID_ANY)
		{}
		void UpdateRunState(bool stopped) override
		{
			EXPECT_TRUE(wxIsMainThread());
			s_notices.push_back(stopped ? "stopped" : "running");
		}
		void ClearDisassemblyCaches() override { s_notices.push_back("cleared"); }
	};

	void NoteIdle() { s_notices.push_back("idle"); }

	void UseTempHome(const TempDir& home)
	{
		setenv("HOME", home.path().c_str(), 1);
		setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
	}
} // namespace

TEST(AppApplySettings, CreatesTheFoldersSetsTheBiosAndTellsTheListenersOnce)
{
	TempDir home("kv_appapply");
	UseTempHome(home);
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp&) {
			AppConfig& conf = *g_AppConfig;
			const FolderId created[] = {FolderId_MemoryCards, FolderId_Savestates, FolderId_Snapshots, FolderId_CheatsWS};
			for (FolderId id : created)
				conf.Folders.Set(id, wxDirName(home / ("made/" + std::to_string(int(id)))), false);
			conf.Folders.Set(FolderId_Logs, wxDirName(home / "logs"), false);
			conf.Folders.Set(FolderId_Bios, wxDirName(home / "bios"), false);
			conf.Filenames.Bios = L"rom.bin";

			AppliedCounter counter; // registers itself
			const AppConfig previous = conf;
			AppApplySettings(&previous);

			for (FolderId id : created)
				EXPECT_TRUE(conf.Folders[id].Exists()) << int(id);
			EXPECT_EQ(counter.applied, 1);
			const wxString bios = wxFileName(wxString::FromUTF8((home / "bios/rom.bin").c_str())).GetFullPath();
			EXPECT_EQ(EmuConfig.BiosFilename.GetFullPath(), bios);
			EXPECT_EQ(conf.EmuSettings.BiosFilename.GetFullPath(), bios);
			EXPECT_TRUE(wxFileName::FileExists(wxString::FromUTF8((home / "logs/emuLog.txt").c_str())));
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

TEST(AppApplySettings, SwitchesTheLanguageOnlyWhenItsCodeChanged)
{
	TempDir home("kv_appapply");
	UseTempHome(home);
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp&) {
			// An id the toolkit does not know: a switch shows as its complaint,
			// in the log file the console writes to once settings are applied.
			const wxString complaint = L"Invalid language identifier";
			AppConfig& conf = *g_AppConfig;
			conf.Folders.Set(FolderId_Logs, wxDirName(home / "logs"), false);
			conf.LanguageId = 999999;
			conf.LanguageCode = L"xx_YY";
			AppConfig previous = conf;
			AppApplySettings(&previous);
			auto complaints = [&] {
				std::fflush(emuLog);
				wxString log;
				wxFFile(wxString::FromUTF8((home / "logs/emuLog.txt").c_str())).ReadAll(&log);
				return int(log.Replace(complaint, complaint));
			};
			struct
			{
				const char* name;
				const AppConfig* previous;
				const wxChar* previousCode;
				bool switches;
			} cases[] = {
				{"same code in other case", &previous, L"XX_yy", false},
				{"another code", &previous, L"fr_FR", true},
				{"start-up", nullptr, L"", true},
			};
			for (const auto& c : cases)
			{
				SCOPED_TRACE(c.name);
				previous.LanguageCode = c.previousCode;
				const int before = complaints();
				AppApplySettings(c.previous);
				EXPECT_EQ(complaints() - before, c.switches ? 1 : 0);
			}
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

namespace
{
	// Runs the step in the application with no notice recorded yet; answers the exit code.
	int RunNoticeStep(const KolvoAppDriver::StepFn& step)
	{
		TempDir home("kv_appmethods");
		UseTempHome(home);
		s_notices.clear();
		KolvoAppDriver driver;
		driver.Step(step).CloseMainWindow();
		return driver.Run();
	}
} // namespace

TEST(AppMethods, PostedMethodsAndDebuggerNoticesReachTheGuiThreadInOrder)
{
	EXPECT_EQ(RunNoticeStep([](KolvoApp& app) {
		app.ClearDebuggerViews(); // no window yet: nothing, no crash
		EXPECT_TRUE(s_notices.empty());
		FakeDebugger* debugger = new FakeDebugger(app.GetMainFrame());
		app.SetDebuggerFrameId(debugger->GetId());

		app.PostIdleMethod(&NoteIdle);
		app.PostMethod(&KolvoApp::ClearDebuggerViews);
		EXPECT_FALSE(app.InvokeOnMainThread(&KolvoApp::OnDebuggerBreak)) << "the GUI thread runs it itself";
		EXPECT_TRUE(s_notices.empty());

		std::thread worker([&app] {
			EXPECT_TRUE(app.InvokeOnMainThreadAndWait(&KolvoApp::OnDebuggerResume));
			app.OnDebuggerBreak();
		});
		// The worker waits for this thread's event loop: let it run meanwhile.
		EXPECT_TRUE(PumpUntil([] { return s_notices.size() >= 4; }, 10000));
		worker.join();
		ASSERT_EQ(s_notices.size(), 4u) << ::testing::PrintToString(s_notices);
		auto at = [](const char* notice) { return std::find(s_notices.begin(), s_notices.end(), notice); };
		EXPECT_LT(at("running"), at("stopped")) << "the worker's two calls keep their order";
		EXPECT_LT(at("idle"), at("cleared")) << "the posted method runs after the idle events queued before it";
	}),
		0);
}

// Shutting the machine down frees its memory; the debugger window leaves its
// break mode, told on the GUI thread after the reset ran on the executor.
TEST(AppMethods, ResettingTheMachineMemoryTellsTheDebuggerItRuns)
{
	EXPECT_EQ(RunNoticeStep([](KolvoApp& app) {
		FakeDebugger* debugger = new FakeDebugger(app.GetMainFrame());
		app.SetDebuggerFrameId(debugger->GetId());
		VmCoreThread.ResetVmMemory();
		EXPECT_TRUE(PumpUntil([] { return !s_notices.empty(); }, 10000));
		EXPECT_EQ(s_notices, std::vector<std::string>{"running"});
	}),
		0);
}

// A worker's call waits for the GUI thread while the GUI thread waits for the
// worker, inside a wait nested in another wait's yield (which does not yield
// again): the nested wait makes the call, and both waits end.
TEST(AppMethods, ACallIsMadeWhileTheGuiThreadWaitsForItsCaller)
{
	EXPECT_EQ(RunNoticeStep([](KolvoApp& app) {
		Threading::Semaphore outer, inner;
		bool innerEnded = false;
		app.CallAfter([&] { innerEnded = inner.TimedWait(wxTimeSpan::Seconds(10)); });
		std::thread worker([&] {
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
			EXPECT_TRUE(app.InvokeOnMainThreadAndWait(&KolvoApp::OnDebuggerResume));
			inner.Post();
			outer.Post();
		});
		EXPECT_TRUE(outer.TimedWait(wxTimeSpan::Seconds(20)));
		worker.join();
		EXPECT_TRUE(innerEnded);
	}),
		0);
}

// While a settings window applies its panels, the machine is given the
// settings of before; once the panels are done, the new ones.
TEST(AppApply, AResumeDuringAnApplyHandsOverTheSettingsOfBefore)
{
	EXPECT_EQ(RunNoticeStep([](KolvoApp&) {
		ApplyCoreSettings();
		const int before = EmuConfig.Speedhacks.VUCycleSteal;
		{
			const AppConfig previous(*g_AppConfig);
			ScopedSettingsBeingApplied applying(previous);
			g_AppConfig->EmuSettings.Speedhacks.VUCycleSteal = uint8_t(before + 1);
			ApplyCoreSettings();
			EXPECT_EQ(int(EmuConfig.Speedhacks.VUCycleSteal), before);
		}
		ApplyCoreSettings();
		EXPECT_EQ(int(EmuConfig.Speedhacks.VUCycleSteal), before + 1);
	}),
		0);
}
