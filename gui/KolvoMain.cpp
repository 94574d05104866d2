// Program entry. "--version" is answered before the toolkit opens a display,
// so it works without one; everything else is the application's.
#include "gui/app/App.h"
#include "gui/app/ToolkitAssertions.h"

#include <wx/init.h>
#include <wx/log.h>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
	// A write past the file-size limit fails with EFBIG, which the saves
	// report, instead of ending the program.
	std::signal(SIGXFSZ, SIG_IGN);
	RouteToolkitAssertionsToLog();
	for (int i = 1; i < argc; ++i)
	{
		if (std::strcmp(argv[i], "--version") == 0)
		{
			std::printf("KOLVO %d.%d.%d\n", KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_PATCH);
			return 0;
		}
	}
	wxApp::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "kolvo");
	// The toolkit's start-up takes the application object set here and deletes it at the end.
	wxApp::SetInstance(new KolvoApp);

	// Until the toolkit is up its messages go to the terminal: without a
	// display, a message box about the missing display would end the program.
	wxLog::SetActiveTarget(new wxLogStderr);
	const bool started = wxEntryStart(argc, argv);
	// From here on the toolkit shows its messages in its own windows again.
	delete wxLog::SetActiveTarget(nullptr);
	if (!started)
	{
		std::fprintf(stderr, "kolvo: no display could be opened. Run it on an X display (with no display, under "
							 "xvfb-run), or use guestrun, which needs none.\n");
		// As the toolkit's own entry does, nothing is cleaned up after a failed start.
		return 1;
	}

	int code = -1;
	// Asking for the usage is answered, not failed; a command-line error still ends with 255.
	if (!wxTheApp->CallOnInit())
		code = wxGetApp().Startup.helpShown ? 0 : -1;
	else
	{
		struct CallOnExit
		{
			~CallOnExit() { wxTheApp->OnExit(); }
		} onExit;
		code = wxTheApp->OnRun();
	}
	wxEntryCleanup();
	return code;
}
