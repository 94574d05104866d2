#pragma once

// The fixture of SuperVU's differential tests: a SuperVU provider and the VU
// interpreter of one unit (the test's parameter), programs written over NOP
// pairs from pc 0, runs of SuperVU alone or of both engines from the same
// start compared by the VU harness; the clamp settings, the game fixes and
// the host features a test changes are put back afterwards.

#include "x86/supervu/SuperVU.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"
#include "x86emitter/CpuDetect.h"

#include "support/SuperVuTestProgram.h"
#include "support/VuDifferential.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace SvuTest
{
	constexpr uint32_t LowerNop = 0x8000033C; // MOVE VF0, VF0

	struct ClampMode
	{
		bool overflow, extra, sign;
	};
	// "vuOverflow", "vuExtraOverflow" and "vuSignOverflow" as they may be set together.
	constexpr ClampMode ClampModes[] = {{false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}};

	class SuperVuDifferentialFixture : public ::testing::TestWithParam<unsigned>
	{
	protected:
		unsigned unit = GetParam();
		std::unique_ptr<SuperVuRecompiler> rec;
		std::unique_ptr<BaseVuCpuProvider> interp;
		KvTest::VuDifferentialHarness harness{GetParam()};
		RecompilerSettings savedSettings = EmuConfig.Cpu.Recompiler;
		GamefixSettings savedFixes = EmuConfig.Gamefixes;
		uint32_t savedFeatures = 0;

		// Where the programs of WriteEndingThroughJr end.
		static constexpr uint32_t EndPc = 0x300;

		void SetUp() override
		{
			VuTest::ResetMachine();
			if (unit)
			{
				rec.reset(new SuperVU1Recompiler());
				interp.reset(new VU1Interpreter());
			}
			else
			{
				rec.reset(new SuperVU0Recompiler());
				interp.reset(new VU0Interpreter());
			}
			rec->Reserve();
			rec->Reset();
			HostCpuCaps.Identify();
			savedFeatures = HostCpuCaps.Features;
		}

		void TearDown() override
		{
			EmuConfig.Cpu.Recompiler = savedSettings;
			EmuConfig.Gamefixes = savedFixes;
			HostCpuCaps.Features = savedFeatures;
			rec->Shutdown();
			rec.reset();
			VU0.VI[REG_VPU_STAT].UL = 0;
		}

		VuRegisters& Regs() const { return vuUnitRegs(unit); }

		void SetClampMode(const ClampMode& mode)
		{
			EmuConfig.Cpu.Recompiler.vuOverflow = mode.overflow;
			EmuConfig.Cpu.Recompiler.vuExtraOverflow = mode.extra;
			EmuConfig.Cpu.Recompiler.vuSignOverflow = mode.sign;
		}

		// The host features to run under: without SSE4.1, and with it when the host has it.
		std::vector<uint32_t> Sse41Paths() const
		{
			std::vector<uint32_t> paths = {savedFeatures & ~(uint32_t)CpuFeature_SSE41};
			if (savedFeatures & CpuFeature_SSE41)
				paths.push_back(savedFeatures);
			return paths;
		}

		// The (upper, lower) pairs from pc 0, NOP pairs elsewhere; the last pair carries the E bit.
		void WriteEndingWithEBit(Pairs pairs)
		{
			FillWithNops();
			pairs.back().first |= Ebit;
			WriteProgram(unit, pairs);
		}

		// The pairs from pc 0, NOP pairs elsewhere; then out through JR VI15
		// (which keeps the last flags) to an E-bit pair at EndPc. The last
		// FMAC op should be four pairs or more before the E bit.
		void WriteEndingThroughJr(Pairs pairs)
		{
			FillWithNops();
			pairs.push_back({Nop, Iaddiu(15, 0, EndPc / 8)});
			pairs.push_back({Nop, LowerNop});
			pairs.push_back({Nop, Jr(15)});
			pairs.push_back({Nop, LowerNop});
			WriteProgram(unit, pairs);
			WriteProgram(unit, {{Nop | Ebit, LowerNop}}, EndPc);
		}

		// SuperVU alone from pc 0 until the program ends.
		void RunSuperVu()
		{
			rec->Reset();
			rec->Clear(0, harness.MicroSize());
			Regs().VI[REG_TPC].UL = 0;
			VU0.VI[REG_VPU_STAT].UL |= harness.RunningBit();
			rec->Execute(100000);
			EXPECT_FALSE(VU0.VI[REG_VPU_STAT].UL & harness.RunningBit());
		}

		// Both engines from the current state; every difference not documented fails.
		void ExpectSame()
		{
			harness.CaptureStart();
			rec->Reset();
			KvTest::VuSnapshot a, r;
			const bool interpStopped = harness.RunOn(*interp, 0, 100000, 1, a);
			const bool recStopped = harness.RunOn(*rec, 0, 100000, 1, r);
			EXPECT_EQ(interpStopped, recStopped);
			for (const std::string& d : harness.Compare(a, r, !interpStopped))
				ADD_FAILURE() << d;
		}

	private:
		void FillWithNops()
		{
			for (uint32_t at = 0; at < harness.MicroSize(); at += 8)
				VuEnc::PutPair(Regs().microMemory, at, Nop, LowerNop);
		}
	};
} // namespace SvuTest
