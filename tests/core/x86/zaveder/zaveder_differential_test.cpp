// zavedER against the VU interpreter: hand-made programs of the block
// endings run on both from the same state, under every clamp mode and with
// SSE4.1/SSSE3/SSE3 masked; random control flow over all of micro memory
// and a deep chain of branches for host safety.

#include "x86/zaveder/ZavedErProviders.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/VuDifferential.h"
#include "support/VuEncoder.h"
#include "support/VuRandomUpper.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace VuEnc;

namespace
{
	constexpr uint32_t EBit = 1u << 30, TBit = 1u << 27;
	constexpr uint32_t UpperNop = VuTest::UpperNop;
	constexpr uint32_t LowerNop = 0x8000033C;

	uint32_t b(int32_t offset) { return Lower(0x20, uint32_t(offset) & 0x7FF); }
	uint32_t bal(uint32_t it, int32_t offset) { return Lower(0x21, (it & 15) << 16 | (uint32_t(offset) & 0x7FF)); }
	uint32_t jr(uint32_t is) { return Lower(0x24, (is & 15) << 11); }
	uint32_t jalr(uint32_t it, uint32_t is) { return Lower(0x25, (it & 15) << 16 | (is & 15) << 11); }
	uint32_t ibne(uint32_t is, uint32_t it, int32_t offset) { return Lower(0x29, (it & 15) << 16 | (is & 15) << 11 | (uint32_t(offset) & 0x7FF)); }
	uint32_t ibeq(uint32_t is, uint32_t it, int32_t offset) { return Lower(0x28, (it & 15) << 16 | (is & 15) << 11 | (uint32_t(offset) & 0x7FF)); }
	uint32_t ibgtz(uint32_t is, int32_t offset) { return Lower(0x2D, (is & 15) << 11 | (uint32_t(offset) & 0x7FF)); }

	struct Pair
	{
		uint32_t at, upper, lower;
	};

	struct Mode
	{
		const char* name;
		bool overflow, extra, sign;
		uint32_t maskedCaps;
	};

	const Mode Modes[] = {
		{"vuOverflow", true, false, false, 0},
		{"vuExtraOverflow", true, true, false, 0},
		{"vuSignOverflow", true, true, true, 0},
		{"no clamping", false, false, false, 0},
		{"without SSE4.1", true, false, false, CpuFeature_SSE41},
		{"without SSSE3 and SSE4.1", true, false, false, CpuFeature_SSE41 | CpuFeature_SSSE3},
		{"without SSE3", true, false, false, CpuFeature_SSE41 | CpuFeature_SSSE3 | CpuFeature_SSE3},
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
				rec.reset(new ZavedER1Recompiler());
				interp.reset(new VU1Interpreter());
			}
			else
			{
				rec.reset(new ZavedER0Recompiler());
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
			for (const Mode& m : Modes)
			{
				SCOPED_TRACE(m.name);
				EmuConfig.Cpu.Recompiler.vuOverflow = m.overflow;
				EmuConfig.Cpu.Recompiler.vuExtraOverflow = m.extra;
				EmuConfig.Cpu.Recompiler.vuSignOverflow = m.sign;
				HostCpuCaps.Features = savedCaps & ~m.maskedCaps;
				rec->Reset(); // code keeps the choices it was compiled with
				KvTest::VuSnapshot a, r;
				const bool interpStopped = harness.RunOn(*interp, start, budget, rounds, a);
				const bool recStopped = harness.RunOn(*rec, start, budget, rounds, r);
				EXPECT_EQ(interpStopped, recStopped);
				for (const std::string& d : harness.Compare(a, r, !interpStopped))
					ADD_FAILURE() << d;
			}
			HostCpuCaps.Features = savedCaps;
		}
	};
} // namespace

TEST_P(ZavedErDifferentialTest, EBitEnd)
{
	Write({{0x00, UpperNop, LowerNop}, {0x08, UpperNop | EBit, LowerNop}});
	ExpectSame(0);
}

