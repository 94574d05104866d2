// The program log as a user meets it: the program started with "--console"
// and an ELF boots the demo, and the log window and the log file fill with
// the guest's lines in order; what a plug-in prints on its standard output
// reaches the same window.
#include "gui/app/App.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/ConsoleLogTextCtrl.h"

#include "support/gui/DemoProgram.h"
#include "support/PluginPaths.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/TempHome.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	std::string WindowText(KolvoApp& app)
	{
		ConsoleLog* log = app.GetProgramLog();
		return log ? log->GetTextCtrl().GetValue().utf8_string() : std::string();
	}
} // namespace

// The built program, as a user starts it: the log window opens and the demo's
// lines reach the log file behind it in the order the guest printed them.
TEST(ProgramLogBoot, TheProgramStartedWithAnElfWritesTheDemosLines)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	ScratchSettings settings;
	const KolvoRunResult result = RunKolvo(DemoRun(settings, {"--console", "--elf", DemoElfPath()}));
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
	const std::string file = settings.LogText();
	EXPECT_TRUE(HasDemoLinesInOrder(file)) << file;
}

// Inside the program: the same start fills the window itself, and its text is
// the file's.
TEST(ProgramLogBoot, TheWindowFillsWithTheDemosLinesInOrder)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	std::string shown, file;
	bool visible = false;
	KolvoAppDriver driver({settings.CfgPathArg(), "--console", "--elf", DemoElfPath()});
	driver
		.Step([&](KolvoApp& app) {
			ASSERT_NE(app.GetProgramLog(), nullptr);
			visible = app.GetProgramLog()->IsShown();
			EXPECT_TRUE(PumpUntil([&] { return WindowText(app).find(DemoLastLine) != std::string::npos; }, 30000))
				<< WindowText(app);
			shown = WindowText(app);
			EXPECT_TRUE(PumpUntil([&] { return settings.LogText().find(DemoLastLine) != std::string::npos; }));
			file = settings.LogText();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
	EXPECT_TRUE(visible);
	EXPECT_TRUE(HasDemoLinesInOrder(shown)) << shown;
	EXPECT_TRUE(HasDemoLinesInOrder(file)) << file;
}

// A GS plug-in that prints a line when it is opened: the line goes through
// the redirected standard output into the program log while the demo runs.
TEST(ProgramLogBoot, APluginsPrintfAppearsInTheLogDuringARun)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	std::string shown;
	KolvoAppDriver driver({settings.CfgPathArg(), "--gs", PluginLibraryFile("hosttest_gsprint"), "--elf", DemoElfPath()});
	driver
		.Step([&](KolvoApp& app) {
			EXPECT_TRUE(PumpUntil(
				[&] {
					const std::string text = WindowText(app);
					return text.find("Host Test GS: GSopen called\n") != std::string::npos &&
						text.find(DemoLastLine) != std::string::npos;
				},
				30000));
			shown = WindowText(app);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
	EXPECT_NE(shown.find("Host Test GS: GSopen called\n"), std::string::npos) << shown;
	EXPECT_TRUE(HasDemoLinesInOrder(shown)) << shown;
}
