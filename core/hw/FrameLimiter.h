#pragma once

// Paces emulation against real time at every vertical-blank end.

#include <cstdint>

// The host clock behind the limiter; tests put a fake in its place.
struct FrameLimiterClock
{
	int64_t (*now)();          // a monotonic tick counter
	int64_t (*frequency)();    // its ticks per second
	void (*sleepMs)(uint32_t); // sleeps whole milliseconds
};

// CLOCK_MONOTONIC and nanosleep.
extern const FrameLimiterClock hostFrameLimiterClock;
// The clock in use (never null).
extern const FrameLimiterClock* frameLimiterClock;

// Host ticks per field and the start of the current field interval.
extern int64_t limiterTicksPerField;
extern int64_t limiterFieldStart;

// Sleeps until the current field's interval has passed; gives up time lost
// beyond eight fields.
void limitFrameRate();
void resetFrameLimiter();
