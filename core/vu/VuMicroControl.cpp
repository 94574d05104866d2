// Starting, waiting for, interlocking with and resetting micro programs.

#include "vu/VUmicro.h"

#include "vu/MTVU.h"

#include "scheduler/EeEventScheduler.h"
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

	// A guest program that never ends must not hold the EE thread forever: a
	// wait runs the unit for at most this many of its cycles and then returns
	// with the unit still running, as it is for a busy unit (the VIF's
	// VU-finish event comes back, the EE goes on and can be stopped).
	constexpr uint32_t VuWaitCycleLimit = Vu1Budget;

	uint32_t& vpuStat() { return VU0.VI[REG_VPU_STAT].UL; }
	uint32_t& fbrst() { return VU0.VI[REG_FBRST].UL; }

	// A program handed to the VU1 thread since the EE last waited for it:
	// whether it outlived its start is not known yet.
	bool vu1HandedOver = false;

	// A VU1 program still running after a start or a wait goes on from the
	// EE event test, in step with the EE from this cycle on (VU1 keeps no
	// pace of its own between its starts).
	void vu1RunOnWithTheEe()
	{
		if (vpuStat() & Vu1Running)
			vu1Provider->lastEeCycle = cpuRegs.cycle;
	}

	// With VU1 on its thread, VU1's running bit on the EE side shows a
	// program the thread carries on past its start; from the moment the EE
	// sees it, it goes on in step with the EE. The thread's state is read
	// as it stands (the caller waits for the thread where it must be exact).
	void vu1FollowThread()
	{
		if (mtvuThread.CarriesProgram())
		{
			if (!(vpuStat() & Vu1Running))
			{
				vpuStat() |= Vu1Running;
				vu1Provider->lastEeCycle = cpuRegs.cycle;
			}
		}
		else if (vpuStat() & Vu1Running)
		{
			vpuStat() &= ~Vu1Running;
			vuEndVifWait(1);
		}
	}

	// Runs the unit in slices until `done`, within the wait's cycle limit.
	template <typename Done>
	void vuRunUntil(unsigned unit, BaseVuCpuProvider* provider, uint32_t slice, Done done)
	{
		uint32_t ran = 0;
		while (!done())
		{
			if (ran >= VuWaitCycleLimit)
			{
				if (DevConsoleEnabled)
					DevConsole.Warning("VU%u micro program still running after %u cycles: the wait gives up", unit, ran);
				return;
			}
			const uint32_t step = slice < VuWaitCycleLimit - ran ? slice : VuWaitCycleLimit - ran;
			provider->Execute(step);
			ran += step;
		}
	}

	// Runs VU0 in slices until it stops (or passes an M bit, when asked);
	// the EE pays twice the VU0 cycles.
	void vu0RunInterlocked(uint32_t slice, bool stopAtMBit)
	{
		if (!(vpuStat() & Vu0Running))
			return;
		VU0.runFlags &= ~2u;
		const uint32_t startCycle = VU0.cycleCount;
		vuRunUntil(0, vu0Provider, slice,
			[&] { return !(vpuStat() & Vu0Running) || (stopAtMBit && (VU0.runFlags & 2)); });
		cpuRegs.cycle += 2 * (VU0.cycleCount - startCycle);
	}
} // namespace

void vuEndVifWait(unsigned unit)
{
	// The VU1 thread leaves the VIF alone; a start that waits for the VU
	// keeps the VIF waiting (its VU-finish event starts it and ends the wait).
	if (vuOnVu1Thread() || vifStateOf(unit).waitingForVu)
		return;
	if (!(vpuStat() & (unit ? Vu1Running : Vu0Running)))
		vifRegsOf(unit).stat &= ~4u;
}

// The EE waits as long as VU0 runs, and pays for it as in an interlock.
void vu0WaitIdle()
{
	vu0RunInterlocked(Vu0Budget, false);
}

void vu1WaitIdle()
{
	if (MtvuThread::IsInUse())
	{
		// A program the thread carries on: the thread runs it for as long as
		// a wait runs VU1 without the thread, and the EE waits for that.
		vu1SyncThreadRunning();
		if (!(vpuStat() & Vu1Running))
			return;
		mtvuThread.RunOn(VuWaitCycleLimit);
		mtvuThread.WaitForVu();
		vu1FollowThread();
		if ((vpuStat() & Vu1Running) && DevConsoleEnabled)
			DevConsole.Warning("VU1 micro program still running after %u cycles: the wait gives up", VuWaitCycleLimit);
		vu1RunOnWithTheEe();
		return;
	}
	vuRunUntil(1, vu1Provider, Vu1Budget, [] { return !(vpuStat() & Vu1Running); });
	vu1RunOnWithTheEe();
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
		vu1HandedOver = true;
		vpuStat() &= ~Vu1Byte;
		vuEndVifWait(1); // the EE side sees the program done once it is handed over
		return;
	}
	vu1WaitIdle();
	vpuStat() = (vpuStat() & ~Vu1Byte) | Vu1Running;
	if (address != VuKeepTpc)
		VU1.VI[REG_TPC].UL = address;
	vu1Provider->Execute(Vu1Budget);
	vu1RunOnWithTheEe();
}

void vu1ShowThreadBusy()
{
	if (!MtvuThread::IsInUse())
		return;
	vu1SyncThreadRunning();
	if (!(vpuStat() & Vu1Running))
		return;
	// A program the thread carries on past its start: VIF1 waits for it as
	// for VU1 on the core thread, and the VU-finish event ends the wait.
	vif1Regs.stat |= 4u;
	if (!((cpuRegs.pendingEvents >> EeEvent_Vif1VuFinish) & 1))
		eeScheduleEvent(EeEvent_Vif1VuFinish, 1);
}

void vu1SyncThreadRunning()
{
	if (!MtvuThread::IsInUse())
		return;
	if (vu1HandedOver)
	{
		mtvuThread.WaitForVu();
		vu1HandedOver = false;
	}
	vu1FollowThread();
}

void vu1RunInStep()
{
	if (MtvuThread::IsInUse())
		vu1FollowThread();
	vu1Provider->ExecuteBlock(false);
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
	if (MtvuThread::IsInUse())
		mtvuThread.EndCarriedProgram();
	vpuStat() &= ~Vu1Byte;
	fbrst() &= ~Vu1Byte;
	vif1Regs.stat &= ~4u;
}
