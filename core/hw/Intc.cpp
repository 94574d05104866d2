// The interrupt raisers: INTC line n and DMAC channel n.

#include "hw/Hw.h"
#include "hw/HwInterrupts.h"
#include "ee/R5900.h"

namespace
{
	bool eeStatusAllows(uint32_t imBit)
	{
		const uint32_t status = cpuRegs.CP0.Status;
		return (status & imBit) && (status & EeStatus_EIE) && (status & EeStatus_IE) &&
			   !(status & (EeStatus_EXL | EeStatus_ERL));
	}

	// The next event test takes the interrupt; end the IOP's slice early when it runs.
	void eeBringEventTestNear()
	{
		if ((int32_t)(eeNextEventCycle - cpuRegs.cycle) > 4)
			eeNextEventCycle = cpuRegs.cycle + 4;
		if (eventTestActive && iopSliceBudget > 0)
		{
			iopSliceBreak += iopSliceBudget;
			iopSliceBudget = 0;
		}
	}
} // namespace

void eeIntcTestPending()
{
	if ((eeHwReg32(INTC_STAT) & eeHwReg32(INTC_MASK)) && eeStatusAllows(EeStatus_IM2))
		eeBringEventTestNear();
}

void eeDmacTestPending()
{
	const uint32_t stat = eeHwReg32(DMAC_STAT);
	if (((stat & (stat >> 16) & 0x3FF) || (stat & DmacStat_BusError)) && eeStatusAllows(EeStatus_IM3))
		eeBringEventTestNear();
}

void intcRaiseInterrupt(unsigned line)
{
	line &= 31;
	eeHwReg32(INTC_STAT) |= 1u << line;
	if (eeHwReg32(INTC_MASK) & (1u << line))
		eeIntcTestPending();
}

void dmacRaiseInterrupt(unsigned channel)
{
	channel &= 15;
	eeHwReg32(DMAC_STAT) |= 1u << channel;
	if (eeHwReg32(DMAC_STAT) & (1u << (channel + 16)) && eeStatusAllows(EeStatus_IM3))
		eeBringEventTestNear();
}
