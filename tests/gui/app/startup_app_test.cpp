// The program's start-up and two-phase exit as a user meets them: a kill
// ends it at once and cleanly with the settings written, and "--nogui"
// still opens the program log.
#include "support/TempDir.h"
#include "support/gui/RunKolvo.h"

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
	TempDir settings("kv_startup_settings");
	KolvoRun run;
	run.args = {"--cfgpath=" + settings.path()};
	run.args.insert(run.args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
	run.waitForWindow = "KOLVO Program Log";
	run.exitTimeoutMs = 3000;

	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.err;
	EXPECT_TRUE(result.exited) << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_TRUE(std::filesystem::is_regular_file(settings.path() + "/KOLVO_ui.ini")) << result.err;
	EXPECT_TRUE(std::filesystem::is_regular_file(settings.path() + "/KOLVO_vm.ini")) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Modes, KolvoStartup,
	::testing::Values(StartupCase{"WithGui", {}}, StartupCase{"NoGui", {"--nogui"}}),
	[](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });
