#pragma once

// Runs build/bin/kolvo as a child process in a fresh temporary home (or one
// the test keeps, to start the program again on the same settings), working
// folder and settings folder, waits for one of its windows or one of its
// output lines, then stops it with SIGTERM as a user's kill would (or with
// another of the requests a user makes: SIGINT, the main window's close box,
// System > Exit), after keys typed into the window and a dialog they open.

#include <string>
#include <utility>
#include <vector>

namespace KvTest
{
	// How the run is asked to end.
	enum class ExitRequest
	{
		Sigterm,
		Sigint,
		CloseBox,    // the window manager's close request to the main window
		ExitCommand, // System > Exit chosen with the keyboard in the main window
		// SIGTERM and then SIGINT, both delivered before the program handles
		// either (it is stopped while they are sent): the second comes while the
		// exit the first asked for has only begun.
		SigtermThenSigint
	};

	struct KolvoRun
	{
		std::vector<std::string> args;
		std::vector<std::pair<std::string, std::string>> env; // added to (or replacing in) the test's own and the defaults
		std::vector<std::string> unsetEnv;                    // left out of it
		std::string home;                                     // empty: a fresh temporary home for this run
		std::string waitForWindow;                            // a top-level window of the child with this title
		bool windowTitlePart = false;                         // true: a title containing waitForWindow will do
		std::string waitForLine;                              // a line of stdout or stderr containing this text
		std::string watchFile;                                // waitForLine is looked for in this file too
		int waitTimeoutMs = 20000;
		bool sendSigterm = true; // false: let it end by itself
		// After the wait, every window of the child is closed as from its title
		// bar (WM_DELETE_WINDOW), again as new ones appear, in place of the SIGTERM.
		bool closeWindows = false;
		// The user-mode ini under the config folder is written with "RunWizard"
		// false unless the run is a first run (which starts the wizard).
		bool firstRun = false;
		int exitTimeoutMs = 10000; // after SIGTERM (or the wait); then SIGKILL
		// Once the window or line is seen: these keys are typed into the window
		// (after a line, into the main window; "alt+c", "Up", "Return": X key
		// names with modifiers), then the run
		// waits for a window with thenWaitForWindow in its title.
		std::vector<std::string> keys;
		std::string thenWaitForWindow;
		std::string thenWaitForLine;                // written once more after the keys (out, err or watchFile)
		ExitRequest request = ExitRequest::Sigterm; // sent in place of SIGTERM
		int requestDelayMs = 0;                     // after all of the above
		// Folders the program sees read-only (in a mount namespace of its own;
		// the run does not start, started stays false, where that cannot be made).
		std::vector<std::string> readOnlyFolders;
	};

	struct KolvoRunResult
	{
		bool started = false;
		bool appeared = false;   // the window or the line was seen (true when none was asked for)
		std::string windowTitle; // the title of the window that was seen
		bool dialogSeen = false; // the thenWaitForWindow window and line were seen (true when none was asked for)
		bool requested = false;  // the request was made (the window it goes to was there)
		bool exited = false;     // ended within exitTimeoutMs of the request (or the wait)
		int exitCode = -1;       // the exit status, or 128 + the signal that ended it
		std::string out;
		std::string err;
	};

	KolvoRunResult RunKolvo(const KolvoRun& run);

	// The main window's title part that RunKolvo's close box and Exit look for.
	extern const char* const MainWindowTitlePart;

	// The path of the built program.
	std::string KolvoProgramPath();
} // namespace KvTest
