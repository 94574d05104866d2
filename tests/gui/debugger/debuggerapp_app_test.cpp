// The debugger window in the application: created beside the main window
// when the settings enable the debugger, shown at start with
// ShowDebuggerOnStart, reached again through Debug, "Open Debug Window...".
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/debugger/BreakpointListView.h"
#include "gui/debugger/DebuggerFrame.h"
#include "gui/debugger/DisassemblyView.h"
#include "gui/frames/MainMenuIds.h"

#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include "debugger/Breakpoints.h"

#include <gtest/gtest.h>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// A settings folder whose machine settings set the two debugger keys.
	std::string DebuggerSettingsFolder(const TempDir& dir, bool enable, bool showOnStart)
	{
		const auto value = [](bool on) { return on ? "enabled" : "disabled"; };
		WriteRunnableSettings(dir.path());
		dir.write("KOLVO_vm.ini", std::string("[EmuCore/Debugger]\nEnableDebugger=") + value(enable) + "\nShowDebuggerOnStart=" + value(showOnStart) + "\n");
		return dir.path();
	}
} // namespace

TEST(KolvoProgramDebugger, TheDebuggerWindowAppearsAtStartOnlyWhenTheSettingsAskForIt)
{
	struct Case
	{
		bool enable, showOnStart, appears;
	} cases[] = {
		{true, true, true},
		{true, false, false}, // created, hidden
		{false, true, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "enable " << c.enable << ", show on start " << c.showOnStart);
		TempDir settings("kv_dbgsettings");
		KolvoRun run;
		run.args = {"--cfgpath", DebuggerSettingsFolder(settings, c.enable, c.showOnStart)};
		run.waitForWindow = "Debugger";
		run.waitTimeoutMs = c.appears ? 20000 : 5000;
		const KolvoRunResult result = RunKolvo(run);
		ASSERT_TRUE(result.started);
		EXPECT_EQ(result.appeared, c.appears) << result.err;
		EXPECT_TRUE(result.exited) << result.err;
		EXPECT_EQ(result.exitCode, 0) << result.err;
	}
}

// The help text lies where the program's help dialog reads it.
TEST(KolvoProgramDebugger, TheHelpTextIsInstalledBesideTheProgram)
{
	const std::string program = KolvoProgramPath();
	const std::string docs = program.substr(0, program.rfind('/')) + "/docs/debugger.txt";
	const wxString text = ReadDebuggerHelpText(wxString::FromUTF8(docs));
	EXPECT_NE(text.Find(L"Step Into"), wxNOT_FOUND) << docs;
	EXPECT_TRUE(text.EndsWith(L"\r\n"));
}

// Hidden at first; the menu shows it; closing hides it with its state and
// the menu shows the same window again. A change of the breakpoint store
// reloads its list.
TEST(KolvoAppDebugger, OpenDebugWindowShowsTheOneFrameAgain)
{
	TempHome home;
	// Start-up loads the settings folder's machine settings.
	TempDir settings("kv_dbgsettings");
	g_SettingsOverrides.SettingsFolder = wxDirName(wxString::FromUTF8(DebuggerSettingsFolder(settings, true, false)));
	DebuggerFrame* first = nullptr;
	KolvoAppDriver driver;
	driver
		.Step([&first](KolvoApp& app) {
			first = dynamic_cast<DebuggerFrame*>(app.GetDebuggerFrame());
			ASSERT_NE(first, nullptr);
			EXPECT_EQ(first->GetParent(), app.GetMainFrame());
			EXPECT_FALSE(first->IsShown());
		})
		.PostMenuCommand(ID_DEBUG_OPEN)
		.Step([&first](KolvoApp& app) {
			ASSERT_NE(first, nullptr);
			ASSERT_EQ(dynamic_cast<DebuggerFrame*>(app.GetDebuggerFrame()), first);
			EXPECT_TRUE(first->IsShown());
			first->GetIopTab()->GetDisassemblyView()->GotoAddress(0x00001000);
			first->Close();
			EXPECT_FALSE(first->IsShown());
		})
		.PostMenuCommand(ID_DEBUG_OPEN)
		.Step([&first](KolvoApp& app) {
			ASSERT_NE(first, nullptr);
			ASSERT_EQ(dynamic_cast<DebuggerFrame*>(app.GetDebuggerFrame()), first);
			EXPECT_TRUE(first->IsShown());
			EXPECT_EQ(first->GetIopTab()->GetDisassemblyView()->Cursor().curAddress, 0x00001000u);

			BreakpointList::AddMemCheck(0x00100000, 0x00100004, MEMCHECK_WRITE, MEMCHECK_BREAK);
			EXPECT_EQ(first->GetEeTab()->GetBreakpointList()->GetItemCount(), 1);
			BreakpointList::RemoveMemCheck(0x00100000, 0x00100004);
			EXPECT_EQ(first->GetEeTab()->GetBreakpointList()->GetItemCount(), 0);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	g_SettingsOverrides.SettingsFolder = wxDirName();
}

TEST(KolvoAppDebugger, NoFrameAndTheMenuDoesNothingWithoutTheDebugger)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		EXPECT_EQ(dynamic_cast<DebuggerFrame*>(app.GetDebuggerFrame()), nullptr);
		EXPECT_EQ(FindWindowByNameOrLabel(nullptr, L"Debugger"), nullptr);
	}),
		0);
}
