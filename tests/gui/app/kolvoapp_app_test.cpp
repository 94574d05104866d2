// The program as a user starts and stops it: as a child process on the
// display, and as the application object inside the test.
#include "gui/app/App.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/WindowFinder.h"

#include "gui/toolkit/StaticText.h"
#include "iop/FileMcd.h"
#include "support/gui/ModalAnswerer.h"
#include "system/AppSaveStateServices.h"
#include "system/HostMachineInfo.h"

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/thread.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <cstdio>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// The main window's title: the name, the version group and the build date.
	wxString VersionTitle()
	{
		const ProgramVersion& v = GetProgramVersion();
		return wxString::Format(L"KOLVO  %u.%u.%u-%lld%s (git)  %s", v.majorNumber, v.minorNumber, v.patchNumber, v.revision,
			v.label, wxString(v.buildDate));
	}

	// build/bin/kolvo with these arguments and no display to open.
	KolvoRunResult RunWithoutADisplay(std::vector<std::string> args)
	{
		KolvoRun run;
		run.args = std::move(args);
		run.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
		run.sendSigterm = false;
		return RunKolvo(run);
	}
} // namespace

TEST(KolvoProgram, OpensItsWindowAndEndsCleanlyOnSigterm)
{
	ScratchSettings settings;
	KolvoRun run;
	run.args = {settings.CfgPathArg()};
	run.waitForWindow = VersionTitle().utf8_string();
	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.err;
	EXPECT_TRUE(result.exited) << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(KolvoProgram, PrintsItsVersionWithoutADisplay)
{
	const KolvoRunResult result = RunWithoutADisplay({"--version"});
	EXPECT_TRUE(result.exited);
	EXPECT_EQ(result.out, "KOLVO 0.9.7\n");
	EXPECT_EQ(result.exitCode, 0) << result.err;
}

// Without a display the program says so and ends, where the toolkit's own
// message box about it would have crashed.
TEST(KolvoProgram, SaysSoWhenThereIsNoDisplay)
{
	const KolvoRunResult result = RunWithoutADisplay({"--nogui"});
	EXPECT_TRUE(result.exited);
	EXPECT_EQ(result.exitCode, 1) << result.err;
	EXPECT_NE(result.err.find("kolvo: no display could be opened."), std::string::npos) << result.err;
}

TEST(KolvoApp, RunsInTheTestProcessAndEndsWhenItsWindowCloses)
{
	wxString title;
	KolvoAppDriver driver;
	driver
		.Step([&title](KolvoApp& app) {
			ASSERT_NE(app.GetMainFrame(), nullptr);
			title = app.GetMainFrame()->GetTitle();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	EXPECT_EQ(title, VersionTitle());
}

// Found by its title, with its menus; "Exit" ends the program.
TEST(KolvoApp, ExitFromTheMenuEndsTheProgram)
{
	KolvoAppDriver driver;
	driver
		.Step([](KolvoApp& app) {
			wxWindow* found = FindWindowByNameOrLabel(nullptr, VersionTitle());
			EXPECT_EQ(found, app.GetMainFrame());
			ASSERT_NE(app.GetMainFrame()->GetMenuBar(), nullptr);
			EXPECT_EQ(app.GetMainFrame()->GetMenuBar()->GetMenuCount(), 4u);
		})
		.PostMenuCommand(wxID_EXIT);
	EXPECT_EQ(driver.Run(), 0);
}

namespace
{
	// Ends itself the way the savestate writer threads do: it hands its own object
	// over for deletion as the last step of its clean-up.
	class SelfEndingThread : public Threading::kvThread
	{
	public:
		static std::atomic<bool> deleted, deletedOnGuiThread;
		SelfEndingThread()
			: kvThread(L"SelfEnding")
		{}
		~SelfEndingThread() override
		{
			deletedOnGuiThread = wxIsMainThread();
			deleted = true;
		}

	protected:
		void ExecuteTaskInThread() override {}
		void OnCleanupInThread() override
		{
			kvThread::OnCleanupInThread();
			AppDeleteThreadLater(this);
		}
	};
	std::atomic<bool> SelfEndingThread::deleted{false}, SelfEndingThread::deletedOnGuiThread{false};
} // namespace

TEST(KolvoApp, DeletesSelfEndingThreadsOnTheGuiThread)
{
	KolvoAppDriver driver;
	driver
		.Step([](KolvoApp&) {
			(new SelfEndingThread)->Start();
			EXPECT_TRUE(PumpUntil([] { return bool(SelfEndingThread::deleted); }));
			EXPECT_TRUE(SelfEndingThread::deletedOnGuiThread);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	EXPECT_EQ(AppDeleteThreadLaterHook, nullptr) << "the hook outlived the application";
}

// The savestate code and the card plug-in alert through their hooks, which the
// application points at the toolkit's box (caption and text each in its place).
TEST(KolvoApp, SavestateAndCardAlertsShowTheToolkitsBox)
{
	KolvoAppDriver driver;
	wxString heading;
	auto readHeading = [&heading](wxDialog& dialog) {
		FindWindowWhere(&dialog, [&](wxWindow& w) {
			if (auto* text = dynamic_cast<kvStaticHeading*>(&w))
				heading = text->GetLabel();
			return false;
		});
	};
	driver
		.Step([&](KolvoApp&) {
			ModalAnswerer answerer;
			answerer.Answer(L"Savestate", wxID_OK, readHeading);
			// As the savestate writer thread reports a failed save: text first.
			std::thread writer([] { AppShowAlert(L"The savestate was not saved", L"Savestate"); });
			EXPECT_TRUE(PumpUntil([&] { return !heading.IsEmpty(); }, 10000));
			writer.join();
			EXPECT_EQ(heading, L"The savestate was not saved");

			heading.clear();
			answerer.Answer(L"Card title", wxID_OK, readHeading);
			std::thread worker([] { mcdShowAlertBox(L"Card title", L"card message"); });
			EXPECT_TRUE(PumpUntil([&] { return !heading.IsEmpty(); }, 10000));
			worker.join();
			EXPECT_EQ(heading, L"card message");
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	EXPECT_EQ(AppShowAlertBoxHook, nullptr) << "the hook outlived the application";
}
