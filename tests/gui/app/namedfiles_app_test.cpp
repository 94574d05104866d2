// Files a user hands the program, through the real program: settings files
// that are links, FIFOs or devices, hand-edited and UTF-16 settings, and
// ELF files that cannot be booted.
#include "gui/app/App.h"

#include "support/FileSizeLimitRun.h"
#include "support/TempDir.h"
#include "support/gui/DemoProgram.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace KvTest;

namespace
{
	namespace fs = std::filesystem;

	// The program with the settings, until its program log is up, then SIGTERM.
	KolvoRunResult RunUntilTheLog(const ScratchSettings& settings, std::vector<std::string> extra = {})
	{
		KolvoRun run;
		run.args = {settings.CfgPathArg()};
		run.args.insert(run.args.end(), extra.begin(), extra.end());
		run.waitForLine = "Plugins loaded successfully.";
		run.watchFile = settings.LogFile();
		return RunKolvo(run);
	}

	mode_t KindOf(const std::string& path)
	{
		struct stat st;
		return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
	}
} // namespace

// The settings files as special files or links: a FIFO or device is
// neither hung on nor replaced, and the refusal names it; a link keeps its
// place and its target gets the settings.
TEST(KolvoNamedFiles, SettingsFilesThatAreSpecialFilesOrLinks)
{
	struct Case
	{
		const char* name;
		std::string cfg;  // the program's argument naming it
		std::string path; // the special file, left as it was
		mode_t kind;
	};
	const TempDir scratch("kv_namedfiles");
	const std::string fifo = scratch / "vm.fifo";
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	std::vector<Case> cases = {{"VM file a FIFO", "--cfg=" + fifo, fifo, S_IFIFO}};
	// A null device of the test's own (root may make one), as "--cfg /dev/null"
	// names one: should the refusal ever fail, the machine's stays whole.
	const std::string device = scratch / "null";
	if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
		cases.push_back({"VM file a device", "--cfg=" + device, device, S_IFCHR});
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ScratchSettings settings;
		const KolvoRunResult result = RunUntilTheLog(settings, {c.cfg});
		ASSERT_TRUE(result.started);
		EXPECT_TRUE(result.exited) << "a FIFO must not hold the program\n"
								   << result.err;
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(KindOf(c.path), c.kind);
		const std::string said = settings.LogText() + result.out + result.err;
		EXPECT_NE(said.find("could not be saved to " + c.path + ": not a regular file"), std::string::npos) << said;
	}

	// A dotfile manager's link: the link stays, its target holds the settings.
	ScratchSettings settings;
	fs::create_directory(settings.folder / "dotfiles");
	fs::rename(settings.folder / "KOLVO_ui.ini", settings.folder / "dotfiles/ui.ini");
	fs::create_symlink("dotfiles/ui.ini", settings.folder / "KOLVO_ui.ini");
	const KolvoRunResult result = RunUntilTheLog(settings);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << "the settings were read through the link\n"
								 << settings.LogText();
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_TRUE(fs::is_symlink(settings.folder / "KOLVO_ui.ini"));
	const std::string written = TempDir::read(settings.folder / "dotfiles/ui.ini");
	EXPECT_NE(written.find("[ProgramLog]"), std::string::npos) << "the exit's save reached the target\n"
															   << written;
}

// Lines the toolkit's reader would assert on, and sizes of no use, give the
// program's own warning and the default; nothing ends up in an assertion box.
TEST(KolvoNamedFiles, HandEditedSettingsGiveWarningsAndDefaults)
{
	ScratchSettings settings;
	settings.AppendUiSettings("=orphan\n[Filenames]\nBIOS=osdboot.rom\n[ProgramLog]\nFontSize=0\n[ProgramLog]\nTheme=Default\n");
	settings.folder.write("KOLVO_vm.ini", "[EmuCore/GS]\nVsyncQueueSize=-3\n[EmuCore/GS]\nFrameLimitEnable=enabled\n");

	const KolvoRunResult result = RunUntilTheLog(settings);
	ASSERT_TRUE(result.started);
	// The UI file is read before the log file opens: its warnings go to the terminal.
	const std::string log = settings.LogText() + result.err;
	EXPECT_TRUE(result.appeared) << log;
	EXPECT_EQ(result.exitCode, 0) << result.err;
	for (const char* warning : {"an entry without a name; the line is ignored.", "the group [Filenames] was already given",
			 "the group [ProgramLog] was already given", "the group [EmuCore/GS] was already given",
			 "Unrecognized value '0' on key 'FontSize'", "Unrecognized value '-3' on key 'VsyncQueueSize'"})
		EXPECT_NE(log.find(warning), std::string::npos) << warning << "\n"
														<< log;
	EXPECT_EQ(log.find("ssertion"), std::string::npos) << log;
	const std::string ui = TempDir::read(settings.folder / "KOLVO_ui.ini");
	EXPECT_NE(ui.find("FontSize=8\n"), std::string::npos) << ui;
	EXPECT_EQ(ui.find("\n[Filenames]", ui.find("\n[Filenames]") + 1), std::string::npos) << "one group\n"
																						 << ui;
	EXPECT_NE(TempDir::read(settings.folder / "KOLVO_vm.ini").find("VsyncQueueSize=2\n"), std::string::npos);
}

