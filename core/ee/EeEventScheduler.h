#pragma once

// The machine's event scheduler: the EE event test runs everything that
// happens at a given EE cycle rather than at a given instruction (interrupts,
// counters, the COP0 timer, DMA and unit events, the IOP's and VU0's
// catch-up), and timed events are scheduled here.

#include <cstdint>

class SaveStateBase;

// Event sources: bit n of cpuRegs.pendingEvents.
enum EeEventSource : unsigned
{
	EeEvent_Vif0Dma = 0,
	EeEvent_Vif1Dma = 1,
	EeEvent_GifDma = 2,
	EeEvent_FromIpuDma = 3,
	EeEvent_ToIpuDma = 4,
	EeEvent_Sif0Dma = 5,
	EeEvent_Sif1Dma = 6,
	EeEvent_Sif2Dma = 7,
	EeEvent_FromSprDma = 8,
	EeEvent_ToSprDma = 9,
	EeEvent_Vif1Mfifo = 10,
	EeEvent_GifMfifo = 11,
	EeEvent_Vif0VuFinish = 17,
	EeEvent_Vif1VuFinish = 18,
};

// Cycles from one event test to the next when nothing is due sooner.
constexpr uint32_t EeEventTestSlice = 3072;

extern uint32_t eeNextEventCycle;   // cycle at which the next event test is due
extern uint32_t eeLastEventCycle;   // cycle of the previous event test (IOP budget)
extern int32_t iopCycleBudget;      // EE cycles the IOP owes (> 0) or ran ahead (< 0)
extern uint8_t eventTestActive;     // 1 while the event test runs
extern uint32_t cop0LastCountCycle; // cycle of the last COP0 Count update
extern uint32_t perfLastCycle[2];   // cycle of the last pcr0 / pcr1 update

// Runs the event test in its fixed order. May throw Exception::ExitCpuExecute
// (from the exit check) and whatever the handlers throw.
//
// The EE CPU's exit check runs once the whole test is done, when a vsync
// started in it or the exit-test cycle has come: leaving the CPU then
// leaves no step half done, so a pause (or a savestate taken in it) never
// makes the vsync's work run twice.
void eeEventTestInterp();

// The vsync start asks for the exit check at the end of the running event test.
void eeRequestExitTest();
// An exit check at the first event test at or after `cycle` (a run's cycle
// bound, so that a recompiled EE stops there and not only at a vsync);
// eeDisarmExitTestCycle drops it.
void eeArmExitTestCycle(uint32_t cycle);
void eeDisarmExitTestCycle();

// Schedules event source n `cycles` EE cycles from now; can only bring the
// next event test nearer.
void eeScheduleEvent(unsigned source, uint32_t cycles);

// Runs the source's handler when it is due, else keeps the next event test
// no later than its due cycle.
void eeTestPendingEvent(unsigned source, void (*handler)());

// The savestate section "Cycles".
void eeFreezeCycles(SaveStateBase& state);
