#pragma once

// The VU1 thread's interface to the EE side. It is in use when the VU1
// recompiler is zavedER and the vuThread speed hack is on.

#include <cstdint>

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

	// True when the settings put VU1 on this thread.
	static bool IsInUse();

private:
	void Write(uint8_t* mem, uint32_t memSize, uint32_t offset, const void* data, uint32_t size);
};

extern MtvuThread vu1Thread;
