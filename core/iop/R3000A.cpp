#include "iop/R3000A.h"

#include "iop/IopHw.h"

#include <cstring>

IopRegisters iopRegs;

uint32_t iopNextEventCycle = 0;
int32_t iopSliceRemaining = -1;
int32_t iopBreakCycles = 0;
bool iopRunPending = false;

namespace
{
	// The IOP's counters are not written yet: their next event is taken to
	// come this many IOP cycles after each test.
	constexpr uint32_t iopStandInCounterInterval = 2048;

	// The IOP interpreter is not written yet: a slice only advances the IOP's
	// clock by the whole IOP cycles the EE cycles are worth.
	int32_t iopStandInExecuteBlock(int32_t eeCycles)
	{
		iopSliceRemaining = eeCycles;
		if (iopSliceRemaining > 0)
		{
			const int32_t iopCycles = iopSliceRemaining / 8;
			iopRegs.cycle += uint32_t(iopCycles);
			iopSliceRemaining -= iopCycles * 8;
		}
		const int32_t left = iopSliceRemaining + iopBreakCycles;
		iopBreakCycles = 0;
		iopSliceRemaining = -1;
		return left;
	}

	void iopStandInNothing() {}
	void iopStandInClear(uint32_t, uint32_t) {}
	uint32_t iopStandInGetCacheReserve() { return 0; }
	void iopStandInSetCacheReserve(uint32_t) {}
} // namespace

R3000CpuTable iopInterpreterCpu = {
	iopStandInNothing,        // Reserve
	iopReset,                 // Reset
	iopStandInNothing,        // Execute
	iopStandInExecuteBlock,   // ExecuteBlock
	iopStandInClear,          // Clear
	iopStandInNothing,        // Shutdown
	iopStandInGetCacheReserve, // GetCacheReserve
	iopStandInSetCacheReserve, // SetCacheReserve
};

R3000CpuTable* iopCpu = &iopInterpreterCpu;

void iopReset()
{
	std::memset(&iopRegs, 0, sizeof(iopRegs));
	iopRegs.pc = 0xBFC00000;
	iopRegs.cp0[12] = 0x10900000; // Status
	iopRegs.cp0[15] = 0x1F;       // PRId

	iopBreakCycles = 0;
	iopSliceRemaining = -1;
	iopNextEventCycle = iopRegs.cycle + 4;
	iopHwReset();
}

void iopEventTest()
{
	iopNextEventCycle = iopRegs.cycle + iopStandInCounterInterval;
}