TEST_P(ZavedErDifferentialTest, BudgetExitAndResume)
{
	Write({{0x00, UpperNop, b(2)}, {0x08, UpperNop, LowerNop}, {0x20, UpperNop | EBit, LowerNop}});
	ExpectSame(0, 1, 20);
}

TEST_P(ZavedErDifferentialTest, LoopWithoutAnEndReturnsFromExecuteAndResumes)
{
	// A loop linked to itself by a direct jump.
	Write({{0x40, UpperNop, LowerNop}, {0x48, UpperNop, b(-2)}, {0x50, UpperNop, LowerNop}});
	VuRegisters& vu = vuUnitRegs(unit);
	vu.VI[REG_TPC].UL = 0x40;
	VU0.VI[REG_VPU_STAT].UL |= harness.RunningBit();
	rec->Execute(3000);
	EXPECT_TRUE(VU0.VI[REG_VPU_STAT].UL & harness.RunningBit()) << "still running";
	const uint32_t tpc = vu.VI[REG_TPC].UL;
	EXPECT_TRUE(tpc >= 0x40 && tpc <= 0x50) << std::hex << tpc;
	const uint32_t cycles = vu.cycleCount;
	rec->Execute(3000);
	EXPECT_GT(vu.cycleCount, cycles) << "it resumed";
	EXPECT_TRUE(VU0.VI[REG_VPU_STAT].UL & harness.RunningBit());
	VU0.VI[REG_VPU_STAT].UL = 0;
	ExpectSame(0x40, 1000, 3);
}

TEST_P(ZavedErDifferentialTest, TBitStopWithTpcAtTheBranchOutcome)
{
	VU0.VI[REG_FBRST].UL = unit ? 0x800 : 0x8;
	Write({{0x00, UpperNop | TBit, b(4)}, {0x08, UpperNop, LowerNop}, {0x28, UpperNop | EBit, LowerNop}});
	ExpectSame(0);
	VuRegisters& vu = vuUnitRegs(unit);
	EXPECT_EQ(vu.VI[REG_TPC].UL, 0x28u);
}

TEST_P(ZavedErDifferentialTest, ConditionalBranchesBothWays)
{
	VuRegisters& vu = vuUnitRegs(unit);
	for (uint32_t vi2 : {5u, 7u})
	{
		SCOPED_TRACE(vi2);
		vu.VI[1].UL = 5;
		vu.VI[2].UL = vi2;
		Write({{0x00, UpperNop, ibne(1, 2, 6)}, {0x08, UpperNop, LowerNop}, {0x10, UpperNop | EBit, LowerNop},
			{0x38, UpperNop | EBit, LowerNop}});
		ExpectSame(0);
	}
	// IBNE VI3, VI3 is never taken.
	vu.VI[3].UL = 0x1234;
	Write({{0x00, UpperNop, ibne(3, 3, 6)}, {0x08, UpperNop, LowerNop}, {0x10, UpperNop | EBit, LowerNop},
		{0x38, UpperNop, b(-1)}});
	ExpectSame(0);
	// A counted signed test, both sides linked.
	vu.VI[4].UL = 0x8000;
	Write({{0x00, UpperNop, ibgtz(4, 3)}, {0x08, UpperNop, LowerNop}, {0x10, UpperNop, ibeq(0, 0, 5)},
		{0x28, UpperNop | EBit, LowerNop}, {0x40, UpperNop | EBit, LowerNop}});
	ExpectSame(0);
}

