#pragma once

// The four EE timers. They are evaluated lazily: a counter keeps its count
// as of startCycle, reads compute the current value, and the counters are
// brought up to date at register writes, gate edges and when the counter
// schedule (eeCounterEventBase/Delta) is due in the event test.

#include <cstdint>

class SaveStateBase;

struct EeCounter
{
	uint32_t count;      // as of startCycle
	uint32_t mode;       // bits 0-11
	uint32_t target;     // bits 0-15; bit 28 marks the target as reached
	uint32_t hold;       // counters 0 and 1
	uint32_t rate;       // EE cycles per count (one scan line when clocked by hblank)
	uint32_t interrupt;  // INTC line
	uint32_t startCycle; // elapsed cycles from here are not in count yet
};
static_assert(sizeof(EeCounter) == 28, "savestate layout");

enum EeCounterMode : uint32_t
{
	RcntMode_ClockMask = 3, // 0 per 2 cycles, 1 per 32, 2 per 512, 3 per scan line
	RcntMode_ClockHblank = 3,
	RcntMode_GateEnable = 1u << 2,
	RcntMode_GateVblank = 1u << 3, // gate source: 0 hblank, 1 vblank
	RcntMode_GateModeShift = 4,    // bits 4-5
	RcntMode_ZeroReturn = 1u << 6,
	RcntMode_Count = 1u << 7,
	RcntMode_TargetIrq = 1u << 8,
	RcntMode_OverflowIrq = 1u << 9,
	RcntMode_TargetFlag = 1u << 10,
	RcntMode_OverflowFlag = 1u << 11,
};

constexpr uint32_t EeCounterTargetReached = 0x10000000;

constexpr unsigned EeCounterCount = 4;
extern EeCounter eeCounters[EeCounterCount];

// Bit i: counter i has a gate in effect.
extern uint32_t eeCounterGateMask;
// The counters need attention once cycle - eeCounterEventBase >= eeCounterEventDelta (signed).
extern uint32_t eeCounterEventBase;
extern int32_t eeCounterEventDelta;

// The current count (not written back).
uint32_t eeCounterReadCount(unsigned i);
void eeCounterWriteCount(unsigned i, uint32_t value);
void eeCounterWriteMode(unsigned i, uint32_t value);
void eeCounterWriteTarget(unsigned i, uint32_t value);
void eeCounterWriteHold(unsigned i, uint32_t value);

// Pulls the schedule and eeNextEventCycle in to counter i's next event.
void eeCounterSchedule(unsigned i);
// Rebuilds the whole schedule from the vertical-blank timer and every counter.
void eeCountersSchedule();

// Brings counter i up to the current cycle with its target and overflow tests.
void eeCounterAdvance(unsigned i);
// One scan line on a counter clocked by the horizontal blank.
void eeCounterCountLine(unsigned i);
// Mode-write step 4: the counter waits for its gate, or loses its gate bit.
void eeCounterSetupGate(unsigned i);

// Counters 0 and 1 take their current counts into their hold registers.
void eeCountersLatchHold();

void eeCountersReset();
// 144 bytes inside "EE-Subsystems": the records, the two sync timers and the schedule.
void eeCountersFreeze(SaveStateBase& state);
