// The machine's event test: the steps that run at an EE event test, in their
// fixed order, over the units they reach; and the units' event sources,
// registered with the scheduler at start-up.

#include "scheduler/EeEventScheduler.h"

#include "ee/COP0.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "gs/GifDma.h"
#include "hw/Counters.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "hw/Sif.h"
#include "hw/Spr.h"
#include "hw/Vsync.h"
#include "iop/R3000A.h"
#include "ipu/IpuDma.h"
#include "savestate/SaveStateStream.h"
#include "vif/VifDma.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"

namespace
{
	// Every unit's event sources, in the order the event test visits them
	// (the first four always looked at). The visiting order is part of the
	// machine's timing.
	void eeRegisterMachineEventSources()
	{
		eeRegisterEventSource(EeEvent_Vif1Dma, "VIF1 DMA", vif1DmaEvent);
		eeRegisterEventSource(EeEvent_GifDma, "GIF DMA", gifDmaInterrupt);
		eeRegisterEventSource(EeEvent_Sif0Dma, "SIF0 DMA", sif0DmaEvent);
		eeRegisterEventSource(EeEvent_Sif1Dma, "SIF1 DMA", sif1DmaEvent);
		eeRegisterEventSource(EeEvent_Vif0Dma, "VIF0 DMA", vif0DmaEvent);
		eeRegisterEventSource(EeEvent_Sif2Dma, "SIF2 DMA", sif2DmaEvent);
		eeRegisterEventSource(EeEvent_FromIpuDma, "fromIPU DMA", ipu0DmaTransfer);
		eeRegisterEventSource(EeEvent_ToIpuDma, "toIPU DMA", ipu1DmaEvent);
		eeRegisterEventSource(EeEvent_FromSprDma, "fromSPR DMA", spr0DmaEvent);
		eeRegisterEventSource(EeEvent_ToSprDma, "toSPR DMA", spr1DmaEvent);
		eeRegisterEventSource(EeEvent_Vif1Mfifo, "VIF1 MFIFO", vifMFIFOInterrupt);
		eeRegisterEventSource(EeEvent_GifMfifo, "GIF MFIFO", gifMFIFOInterrupt);
		// A VIF fed through its FIFO waits for its VU without any DMA: the
		// VU-finish events end that wait with the DMAC off too.
		eeRegisterEventSource(EeEvent_Vif0VuFinish, "VIF0 VU finish", vif0VuFinishEvent, EeEventVisit::AlsoWithoutDmac);
		eeRegisterEventSource(EeEvent_Vif1VuFinish, "VIF1 VU finish", vif1VuFinishEvent, EeEventVisit::AlsoWithoutDmac);
	}

	// At program start-up, before any machine runs: every program that links
	// the event test (the GUI, guestrun, the tests) gets every source.
	[[maybe_unused]] const bool eeMachineEventSourcesRegistered = (eeRegisterMachineEventSources(), true);

	// Clears eventTestActive however the test is left.
	struct EventTestActiveScope
	{
		EventTestActiveScope() { eventTestActive = 1; }
		~EventTestActiveScope() { eventTestActive = 0; }
	};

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
	}
} // namespace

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
		eeTestEventSources();
	else
		eeTestEventSourcesWithoutDmac();

	eeRunIop();

	vu0Provider->ExecuteBlock(false);
	// VU1 runs here only while a program outlives the waits that start it.
	vu1RunInStep();

	eeChooseNextEvent();
	if (eeFinishExitTest())
		eeCpu->ExitIfRequested();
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
