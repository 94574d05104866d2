// The command line as the program meets it: the usage and parse errors in the
// program's own dialogs, a plug-in option that names no file, and the message
// output the application gives the toolkit.
#include "gui/app/App.h"
#include "gui/app/CommandLineMessageOutput.h"
#include "gui/toolkit/StaticText.h"

#include "support/TempDir.h"
#include "support/gui/DemoProgram.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <wx/stattext.h>
#include <wx/textctrl.h>

using namespace KvTest;

namespace
{
	// Checks the options dialog as the answerer finds it.
	void ExpectOptionsDialog(wxDialog& dialog, wxString& list)
	{
		EXPECT_GE(dialog.GetSize().GetWidth(), 640);
		EXPECT_TRUE(DialogTexts(dialog).Contains(L" >>  KOLVO  --  A Playstation2 Emulator for the PC  <<"));
		EXPECT_TRUE(DialogTexts(dialog).Contains(L"[IsoFile]"));
		wxTextCtrl* text = FindControl<wxTextCtrl>(&dialog, L"text");
		ASSERT_NE(text, nullptr);
		EXPECT_TRUE(text->GetFont().IsFixedWidth());
		list = text->GetValue();
	}
} // namespace

TEST(KolvoCommandLine, HelpShowsTheOptionsDialogAndEndsStartUp)
{
	ModalAnswerer answerer;
	wxString list;
	answerer.Answer(L"KOLVO Commandline Options", wxID_CLOSE, [&](wxDialog& dialog) { ExpectOptionsDialog(dialog, list); });
	KolvoAppDriver driver({"--help"});
	EXPECT_EQ(driver.Run(), -1);
	EXPECT_EQ(answerer.Pending(), 0u);
	EXPECT_TRUE(list.Contains(L"--cfgpath")) << list;
	EXPECT_TRUE(list.Contains(L"--dev9")) << list;
	// Long help lines continue indented by 18 spaces.
	EXPECT_TRUE(list.Contains(L"\n" + wxString(L' ', 18))) << list;
}

TEST(KolvoCommandLine, UnknownOptionShowsTheErrorThenTheOptions)
{
	ModalAnswerer answerer;
	wxString error, list;
	answerer
		.Answer(L"KOLVO Message", wxID_OK, [&](wxDialog& dialog) { error = DialogTexts(dialog); })
		.Answer(L"KOLVO Commandline Options", wxID_CLOSE, [&](wxDialog& dialog) { ExpectOptionsDialog(dialog, list); });
	KolvoAppDriver driver({"--bogus"});
	EXPECT_EQ(driver.Run(), -1);
	EXPECT_EQ(answerer.Pending(), 0u);
	EXPECT_TRUE(error.Contains(L"bogus")) << error;
	EXPECT_TRUE(list.Contains(L"--nogui")) << list;
}

TEST(KolvoCommandLine, PluginFolderAsksAndOkStartsWithTheOverrideStored)
{
	TempDir folder("kv_gs_folder");
	// The configured GS stands in for the refused override.
	ScratchSettings settings;
	ModalAnswerer answerer;
	wxString texts;
	answerer.Answer(L"Plugin Override Error - KOLVO", wxID_OK, [&](wxDialog& dialog) { texts = DialogTexts(dialog); });
	wxString stored;
	KolvoAppDriver driver({"--gs", folder.path(), settings.CfgPathArg()});
	driver.Step([&](KolvoApp& app) { stored = app.Overrides.Filenames.Plugins[PluginId_GS].GetFullPath(); }).CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	EXPECT_EQ(answerer.Pending(), 0u);
	EXPECT_TRUE(texts.Contains(L"GS Plugin Override Error!")) << texts;
	EXPECT_TRUE(texts.Contains(wxString(folder.path()))) << texts;
	EXPECT_TRUE(texts.Contains(L"Press OK to use the default configured plugin, or Cancel to close KOLVO.")) << texts;
	EXPECT_EQ(stored, wxString(folder.path()));
}

TEST(KolvoCommandLine, PluginOverrideCancelEndsStartUp)
{
	ModalAnswerer answerer;
	answerer.Answer(L"Plugin Override Error - KOLVO", wxID_CANCEL);
	KolvoAppDriver driver({"--pad", "/no/such/libpad.so"});
	EXPECT_EQ(driver.Run(), -1);
	EXPECT_EQ(answerer.Pending(), 0u);
}

