#include "scheduler/EeEventScheduler.h"

#include "settings/Config.h"

uint32_t eeNextEventCycle = 0;
uint32_t eeLastEventCycle = 0;
int32_t iopCycleBudget = 0;
uint8_t eventTestActive = 0;
uint32_t cop0LastCountCycle = 0;
uint32_t perfLastCycle[2] = {0, 0};

namespace
{
	bool eeExitTestDue = false;    // a vsync started in the running event test
	bool eeExitCycleArmed = false; // eeExitCycle asks for an exit check
	uint32_t eeExitCycle = 0;

	struct EeEventSourceEntry
	{
		unsigned source;
		void (*handler)();
	};

	// The registered sources in visiting order: a plain table the event test walks.
	EeEventSourceEntry eeEventSources[EeEventSourceLimit];
	unsigned eeEventSourceCount = 0;
	// The first this many are always looked at.
	constexpr unsigned eeAlwaysVisitedLimit = 4;
	unsigned eeAlwaysVisitedSources = 0;
	// The sources after the always visited ones: none pending skips them all.
	uint32_t eeLaterSourcesMask = 0;

	// Those also visited without the DMAC, in registration order.
	EeEventSourceEntry eeSourcesWithoutDmac[EeEventSourceLimit];
	unsigned eeSourcesWithoutDmacCount = 0;
	uint32_t eeSourcesWithoutDmacMask = 0;

	const char* eeEventSourceNames[EeEventSourceLimit] = {};

	void eeTestSourceRange(unsigned first, unsigned end)
	{
		// A source whose bit is clear has nothing to look at: skip the call.
		for (unsigned i = first; i < end; ++i)
			if (eeEventClock.pendingEvents & (1u << eeEventSources[i].source))
				eeTestPendingEvent(eeEventSources[i].source, eeEventSources[i].handler);
	}
} // namespace

bool eeRegisterEventSource(unsigned source, const char* name, void (*handler)(), EeEventVisit visit)
{
	if (source >= EeEventSourceLimit || eeEventSourceNames[source] || !name || !handler)
		return false;

	eeEventSourceNames[source] = name;
	eeEventSources[eeEventSourceCount++] = {source, handler};
	if (eeAlwaysVisitedSources < eeAlwaysVisitedLimit)
		++eeAlwaysVisitedSources;
	else
		eeLaterSourcesMask |= 1u << source;
	if (visit == EeEventVisit::AlsoWithoutDmac)
	{
		eeSourcesWithoutDmac[eeSourcesWithoutDmacCount++] = {source, handler};
		eeSourcesWithoutDmacMask |= 1u << source;
	}
	return true;
}

const char* eeEventSourceName(unsigned source)
{
	return source < EeEventSourceLimit ? eeEventSourceNames[source] : nullptr;
}

void eeTestEventSources()
{
	eeTestSourceRange(0, eeAlwaysVisitedSources);
	if (!(eeEventClock.pendingEvents & eeLaterSourcesMask))
		return;
	eeTestSourceRange(eeAlwaysVisitedSources, eeEventSourceCount);
}

void eeTestEventSourcesWithoutDmac()
{
	if (!(eeEventClock.pendingEvents & eeSourcesWithoutDmacMask))
		return;
	for (unsigned i = 0; i < eeSourcesWithoutDmacCount; ++i)
		eeTestPendingEvent(eeSourcesWithoutDmac[i].source, eeSourcesWithoutDmac[i].handler);
}

void eeRequestExitTest()
{
	eeExitTestDue = true;
}

void eeArmExitTestCycle(uint32_t cycle)
{
	const uint32_t now = eeEventClock.cycle;
	eeExitCycle = cycle;
	eeExitCycleArmed = true;
	eeLimitNextEvent(now, int32_t(cycle - now) > 0 ? cycle - now : 0);
}

void eeDisarmExitTestCycle()
{
	eeExitCycleArmed = false;
}

bool eeFinishExitTest()
{
	const uint32_t now = eeEventClock.cycle;
	if (eeExitCycleArmed)
	{
		eeLimitNextEvent(now, int32_t(eeExitCycle - now) > 0 ? eeExitCycle - now : 0);
		if (int32_t(now - eeExitCycle) >= 0)
		{
			eeExitCycleArmed = false;
			eeExitTestDue = true;
		}
	}
	if (!eeExitTestDue)
		return false;
	eeExitTestDue = false;
	return true;
}

void eeTestPendingEvent(unsigned source, void (*handler)())
{
	const uint32_t bit = 1u << source;
	if (!(eeEventClock.pendingEvents & bit))
		return;

	const uint32_t start = eeEventClock.eventStart[source];
	const uint32_t delay = eeEventClock.eventDelay[source];
	if (int32_t(eeEventClock.cycle - start) >= int32_t(delay))
	{
		// Cleared first, so the handler may schedule its own source again.
		eeEventClock.pendingEvents &= ~bit;
		handler();
	}
	else
	{
		eeLimitNextEvent(start, delay);
	}
}

void eeScheduleEvent(unsigned source, uint32_t cycles)
{
	if (EmuConfig.Gamefixes.EETimingHack)
		cycles = 8;

	const uint32_t now = eeEventClock.cycle;
	eeEventClock.pendingEvents |= 1u << source;
	eeEventClock.eventStart[source] = now;
	eeEventClock.eventDelay[source] = cycles;

	// Something due this soon: make the IOP's slice end at once so the EE gets to it.
	if (cycles <= 28 && eeEventIopSlice.budget > 0)
	{
		eeEventIopSlice.breakCycles += eeEventIopSlice.budget;
		eeEventIopSlice.budget = 0;
	}

	if (int32_t(eeNextEventCycle - now) > int32_t(cycles))
		eeNextEventCycle = now + cycles;
}
