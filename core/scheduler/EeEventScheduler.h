#pragma once

// The machine's event scheduler: the EE event test runs everything that
// happens at a given EE cycle rather than at a given instruction (interrupts,
// counters, the COP0 timer, DMA and unit events, the IOP's and VU0's
// catch-up), and timed events are scheduled here. The scheduler knows no
// unit: units' event sources are registered with it at start-up, and the
// event test's steps are the machine's (core/system/EeEventTest.cpp).

#include <cstdint>

class SaveStateBase;

// Event sources: bit n of the EE's pending-event word. The numbers are
// stored in savestates.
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

constexpr unsigned EeEventSourceLimit = 32;

// Cycles from one event test to the next when nothing is due sooner.
constexpr uint32_t EeEventTestSlice = 3072;

// The EE's clock and event bookkeeping live in its register file (where
// savestates and the recompilers find them); the EE unit binds these.
struct EeEventClock
{
	uint32_t (&eventDelay)[EeEventSourceLimit]; // per event source: cycles until due
	uint32_t (&eventStart)[EeEventSourceLimit]; // per event source: cycle it was scheduled at
	uint32_t& cycle;
	uint32_t& pendingEvents; // bit n: event source n is scheduled
};
extern const EeEventClock eeEventClock;

// The IOP's running slice, which an event due very soon cuts short; the
// IOP unit binds these.
struct EeEventIopSlice
{
	int32_t& budget;      // IOP cycles left in the running slice
	int32_t& breakCycles; // what was cut off, handed back when the slice ends
};
extern const EeEventIopSlice eeEventIopSlice;

extern uint32_t eeNextEventCycle;   // cycle at which the next event test is due
extern uint32_t eeLastEventCycle;   // cycle of the previous event test (IOP budget)
extern int32_t iopCycleBudget;      // EE cycles the IOP owes (> 0) or ran ahead (< 0)
extern uint8_t eventTestActive;     // 1 while the event test runs
extern uint32_t cop0LastCountCycle; // cycle of the last COP0 Count update
extern uint32_t perfLastCycle[2];   // cycle of the last pcr0 / pcr1 update

// How the event test looks at a registered source.
enum class EeEventVisit : uint8_t
{
	WithDmac,        // only while the DMAC runs
	AlsoWithoutDmac, // also while the DMAC is off or suspended
};

// Registers a unit's event source: the event test visits the sources in
// the order they were registered. The first four registered are always
// looked at; the rest only when one of their bits is pending. Refuses
// (false) a source out of range or registered already.
bool eeRegisterEventSource(unsigned source, const char* name, void (*handler)(), EeEventVisit visit = EeEventVisit::WithDmac);
// The registered name of a source; null when none is registered.
const char* eeEventSourceName(unsigned source);

// Runs the machine's event test in its fixed order (core/system/EeEventTest.cpp).
// May throw Exception::ExitCpuExecute (from the exit check) and whatever the
// handlers throw.
//
// The EE CPU's exit check runs once the whole test is done, when a vsync
// started in it or the exit-test cycle has come: leaving the CPU then
// leaves no step half done, so a pause (or a savestate taken in it) never
// makes the vsync's work run twice.
void eeEventTestInterp();

// The event test's walks over the registered sources: every source due
// (DMAC running), or only those visited without the DMAC.
void eeTestEventSources();
void eeTestEventSourcesWithoutDmac();

// The vsync start asks for the exit check at the end of the running event test.
void eeRequestExitTest();
// An exit check at the first event test at or after `cycle` (a run's cycle
// bound, so that a recompiled EE stops there and not only at a vsync);
// eeDisarmExitTestCycle drops it.
void eeArmExitTestCycle(uint32_t cycle);
void eeDisarmExitTestCycle();
// For the end of the event test: keeps the next test no later than an armed
// exit cycle; then true (once) when the exit check is due now.
bool eeFinishExitTest();

// Keeps the next event test no later than `due`, given as a start and a
// delay (signed distances, so the counters may wrap).
inline void eeLimitNextEvent(uint32_t start, uint32_t delay)
{
	if (int32_t(eeNextEventCycle - start) > int32_t(delay))
		eeNextEventCycle = start + delay;
}

// Schedules event source n `cycles` EE cycles from now; can only bring the
// next event test nearer.
void eeScheduleEvent(unsigned source, uint32_t cycles);

// Runs the source's handler when it is due, else keeps the next event test
// no later than its due cycle.
void eeTestPendingEvent(unsigned source, void (*handler)());

// The savestate section "Cycles" (core/system/EeEventTest.cpp).
void eeFreezeCycles(SaveStateBase& state);
