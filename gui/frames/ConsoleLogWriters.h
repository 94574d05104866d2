#pragma once

// The console writers that feed the program-log window, and the lock that
// keeps a writer's window alive while it queues text.
//
// Lock order: the program-log lock (taken here, by writers off the GUI
// thread) before the window's queue mutex. The GUI thread never takes the
// program-log lock through this scope; it alone changes the window pointer.

#include "Utilities/Console.h"
#include "Utilities/Threading.h"

class ConsoleLog;

// The debugger writer's output, then the window's queue.
extern const ConsoleWriter ConsoleWriter_Window;
// The log file's writer, then the window's queue.
extern const ConsoleWriter ConsoleWriter_WindowAndFile;

class ProgramLogLockScope
{
public:
	ProgramLogLockScope();
	~ProgramLogLockScope();

	// The application's program-log window; null when there is none.
	ConsoleLog* GetWindow() const { return m_window; }

private:
	ProgramLogLockScope(const ProgramLogLockScope&) = delete;
	ProgramLogLockScope& operator=(const ProgramLogLockScope&) = delete;

	Threading::Mutex* m_locked = nullptr;
	ConsoleLog* m_window = nullptr;
};
