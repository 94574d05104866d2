// The program as a user starts and stops it: as a child process on the
// display, and as the application object inside the test.
#include "gui/app/App.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/WindowFinder.h"

#include "system/AppSaveStateServices.h"

#include <wx/thread.h>

#include <atomic>

#include <gtest/gtest.h>

#include <cstdio>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

TEST(KolvoProgram, OpensItsWindowAndEndsCleanlyOnSigterm)
{
	KolvoRun run;
	run.waitForWindow = "KOLVO";
	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.err;
	EXPECT_TRUE(result.exited) << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(KolvoProgram, PrintsItsVersionWithoutADisplay)
{
	KolvoRun run;
	run.args = {"--version"};
	run.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
	run.sendSigterm = false;
	const KolvoRunResult result = RunKolvo(run);
	EXPECT_TRUE(result.exited);
	EXPECT_EQ(result.out, "KOLVO 0.9.7\n");
	EXPECT_EQ(result.exitCode, 0) << result.err;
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
	EXPECT_EQ(title, L"KOLVO");
}

namespace
{
	// Ends itself the way the savestate writer threads do: it hands its own object
	// over for deletion as the last step of its clean-up.
	class SelfEndingThread : public Threading::kvThread
	{
	public:
		static std::atomic<bool> deleted, deletedOnGuiThread;
		SelfEndingThread() : kvThread(L"SelfEnding") {}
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
