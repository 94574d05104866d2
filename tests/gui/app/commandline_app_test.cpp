// The command line as the program meets it: the usage and parse errors in the
// program's own dialogs, a plug-in option that names no file, and the message
// output the application gives the toolkit.
#include "gui/app/App.h"
#include "gui/app/CommandLineMessageOutput.h"
#include "gui/toolkit/StaticText.h"

#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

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
