#include "ee/EeEventScheduler.h"

#include "ee/COP0.h"
#include "settings/Config.h"
#include "hw/Counters.h"
#include "hw/Vsync.h"
#include "hw/Dmac.h"
#include "hw/Spr.h"
#include "gs/GifDma.h"
#include "hw/Sif.h"
#include "ipu/IpuDma.h"
#include "vif/VifDma.h"
#include "hw/Hw.h"
#include "iop/R3000A.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "vu/VUmicro.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"

#include <iterator>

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

	// Visited in this order. The first four are always looked at; the rest
	// only when one of their bits is pending.
	constexpr EeEventSourceEntry eeEventSources[] = {
		{EeEvent_Vif1Dma, vif1DmaEvent},
		{EeEvent_GifDma, gifDmaInterrupt},
		{EeEvent_Sif0Dma, sif0DmaEvent},
		{EeEvent_Sif1Dma, sif1DmaEvent},
		{EeEvent_Vif0Dma, vif0DmaEvent},
		{EeEvent_Sif2Dma, sif2DmaEvent},
		{EeEvent_FromIpuDma, ipu0DmaTransfer},
		{EeEvent_ToIpuDma, ipu1DmaEvent},
		{EeEvent_FromSprDma, spr0DmaEvent},
		{EeEvent_ToSprDma, spr1DmaEvent},
		{EeEvent_Vif1Mfifo, vifMFIFOInterrupt},
		{EeEvent_GifMfifo, gifMFIFOInterrupt},
		{EeEvent_Vif0VuFinish, vif0VuFinishEvent},
		{EeEvent_Vif1VuFinish, vif1VuFinishEvent},
	};
	constexpr unsigned eeAlwaysVisitedSources = 4;

	constexpr uint32_t LaterSourcesMask()
	{
		uint32_t mask = 0;
		for (unsigned i = eeAlwaysVisitedSources; i < std::size(eeEventSources); ++i)
			mask |= 1u << eeEventSources[i].source;
		return mask;
	}
	// The sources after the always visited ones: none pending skips them all.
	constexpr uint32_t eeLaterSourcesMask = LaterSourcesMask();

	// Clears eventTestActive however the test is left.
	struct EventTestActiveScope
	{
		EventTestActiveScope() { eventTestActive = 1; }
		~EventTestActiveScope() { eventTestActive = 0; }
	};

	// Keeps the next event test no later than `due`, given as a start and a
	// delay (signed distances, so the counters may wrap).
	void eeLimitNextEvent(uint32_t start, uint32_t delay)
	{
		if (int32_t(eeNextEventCycle - start) > int32_t(delay))
			eeNextEventCycle = start + delay;
	}

	// DMA enabled in DMAC_CTRL and not suspended through DMAC_ENABLER.
	bool eeDmacRunning()
	{
		return (eeHwReg32(DMAC_CTRL) & 1) && !(eeHwReg8(DMAC_ENABLER + 2) & 1);
	}

	void eeTestInterrupts()
	{
		uint32_t mask = 0;

		if (intcInt0Pending())
		{
			mask |= EeExc_IntcLine;
			if (eeHwReg32(INTC_STAT) & (1u << INTC_SBUS))
				eeCountersLatchHold();
		}

		if (dmacInt1Pending())
			mask |= EeExc_DmacLine;

		if ((mask & cpuRegs.CP0.Status) && cpuInterruptsEnabled())
			cpuException(mask, cpuRegs.inDelaySlot);
	}

	void eeTestCop0Timer()
	{
		EeCop0Registers& cp0 = cpuRegs.CP0;
		cp0.Count += cpuRegs.cycle - cop0LastCountCycle;
		cop0LastCountCycle = cpuRegs.cycle;

		if ((cp0.Status & EeStatus_IM7) && cp0.Compare <= cp0.Count && cp0.Count < cp0.Compare + 1000)
		{
			Console.WriteLn(ConsoleColor::Magenta, L"timr intr: %x, %x", cp0.Count, cp0.Compare);
			cpuException(EeExc_Timer, cpuRegs.inDelaySlot);
		}
	}

	void eeTestUnitEvents()
	{
		// A source whose bit is clear has nothing to look at: skip the call.
		for (unsigned i = 0; i < eeAlwaysVisitedSources; ++i)
			if (cpuRegs.pendingEvents & (1u << eeEventSources[i].source))
				eeTestPendingEvent(eeEventSources[i].source, eeEventSources[i].handler);

		if (!(cpuRegs.pendingEvents & eeLaterSourcesMask))
			return;
		for (unsigned i = eeAlwaysVisitedSources; i < std::size(eeEventSources); ++i)
			if (cpuRegs.pendingEvents & (1u << eeEventSources[i].source))
				eeTestPendingEvent(eeEventSources[i].source, eeEventSources[i].handler);
	}

	void eeRunIop()
	{
		iopCycleBudget += int32_t(cpuRegs.cycle - eeLastEventCycle);
		if (iopCycleBudget > 0)
			iopEventPending = true;
		eeLastEventCycle = cpuRegs.cycle;

		iopEventTest();

		if (iopEventPending)
		{
			iopCycleBudget = iopCpu->ExecuteBlock(iopCycleBudget);
			iopEventPending = false;
		}
	}

	void eeChooseNextEvent()
	{
		const uint32_t cycle = cpuRegs.cycle;

		// An IOP far behind gets its time soon.
		if (iopCycleBudget > 192 && int32_t(eeNextEventCycle - cycle) > 48)
			eeNextEventCycle = cycle + 48;

		// The IOP's next event, in EE cycles, less what the IOP is still owed.
		// In 64 bits: an IOP event further away than a signed word of EE
		// cycles is simply far, not in the past.
		const int64_t iopDue = int64_t(int32_t(iopNextEventCycle - iopRegs.cycle)) * 8 - iopCycleBudget;
		if (int32_t(eeNextEventCycle - cycle) > iopDue)
			eeNextEventCycle = cycle + uint32_t(iopDue);

		eeLimitNextEvent(hsyncTimer.startCycle, hsyncTimer.length);
		eeLimitNextEvent(eeCounterEventBase, eeCounterEventDelta);
		if (eeExitCycleArmed)
			eeLimitNextEvent(cycle, int32_t(eeExitCycle - cycle) > 0 ? eeExitCycle - cycle : 0);
	}

	void eeRunDueExitTest()
	{
		if (eeExitCycleArmed && int32_t(cpuRegs.cycle - eeExitCycle) >= 0)
		{
			eeExitCycleArmed = false;
			eeExitTestDue = true;
		}
		if (!eeExitTestDue)
			return;
		eeExitTestDue = false;
		eeCpu->ExitIfRequested();
	}
} // namespace

