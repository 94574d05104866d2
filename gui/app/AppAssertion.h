#pragma once

// The application's assertion hook: logs the report with a stack trace of the
// failing thread and asks the user whether to stop, continue or ignore every
// later assertion.

#include "Utilities/Assertions.h"

#include <wx/string.h>

// True asks the caller to break into the debugger.
bool AppAssertionHandler(const AssertionOrigin& origin, const wxChar* msg);

// The current thread's stack, one "[nn] function file:line" line a frame
// (the walker's own frames skipped); empty when nothing could be walked.
// The function name is where the report starts; it filters nothing.
wxString GetStackTrace(const char* function);

// Makes later assertions ask again (for tests: the choice lasts the program).
void ResetAssertionIgnoreAll();
