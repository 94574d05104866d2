// The IOP core shared by its CPUs: reset, exceptions, the interrupt test,
// the event scheduler and the event test.

#include "iop/R3000A.h"

#include "cdvd/CdvdIopEvents.h"
#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "hw/Sif.h"
#include "iop/IopCounters.h"
#include "iop/IopDma.h"
#include "iop/IopHostFs.h"
#include "iop/IopHw.h"
#include "iop/IopPluginCallbacks.h"
#include "iop/Sio2.h"
#include "settings/TraceLog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

IopRegisters iopRegs;
const TraceCpuClock iopTraceClock = {iopRegs.pc, iopRegs.cycle};

R3000CpuTable* iopCpu = &iopInterpreterCpu;

uint32_t iopNextEventCycle = 0;
int32_t iopSliceBudget = -1;
int32_t iopSliceBreak = 0;
const EeEventIopSlice eeEventIopSlice = {iopSliceBudget, iopSliceBreak};
bool iopEventPending = false;
bool iopEventTestBusy = false;

namespace
{
	// Keeps the EE's next event test no more than `ahead` EE cycles away.
	void eeBringNextEventWithin(int32_t ahead)
	{
		if (int32_t(eeNextEventCycle - cpuRegs.cycle) > ahead)
			eeNextEventCycle = cpuRegs.cycle + uint32_t(ahead);
	}

	void iopSif2Event()
	{
		if (sif2IopSideFinished())
		{
			iopHwReg32(IopHw_Dma2Chcr) &= ~IopChcr_Busy;
			iopDmaInterrupt(2);
		}
		else
		{
			sif2IopStep();
		}
	}

	void iopSif0Event() { iopDmaFinish(9); }
	void iopSif1Event() { iopDmaFinish(10); }

	struct IopEventEntry
	{
		unsigned n;
		void (*handler)();
	};

	// Checked in this order.
	const IopEventEntry iopEvents[] = {
		{IopEvent_Sif0, iopSif0Event},
		{IopEvent_Sif1, iopSif1Event},
		{IopEvent_Sif2, iopSif2Event},
		{IopEvent_CdvdRead, cdvdReadInterrupt},
		{IopEvent_CdvdAction, cdvdActionInterrupt},
		{IopEvent_Sio2In, sio2Dma11Interrupt},
		{IopEvent_Sio2Out, sio2Dma12Interrupt},
		{IopEvent_Cdrom, cdromInterrupt},
		{IopEvent_CdromRead, cdromReadInterrupt},
		{IopEvent_Dev9, iopDev9InterruptEvent},
		{IopEvent_Usb, iopUsbInterruptEvent},
	};

	void iopTestEvent(const IopEventEntry& e)
	{
		const uint32_t bit = 1u << e.n;
		if (!(iopRegs.eventMask & bit))
			return;
		const uint32_t start = iopRegs.eventStart[e.n];
		const uint32_t delay = iopRegs.eventDelay[e.n];
		if (int32_t(iopRegs.cycle - start) >= int32_t(delay))
		{
			// Cleared first, so the handler may schedule its own event again.
			iopRegs.eventMask &= ~bit;
			e.handler();
		}
		else if (int32_t(iopNextEventCycle - start) > int32_t(delay))
		{
			iopNextEventCycle = start + delay;
		}
	}

	bool iopInterruptPending()
	{
		return iopHwReg32(IopHw_ICtrl) != 0 && (iopHwReg32(IopHw_IStat) & iopHwReg32(IopHw_IMask)) != 0;
	}
} // namespace

void iopReset()
{
	std::memset(&iopRegs, 0, sizeof(iopRegs));
	iopRegs.pc = 0xBFC00000;
	iopRegs.cp0[IopCop0_Status] = 0x10900000;
	iopRegs.cp0[IopCop0_PRId] = 0x1F;

	iopSliceBreak = 0;
	iopSliceBudget = -1;
	iopNextEventCycle = iopRegs.cycle + 4;
	iopEventPending = false;
	iopEventTestBusy = false;

	iopHwReset();
	iopHostReset();
}

void iopException(uint32_t code, bool inDelaySlot)
{
	// BD tells of this exception alone: a handler that honours it would
	// otherwise resume a later exception one instruction early.
	uint32_t& cause = iopRegs.cp0[IopCop0_Cause];
	cause = (cause & ~0x8000007Fu) | code;
	if (inDelaySlot)
		cause |= 0x80000000u;

	iopRegs.cp0[IopCop0_Epc] = inDelaySlot ? iopRegs.pc - 4 : iopRegs.pc;

	uint32_t& status = iopRegs.cp0[IopCop0_Status];
	iopRegs.pc = (status & IopStatus_BEV) ? 0xBFC00180 : 0x80000080;
	status = (status & ~0x3Fu) | ((status & 0x0F) << 2);
}

void iopCheckInterrupts()
{
	if (!iopInterruptPending())
		return;

	if (!eventTestActive)
	{
		// Raised by EE-side code: the next EE event test runs the IOP.
		eeBringNextEventWithin(16);
		iopEventPending = true;
	}
	else if (!iopEventTestBusy)
	{
		if (int32_t(iopNextEventCycle - iopRegs.cycle) > 2)
			iopNextEventCycle = iopRegs.cycle + 2;
	}
}

void iopScheduleEvent(unsigned n, uint32_t delay)
{
	n &= 31;
	iopRegs.eventMask |= 1u << n;
	iopRegs.eventStart[n] = iopRegs.cycle;
	iopRegs.eventDelay[n] = delay;

	if (int32_t(iopNextEventCycle - iopRegs.cycle) > int32_t(delay))
		iopNextEventCycle = iopRegs.cycle + delay;

	if (iopSliceBudget < 0)
	{
		// In EE cycles; a distance beyond the signed range is simply far away.
		const int64_t ahead = int64_t(int32_t(iopNextEventCycle - iopRegs.cycle)) * 8;
		eeBringNextEventWithin(int32_t(std::min<int64_t>(ahead, INT32_MAX)));
	}
}

unsigned iopEventCheckedAt(unsigned i)
{
	return i < sizeof(iopEvents) / sizeof(iopEvents[0]) ? iopEvents[i].n : ~0u;
}

void iopEventTest()
{
	if (int32_t(iopRegs.cycle - iopCounterNextBase) >= iopCounterNextDelta)
	{
		iopCountersUpdate();
		iopEventPending = true;
	}
	else
	{
		iopNextEventCycle = iopCounterNextBase + uint32_t(iopCounterNextDelta);
	}

	if (iopRegs.eventMask != 0)
	{
		iopEventTestBusy = true;
		for (const IopEventEntry& e : iopEvents)
			iopTestEvent(e);
		iopEventTestBusy = false;
	}

	const uint32_t status = iopRegs.cp0[IopCop0_Status];
	if (iopInterruptPending() && (status & IopStatus_IEc) && (status & IopStatus_IntLine))
	{
		iopException(IopExc_Interrupt, false);
		iopEventPending = true;
	}
}
