// The program's start-up and two-phase exit as a user meets them: a kill
// ends it at once and cleanly with the settings written, "--nogui" still
// opens the program log, and an ELF named on the command line boots through
// the plug-ins start-up loads.
#include "support/TempDir.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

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
// timer's first tick ends the loop, and the clean-up writes both files.
TEST_P(KolvoStartup, SigtermEndsTheProgramAtOnceWithTheSettingsWritten)
{
	ScratchSettings settings;
	KolvoRun run;
	run.args = {settings.CfgPathArg()};
	run.args.insert(run.args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
	run.waitForWindow = "KOLVO Program Log";
	run.exitTimeoutMs = 3000;

	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.err;
	EXPECT_TRUE(result.exited) << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_TRUE(std::filesystem::is_regular_file(settings.folder / "KOLVO_ui.ini")) << result.err;
	EXPECT_TRUE(std::filesystem::is_regular_file(settings.folder / "KOLVO_vm.ini")) << result.err;
}

// "--elf" boots the file through the BIOS with the configured plug-ins, which
// start-up has loaded; the guest's lines reach the log file while it runs.
TEST_P(KolvoStartup, BootsTheElfOfTheCommandLine)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	ScratchSettings settings;
	KolvoRun run;
	run.args = {settings.CfgPathArg(), "--elf", GuestRomsFolder() + "/demo.elf"};
	run.args.insert(run.args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
	run.waitForLine = "That makes 25 primes.";
	run.watchFile = settings.LogFile();
	run.waitTimeoutMs = 60000;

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