TEST_P(ZavedErDifferentialTest, RegisterJumpsAndLinks)
{
	VuRegisters& vu = vuUnitRegs(unit);
	// JR VI2 = 0x7FF: the last pair of micro memory (its E-bit delay slot
	// wraps to pair 0).
	vu.VI[2].UL = 0x7FF;
	Write({{0x10, UpperNop, jr(2)}, {0x18, UpperNop, LowerNop}, {MicroSize() - 8, UpperNop | EBit, LowerNop}});
	ExpectSame(0x10);
	// BAL and JALR links, and a JR back through the jump table twice.
	vu.VI[6].UL = 0x30 / 8;
	Write({{0x00, UpperNop, bal(5, 3)}, {0x08, UpperNop, LowerNop}, {0x20, UpperNop, jalr(7, 6)}, {0x28, UpperNop, LowerNop},
		{0x30, UpperNop, jr(5)}, {0x38, UpperNop, LowerNop}, {0x10, UpperNop | EBit, LowerNop}});
	ExpectSame(0);
}

TEST_P(ZavedErDifferentialTest, ADeepChainOfBranchesCompiles)
{
	std::vector<Pair> pairs;
	const uint32_t last = MicroSize() - 0x40;
	for (uint32_t at = 0; at < last; at += 24)
		pairs.push_back({at, UpperNop, b(2)}); // to the pair after the next one
	pairs.push_back({last + 8, UpperNop | EBit, LowerNop});
	Write(pairs);
	ExpectSame(0, 100000, 4);
}

TEST_P(ZavedErDifferentialTest, RandomControlFlowStaysWithinTheBudget)
{
	std::mt19937 random(1234 + unit);
	VuRegisters& vu = vuUnitRegs(unit);
	for (int round = 0; round < 20; ++round)
	{
		std::vector<Pair> pairs;
		for (uint32_t at = 0; at < MicroSize(); at += 8)
		{
			const uint32_t kind = random() % 10;
			const int32_t offset = int32_t(random() % 2048) - 1024;
			const uint32_t r1 = random() % 16, r2 = random() % 16;
			uint32_t lower = LowerNop;
			switch (kind)
			{
				case 0: lower = b(offset); break;
				case 1: lower = bal(r1, offset); break;
				case 2: lower = jr(r1); break;
				case 3: lower = jalr(r1, r2); break;
				case 4: lower = ibne(r1, r2, offset); break;
				case 5: lower = ibeq(r1, r2, offset); break;
				case 6: lower = ibgtz(r1, offset); break;
				default: break;
			}
			pairs.push_back({at, UpperNop | (random() % 16 == 0 ? TBit : 0), lower});
		}
		Write(pairs);
		for (int r = 1; r < 16; ++r)
			vu.VI[r].UL = random() & 0xFFFF;
		vu.VI[REG_TPC].UL = (random() % (MicroSize() / 8)) * 8;
		VU0.VI[REG_VPU_STAT].UL |= harness.RunningBit();
		rec->Clear(0, MicroSize());
		for (int i = 0; i < 4; ++i)
			rec->Execute(2000);
		VU0.VI[REG_VPU_STAT].UL &= ~harness.RunningBit();
	}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, ZavedErDifferentialTest, ::testing::Values(0u, 1u));

