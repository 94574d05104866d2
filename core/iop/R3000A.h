#pragma once

// The IOP (R3000A) processor as the EE core drives it: its register file,
// the table of its CPU operations, its event test and the timing words
// through which the EE event test gives it time. One IOP cycle is worth 8
// EE cycles.

#include <cstdint>

// Stored raw in savestates after the EE register file.
struct IopRegisters
{
	uint32_t gpr[34]; // 0-31, then HI (32) and LO (33)
	uint32_t cp0[32];
	uint32_t cp2d[32];
	uint32_t cp2c[32];
	uint32_t pc;
	uint32_t code;
	uint32_t cycle; // wraps; compare signed differences
	uint32_t eventMask;
	uint32_t eventStart[32];
	uint32_t eventDelay[32]; // in IOP cycles
};
static_assert(sizeof(IopRegisters) == 792, "the IOP register file is a stored format of 792 bytes");

extern IopRegisters iopRegs;

// The operations of one IOP engine; iopCpu names the active one.
struct R3000CpuTable
{
	void (*Reserve)();
	void (*Reset)();
	void (*Execute)();
	// Runs for `eeCycles` EE cycles; returns the EE cycles left over
	// (negative when it ran ahead), including what was taken out of the slice.
	int32_t (*ExecuteBlock)(int32_t eeCycles);
	void (*Clear)(uint32_t addr, uint32_t words);
	void (*Shutdown)();
	uint32_t (*GetCacheReserve)();
	void (*SetCacheReserve)(uint32_t megabytes);
};

extern R3000CpuTable iopInterpreterCpu;
extern R3000CpuTable* iopCpu;

// IOP cycle at which the IOP's next event test is due.
extern uint32_t iopNextEventCycle;
// EE cycles left in the slice being executed; -1 outside a slice after reset.
extern int32_t iopSliceRemaining;
// Cycles taken out of the running slice by units that need the EE soon.
extern int32_t iopBreakCycles;
// The IOP must run at this event test even without budget.
extern bool iopRunPending;

// Resets the IOP registers and timing.
void iopReset();

// The IOP's counters, events and interrupt entry; sets iopRunPending when
// anything fired.
void iopEventTest();
