// The interrupt raisers: INTC line n and DMAC interrupt n.

#include "hw/Intc.h"

#include "hw/Hw.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "scheduler/EeEventScheduler.h"
#include "iop/R3000A.h"

#include <atomic>

namespace
{
	bool eeStatusLetsIn(uint32_t imBit)
	{
		return (cpuRegs.CP0.Status & imBit) && cpuInterruptsEnabled();
	}

	bool dmacStatusPending(uint32_t stat)
	{
		// Mask bits sit 16 above their status bits: 0x00040004 is pending, 0x00040002 is not. The
		// bus error bit counts without a mask.
		return ((stat >> 16) & stat & 0xFFFF) != 0 || (stat & DmacStat_BusError);
	}

	// FQC, bits 24-28 of a VIF or GIF STAT.
	constexpr uint32_t StatFqcMask = 0x1F000000;
} // namespace

void eeHwBringEventTestForward()
{
	// The signed difference survives wraparound of the cycle counter. The test only moves earlier:
	// at cycle 100, 500 becomes 104 but 102 stays.
	if (int32_t(eeNextEventCycle - cpuRegs.cycle) > 4)
		eeNextEventCycle = cpuRegs.cycle + 4;
	// The IOP stops at its next block boundary; what its run reports stays the same.
	if (eventTestActive && iopSliceBudget > 0)
	{
		// The unspent budget moves to iopSliceBreak, so the sum of the two is unchanged.
		iopSliceBreak += iopSliceBudget;
		iopSliceBudget = 0;
	}
}

void intcRaiseInterrupt(unsigned line)
{
	line &= 31;
	// The bit is set even when masked, so that a later mask write can find it pending.
	eeHwReg32(INTC_STAT) |= 1u << line;
	if (!(eeHwReg32(INTC_MASK) & (1u << line)))
		return;
	if (!eeStatusLetsIn(EeStatus_IM2))
		return;
	eeHwBringEventTestForward();
}

namespace
{
	std::atomic<uint32_t> postedIntcLines{0};
} // namespace

void intcPostInterrupt(unsigned line)
{
	// Posts of the same line before the next take collapse into one raise.
	postedIntcLines.fetch_or(1u << (line & 31));
}

void intcTakePostedInterrupts()
{
	if (postedIntcLines.load(std::memory_order_relaxed) == 0)
		return;
	// Reading and clearing in one atomic step keeps a line posted meanwhile for the next call.
	uint32_t lines = postedIntcLines.exchange(0);
	for (unsigned line = 0; lines != 0; ++line, lines >>= 1)
		if (lines & 1)
			intcRaiseInterrupt(line);
}

void intcDropPostedInterrupts()
{
	postedIntcLines.store(0);
}

void dmacRaiseInterrupt(unsigned n)
{
	n &= 15;
	uint32_t& stat = eeHwReg32(DMAC_STAT);
	stat |= 1u << n;
	if (!(stat & (1u << (n + 16))))
		return;
	if (!eeStatusLetsIn(EeStatus_IM3))
		return;
	if (dmacStatusPending(stat))
		eeHwBringEventTestForward();
}

void dmacMfifoEmptyInterrupt()
{
	dmacRaiseInterrupt(DMAC_MFIFO_EMPTY_INT);
	// DMAC_CTRL bits 2-3 name the drain: 2 clears the count in VIF1_STAT, 3 the one in GIF_STAT.
	if (((eeHwReg32(DMAC_CTRL) >> 2) & 3) == 2)
		eeHwReg32(VIF1_STAT) &= ~StatFqcMask;
	if (((eeHwReg32(DMAC_CTRL) >> 2) & 3) == 3)
		eeHwReg32(GIF_STAT) &= ~StatFqcMask;
}

void intcTestPendingAfterWrite()
{
	if (eeStatusLetsIn(EeStatus_IM2) && (eeHwReg32(INTC_STAT) & eeHwReg32(INTC_MASK)))
		eeHwBringEventTestForward();
}

void dmacTestPendingAfterWrite()
{
	if (eeStatusLetsIn(EeStatus_IM3) && dmacStatusPending(eeHwReg32(DMAC_STAT)))
		eeHwBringEventTestForward();
}

bool intcInt0Pending()
{
	const uint32_t stat = eeHwReg32(INTC_STAT);
	return stat != 0 && (stat & eeHwReg32(INTC_MASK)) != 0;
}

// DMAC_CTRL bit 0 is checked here and not when raising, so an event test brought forward may still
// find INT1 held back.
bool dmacInt1Pending()
{
	// Only a suspend byte of exactly 1 holds INT1 back.
	return dmacStatusPending(eeHwReg32(DMAC_STAT)) && (eeHwReg32(DMAC_CTRL) & 1) &&
		eeHwReg8(DMAC_ENABLER + 2) != 1;
}
