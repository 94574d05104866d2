// The frame limiter and the host clock behind it.

#include "hw/FrameLimiter.h"

#include <cerrno>
#include <ctime>

namespace
{
	int64_t hostNow()
	{
		timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
	}

	int64_t hostFrequency() { return 1000000000; }

	void hostSleepMs(uint32_t ms)
	{
		timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000};
		while (nanosleep(&ts, &ts) == -1 && errno == EINTR)
		{
		}
	}
} // namespace

const FrameLimiterClock hostFrameLimiterClock = {hostNow, hostFrequency, hostSleepMs};
const FrameLimiterClock* frameLimiterClock = &hostFrameLimiterClock;

int64_t limiterTicksPerField = 0;
int64_t limiterFieldStart = 0;

void resetFrameLimiter()
{
	limiterFieldStart = frameLimiterClock->now();
}

void limitFrameRate()
{
	const int64_t expected = limiterFieldStart + limiterTicksPerField;
	const int64_t now = frameLimiterClock->now();
	const int64_t delta = now - expected;

	// More than eight fields behind: that time is given up.
	if (delta > 8 * limiterTicksPerField)
	{
		limiterFieldStart = now - limiterTicksPerField;
		return;
	}
	limiterFieldStart = expected;
	// Late: run on and catch up over the next fields.
	if (delta >= 0)
		return;

	const int64_t frequency = frameLimiterClock->frequency();
	if (frequency <= 0)
		return;
	const int64_t ms = (delta * -1000) / frequency;
	if (ms > 4)
		frameLimiterClock->sleepMs(uint32_t(ms));
	else if (ms > 2)
		frameLimiterClock->sleepMs(1);
}