TEST(KolvoCommandLine, MessagesWithoutTheUsageGoToAPlainBox)
{
	KolvoAppDriver driver;
	wxString texts;
	bool isProgramsOutput = false;
	driver
		.Step([&](KolvoApp&) {
			isProgramsOutput = dynamic_cast<CommandLineMessageOutput*>(wxMessageOutput::Get()) != nullptr;
			ModalAnswerer answerer;
			answerer.Answer(L"KOLVO Message", wxID_OK, [&](wxDialog& dialog) { texts = DialogTexts(dialog); });
			wxMessageOutput::Get()->Printf(L"Option '%s' requires a value.", L"cfg");
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	EXPECT_TRUE(isProgramsOutput);
	EXPECT_TRUE(texts.Contains(L"Option 'cfg' requires a value.")) << texts;
}

TEST(KolvoProgram, HelpOpensTheOptionsDialog)
{
	KolvoRun run;
	run.args = {"--help"};
	run.waitForWindow = "KOLVO Commandline Options";
	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.err;
	EXPECT_TRUE(result.exited) << result.err;
}

// A script asking for the usage has not failed; one with a wrong option has.
TEST(KolvoProgram, HelpExitsWithZeroAndAnErrorWithNonZero)
{
	struct Case
	{
		std::vector<std::string> args;
		bool succeeds;
	};
	for (const Case& c : {Case{{"--help"}, true}, Case{{"-h"}, true}, Case{{"--bogus"}, false}, Case{{"--cfg"}, false}})
	{
		KolvoRun run;
		run.args = c.args;
		run.closeWindows = true;
		const KolvoRunResult result = RunKolvo(run);
		ASSERT_TRUE(result.started);
		ASSERT_TRUE(result.exited) << c.args[0] << "\n"
								   << result.err;
		if (c.succeeds)
			EXPECT_EQ(result.exitCode, 0) << c.args[0] << "\n"
										  << result.err;
		else
			EXPECT_NE(result.exitCode, 0) << c.args[0] << "\n"
										  << result.err;
	}
}

namespace
{
	// The lines of one group of an ini text ("" is the part before the first group).
	std::string IniGroup(const std::string& text, const std::string& group)
	{
		size_t from = 0;
		if (!group.empty())
		{
			const size_t at = text.find("[" + group + "]\n");
			if (at == std::string::npos)
				return "(no group " + group + ")";
			from = at + group.size() + 3;
		}
		size_t end = from;
		while (end < text.size() && text[end] != '[')
			end = text.find('\n', end) == std::string::npos ? text.size() : text.find('\n', end) + 1;
		return text.substr(from, end - from);
	}

	// What the options may touch: the disc source and image, the plug-ins,
	// the speed hacks and the game fixes.
	std::string TouchedKeys(const ScratchSettings& settings)
	{
		const std::string ui = "\n" + TempDir::read(settings.folder / "KOLVO_ui.ini");
		const std::string vm = TempDir::read(settings.folder / "KOLVO_vm.ini");
		std::string root;
		for (const char* key : {"CdvdSource=", "CurrentIso=", "CurrentELF=", "EnableSpeedHacks=", "EnableGameFixes="})
		{
			const size_t at = ui.find(std::string("\n") + key);
			root += at == std::string::npos ? std::string("(no ") + key + ")\n" : ui.substr(at + 1, ui.find('\n', at + 1) - at);
		}
		return root + IniGroup(ui, "Folders") + IniGroup(ui, "Filenames") +
			IniGroup(vm, "EmuCore/Speedhacks") + IniGroup(vm, "EmuCore/Gamefixes");
	}
} // namespace

// Every option holds for its run only: with the image source and a current
// image configured, no boot option, speed-hack or game-fix option or plug-in
// override leaves a trace in either settings file, and the next plain start
// still boots the image.
TEST(KolvoProgram, OptionsWriteNothingToTheSettingsFiles)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	TempDir plugins("kv_cmdline_gs");
	std::filesystem::copy_file(std::string(KV_BUILD_DIR) + "/plugins/libnullGS.so", plugins / "libotherGS.so");
	struct Case
	{
		const char* name;
		std::vector<std::string> args;
		std::string waitForLine;
	};
	const Case cases[] = {
		{"elf", {"--elf", DemoElfPath()}, DemoLastLine},
		// A full boot stops in the console's menu: the tray is empty.
		{"nodisc, fullboot, elf", {"--nodisc", "--fullboot", "--elf", DemoElfPath()}, "osdboot: no disc in the drive"},
		{"usecd, nohacks, gamefixes, gs", {"--usecd", "--nohacks", "--gamefixes=VuAddSub,FpuMul", "--gs", plugins / "libotherGS.so"},
			"osdboot: no disc in the drive"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ScratchSettings settings;
		TempDir home("kv_cmdline_home");
		const std::string iso = settings.folder.write("game.iso", std::string(2048 * 32, '\0'));
		const std::string ui = TempDir::read(settings.folder / "KOLVO_ui.ini");
		settings.folder.write("KOLVO_ui.ini", "CdvdSource=Iso\nCurrentIso=" + iso + "\n" + ui);

		// The plain run writes both files whole: what the option's run finds.
		KolvoRun plain;
		plain.home = home.path();
		plain.args = {settings.CfgPathArg(), "--nogui"};
		plain.waitForLine = "Plugins loaded successfully.";
		plain.watchFile = settings.LogFile();
		ASSERT_TRUE(RunKolvo(plain).appeared) << settings.LogText();
		const std::string before = TouchedKeys(settings);
		ASSERT_NE(before.find("CdvdSource=Iso\n"), std::string::npos) << before;
		ASSERT_NE(before.find("CurrentIso=" + iso + "\n"), std::string::npos) << before;

		KolvoRun run = DemoRun(settings, c.args);
		run.home = home.path();
		run.waitForLine = c.waitForLine;
		const KolvoRunResult result = RunKolvo(run);
		EXPECT_TRUE(result.appeared) << settings.LogText() << result.out << result.err;
		EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
		EXPECT_EQ(TouchedKeys(settings), before);
	}
}