TEST_P(ZavedErDifferentialTest, BranchesInBranchDelaySlots)
{
	VuRegisters& vu = vuUnitRegs(unit);
	vu.VI[1].UL = 1;
	vu.VI[2].UL = 2;
	vu.VI[3].UL = 0x60 / 8;
	struct Case
	{
		const char* name;
		std::vector<Pair> program;
		uint32_t start;
	};
	// First target 0x40 (one pair runs there; the interpreter also runs the
	// NOP after it, a documented divergence), second target 0x80.
	const std::vector<Pair> targets = {{0x40, UpperNop, LowerNop}, {0x48, UpperNop, LowerNop}, {0x50, UpperNop | EBit, LowerNop},
		{0x80, UpperNop, LowerNop}, {0x88, UpperNop | EBit, LowerNop}};
	auto with = [&](std::vector<Pair> pairs) {
		pairs.insert(pairs.end(), targets.begin(), targets.end());
		return pairs;
	};
	const Case cases[] = {
		{"B in the delay slot of B", with({{0x00, UpperNop, b(7)}, {0x08, UpperNop, b(14)}}), 0},
		{"taken IBNE in the delay slot of B", with({{0x00, UpperNop, b(7)}, {0x08, UpperNop, ibne(1, 2, 14)}}), 0},
		{"untaken IBNE in the delay slot of B", with({{0x00, UpperNop, b(7)}, {0x08, UpperNop, ibne(1, 1, 14)}}), 0},
		{"B in the delay slot of a taken IBNE", with({{0x00, UpperNop, ibne(1, 2, 7)}, {0x08, UpperNop, b(14)}}), 0},
		{"B in the delay slot of an untaken IBNE", with({{0x00, UpperNop, ibne(1, 1, 7)}, {0x08, UpperNop, b(14)},
			{0x10, UpperNop, LowerNop}}), 0},
		{"B in the delay slot of JR", with({{0x00, UpperNop, jr(3)}, {0x08, UpperNop, b(14)}, {0x60, UpperNop, LowerNop}}), 0},
		{"JR in the delay slot of B", with({{0x00, UpperNop, b(7)}, {0x08, UpperNop, jr(3)}, {0x60, UpperNop, LowerNop},
			{0x68, UpperNop | EBit, LowerNop}}), 0},
		// A linking branch whose target is the pair after the first target:
		// both engines go on there; the link is the pair after the one run.
		{"BAL in the delay slot of B", with({{0x00, UpperNop, b(7)}, {0x08, UpperNop, bal(5, 7)}}), 0},
		{"JALR in the delay slot of JR", with({{0x00, UpperNop, jr(3)}, {0x08, UpperNop, jalr(6, 4)}, {0x60, UpperNop, LowerNop},
			{0x68, UpperNop | EBit, LowerNop}}), 0},
		// A conditional branch with BAL in its delay slot: one pair at the
		// outcome, then the BAL's target (0x80); the link names the pair
		// after that one.
		{"BAL in the delay slot of a taken IBNE", with({{0x00, UpperNop, ibne(1, 2, 7)}, {0x08, UpperNop, bal(5, 14)}}), 0},
		{"BAL in the delay slot of an untaken IBNE", with({{0x00, UpperNop, ibne(1, 1, 7)}, {0x08, UpperNop, bal(5, 14)},
			{0x10, UpperNop, LowerNop}}), 0},
	};
	vu.VI[4].UL = 0x68 / 8;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Write(c.program);
		ExpectSame(c.start);
	}
}

// Random FMAC programs of every form: one block of upper ops, then the end.
TEST_P(ZavedErDifferentialTest, RandomFmacPrograms)
{
	KvTest::VuRandomUpper random(4321 + unit);
	VuRegisters& vu = vuUnitRegs(unit);
	for (int round = 0; round < 1000; ++round)
	{
		SCOPED_TRACE(round);
		std::vector<Pair> pairs;
		uint32_t at = 0;
		for (int i = 0; i < 24; ++i, at += 8)
			pairs.push_back({at, random.Word(), LowerNop});
		// A last full ADD (OPMULA and OPMSUB leave the interpreter's MAC w bits
		// as they were), then through JR, so that the last flags are kept.
		pairs.push_back({at, Upper(40, 15, 2, 1, 0), LowerNop});
		at += 8;
		pairs.push_back({at, UpperNop, jr(1)});
		pairs.push_back({at + 8, UpperNop, LowerNop});
		pairs.push_back({0x300, UpperNop | EBit, LowerNop});
		Write(pairs);
		random.FillRegisters(vu);
		vu.VI[1].UL = 0x300 / 8;
		ExpectSame(0);
		if (HasFailure())
		{
			for (const Pair& p : pairs)
				ADD_FAILURE() << std::hex << p.at << ": " << p.upper;
			break;
		}
	}
}
