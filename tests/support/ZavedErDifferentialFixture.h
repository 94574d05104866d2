#pragma once

// The fixture of the zavedER differential tests: a zavedER provider and the
// VU interpreter of one unit (the test's parameter), programs written over
// NOP pairs, and runs of both engines from the same start under every clamp
// mode and host-feature mask, compared by the VU harness.

#include "x86/zaveder/ZavedErProviders.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/VuDifferential.h"
#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZavedErDiff
{
	using namespace VuEnc;

	constexpr uint32_t EBit = 1u << 30, TBit = 1u << 27;
	constexpr uint32_t UpperNop = VuTest::UpperNop;
	constexpr uint32_t LowerNop = 0x8000033C;

	inline uint32_t b(int32_t offset) { return Lower(0x20, uint32_t(offset) & 0x7FF); }
	inline uint32_t bal(uint32_t it, int32_t offset) { return Lower(0x21, (it & 15) << 16 | (uint32_t(offset) & 0x7FF)); }
	inline uint32_t jr(uint32_t is) { return Lower(0x24, (is & 15) << 11); }
	inline uint32_t jalr(uint32_t it, uint32_t is) { return Lower(0x25, (it & 15) << 16 | (is & 15) << 11); }
	inline uint32_t ibne(uint32_t is, uint32_t it, int32_t offset) { return Lower(0x29, (it & 15) << 16 | (is & 15) << 11 | (uint32_t(offset) & 0x7FF)); }
	inline uint32_t ibeq(uint32_t is, uint32_t it, int32_t offset) { return Lower(0x28, (it & 15) << 16 | (is & 15) << 11 | (uint32_t(offset) & 0x7FF)); }
	inline uint32_t ibgtz(uint32_t is, int32_t offset) { return Lower(0x2D, (is & 15) << 11 | (uint32_t(offset) & 0x7FF)); }

	struct Pair
	{
		uint32_t at, upper, lower;
	};

	class ZavedErDifferentialTest : public ::testing::TestWithParam<unsigned>
	{
	protected:
		unsigned unit = GetParam();
		std::unique_ptr<ZavedErRecompiler> rec;
		std::unique_ptr<BaseVuCpuProvider> interp;
		KvTest::VuDifferentialHarness harness{GetParam()};
		RecompilerSettings savedRecompiler;
		uint32_t savedCaps = 0;

		void SetUp() override
		{
			HostCpuCaps.Identify();
			savedCaps = HostCpuCaps.Features;
			savedRecompiler = EmuConfig.Cpu.Recompiler;
			VuTest::ResetMachine();
			if (unit)
			{
				rec.reset(new ZavedEr1Recompiler());
				interp.reset(new VU1Interpreter());
			}
			else
			{
				rec.reset(new ZavedEr0Recompiler());
				interp.reset(new VU0Interpreter());
			}
			rec->Reserve();
			rec->Reset();
		}
		void TearDown() override
		{
			HostCpuCaps.Features = savedCaps;
			EmuConfig.Cpu.Recompiler = savedRecompiler;
			rec.reset();
			VU0.VI[REG_VPU_STAT].UL = 0;
			VU0.VI[REG_FBRST].UL = 0;
		}

		uint32_t MicroSize() const { return harness.MicroSize(); }

		// NOP pairs everywhere, then the given pairs.
		void Write(const std::vector<Pair>& pairs)
		{
			VuRegisters& vu = vuUnitRegs(unit);
			for (uint32_t at = 0; at < MicroSize(); at += 8)
				PutPair(vu.microMemory, at, UpperNop, LowerNop);
			for (const Pair& p : pairs)
				PutPair(vu.microMemory, p.at & (MicroSize() - 8), p.upper, p.lower);
		}

		// Both engines from the start state, under every mode.
		void ExpectSame(uint32_t start, uint32_t budget = 100000, int rounds = 1)
		{
			harness.CaptureStart();
			for (const std::string& d : harness.CompareUnderEveryMode(*interp, *rec, start, budget, rounds))
				ADD_FAILURE() << d;
		}
	};
} // namespace ZavedErDiff
