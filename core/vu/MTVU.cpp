// The VU1 thread's EE-side interface. The thread itself is not written yet:
// queued writes and programs are applied at once, so there is never anything
// to wait for.

#include "vu/MTVU.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include <cstring>

MtvuThread vu1Thread;

bool MtvuThread::IsInUse()
{
	return EmuConfig.Cpu.Recompiler.UseZavedER1 && EmuConfig.Speedhacks.vuThread;
}

void MtvuThread::WaitForVu()
{
}

void MtvuThread::KickStart(bool forceKick)
{
	(void)forceKick;
}

void MtvuThread::Write(uint8_t* mem, uint32_t memSize, uint32_t offset, const void* data, uint32_t size)
{
	// Exactly the bytes written: a byte store must not clobber its neighbours.
	if (!mem || offset >= memSize)
		return;
	if (size > memSize - offset)
		size = memSize - offset;
	std::memcpy(mem + offset, data, size);
}

void MtvuThread::WriteMicroMem(uint32_t offset, const void* data, uint32_t size)
{
	Write(VU1.microMemory, Vu1MemorySize, offset, data, size);
}

void MtvuThread::WriteDataMem(uint32_t offset, const void* data, uint32_t size)
{
	Write(VU1.dataMemory, Vu1MemorySize, offset, data, size);
}

void MtvuThread::ExecuteVu(uint32_t address, uint32_t, uint32_t)
{
	uint32_t& vpuStat = VU0.VI[REG_VPU_STAT].UL;
	vpuStat = (vpuStat & ~0xff00u) | 0x100u;
	if (address != VuKeepTpc)
		VU1.VI[REG_TPC].UL = address;
	vu1Provider->Execute(3000000);
}
