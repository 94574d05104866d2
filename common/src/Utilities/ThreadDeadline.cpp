#include "ThreadDeadline.h"

#include <stdint.h>
#include <sys/time.h>

namespace Threading
{
	timespec DeadlineAfter(const wxTimeSpan& limit)
	{
		timeval now;
		gettimeofday(&now, nullptr);

		const int64_t deadlineMs = int64_t(now.tv_sec) * 1000 + now.tv_usec / 1000 + limit.GetMilliseconds().GetValue();
		// Floor division, so that the milliseconds stay within 0-999 for negative values.
		int64_t sec = deadlineMs / 1000;
		int64_t ms = deadlineMs % 1000;
		if (ms < 0)
		{
			ms += 1000;
			--sec;
		}

		timespec deadline;
		deadline.tv_sec = (sec < 0 || sec > 2147483646) ? time_t(-1) : time_t(sec);
		deadline.tv_nsec = long(ms) * 1000000;
		return deadline;
	}
} // namespace Threading
