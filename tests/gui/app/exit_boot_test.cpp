// The program always ends when asked while it runs a guest: a boot in
// progress (the request at several delays, so that the moment the core thread
// starts is hit), a running and a paused guest, the boxes the menus open over
// a running machine, the core thread's memory-card alert, and a stored GS
// window size beyond the screen; crossed with System > Exit, the close box,
// SIGTERM and SIGINT as far as each is reachable. Each run ends within 10 s of
// the request with exit status 0 and its settings files whole.
#include "support/TempDir.h"
#include "support/gui/DemoProgram.h"
#include "support/gui/ExitChecks.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

using namespace KvTest;

namespace
{
	const ExitRequest AllRequests[] = {ExitRequest::ExitCommand, ExitRequest::CloseBox, ExitRequest::Sigterm, ExitRequest::Sigint};
	const ExitRequest Signals[] = {ExitRequest::Sigterm, ExitRequest::Sigint};

	std::string RequestName(const ::testing::TestParamInfo<ExitRequest>& info) { return ExitRequestName(info.param); }

	// A signal sent before the program has its handlers ends it as the signal's
	// default does, before anything is written.
	bool EndedBeforeTheHandlers(const KolvoRun& run, const KolvoRunResult& result)
	{
		const int signal = run.request == ExitRequest::Sigterm ? SIGTERM : run.request == ExitRequest::Sigint ? SIGINT
																											  : 0;
		return signal && result.exited && result.exitCode == 128 + signal &&
			result.out.find("Command line parsed!") == std::string::npos;
	}

	// One run of the demo: make adjusts the run; answers whether it ended as asked.
	void RunDemoAndExpectItEnds(const std::function<void(ScratchSettings&, KolvoRun&)>& make, const std::string& what,
		const std::function<void(const ScratchSettings&)>& check = {})
	{
		ScratchSettings settings;
		TempDir home("kv_exit_home");
		KolvoRun run = DemoRun(settings, {"--nodisc", "--elf", DemoElfPath()});
		run.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home / ".config"}};
		make(settings, run);

		const KolvoRunResult result = RunKolvo(run);
		ASSERT_TRUE(result.started) << what;
		ASSERT_TRUE(result.appeared) << what << ": the state was not reached\n"
									 << result.err;
		ASSERT_TRUE(result.dialogSeen) << what << ": the dialog did not open\n"
									   << result.err;
		const bool early = EndedBeforeTheHandlers(run, result);
		ExpectEndedByRequest(result, early ? result.exitCode : 0, what);
		EXPECT_EQ(SettingsFileProblem(settings.folder / "KOLVO_ui.ini"), "") << what;
		EXPECT_EQ(SettingsFileProblem(settings.folder / "KOLVO_vm.ini", early), "") << what;
		EXPECT_EQ(SettingsFileProblem(home / ".config/kolvo/usermode.ini", early), "") << what;
		if (check)
			check(settings);
	}

	class BootInProgress : public ::testing::TestWithParam<ExitRequest>
	{
	};
	class RunningGuest : public ::testing::TestWithParam<ExitRequest>
	{
	};
	class BoxOverARunningGuest : public ::testing::TestWithParam<ExitRequest>
	{
	};
} // namespace

// The request races the core thread's start: a signal from the launch on, a
// command from the moment the main window is there.
TEST_P(BootInProgress, EndsAtEveryMoment)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	const ExitRequest request = GetParam();
	const bool signal = request == ExitRequest::Sigterm || request == ExitRequest::Sigint;
	const std::vector<int> delays = signal ? std::vector<int>{0, 150, 300, 450, 700, 1000} : std::vector<int>{0, 60, 120, 200};
	const int rounds = 2;
	for (int round = 0; round < rounds; ++round)
		for (int delay : delays)
		{
			RunDemoAndExpectItEnds(
				[&](ScratchSettings&, KolvoRun& run) {
					run.waitForLine.clear();
					run.watchFile.clear();
					if (!signal)
					{
						run.waitForWindow = MainWindowTitlePart;
						run.windowTitlePart = true;
					}
					run.request = request;
					run.requestDelayMs = delay;
				},
				std::string(ExitRequestName(request)) + " " + std::to_string(delay) + " ms into the boot");
			if (HasFatalFailure())
				return;
		}
}

INSTANTIATE_TEST_SUITE_P(Requests, BootInProgress, ::testing::ValuesIn(AllRequests), RequestName);

TEST_P(RunningGuest, Ends)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	RunDemoAndExpectItEnds([&](ScratchSettings&, KolvoRun& run) { run.request = GetParam(); }, "running");
}

// System > Suspend (the third item the keys reach: "Boot CDVD (fast)" is
// off without a disc) stops the guest first; its plug-ins close.
TEST_P(RunningGuest, EndsWhenSuspended)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	RunDemoAndExpectItEnds(
		[&](ScratchSettings&, KolvoRun& run) {
			run.keys = {"alt+s", "Down", "Down", "Down", "Return"};
			run.thenWaitForLine = "Closing plugins...";
			run.request = GetParam();
		},
		"suspended");
}

// A stored GS window size far beyond the screen: the window is made to fit.
TEST_P(RunningGuest, EndsWithAHugeStoredGsWindowSize)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	RunDemoAndExpectItEnds(
		[&](ScratchSettings& settings, KolvoRun& run) {
			settings.AppendUiSettings("[GSWindow]\nWindowSize=30000,30000\n");
			run.waitTimeoutMs = 20000;
			run.request = GetParam();
		},
		"huge GS window",
		[](const ScratchSettings& settings) {
			const std::string ui = TempDir::read(settings.folder / "KOLVO_ui.ini");
			const size_t at = ui.find("\nWindowSize=", ui.find("[GSWindow]"));
			ASSERT_NE(at, std::string::npos) << ui;
			int width = 0, height = 0;
			ASSERT_EQ(std::sscanf(ui.c_str() + at, "\nWindowSize=%d,%d", &width, &height), 2) << ui;
			EXPECT_LE(width, 4096);
			EXPECT_LE(height, 4096);
		});
}

INSTANTIATE_TEST_SUITE_P(Requests, RunningGuest, ::testing::ValuesIn(AllRequests), RequestName);

// System > "Boot CDVD (full)" (the menu's first item) over the running demo asks first.
TEST_P(BoxOverARunningGuest, ConfirmResetQuestionEnds)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	RunDemoAndExpectItEnds(
		[&](ScratchSettings&, KolvoRun& run) {
			run.keys = {"alt+s", "Down", "Return"};
			run.request = GetParam();
			run.thenWaitForWindow = "Confirm PS2 Reset";
		},
		"Confirm PS2 Reset");
}

// The memory cards' folder is read-only: the core thread's alert about the card is open.
TEST_P(BoxOverARunningGuest, MemoryCardAlertEnds)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	RunDemoAndExpectItEnds(
		[&](ScratchSettings& settings, KolvoRun& run) {
			mkdir((settings.folder / "memcards").c_str(), 0755);
			run.readOnlyFolders = {settings.folder / "memcards"};
			run.waitForLine.clear();
			run.watchFile.clear();
			run.waitForWindow = "KOLVO Message";
			run.request = GetParam();
		},
		"memory-card alert");
}

INSTANTIATE_TEST_SUITE_P(Requests, BoxOverARunningGuest, ::testing::ValuesIn(Signals), RequestName);
