#pragma once

// The four EE counters and the hsync/vsync timing that the event test drives.

#include <cstdint>

struct EeCounter
{
	uint32_t count;  // value at startCycle (16 bits used)
	uint32_t mode;   // MODE register
	uint32_t target; // COMP register
	uint32_t hold;   // HOLD register (counters 0 and 1)

	// Timing: EE cycles per count (0 = counts hblanks) and the cycle `count` was taken.
	uint32_t rate;
	uint32_t startCycle;
};

enum EeCounterMode : uint32_t
{
	RcntMode_ClockMask = 3,   // 0 bus clock, 1 /16, 2 /256, 3 hblank
	RcntMode_ZeroReturn = 1u << 6,
	RcntMode_Count = 1u << 7,
	RcntMode_TargetIrq = 1u << 8,
	RcntMode_OverflowIrq = 1u << 9,
	RcntMode_TargetFlag = 1u << 10,
	RcntMode_OverflowFlag = 1u << 11,
};

constexpr unsigned EeCounterCount = 4;
extern EeCounter eeCounters[EeCounterCount];

// The event test runs eeCountersUpdate when cycle - eeCountersNextStart >= eeCountersNextDelay
// and eeHsyncUpdate when cycle - eeHsyncStart >= eeHsyncDelay (signed differences).
extern uint32_t eeCountersNextStart;
extern uint32_t eeCountersNextDelay;
extern uint32_t eeHsyncStart;
extern uint32_t eeHsyncDelay;

// Frames since the counters' reset (counted at every vsync end).
extern uint32_t eeVsyncFrameCount;

// The counter's current count.
uint32_t eeCounterRead(unsigned index);
// Counters 0 and 1 take their current counts into their hold registers.
void eeCountersLatchHold();

// Register accesses of the counter pages (address physical, 0x10000000-0x10001FFF).
uint32_t eeCounterRegisterRead(uint32_t addr);
void eeCounterRegisterWrite(uint32_t addr, uint32_t value);

void eeCountersUpdate();
void eeHsyncUpdate();
void eeCountersReset();
// Recomputes the hsync/vsync timing from the video mode (after a savestate load, or
// when the mode changes).
void UpdateVSyncRate();
