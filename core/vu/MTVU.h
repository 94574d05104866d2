#pragma once

// The VU1 thread's interface to the EE side. It is in use when the VU1
// recompiler is zavedER and the vuThread speed hack is on.

#include "vif/Vif.h"
#include "Utilities/Threading.h"

#include <cstdint>

struct VifRegisters;

class MtvuThread
{
public:
	// Blocks until everything queued has been applied.
	void WaitForVu();
	// Queues a write of `size` bytes (rounded up to whole words) to VU1 micro / data memory.
	void WriteMicroMem(uint32_t offset, const void* data, uint32_t size);
	void WriteDataMem(uint32_t offset, const void* data, uint32_t size);
	// Queues a VU1 program start (TPC address or -1, VIF1 TOP and ITOP).
	void ExecuteVu(uint32_t address, uint32_t vifTop, uint32_t vifItop);

	// The VIF1 row / column values (16 bytes) for the thread's copy.
	void WriteRow(const uint32_t row[4]);
	void WriteCol(const uint32_t column[4]);
	// Hands a whole VIF1 UNPACK (its state, the registers and `size` data bytes) to the thread.
	void QueueVifUnpack(const VifRegisters& regs, const void* data, uint32_t size);

	// True when the settings put VU1 on this thread.
	static bool IsInUse();

	// The thread's copy of the VIF1 registers a running program sees
	// (TOP and ITOP as they were when the program was started).
	VifRegisters vifRegsCopy = {};
	// Wakes the thread when it has work (always, when forced).
	void KickStart(bool forceKick = false);
	// Posted once after every VU1 program the thread has run.
	Semaphore programDoneSemaphore;

private:
	void Write(uint8_t* mem, uint32_t memSize, uint32_t offset, const void* data, uint32_t size);
};

extern MtvuThread vu1Thread;
