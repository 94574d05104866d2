#include "x86/zaveder/ZavedErProviders.h"

#include "x86/zaveder/ZavedErUnit.h"

#include "hw/Intc.h"
#include "vu/MTVU.h"

namespace
{
	// The flags-word value of a run that stopped on an enabled D or T bit.
	constexpr uint32_t InterruptRequest = 4;
} // namespace

ZavedErRecompiler::ZavedErRecompiler(unsigned unit)
	: BaseVuCpuProvider(unit & 1, false)
{
	State().unitIndex = unit & 1;
}

void ZavedErRecompiler::Reserve()
{
	if (inUseCount.exchange(1) != 0)
		return;
	try
	{
		dOV_PrepareUnit(State(), unitIndex);
	}
	catch (...)
	{
		dOV_ReleaseUnit(State());
		inUseCount.exchange(0);
		throw;
	}
}

void ZavedErRecompiler::Shutdown()
{
	if (inUseCount.exchange(0) != 1)
		return;
	WaitForVuThread();
	dOV_ReleaseUnit(State());
}

void ZavedErRecompiler::Reset()
{
	if (!IsReserved())
		return;
	WaitForVuThread();
	dOV_RestartUnit(State(), true);
}

void ZavedErRecompiler::Execute(uint32_t cycles)
{
	if (!IsReserved() || !IsRunning())
		return;
	VuRegisters& vu = vuUnitRegs(unitIndex);
	State().leftAtBudget = 0;
	dOV_RunUnit(State(), vu.VI[REG_TPC].UL, cycles);
	// On the VU1 thread the code leaves VPU-STAT alone: the program's end
	// clears the thread's own running bit here.
	if (vuOnVu1Thread() && !State().leftAtBudget)
		vuStatusWord() &= ~0x100u;
	vuEndVifWait(unitIndex);
	if (vu.runFlags & InterruptRequest)
	{
		vu.runFlags &= ~InterruptRequest;
		intcRaiseInterrupt(unitIndex ? 7 : 6);
	}
}

void ZavedErRecompiler::Clear(uint32_t, uint32_t)
{
	if (IsReserved())
		dOV_InvalidateUnit(State());
}

uint32_t ZavedErRecompiler::GetCacheReserve() const
{
	return State().cacheSizeMb;
}

void ZavedErRecompiler::SetCacheReserve(uint32_t megabytes)
{
	dOV_SetCacheReserve(State(), megabytes);
}

ZavedEr0Recompiler::~ZavedEr0Recompiler()
{
	Shutdown();
}

ZavedEr1Recompiler::~ZavedEr1Recompiler()
{
	Shutdown();
}

void ZavedEr1Recompiler::WaitForVuThread()
{
	mtvuThread.WaitForVu();
}
