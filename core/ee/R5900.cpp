/*
 * Holds the EE's global register file and TLB, hands out write slots for the general registers,
 * and zeroes both stores.
 */
#include "ee/R5900.h"

#include "scheduler/EeEventScheduler.h"
#include "settings/TraceLog.h"

#include <cstring>

alignas(16) EeRegisterFile cpuRegs;
const TraceCpuClock eeTraceClock = {cpuRegs.pc, cpuRegs.cycle};
const EeEventClock eeEventClock = {cpuRegs.eventDelay, cpuRegs.eventStart, cpuRegs.cycle, cpuRegs.pendingEvents};
EeTlbEntry eeTlb[EeTlbEntryCount];

// Writes aimed at register 0 land here and are thrown away.
alignas(16) static EeReg128 eeZeroRegisterScratch;

EeReg128* eeRegisterSlot(unsigned n)
{
	// Only the low five bits count, so 33 selects register 1.
	n &= 31;
	return n == 0 ? &eeZeroRegisterScratch : &cpuRegs.GPR[n];
}

void eeClearRegisterFiles()
{
	// This clears pendingEvents too, so no event source stays scheduled.
	std::memset(&cpuRegs, 0, sizeof(cpuRegs));
	std::memset(eeTlb, 0, sizeof(eeTlb));
}
