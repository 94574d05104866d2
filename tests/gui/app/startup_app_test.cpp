// The program's start-up and two-phase exit as a user meets them: a kill
// ends it at once and cleanly with the settings written, "--nogui" still
// opens the program log, and an ELF named on the command line boots through
// the plug-ins start-up loads.
#include "support/IsoImageBuilder.h"
#include "support/TempDir.h"
#include "support/gui/DemoProgram.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace KvTest;

namespace
{
	struct StartupCase
	{
		const char* name;
		std::vector<std::string> extraArgs;
	};

	class KolvoStartup : public ::testing::TestWithParam<StartupCase>
	{
	};
} // namespace

// SIGTERM leads into the exit's first phase; with no save pending the exit
// timer's first tick ends the loop, and the clean-up writes the UI, VM and
// user-mode files.
TEST_P(KolvoStartup, SigtermEndsTheProgramAtOnceWithTheSettingsWritten)
{
	ScratchSettings settings;
	TempDir home("kv_startup_home");
	KolvoRun run;
	run.args = {settings.CfgPathArg()};
	run.args.insert(run.args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
	run.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home / ".config"}};
	run.waitForWindow = "KOLVO Program Log";
	run.exitTimeoutMs = 3000;

	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.err;
	EXPECT_TRUE(result.exited) << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_TRUE(std::filesystem::is_regular_file(settings.folder / "KOLVO_ui.ini")) << result.err;
	EXPECT_TRUE(std::filesystem::is_regular_file(settings.folder / "KOLVO_vm.ini")) << result.err;
	EXPECT_TRUE(std::filesystem::is_regular_file(home / ".config/kolvo/usermode.ini")) << result.err;
}

// "--elf" boots the file through the BIOS with the configured plug-ins, which
// start-up has loaded; the guest's lines reach the log file while it runs.
TEST_P(KolvoStartup, BootsTheElfOfTheCommandLine)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	ScratchSettings settings;
	KolvoRun run = DemoRun(settings, {"--elf", DemoElfPath()});
	run.args.insert(run.args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());

	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	const std::string log = settings.LogText();
	EXPECT_TRUE(result.appeared) << log << result.err;
	EXPECT_NE(log.find("Plugins loaded successfully."), std::string::npos) << log;
	EXPECT_NE(log.find("host:" + GuestRomsFolder() + "/demo.elf"), std::string::npos) << "osdboot names the ELF it boots\n"
																					  << log;
	EXPECT_NE(log.find("Hello from the KOLVO demo ROM"), std::string::npos) << log;
	EXPECT_TRUE(result.exited) << log << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Modes, KolvoStartup,
	::testing::Values(StartupCase{"WithGui", {}}, StartupCase{"NoGui", {"--nogui"}}),
	[](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

// A disc image named on the command line boots: osdboot reads its SYSTEM.CNF
// and runs the boot file, and the game's serial is in the log.
TEST(KolvoStartupBoot, BootsTheImageOfTheCommandLine)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	ScratchSettings settings;
	IsoImageBuilder builder;
	builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
	builder.AddFile("SLUS_200.01;1", TempDir::read(GuestRomsFolder() + "/demo.elf"));
	const std::vector<uint8_t> image = builder.Build();
	const std::string iso = settings.folder.write("game.iso", std::string(image.begin(), image.end()));

	const KolvoRunResult result = RunKolvo(DemoRun(settings, {"--nogui", iso}));
	ASSERT_TRUE(result.started);
	const std::string log = settings.LogText();
	EXPECT_TRUE(result.appeared) << log << result.err;
	EXPECT_NE(log.find("cdrom0:"), std::string::npos) << "osdboot names the disc's boot file\n"
													  << log;
	EXPECT_NE(log.find("Detected PS2 Disc = cdrom0:\\SLUS_200.01;1"), std::string::npos) << log;
	EXPECT_EQ(result.exitCode, 0) << result.err;
}

// Without an image and without "--usecd" start-up boots nothing: the
// plug-ins load, and no machine starts.
TEST(KolvoStartupBoot, WithoutAnImageNothingBoots)
{
	ScratchSettings settings;
	KolvoRun run;
	run.args = {settings.CfgPathArg(), "--nogui"};
	run.waitForLine = "Plugins loaded successfully.";
	run.watchFile = settings.LogFile();
	const KolvoRunResult first = RunKolvo(run);
	ASSERT_TRUE(first.started);
	EXPECT_TRUE(first.appeared) << settings.LogText() << first.err;
	EXPECT_EQ(first.exitCode, 0) << first.err;
	// A boot would have been queued behind the load and opened the plug-ins by now.
	const std::string log = settings.LogText();
	EXPECT_EQ(log.find("Opening plugins..."), std::string::npos) << log;
	EXPECT_EQ(log.find("Bios Found"), std::string::npos) << log;
}

namespace
{
	// The executor's commands and the threads' lives in the log.
	const char* const TracedSources = "[ConsoleLogSources]\n.kvThread=enabled\n.SysEvents=enabled\n";

	::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts)
	{
		size_t at = 0;
		for (const std::string& part : parts)
		{
			at = text.find(part, at);
			if (at == std::string::npos)
				return ::testing::AssertionFailure() << "\"" << part << "\" missing or out of order in:\n"
													 << text;
		}
		return ::testing::AssertionSuccess();
	}

	// A run without GUI until the plug-ins are loaded, with the executor and
	// the threads traced.
	KolvoRunResult RunTracedUntilThePluginsAreLoaded(const ScratchSettings& settings)
	{
		settings.AppendUiSettings(TracedSources);
		KolvoRun run;
		run.args = {settings.CfgPathArg(), "--nogui"};
		run.waitForLine = "Plugins loaded successfully.";
		run.watchFile = settings.LogFile();
		return RunKolvo(run);
	}
} // namespace

// The steps that show: the first lines, the plug-ins a first-time wizard
// may have loaded shut down and unloaded, and the host report, in their order
// on the console; then in the log file the recompilers' memory and the
// plug-ins' load, which is posted only after that memory is reserved.
TEST(KolvoStartupBoot, TheStepsComeInTheirOrder)
{
	ScratchSettings settings;
	const KolvoRunResult result = RunTracedUntilThePluginsAreLoaded(settings);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(InOrder(result.out + result.err,
		{"Interface is initializing.  Entering KolvoApp::OnInit!", "Applying operating system default language...",
			"Command line parsing...", "Command line parsed!"}));
	// Opening the settings folder applies the settings, which opens the log file.
	EXPECT_TRUE(InOrder(settings.LogText(),
		{"(AppExecutorQueue:ShutdownPlugins) Posting event!", "(AppExecutorQueue:UnloadPlugins) Posting event!",
			"Host Machine Init:", "Reserving memory for recompilers...", "(AppExecutorQueue:LoadCorePlugins) Posting event!",
			"Loading plugins..."}));
}

// The game database loads beside the GUI; its thread has ended and its
// object is gone before the program frees its resources at the exit.
TEST(KolvoStartupBoot, TheGameDatabaseLoaderIsGoneBeforeTheEnd)
{
	ScratchSettings settings;
	const KolvoRunResult result = RunTracedUntilThePluginsAreLoaded(settings);
	ASSERT_TRUE(result.started);
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_TRUE(InOrder(settings.LogText(),
		{"(thread:GameDatabaseLoader) Calling pthread_create...", "(GameDB) Database Not Found!",
			"(thread:GameDatabaseLoader) Scheduling for deletion...", "(thread:GameDatabaseLoader) Thread ended gracefully.",
			"(GameDB) Unloading..."}));
}
