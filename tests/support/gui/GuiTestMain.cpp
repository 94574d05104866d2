#include "support/gui/GuiTestMain.h"

#include "support/gui/TestReportOutput.h"

#include "gui/toolkit/AppWithHelpers.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace KvTest
{
	namespace
	{
		GuiTestAppFactory s_appFactory = nullptr;

		void FailTestOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
		{
			ADD_FAILURE_AT(file.utf8_str().data(), line)
				<< "wx assertion \"" << cond.utf8_str().data() << "\" failed in " << func.utf8_str().data() << "(): "
				<< msg.utf8_str().data();
		}

		bool ListingOnly()
		{
#ifdef GTEST_FLAG_GET
			return GTEST_FLAG_GET(list_tests);
#else
			return ::testing::GTEST_FLAG(list_tests);
#endif
		}
	} // namespace

	GuiTestAppRegistrar::GuiTestAppRegistrar(GuiTestAppFactory factory) { s_appFactory = factory; }

	int GuiTestMain(int argc, char** argv)
	{
		::testing::InitGoogleTest(&argc, argv);
		// The build lists the tests without a display.
		if (ListingOnly())
			return RUN_ALL_TESTS();
		KeepTestReportOnStartingStdout();

		// The GS window hands X11 window ids to plug-ins, and the accessibility
		// bridge would wait for a session bus that a virtual display lacks.
		setenv("GDK_BACKEND", "x11", 0);
		setenv("NO_AT_BRIDGE", "1", 0);

		// Many test processes connect to one virtual display at once, and under
		// the whole suite a connection is now and then refused: open GTK's
		// display here, trying again for a while, so the toolkit's own start
		// finds it open.
		for (int attempt = 0; attempt < 50 && !gtk_init_check(nullptr, nullptr); ++attempt)
			usleep(100 * 1000);

		wxSetAssertHandler(&FailTestOnAssert);
		const bool appDrivenByTests = s_appFactory != nullptr;
		wxApp::SetInstance(appDrivenByTests ? s_appFactory() : new wxAppWithHelpers);
		// The toolkit's own start-up errors go to stderr too.
		delete wxLog::SetActiveTarget(new wxLogStderr);
		if (!wxEntryStart(argc, argv))
		{
			std::fprintf(stderr, "GUI tests need a display: run them under xvfb-run -a -s \"-screen 0 1024x768x24\" "
								 "(./scripts/test does it when DISPLAY is unset).\n");
			return 1;
		}
		delete wxLog::SetActiveTarget(new wxLogStderr);

		if (!appDrivenByTests && !wxTheApp->CallOnInit())
		{
			std::fprintf(stderr, "GUI tests: the application's OnInit failed.\n");
			wxEntryCleanup();
			return 1;
		}
		const int result = RUN_ALL_TESTS();
		if (!appDrivenByTests)
			wxTheApp->OnExit();
		wxEntryCleanup();
		return result;
	}

	int HeadlessTestMain(int argc, char** argv)
	{
		::testing::InitGoogleTest(&argc, argv);
		KeepTestReportOnStartingStdout();
		wxSetAssertHandler(&FailTestOnAssert);
		wxApp::SetInstance(new wxAppConsole);
		if (!wxEntryStart(argc, argv))
		{
			std::fprintf(stderr, "Headless tests: the toolkit's base did not start.\n");
			return 1;
		}
		delete wxLog::SetActiveTarget(new wxLogStderr);
		const int result = RUN_ALL_TESTS();
		wxEntryCleanup();
		return result;
	}
} // namespace KvTest
