#pragma once

// A VU1 program that keeps the VU1 thread busy for milliseconds, for the
// tests of the EE-side accesses that must wait for it. The wait makes them
// deterministic: nothing here depends on how fast the thread runs.

#include "settings/Config.h"
#include "vu/MTVU.h"

#include "support/VuTestUnit.h"

namespace VuTest
{
	// Puts VU1 on its thread and starts there a program of `upper` with no
	// end bit: it runs over all of micro memory until its start budget
	// (3,000,000 cycles) is used up, then waits, carried on only as the EE
	// hands it cycles. The caller restores EmuConfig.
	inline void StartLongVu1Program(uint32_t upper = UpperNop)
	{
		EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
		EmuConfig.Speedhacks.vuThread = true;
		WriteProgramWithoutEnd(1, upper);
		mtvuThread.ExecuteVu(0, 0, 0);
	}

	// The thread has nothing running and nothing queued.
	inline bool Vu1ThreadIdle()
	{
		return !mtvuThread.IsBusy() && mtvuThread.ReadPos() == mtvuThread.WritePos();
	}
} // namespace VuTest
