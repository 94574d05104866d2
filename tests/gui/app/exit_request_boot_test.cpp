// The program always ends when asked: states the program is in without a
// running guest, crossed with the requests a user makes (System > Exit, the
// main window's close box, SIGTERM, SIGINT). Each run ends within 10 s of the
// request with the status of a normal exit (or of the dialog's Cancel), and
// leaves its settings files whole.
#include "support/TempDir.h"
#include "support/gui/DemoProgram.h"
#include "support/gui/ExitChecks.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

using namespace KvTest;

namespace
{
	// The status of a start-up whose wizard is cancelled: the start-up fails.
	const int WizardCancelStatus = 255;

	struct ExitCase
	{
		const char* state;
		ExitRequest request;
		// Makes the state: the settings and the run's waits, keys and dialog.
		void (*make)(ScratchSettings&, KolvoRun&);
		int status = 0;
		bool settingsWritten = true; // a normal exit writes the UI and VM files
	};

	std::string CaseName(const ::testing::TestParamInfo<ExitCase>& info)
	{
		return std::string(info.param.state) + "_" + ExitRequestName(info.param.request);
	}

	void MainWindow(ScratchSettings&, KolvoRun& run)
	{
		run.waitForWindow = MainWindowTitlePart;
		run.windowTitlePart = true;
	}

	// Config > "Clear all settings..." (the menu's last item), its question open.
	void ClearAllSettingsQuestion(ScratchSettings& settings, KolvoRun& run)
	{
		MainWindow(settings, run);
		run.keys = {"alt+c", "Up", "Return"};
		run.thenWaitForWindow = "Reset all settings?";
	}

	void FirstTimeWizard(ScratchSettings&, KolvoRun& run)
	{
		run.firstRun = true;
		run.waitForWindow = "First Time Configuration";
		run.windowTitlePart = true;
	}

	// A UI settings file with lines that cannot be read as written: they are
	// warned about and left out, and the program starts with no box.
	void DamagedSettings(ScratchSettings& settings, KolvoRun& run)
	{
		settings.AppendUiSettings("[ProgramLog\n\x01\x02\n");
		MainWindow(settings, run);
	}

	// The configured BIOS is no BIOS image: the boot of the command line asks.
	void BiosError(ScratchSettings& settings, KolvoRun& run)
	{
		settings.folder.write("broken.rom", "not a BIOS image");
		settings.SetUiSetting("Bios", settings.folder.path());
		settings.SetUiSetting("BIOS", "broken.rom");
		run.args.push_back("--elf");
		run.args.push_back(DemoElfPath());
		run.waitForWindow = "PS2 BIOS Error";
	}

	// The configured GS plug-in is missing: start-up's load of the plug-ins fails.
	void PluginFailure(ScratchSettings& settings, KolvoRun& run)
	{
		settings.SetUiSetting("GS", "no-such-plugin.so");
		run.waitForWindow = "KOLVO Message";
	}

	// A stored program-log size far beyond the screen.
	void HugeLogSize(ScratchSettings& settings, KolvoRun& run)
	{
		settings.AppendUiSettings("[ProgramLog]\nVisible=enabled\nDisplaySize=30000,30000\n");
		MainWindow(settings, run);
		// The start-up itself must not stall on the size.
		run.waitTimeoutMs = 10000;
	}

	const ExitRequest AllRequests[] = {ExitRequest::ExitCommand, ExitRequest::CloseBox, ExitRequest::Sigterm, ExitRequest::Sigint};
	const ExitRequest Signals[] = {ExitRequest::Sigterm, ExitRequest::Sigint};

	std::vector<ExitCase> Table()
	{
		std::vector<ExitCase> table;
		for (ExitRequest request : AllRequests)
		{
			table.push_back({"IdleMainWindow", request, &MainWindow});
			table.push_back({"HugeStoredLogSize", request, &HugeLogSize});
			table.push_back({"DamagedSettingsFile", request, &DamagedSettings});
		}
		// While a box is open the main window takes no command: only a signal reaches the program.
		for (ExitRequest request : Signals)
		{
			table.push_back({"ClearAllSettingsQuestion", request, &ClearAllSettingsQuestion});
			table.push_back({"FirstTimeWizard", request, &FirstTimeWizard, WizardCancelStatus, false});
			table.push_back({"PluginFailureBox", request, &PluginFailure});
			table.push_back({"BiosErrorBox", request, &BiosError});
		}
		return table;
	}

	class ProgramEndsWhenAsked : public ::testing::TestWithParam<ExitCase>
	{
	};

	void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.state << " / " << ExitRequestName(c.request); }
} // namespace

