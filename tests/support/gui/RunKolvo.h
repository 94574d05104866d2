#pragma once

// Runs build/bin/kolvo as a child process in a fresh temporary home, working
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
		std::vector<std::pair<std::string, std::string>> env; // added to (or replacing in) the test's own
		std::vector<std::string> unsetEnv;                    // left out of it
		std::string waitForWindow;                            // a top-level window of the child with this title
		std::string waitForLine;                              // a line of stdout or stderr containing this text
		std::string watchFile;                                // waitForLine is looked for in this file too
		int waitTimeoutMs = 20000;
		bool sendSigterm = true;   // false: let it end by itself
		int exitTimeoutMs = 10000; // after SIGTERM (or the wait); then SIGKILL
	};

	struct KolvoRunResult
	{
		bool started = false;
		bool appeared = false; // the window or the line was seen (true when none was asked for)
		bool exited = false;   // ended within exitTimeoutMs of the SIGTERM (or the wait)
		int exitCode = -1;     // the exit status, or 128 + the signal that ended it
		std::string out;
		std::string err;
	};

	KolvoRunResult RunKolvo(const KolvoRun& run);

	// The path of the built program.
	std::string KolvoProgramPath();
} // namespace KvTest
