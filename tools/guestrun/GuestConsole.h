#pragma once

// Console routing for the headless runner: text the guest prints (written
// in the guest colour by the EE console path) goes to stdout, everything
// else to stderr, where long runs of repeated lines are folded. Complete
// guest lines are kept for the --until test.

#include <string>

namespace GuestConsole
{
	// Installs the routing writer into Console and DevConsole.
	void Install();

	// The line to wait for; empty waits for nothing.
	void SetUntilLine(const std::string& line);
	// True once a complete guest line equal to the until line was printed.
	bool UntilLineSeen();

	// Ends a folded run of diagnostic lines with its count; call before the
	// program's own last lines and at exit.
	void Flush();
} // namespace GuestConsole
