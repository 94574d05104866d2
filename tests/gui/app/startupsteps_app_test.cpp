// Start-up and exit inside the test process: the host CPU's start-up tests
// with a CPU record of the test's own, the exit announced once however often
// it is asked for, and the exit's wait for savestate writes still running.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppEventListeners.h"
#include "gui/app/RecompilerFailures.h"

#include "x86emitter/CpuDetect.h"

#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include "gui/toolkit/StaticText.h"

#include <gtest/gtest.h>

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <cstdio>
#include <memory>
#include <thread>

using namespace KvTest;

namespace
{
	// The detected host with features taken away.
	HostCpuCapabilities HostWithout(uint32_t features)
	{
		DetectHostCpu();
		HostCpuCapabilities cpu = HostCpuCaps;
		cpu.Features &= ~features;
		return cpu;
	}

	struct ExitCounter : EventListener_AppStatus
	{
		int exits = 0;
		void OnAppExit() override { ++exits; }
	};

	// Ends the pending save once the exit has said that it waits for it (its
	// tick writes so to the log file), on the main thread or on one of its own.
	class SaveEndsOncePostponed
	{
	public:
		SaveEndsOncePostponed(KolvoApp& app, const ScratchSettings& settings, bool fromAnotherThread)
		{
			m_poll.Bind(wxEVT_TIMER, [this, &app, &settings, fromAnotherThread](wxTimerEvent&) {
				if (emuLog != nullptr)
					std::fflush(emuLog);
				if (settings.LogText().find("saves are still pending; exit postponed") == std::string::npos)
					return;
				m_poll.Stop();
				if (fromAnotherThread)
					std::thread([&app] { app.ClearPendingSave(); }).join();
				else
					app.ClearPendingSave();
			});
			m_poll.Start(50);
		}

	private:
		wxTimer m_poll;
	};
} // namespace

// Without SSE start-up ends before the user mode is decided: the box, no
// main window, and the clean-up still writes what settings it has.
TEST(KolvoAppStartup, WithoutSseItEndsWithTheHardwareBox)
{
	TempHome home;
	ScratchSettings settings;
	const HostCpuCapabilities cpu = HostWithout(CpuFeature_SSE);
	wxGetApp().SetHostCpuCaps(&cpu);
	wxString text;
	ModalAnswerer answerer;
	answerer.Answer(L"KOLVO Error: Hardware Deficiency", wxID_OK, [&](wxDialog& dialog) { text = DialogTexts(dialog); });
	KolvoAppDriver driver({settings.CfgPathArg()});
	EXPECT_EQ(driver.Run(), -1);
	wxGetApp().SetHostCpuCaps(nullptr);
	EXPECT_EQ(answerer.Pending(), 0u);
	EXPECT_TRUE(text.Contains(L"KOLVO requires a cpu that supports the SSE instruction set.")) << text;
	EXPECT_TRUE(text.Contains(L"Press OK to close KOLVO.")) << text;
	EXPECT_EQ(wxGetApp().GetMainFrame(), nullptr);
	EXPECT_TRUE(std::filesystem::is_regular_file(settings.folder / "KOLVO_vm.ini"));
}

// Without SSE2 the advice comes once, and only the EE and VU recompilers go off.
TEST(KolvoAppStartup, WithoutSse2TheAdviceComesOnceAndTheEeAndVuRecompilersGoOff)
{
	TempHome home;
	ScratchSettings settings;
	const HostCpuCapabilities cpu = HostWithout(CpuFeature_SSE2);
	wxGetApp().SetHostCpuCaps(&cpu);
	ModalAnswerer answerer;
	answerer.Answer(L"KOLVO - SSE2 Recommended", wxID_OK);
	RecompilerSettings seen;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver.Step([&](KolvoApp&) { seen = g_AppConfig->EmuSettings.Cpu.Recompiler; }).CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	wxGetApp().SetHostCpuCaps(nullptr);
	EXPECT_EQ(answerer.Pending(), 0u);
	EXPECT_FALSE(seen.EnableEE);
	EXPECT_FALSE(seen.EnableVU0);
	EXPECT_FALSE(seen.EnableVU1);
	EXPECT_TRUE(seen.EnableIOP);
	EXPECT_TRUE(seen.UseZavedER0);
	EXPECT_TRUE(seen.UseZavedER1);
}

// A second request to exit (a second signal) changes nothing: the exit is
// announced once.
TEST(KolvoAppStartup, ASecondPrepareForExitChangesNothing)
{
	TempHome home;
	ScratchSettings settings;
	std::unique_ptr<ExitCounter> counter;
	bool scheduledBefore = true;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver.Step([&](KolvoApp& app) {
		counter.reset(new ExitCounter);
		scheduledBefore = app.IsExitScheduled();
		app.RequestOrderlyExit();
		app.RequestOrderlyExit();
		app.PrepareForExit();
	});
	EXPECT_EQ(driver.Run(), 0);
	EXPECT_FALSE(scheduledBefore);
	EXPECT_EQ(counter->exits, 1);
	counter.reset();
}

