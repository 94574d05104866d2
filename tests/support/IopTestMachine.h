#pragma once

// The IOP with its memory map built over the VM host's reserves (EE block
// with the test BIOS, IOP RAM, VU), reset for each test. The active IOP CPU
// is the interpreter with its Clear slot recording the calls.

#include "support/MemmapMachine.h"

#include "iop/IopCounters.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace IopTest
{
	struct ClearCall
	{
		uint32_t addr;
		uint32_t words;
		bool operator==(const ClearCall& o) const { return addr == o.addr && words == o.words; }
	};

	inline std::vector<ClearCall> clearCalls;
	inline void recordClear(uint32_t addr, uint32_t words) { clearCalls.push_back({addr, words}); }

	inline R3000CpuTable& recordingCpu()
	{
		static R3000CpuTable table = [] {
			R3000CpuTable t = iopInterpreterCpu;
			t.Clear = recordClear;
			return t;
		}();
		return table;
	}

	class IopMachine : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			MemmapTest::Machine& m = MemmapTest::Machine::Get();
			m.ee.Reset();
			m.iop.Reset(); // after the EE block, whose ROM pages it maps
			eeHwReset();
			iopReset();
			iopCpu = &recordingCpu();
			clearCalls.clear();
		}

		void TearDown() override { iopCpu = &iopInterpreterCpu; }

		// The root counters far away, so that only the events under test are near.
		static void counterEventsFarAway()
		{
			iopCounterNextBase = iopRegs.cycle;
			iopCounterNextDelta = 0x01000000;
		}

		static uint32_t& istat() { return iopHwReg32(IopHw_IStat); }
		static uint32_t& imask() { return iopHwReg32(IopHw_IMask); }
		static uint32_t& ictrl() { return iopHwReg32(IopHw_ICtrl); }
		static uint32_t& status() { return iopRegs.cp0[IopCop0_Status]; }
		static uint32_t& cause() { return iopRegs.cp0[IopCop0_Cause]; }

		static uint32_t ram32(uint32_t offset)
		{
			uint32_t v;
			std::memcpy(&v, iopMem->Main + offset, 4);
			return v;
		}
		static void setRam32(uint32_t offset, uint32_t v) { std::memcpy(iopMem->Main + offset, &v, 4); }
	};
} // namespace IopTest
