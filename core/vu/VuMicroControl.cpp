// Starting, waiting for, interlocking with and resetting micro programs.

#include "vu/VUmicro.h"

#include "vu/MTVU.h"

#include "ee/R5900.h"
#include "vif/Vif.h"

#include "Utilities/Console.h"

namespace
{
	constexpr uint32_t Vu0Running = 0x1;
	constexpr uint32_t Vu1Running = 0x100;
	constexpr uint32_t Vu0Byte = 0x00ff;
	constexpr uint32_t Vu1Byte = 0xff00;
	constexpr uint32_t Vu1Budget = 3000000;
	constexpr uint32_t Vu0Budget = 0x7FFFFFFF;
	constexpr uint32_t InterlockSlice = 6144;
	// A program that never ends would hold the EE thread in a wait for good:
	// a wait gives up after this many unit cycles and leaves the unit running.
	constexpr uint32_t WaitCycleLimit = 3000000;

	uint32_t& vpuStat() { return VU0.VI[REG_VPU_STAT].UL; }
	uint32_t& fbrst() { return VU0.VI[REG_FBRST].UL; }

	// Runs the unit in budgets of at most `budget` while it runs and `more`
	// holds, up to the wait limit; returns the unit cycles spent.
	template <typename More>
	uint32_t vuRunWhile(BaseVuCpuProvider& provider, VuRegisters& vu, uint32_t runningBit, uint32_t budget, More more)
	{
		const uint32_t startCycle = vu.cycleCount;
		uint32_t spent = 0;
		while ((vpuStat() & runningBit) && more())
		{
			if (spent >= WaitCycleLimit)
			{
				if (DevConsoleEnabled)
					DevConsole.Warning("VU%u program still running after %u cycles: the wait gives up",
						runningBit == Vu0Running ? 0u : 1u, spent);
				break;
			}
			provider.Execute(budget < WaitCycleLimit - spent ? budget : WaitCycleLimit - spent);
			spent = vu.cycleCount - startCycle;
		}
		return spent;
	}

	// Runs VU0 in slices until it stops (or passes an M bit, when asked);
	// the EE pays twice the VU0 cycles.
	void vu0RunInterlocked(uint32_t slice, bool stopAtMBit)
	{
		if (!(vpuStat() & Vu0Running))
			return;
		VU0.runFlags &= ~2u;
		const uint32_t spent = vuRunWhile(*vu0Provider, VU0, Vu0Running, slice,
			[=] { return !(stopAtMBit && (VU0.runFlags & 2)); });
		cpuRegs.cycle += 2 * spent;
	}
} // namespace

void vu0WaitIdle()
{
	if (!(vpuStat() & Vu0Running))
		return;
	VU0.runFlags &= ~2u;
	vuRunWhile(*vu0Provider, VU0, Vu0Running, Vu0Budget, [] { return true; });
}

void vu1WaitIdle()
{
	if (MtvuThread::IsInUse())
	{
		if ((vpuStat() & Vu1Running) && DevConsoleEnabled)
			DevConsole.Error("MTVU: VU0.VI[REG_VPU_STAT].UL & 0x100");
		return;
	}
	vuRunWhile(*vu1Provider, VU1, Vu1Running, Vu1Budget, [] { return true; });
}

void vu0ExecMicro(uint32_t address)
{
	if (vpuStat() & Vu0Running)
	{
		if (DevConsoleEnabled)
			DevConsole.Warning("vu0ExecMicro > Stalling for previous microprogram to finish");
		vu0WaitIdle();
	}
	vpuStat() = (vpuStat() & ~Vu0Byte) | Vu0Running;
	if (address != VuKeepTpc)
		VU0.VI[REG_TPC].UL = address;
	vu0Provider->ExecuteBlock(true);
}

void vu1ExecMicro(uint32_t address)
{
	if (MtvuThread::IsInUse())
	{
		mtvuThread.ExecuteVu(address, vif1Regs.top, vif1Regs.itop);
		vpuStat() &= ~Vu1Byte;
		return;
	}
	vu1WaitIdle();
	vpuStat() = (vpuStat() & ~Vu1Byte) | Vu1Running;
	if (address != VuKeepTpc)
		VU1.VI[REG_TPC].UL = address;
	vu1Provider->Execute(Vu1Budget);
}

void vu0SyncInterlock()
{
	vu0RunInterlocked(InterlockSlice, true);
}

void vu0FinishInterlock()
{
	vu0RunInterlocked(Vu0Budget, false);
}

void vu0ResetRegs()
{
	vpuStat() &= ~Vu0Byte;
	fbrst() &= ~Vu0Byte;
	vif0Regs.stat &= ~4u;
}

void vu1ResetRegs()
{
	vpuStat() &= ~Vu1Byte;
	fbrst() &= ~Vu1Byte;
	vif1Regs.stat &= ~4u;
}