// The Exit command reaches the main window from any thread and ends the program.
TEST(KolvoAppStartup, PostExitCommandEndsTheProgramFromAWorkerToo)
{
	TempHome home;
	ScratchSettings settings;
	std::thread worker;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver.Step([&](KolvoApp& app) { worker = std::thread([&app] { app.PostExitCommand(); }); });
	EXPECT_EQ(driver.Run(), 0);
	worker.join();
	EXPECT_EQ(wxGetApp().GetMainFrame(), nullptr);
}

// The exit waits for a savestate write still running; its end ends the
// program at once.
TEST(KolvoAppStartup, TheExitWaitsForAPendingSaveAndEndsWithIt)
{
	TempHome home;
	ScratchSettings settings;
	std::unique_ptr<SaveEndsOncePostponed> saveEnds;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver.Step([&](KolvoApp& app) {
		app.StartPendingSave();
		saveEnds = std::make_unique<SaveEndsOncePostponed>(app, settings, false);
		app.RequestOrderlyExit();
	});
	EXPECT_EQ(driver.Run(), 0);
	const std::string log = settings.LogText();
	EXPECT_NE(log.find("(App) 1 saves are still pending; exit postponed..."), std::string::npos) << log;
	EXPECT_NE(log.find("App: All pending saves completed; exiting!"), std::string::npos) << log;
	EXPECT_EQ(log.find("exceeded the exit threshold"), std::string::npos) << log;
}

// A write started on another thread counts the moment it starts, not when
// the main thread gets round to it: an exit asked for right after waits.
TEST(KolvoAppStartup, ASaveStartedOffTheMainThreadCountsAtOnce)
{
	TempHome home;
	ScratchSettings settings;
	int countAfterStart = -1;
	std::unique_ptr<SaveEndsOncePostponed> saveEnds;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver.Step([&](KolvoApp& app) {
		std::thread([&app] { app.StartPendingSave(); }).join();
		countAfterStart = app.PendingSaveCount();
		saveEnds = std::make_unique<SaveEndsOncePostponed>(app, settings, true);
		app.RequestOrderlyExit();
	});
	EXPECT_EQ(driver.Run(), 0);
	EXPECT_EQ(countAfterStart, 1);
	const std::string log = settings.LogText();
	EXPECT_NE(log.find("(App) 1 saves are still pending; exit postponed..."), std::string::npos) << log;
	EXPECT_NE(log.find("App: All pending saves completed; exiting!"), std::string::npos) << log;
}

// A write that never ends postpones the exit by 19 ticks; the 20th ends it.
TEST(KolvoAppStartup, TheExitGivesUpOnAPendingSaveAfterTwentyTicks)
{
	TempHome home;
	ScratchSettings settings;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver.Step([&](KolvoApp& app) {
		app.StartPendingSave();
		app.RequestOrderlyExit();
	});
	EXPECT_EQ(driver.Run(30000), 0);
	const std::string log = settings.LogText();
	size_t postponed = 0;
	for (size_t at = log.find("saves are still pending"); at != std::string::npos; at = log.find("saves are still pending", at + 1))
		++postponed;
	EXPECT_EQ(postponed, 19u) << log;
	EXPECT_NE(log.find("(App) 1 pending saves have exceeded the exit threshold, and are being terminated early!"), std::string::npos)
		<< log;
}

// The recompilers' report: the heading, the failures in a read-only text
// box, the note, and OK.
TEST(RecompilerFailuresDialog, ShowsTheReportBetweenTheHeadingAndTheNote)
{
	const wxString report = L"* zavedER0\n\tno room for the cache\n\n";
	wxString texts, details;
	bool readOnly = false;
	ModalAnswerer answerer;
	answerer.Answer(L"KOLVO Recompiler Error(s)", wxID_OK, [&](wxDialog& dialog) {
		texts = DialogTexts(dialog);
		FindWindowWhere(&dialog, [&](wxWindow& w) {
			auto* box = dynamic_cast<wxTextCtrl*>(&w);
			if (box)
			{
				details = box->GetValue();
				readOnly = !box->IsEditable();
			}
			return box != nullptr;
		});
	});
	ShowRecompilerFailures(report);
	EXPECT_EQ(answerer.Pending(), 0u);
	EXPECT_TRUE(texts.Contains(L"Warning: Some of the configured PS2 recompilers failed to initialize")) << texts;
	EXPECT_TRUE(texts.Contains(L"Note: Recompilers are not necessary for KOLVO to run")) << texts;
	EXPECT_EQ(details, report);
	EXPECT_TRUE(readOnly);
}
