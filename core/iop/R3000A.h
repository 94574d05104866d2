#pragma once

// The IOP (R3000A) processor as both of its CPUs share it: the register
// file, the table of CPU operations, reset, exception entry, the interrupt
// test, the numbered IOP events and the event test, and the timing words
// through which the EE event test gives the IOP time. One IOP cycle is worth
// 8 EE cycles.

#include <cstdint>

// Stored raw in savestates ("cpuRegs").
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

enum IopGprIndex : unsigned
{
	IopGpr_Hi = 32,
	IopGpr_Lo = 33,
};

enum IopCop0Index : unsigned
{
	IopCop0_Status = 12,
	IopCop0_Cause = 13,
	IopCop0_Epc = 14,
	IopCop0_PRId = 15,
};

enum IopStatusBits : uint32_t
{
	IopStatus_IEc = 1u << 0,
	IopStatus_IntLine = 1u << 10, // the mask bit of the interrupt controller's line
	IopStatus_IsolateCache = 1u << 16,
	IopStatus_BEV = 1u << 22,
};

// Exception codes as they stand in Cause bits 2-6.
enum IopExceptionCode : uint32_t
{
	IopExc_Interrupt = 0x00,
	IopExc_Syscall = 0x20,
	IopExc_Break = 0x24,
};

// The numbered IOP events (bits of iopRegs.eventMask).
enum IopEvent : unsigned
{
	IopEvent_Sif2 = 2,
	IopEvent_CdvdAction = 5,
	IopEvent_Sif0 = 9,
	IopEvent_Sif1 = 10,
	IopEvent_Sio2In = 11,
	IopEvent_Sio2Out = 12,
	IopEvent_Cdrom = 17,
	IopEvent_CdromRead = 18,
	IopEvent_CdvdRead = 19,
	IopEvent_Dev9 = 20,
	IopEvent_Usb = 21,
};

// The operations of one IOP CPU; iopCpu names the active one.
struct R3000CpuTable
{
	void (*Reserve)();
	void (*Reset)();
	void (*Execute)();
	// Runs for `eeCycles` EE cycles; returns the EE cycles left over
	// (negative when it ran ahead) plus what was taken out of the slice.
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
// EE cycles left in the slice being executed; negative outside a slice.
extern int32_t iopSliceBudget;
// Budget taken out of the running slice by units that need the EE soon.
extern int32_t iopSliceBreak;
// The IOP must run at the next EE event test even without budget.
extern bool iopEventPending;
// Set while the event checks of the IOP event test run.
extern bool iopEventTestBusy;

// Resets the IOP registers, timing and hardware.
void iopReset();

// Enters the exception handler; `code` is already shifted into Cause bits 2-6.
void iopException(uint32_t code, bool inDelaySlot);

// Makes the IOP look at its interrupts soon when one is pending and enabled.
void iopCheckInterrupts();

// Schedules event n (0-31) `delay` IOP cycles from now.
void iopScheduleEvent(unsigned n, uint32_t delay);

// The IOP's counters, events and interrupt entry, in their fixed order.
void iopEventTest();
// The event the event test checks i-th (its order is fixed); ~0 past the last.
unsigned iopEventCheckedAt(unsigned i);