void eeRequestExitTest()
{
	eeExitTestDue = true;
}

void eeArmExitTestCycle(uint32_t cycle)
{
	eeExitCycle = cycle;
	eeExitCycleArmed = true;
	eeLimitNextEvent(cpuRegs.cycle, int32_t(cycle - cpuRegs.cycle) > 0 ? cycle - cpuRegs.cycle : 0);
}

void eeDisarmExitTestCycle()
{
	eeExitCycleArmed = false;
}

void eeTestPendingEvent(unsigned source, void (*handler)())
{
	const uint32_t bit = 1u << source;
	if (!(cpuRegs.pendingEvents & bit))
		return;

	const uint32_t start = cpuRegs.eventStart[source];
	const uint32_t delay = cpuRegs.eventDelay[source];
	if (int32_t(cpuRegs.cycle - start) >= int32_t(delay))
	{
		// Cleared first, so the handler may schedule its own source again.
		cpuRegs.pendingEvents &= ~bit;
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

	cpuRegs.pendingEvents |= 1u << source;
	cpuRegs.eventStart[source] = cpuRegs.cycle;
	cpuRegs.eventDelay[source] = cycles;

	// Something due this soon: make the IOP's slice end at once so the EE gets to it.
	if (cycles <= 28 && iopSliceBudget > 0)
	{
		iopSliceBreak += iopSliceBudget;
		iopSliceBudget = 0;
	}

	if (int32_t(eeNextEventCycle - cpuRegs.cycle) > int32_t(cycles))
		eeNextEventCycle = cpuRegs.cycle + cycles;
}

void eeEventTestInterp()
{
	EventTestActiveScope active;

	eeNextEventCycle = cpuRegs.cycle + EeEventTestSlice;

	intcTakePostedInterrupts();
	eeTestInterrupts();

	if (int32_t(cpuRegs.cycle - eeCounterEventBase) >= int32_t(eeCounterEventDelta))
	{
		eeCountersUpdate();
		perfUpdateCounters();
	}

	if (int32_t(cpuRegs.cycle - hsyncTimer.startCycle) >= int32_t(hsyncTimer.length))
		eeHsyncUpdate();

	eeTestCop0Timer();

	if (eeDmacRunning())
		eeTestUnitEvents();
	else
	{
		// A VIF fed through its FIFO waits for its VU without any DMA: the
		// VU-finish events end that wait with the DMAC off too.
		eeTestPendingEvent(EeEvent_Vif0VuFinish, vif0VuFinishEvent);
		eeTestPendingEvent(EeEvent_Vif1VuFinish, vif1VuFinishEvent);
	}

	eeRunIop();

	vu0Provider->ExecuteBlock(false);
	// VU1 runs here only while a program outlives the waits that start it.
	vu1RunInStep();

	eeChooseNextEvent();
	eeRunDueExitTest();
}

void eeFreezeCycles(SaveStateBase& state)
{
	state.FreezeTag("Cycles");
	state.Freeze(iopCycleBudget);
	state.Freeze(eeLastEventCycle);
	state.Freeze(eeNextEventCycle);
	state.Freeze(iopNextEventCycle);
	state.Freeze(cop0LastCountCycle);
	state.Freeze(perfLastCycle);
}
