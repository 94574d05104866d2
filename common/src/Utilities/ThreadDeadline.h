#pragma once

// Absolute deadlines for the timed POSIX waits.

#include <wx/datetime.h>

#include <time.h>

namespace Threading
{
	// Now plus the limit on the wall clock, to the millisecond. A deadline outside what
	// the seconds field can hold comes back as already expired.
	timespec DeadlineAfter(const wxTimeSpan& limit);
} // namespace Threading
