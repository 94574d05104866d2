// The VU CPU providers' shared pacing and the two interpreter providers.

#include "vu/VUmicro.h"

#include "vu/MTVU.h"
#include "vu/VuMicroInterp.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"

#include "Utilities/Console.h"

#include <cstdint>

namespace
{
	// Moves the next event test in to at most `ahead` EE cycles from now.
	void eeDueWithin(int64_t ahead)
	{
		const uint32_t cycle = cpuRegs.cycle;
		if ((int64_t)(int32_t)(eeNextEventCycle - cycle) > ahead)
			eeNextEventCycle = cycle + (uint32_t)ahead;
	}

	thread_local uint32_t* vuThreadStatus = nullptr;

	bool vuRunning(uint32_t unit)
	{
		return (vuStatusWord() & (unit ? 0x100u : 0x1u)) != 0;
	}

	// One pair at TPC, masked to the unit's micro memory; one cycle counted.
	template <unsigned U>
	void vuInterpStep()
	{
		VuRegisters& vu = vuUnitRegs(U);
		vu.VI[REG_TPC].UL &= (U ? Vu1MemorySize : Vu0MemorySize) - 1;
		if (U)
			vu1StepPair();
		else
			vu0StepPair();
		vu.cycleCount += 1;
	}
} // namespace

namespace
{
	VU0Interpreter vu0Interpreter;
	VU1Interpreter vu1Interpreter;
} // namespace

BaseVuCpuProvider* vu0Provider = &vu0Interpreter;
BaseVuCpuProvider* vu1Provider = &vu1Interpreter;

BaseVuCpuProvider& vuBuiltInInterpreter(unsigned unit)
{
	if (unit)
		return vu1Interpreter;
	return vu0Interpreter;
}

uint32_t& vuStatusWord()
{
	return vuThreadStatus ? *vuThreadStatus : VU0.VI[REG_VPU_STAT].UL;
}

bool vuOnVu1Thread()
{
	return vuThreadStatus != nullptr;
}

void vuSetThreadStatusWord(uint32_t* word)
{
	vuThreadStatus = word;
}

BaseCpuProvider::~BaseCpuProvider()
{
	const int32_t count = inUseCount.load();
	if (count != 0)
		Console.Warning("Cleanup miscount detected on CPU provider.  Count=%d", count);
}

bool BaseVuCpuProvider::IsRunning() const
{
	return vuRunning(unitIndex);
}

void BaseVuCpuProvider::ExecuteBlock(bool startUp)
{
	if (!IsRunning())
		return;
	if (startUp)
	{
		Execute(8192);
		if (IsRunning())
		{
			eeDueWithin(0x4800);
			lastEeCycle = cpuRegs.cycle + 0x4000;
		}
		return;
	}
	const uint32_t cycle = cpuRegs.cycle;
	const int32_t behind = (int32_t)((cycle - lastEeCycle) & ~1u);
	if (behind <= 0)
	{
		// Ahead of the EE (or level): run nothing, look again when the EE gets there.
		eeDueWithin(-(int64_t)behind);
		return;
	}
	// VU1 on its own thread runs there: the EE hands it the cycles.
	if (unitIndex == 1 && MtvuThread::IsInUse())
		mtvuThread.RunOn((uint32_t)behind / 2);
	else
		Execute((uint32_t)behind / 2);
	if (IsRunning())
	{
		eeDueWithin(0x800);
		lastEeCycle = cpuRegs.cycle;
	}
}

void BaseVuCpuProvider::ExecuteSlice()
{
	if (!IsRunning())
		return;
	Execute(128);
	if (IsRunning())
	{
		lastEeCycle += 256;
		eeDueWithin(256);
	}
}

// --------------------------------------------------------------------------------------
//  Interpreters
// --------------------------------------------------------------------------------------
namespace
{
	// While the unit runs, one pair per cycle of the budget. A unit that has
	// just stopped still finishes the pair in a branch delay slot or after
	// its E bit.
	void vuInterpExecute(BaseVuCpuProvider& provider, const VuRegisters& vu, uint32_t cycles)
	{
		int32_t left = (int32_t)cycles;
		while (left > 0)
		{
			if (provider.IsRunning())
			{
				provider.Step();
				--left;
				continue;
			}
			if (vu.branchCountdown || vu.endCountdown)
				provider.Step();
			return;
		}
	}
} // namespace

void VU0Interpreter::Execute(uint32_t cycles)
{
	vuInterpExecute(*this, VU0, cycles);
}

void VU0Interpreter::Step()
{
	vuInterpStep<0>();
}

VU1Interpreter::~VU1Interpreter()
{
	mtvuThread.WaitForVu();
}

void VU1Interpreter::Shutdown()
{
	mtvuThread.WaitForVu();
}

void VU1Interpreter::Reset()
{
	mtvuThread.WaitForVu();
}

void VU1Interpreter::Execute(uint32_t cycles)
{
	vuInterpExecute(*this, VU1, cycles);
}

void VU1Interpreter::Step()
{
	vuInterpStep<1>();
}
