// The GS window as a user meets it: the program started with an ELF boots the
// demo and shows the GS window titled with the frame rate; "--fullscreen" and
// "--windowed" choose how it opens, and a double click on its picture
// toggles full screen. The GS plug-in is the host-test one that takes the
// panel's window (GSopen2), so the program opens the window itself.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/frames/GSFrame.h"
#include "gui/frames/GSPanel.h"

#include "support/gui/DemoProgram.h"
#include "support/PluginPaths.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/TempHome.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <regex>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	std::vector<std::string> GsBootArgs(const ScratchSettings& settings, std::vector<std::string> extra)
	{
		std::vector<std::string> args = {settings.CfgPathArg(), "--gs", PluginLibraryFile("hosttest_gs2"), "--elf", DemoElfPath()};
		args.insert(args.end(), extra.begin(), extra.end());
		return args;
	}

	void DoubleClick(wxWindow& window)
	{
		wxMouseEvent click(wxEVT_LEFT_DCLICK);
		click.SetEventObject(&window);
		window.GetEventHandler()->ProcessEvent(click);
	}
} // namespace

TEST(GsWindowBoot, AnElfOnTheCommandLineShowsTheGsWindowWithItsFrameRate)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	ScratchSettings settings;
	KolvoRun run;
	run.args = GsBootArgs(settings, {});
	run.waitForWindow = " | fps: ";
	run.windowTitlePart = true;
	run.waitTimeoutMs = 30000;
	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_TRUE(std::regex_search(result.windowTitle, std::regex(" \\| Limiter: [A-Za-z]+ \\| fps: +[0-9]+\\.[0-9]{2} \\| .*State 0$")))
		<< result.windowTitle;
}

struct WindowModeCase
{
	const char* name;
	std::vector<std::string> args;
	bool fullScreen; // how the window opens; a double click turns it the other way
};

void PrintTo(const WindowModeCase& c, std::ostream* os) { *os << c.name; }

class GsWindowModeBoot : public ::testing::TestWithParam<WindowModeCase>
{
};

TEST_P(GsWindowModeBoot, TheCommandLineChoosesTheModeAndADoubleClickTogglesIt)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	const WindowModeCase& c = GetParam();
	TempHome home;
	ScratchSettings settings;
	bool opened = false, openedFull = false, toggled = false, stored = false;
	wxString title;
	KolvoAppDriver driver(GsBootArgs(settings, c.args));
	driver
		.Step([&](KolvoApp& app) {
			opened = PumpUntil([&] { return app.GetGsFrame() != nullptr && app.GetGsFrame()->IsShown(); }, 30000);
			ASSERT_TRUE(opened);
			GSFrame& frame = *app.GetGsFrame();
			openedFull = frame.IsFullScreen();
			// The title follows the frames the running demo makes.
			PumpUntil([&] { return frame.GetTitle().Contains(L"| fps: ") && !frame.GetTitle().Contains(L"| fps:   0.00 |"); }, 5000);
			title = frame.GetTitle();
			ASSERT_NE(frame.FindPanel(), nullptr);
			DoubleClick(*frame.FindPanel());
			toggled = frame.IsFullScreen() != openedFull;
			stored = g_AppConfig->GSWindow.IsFullscreen == frame.IsFullScreen();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
	EXPECT_TRUE(opened);
	EXPECT_EQ(openedFull, c.fullScreen);
	EXPECT_TRUE(toggled);
	EXPECT_TRUE(stored);
	EXPECT_TRUE(std::regex_search(title.utf8_string(), std::regex("\\| fps: +[1-9][0-9]*\\.[0-9]{2} \\|"))) << title.utf8_string();
}

INSTANTIATE_TEST_SUITE_P(Modes, GsWindowModeBoot,
	::testing::Values(WindowModeCase{"FullScreen", {"--fullscreen"}, true},
		WindowModeCase{"WindowedWinsOverFullScreen", {"--fullscreen", "--windowed"}, false}),
	[](const ::testing::TestParamInfo<WindowModeCase>& info) { return std::string(info.param.name); });
