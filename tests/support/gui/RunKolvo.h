#pragma once

// Runs build/bin/kolvo as a child process in a fresh temporary home (or one
// the test keeps, to start the program again on the same settings), working
// folder and settings folder, waits for one of its windows or one of its
// output lines, then stops it with SIGTERM as a user's kill would.

#include <string>
#include <utility>
#include <vector>

namespace KvTest
{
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
	};

	struct KolvoRunResult
	{
		bool started = false;
		bool appeared = false;   // the window or the line was seen (true when none was asked for)
		std::string windowTitle; // the title of the window that was seen
		bool exited = false;     // ended within exitTimeoutMs of the SIGTERM (or the wait)
		int exitCode = -1;       // the exit status, or 128 + the signal that ended it
		std::string out;
		std::string err;
	};

	KolvoRunResult RunKolvo(const KolvoRun& run);

	// The path of the built program.
	std::string KolvoProgramPath();
} // namespace KvTest
