#pragma once

// The fixture of SuperVU's differential tests: a SuperVU provider and the VU
// interpreter of one unit (the test's parameter), programs written over NOP
// pairs, runs of SuperVU alone or of both engines from the same start
// compared by the VU harness, under one clamp mode and host path
// (VuRecompilerModes) or under every mode; the recompiler settings, the
// game fixes and the host features a test changes are put back afterwards.

#include "x86/supervu/SuperVU.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/SuperVuTestProgram.h"
#include "support/VuDifferential.h"
#include "support/VuRandomLower.h"
#include "support/VuRandomUpper.h"
#include "support/VuRecompilerModes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace SvuTest
{
	constexpr uint32_t LowerNop = 0x8000033C; // MOVE VF0, VF0

	using KvTest::VuClampMode;
	using KvTest::VuClampModes;
	using KvTest::VuHostPath;
	using KvTest::VuHostPaths;

	// A pair at its byte address in micro memory.
	struct PlacedPair
	{
		uint32_t at, upper, lower;
	};

	class SuperVuDifferentialFixture : public ::testing::TestWithParam<unsigned>
	{
	protected:
		unsigned unit = GetParam();
		std::unique_ptr<SuperVuRecompiler> rec;
		std::unique_ptr<BaseVuCpuProvider> interp;
		KvTest::VuDifferentialHarness harness{GetParam()};
		KvTest::VuRecompilerModeScope modes; // puts the settings and host features back
		GamefixSettings savedFixes = EmuConfig.Gamefixes;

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
		}

		void TearDown() override
		{
			EmuConfig.Gamefixes = savedFixes;
			rec->Shutdown();
			rec.reset();
			VU0.VI[REG_VPU_STAT].UL = 0;
			VU0.VI[REG_FBRST].UL = 0;
		}

		uint32_t MicroSize() const { return harness.MicroSize(); }
		VuRegisters& Regs() const { return vuUnitRegs(unit); }

		// A clamp mode, a host path, or both, for the runs from now on (each
		// run compiles afresh).
		void Use(const VuClampMode& mode) { modes.Apply(mode); }
		void Use(const VuHostPath& path) { modes.Apply(path); }
		void Use(const VuClampMode& mode, const VuHostPath& path)
		{
			modes.Apply(mode);
			modes.Apply(path);
		}

		// NOP pairs everywhere, then the given pairs.
		void Write(const std::vector<PlacedPair>& pairs)
		{
			FillWithNops();
			for (const PlacedPair& p : pairs)
				VuEnc::PutPair(Regs().microMemory, p.at & (MicroSize() - 8), p.upper, p.lower);
		}

		// The (upper, lower) pairs from pc 0, NOP pairs elsewhere; the last pair carries the E bit.
		void WriteEndingWithEBit(Pairs pairs)
		{
			FillWithNops();
			pairs.back().first |= Ebit;
			WriteProgram(unit, pairs);
		}

		// The pairs from pc 0, then an E-bit NOP pair after them.
		void WriteThenEnd(Pairs pairs)
		{
			pairs.push_back({Nop, LowerNop});
			WriteEndingWithEBit(pairs);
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

		// SuperVU alone from pc until the program ends, compiled afresh.
		void RunSuperVu(uint32_t pc = 0)
		{
			rec->Reset();
			rec->Clear(0, MicroSize());
			Regs().VI[REG_TPC].UL = pc;
			VU0.VI[REG_VPU_STAT].UL |= harness.RunningBit();
			rec->Execute(100000);
			EXPECT_FALSE(VU0.VI[REG_VPU_STAT].UL & harness.RunningBit());
		}

		// Both engines from the current state and pc 0, SuperVU compiled
		// afresh under the current mode; every difference not documented fails.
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

		// Both engines from the current state, SuperVU under every mode of
		// VuRecompilerModes; every difference not documented fails.
		void ExpectSameUnderEveryMode(uint32_t start, uint32_t budget, int rounds)
		{
			harness.CaptureStart();
			for (const std::string& d : harness.CompareUnderEveryMode(*interp, *rec, start, budget, rounds))
				ADD_FAILURE() << d;
		}

		// A random program of 24 pairs from the current registers: upper ops
		// that `upperWord` draws (a NOP one time in six) beside I-bit
		// immediates and integer, load, store and move lower ops, then a full
		// ADD for the last flags, out through WriteEndingThroughJr; both
		// engines compared. False (with the program listed) when it failed.
		template <typename UpperWord>
		bool ExpectRandomProgramSame(KvTest::VuRandomUpper& random, KvTest::VuRandomLower& lowers, UpperWord upperWord)
		{
			Pairs pairs;
			for (int i = 0; i < 24; ++i)
			{
				const uint32_t upper = random.Below(6) ? upperWord() : Nop;
				switch (random.Below(8))
				{
					case 0: pairs.push_back({upper | Ibit, random.Value()}); break;
					case 1:
					case 2: pairs.push_back({upper, random.IntegerLower()}); break;
					case 3:
					case 4: pairs.push_back({upper, lowers.MemoryOrMove()}); break;
					default: pairs.push_back({upper, LowerNop}); break;
				}
			}
			pairs.push_back({Upper(40, 15, 2, 1, 0), LowerNop});
			random.FillRegisters(Regs());
			lowers.FillRegisters(Regs(), MicroSize());
			WriteEndingThroughJr(pairs);
			ExpectSame();
			if (!::testing::Test::HasFailure())
				return true;
			for (size_t i = 0; i < pairs.size(); ++i)
				ADD_FAILURE() << std::hex << i * 8 << ": " << pairs[i].first << " " << pairs[i].second;
			return false;
		}

		void SetVf(unsigned vf, std::initializer_list<uint32_t> lanes)
		{
			unsigned lane = 0;
			for (uint32_t v : lanes)
				Regs().VF[vf].UL[lane++] = v;
		}

		static uint32_t Bits(float f) { return VuTest::Bits(f); }

	private:
		void FillWithNops()
		{
			for (uint32_t at = 0; at < MicroSize(); at += 8)
				VuEnc::PutPair(Regs().microMemory, at, Nop, LowerNop);
		}
	};
} // namespace SvuTest