// An editor's "Unicode" save: read, written back as UTF-8, read again.
TEST(KolvoNamedFiles, Utf16SettingsAreWrittenBackReadable)
{
	ScratchSettings settings;
	const std::string utf8 = TempDir::read(settings.folder / "KOLVO_ui.ini");
	std::string utf16 = "\xFF\xFE";
	for (char c : utf8)
		utf16 += std::string{c, '\0'};
	settings.folder.write("KOLVO_ui.ini", utf16);

	for (int run = 0; run < 2; ++run)
	{
		SCOPED_TRACE(run);
		fs::remove(settings.LogFile()); // the wait is for this run's line
		const KolvoRunResult result = RunUntilTheLog(settings);
		ASSERT_TRUE(result.started);
		EXPECT_TRUE(result.appeared) << "the plug-ins named in the file loaded\n"
									 << settings.LogText() << result.err;
		EXPECT_EQ(result.exitCode, 0) << result.err;
		const std::string written = TempDir::read(settings.folder / "KOLVO_ui.ini");
		EXPECT_EQ(written.find('\0'), std::string::npos);
		EXPECT_NE(written.find("PluginsFolder="), std::string::npos) << written;
	}
}

// Under a file-size limit ("ulimit -f") the log and settings writes that
// pass it fail with EFBIG instead of the program being killed by SIGXFSZ;
// a settings file that cannot be written whole keeps its old contents.
TEST(KolvoNamedFiles, WritesBeyondTheFileSizeLimitFailInsteadOfKillingTheProgram)
{
	ScratchSettings settings;
	const TempDir home("kv_fsize_home");
	home.write(".config/kolvo/usermode.ini", "RunWizard=0\n");
	// A comment the save keeps makes the file larger than the limit.
	settings.AppendUiSettings("; " + std::string(6000, 'x') + "\n");
	const std::string before = TempDir::read(settings.folder / "KOLVO_ui.ini");
	const LimitedRunResult result = RunWithFileSizeLimit({KolvoProgramPath(), settings.CfgPathArg()}, 4096, 6000, 30000,
		{{"HOME", home.path()}, {"XDG_CONFIG_HOME", home / ".config"}, {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}});
	ASSERT_TRUE(result.exited) << result.err;
	EXPECT_NE(result.exitCode, 128 + SIGXFSZ) << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_NE(settings.LogText().find("Plugins loaded successfully."), std::string::npos) << "the run went on\n"
																						  << settings.LogText();
	EXPECT_EQ(TempDir::read(settings.folder / "KOLVO_ui.ini"), before);
	EXPECT_FALSE(fs::exists(settings.folder / "KOLVO_ui.ini.tmp"));
}

// An ELF that cannot be booted shows the box an empty one shows, with the
// reason; the machine does not sit waiting for a disc.
struct UnbootableElf
{
	const char* name;
	size_t keep; // bytes of the demo ELF kept; 0: the bytes below
	const char* bytes;
	const wchar_t* reason;
};

class KolvoUnbootableElf : public ::testing::TestWithParam<UnbootableElf>
{
};

TEST_P(KolvoUnbootableElf, ShowsTheBoxWithTheReason)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	ScratchSettings settings;
	const std::string demo = TempDir::read(DemoElfPath());
	const std::string bytes = GetParam().keep ? demo.substr(0, GetParam().keep) : std::string(GetParam().bytes);
	const std::string elf = settings.folder.write("broken.elf", bytes);

	ModalAnswerer answers(30000);
	wxString shown;
	answers.Answer(L"KOLVO Message", wxID_OK, [&](wxDialog& box) { shown = DialogTexts(box); });
	KolvoAppDriver driver({settings.CfgPathArg(), "--elf", elf});
	driver.Step([&](KolvoApp&) { EXPECT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }, 30000)); }).CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
	EXPECT_EQ(answers.Pending(), 0u);
	EXPECT_TRUE(shown.Contains(L"Cannot load ELF binary image.")) << shown;
	EXPECT_TRUE(shown.Contains(GetParam().reason)) << shown;
	EXPECT_NE(settings.LogText().find(wxString(GetParam().reason).utf8_string()), std::string::npos) << settings.LogText();
	EXPECT_EQ(settings.LogText().find("no disc in the drive"), std::string::npos) << settings.LogText();
}

INSTANTIATE_TEST_SUITE_P(Files, KolvoUnbootableElf,
	::testing::Values(UnbootableElf{"Empty", 0, "", L"Unexpected end of ELF file."},
		UnbootableElf{"ThreeBytes", 0, "\x7f"
									   "EL",
			L"shorter than an ELF header (3 bytes)"},
		UnbootableElf{"Truncated", 300, nullptr, L"runs past the end of the file (it is truncated)"}),
	[](const ::testing::TestParamInfo<UnbootableElf>& info) { return std::string(info.param.name); });