TEST_P(ProgramEndsWhenAsked, WithinTenSecondsAndWithWholeSettings)
{
	const ExitCase& c = GetParam();
	if (c.make == &BiosError && !BootableGuestProgramsBuilt())
		GTEST_SKIP() << "demo.elf is not built";
	ScratchSettings settings;
	TempDir home("kv_exit_home");
	KolvoRun run;
	run.args = {settings.CfgPathArg()};
	run.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home / ".config"}};
	run.request = c.request;
	c.make(settings, run);

	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	ASSERT_TRUE(result.appeared) << "the state was not reached\n"
								 << result.err;
	ASSERT_TRUE(result.dialogSeen) << "the dialog did not open\n"
								   << result.err;
	ExpectEndedByRequest(result, c.status, CaseName({c, 0}));
	EXPECT_EQ(SettingsFileProblem(settings.folder / "KOLVO_ui.ini", false, true), "");
	EXPECT_EQ(SettingsFileProblem(settings.folder / "KOLVO_vm.ini", !c.settingsWritten), "");
	EXPECT_EQ(SettingsFileProblem(home / ".config/kolvo/usermode.ini", !c.settingsWritten), "");
}

INSTANTIATE_TEST_SUITE_P(States, ProgramEndsWhenAsked, ::testing::ValuesIn(Table()), CaseName);

// The stored size was made to fit the screen before the window was built, and is saved so.
TEST(HugeStoredLogSize, IsSavedFittedToTheScreen)
{
	ScratchSettings settings;
	TempDir home("kv_exit_home");
	KolvoRun run;
	run.args = {settings.CfgPathArg()};
	run.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home / ".config"}};
	HugeLogSize(settings, run);

	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.appeared) << result.err;
	ExpectEndedByRequest(result, 0, "huge log size");
	const std::string ui = TempDir::read(settings.folder / "KOLVO_ui.ini");
	const size_t at = ui.find("DisplaySize=");
	ASSERT_NE(at, std::string::npos) << ui;
	int width = 0, height = 0;
	ASSERT_EQ(std::sscanf(ui.c_str() + at, "DisplaySize=%d,%d", &width, &height), 2) << ui;
	// Far below the stored 30000: the displays of the tests are no larger.
	EXPECT_LE(width, 4096);
	EXPECT_LE(height, 4096);
	EXPECT_GE(width, 160);
}

// A second signal while the exit the first asked for runs ends the program at
// once, as the signal's default would; what was written stays whole.
TEST(SecondSignal, EndsTheProgramAtOnce)
{
	ScratchSettings settings;
	TempDir home("kv_exit_home");
	KolvoRun run;
	run.args = {settings.CfgPathArg()};
	run.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home / ".config"}};
	run.request = ExitRequest::SigtermThenSigint;
	MainWindow(settings, run);

	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.appeared) << result.err;
	ASSERT_TRUE(result.requested);
	ASSERT_TRUE(result.exited) << result.err;
	EXPECT_TRUE(result.exitCode == 128 + SIGINT || result.exitCode == 128 + SIGTERM) << result.exitCode;
	EXPECT_EQ(SettingsFileProblem(settings.folder / "KOLVO_ui.ini"), "");
	EXPECT_EQ(SettingsFileProblem(settings.folder / "KOLVO_vm.ini", true), "");
	EXPECT_EQ(SettingsFileProblem(home / ".config/kolvo/usermode.ini"), "");
}

// A settings folder the program cannot write: the settings load, every save
// fails, the failure is said once with the file and the reason, and no box
// holds the exit.
class ReadOnlySettingsFolder : public ::testing::TestWithParam<ExitRequest>
{
};

TEST_P(ReadOnlySettingsFolder, EndsAndSaysOnceWhichFileCouldNotBeWritten)
{
	ScratchSettings settings;
	TempDir home("kv_exit_home");
	KolvoRun run;
	run.args = {settings.CfgPathArg()};
	run.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home / ".config"}};
	// The log file is written elsewhere (it is where the failure is said), and
	// so are the memory cards: only the settings are out of reach.
	TempDir logs("kv_exit_logs"), cards("kv_exit_cards");
	settings.SetUiSetting("Logs", logs.path());
	settings.SetUiSetting("MemoryCards", cards.path());
	const std::string before = TempDir::read(settings.folder / "KOLVO_ui.ini");
	run.readOnlyFolders = {settings.folder.path()};
	run.request = GetParam();
	MainWindow(settings, run);

	const KolvoRunResult result = RunKolvo(run);
	if (!result.started)
		GTEST_SKIP() << "no folder can be made read-only here (no mount namespace)";
	ASSERT_TRUE(result.appeared) << result.err;
	ExpectEndedByRequest(result, 0, ExitRequestName(GetParam()));
	const std::string said = TempDir::read(logs / "emuLog.txt") + result.out + result.err;
	const std::string file = (settings.folder / "KOLVO_ui.ini");
	const std::string failure = "could not be saved to " + file;
	const size_t first = said.find(failure);
	ASSERT_NE(first, std::string::npos) << said;
	EXPECT_EQ(said.find(failure, first + 1), std::string::npos) << "said more than once\n"
																<< said;
	EXPECT_NE(said.find("Read-only file system", first), std::string::npos) << "the reason is missing\n"
																			<< said;
	EXPECT_EQ(TempDir::read(settings.folder / "KOLVO_ui.ini"), before);
}

INSTANTIATE_TEST_SUITE_P(Requests, ReadOnlySettingsFolder, ::testing::Values(ExitRequest::Sigterm, ExitRequest::CloseBox),
	[](const ::testing::TestParamInfo<ExitRequest>& info) { return std::string(ExitRequestName(info.param)); });
