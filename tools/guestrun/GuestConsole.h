#pragma once

// Console routing for the headless runner: text the guest prints (written
// in the guest colours of the EE and the IOP console) goes to stdout one
// whole line (or 1024-byte piece of a longer one) at a time, in the order the lines end; everything else goes to
// stderr, where long runs of repeated lines are folded. Complete guest lines
// are kept for the --until test.

#include <string>

namespace GuestConsole
{
	// Installs the routing writer into Console and DevConsole.
	void Install();

	// The line to wait for; empty waits for nothing.
	void SetUntilLine(const std::string& line);
	// True once a complete guest line equal to the until line was printed.
	bool UntilLineSeen();
	// Writes out the text of lines not ended yet.
	void FlushPartialLines();

	// Ends a folded run of diagnostic lines with its count; call before the
	// program's own last lines and at exit.
	void Flush();
} // namespace GuestConsole
