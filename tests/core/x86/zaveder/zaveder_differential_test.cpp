// zavedER against the VU interpreter: hand-made programs of the block
// endings run on both from the same state, under every clamp mode and with
// SSE4.1/SSSE3/SSE3 masked; random control flow over all of micro memory
// and a deep chain of branches for host safety.

#include "x86/zaveder/ZavedErProviders.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"
#include "support/ZavedErDifferentialFixture.h"
#include "support/VuEncoder.h"
#include "support/VuRandomUpper.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace VuEnc;

using namespace ZavedErDiff;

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

// A program started again as it ends, three times, from the state it left
// (one MSCAL after another): the counter and the sum of its values go on
// from the last start (integer ops: zavedER keeps no flags past an E bit).
TEST_P(ZavedErDifferentialTest, AProgramStartedThreeTimes)
{
	VuRegisters& vu = vuUnitRegs(unit);
	Write({{0x00, UpperNop, LowerSpecial(0x32, 1, 1, 1)}, {0x08, UpperNop, LowerNop},
		{0x10, UpperNop, LowerSpecial(0x30, 1, 2, 2)}, {0x18, UpperNop | EBit, LowerNop}, {0x20, UpperNop, LowerNop}});
	harness.SetStarts(3);
	ExpectSame(0);
	EXPECT_EQ(vu.VI[1].UL, 3u);
	EXPECT_EQ(vu.VI[2].UL, 6u);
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
	// JALR with it = is jumps to the old VI6 (0x30), not to the link (0x10).
	vu.VI[6].UL = 0x30 / 8;
	Write({{0x00, UpperNop, jalr(6, 6)}, {0x08, UpperNop, LowerNop}, {0x10, UpperNop | EBit, LowerNop}, {0x18, UpperNop, LowerNop},
		{0x30, UpperNop | EBit, LowerNop}, {0x38, UpperNop, LowerNop}});
	ExpectSame(0);
	EXPECT_EQ(vu.VI[REG_TPC].UL, 0x40u) << "ended after the pair at 0x30";
	EXPECT_EQ(vu.VI[6].UL, 0x10u / 8);
	// After an IADDIU VI6, VI0, 10 just before: the jump takes the new value.
	vu.VI[6].UL = 0x30 / 8;
	Write({{0x00, UpperNop, Lower(0x08, 6u << 16 | 0x50 / 8)}, {0x08, UpperNop, jalr(6, 6)}, {0x10, UpperNop, LowerNop},
		{0x30, UpperNop | EBit, LowerNop}, {0x38, UpperNop, LowerNop}, {0x50, UpperNop | EBit, LowerNop}, {0x58, UpperNop, LowerNop}});
	ExpectSame(0);
	EXPECT_EQ(vu.VI[REG_TPC].UL, 0x60u);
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
		{"B in the delay slot of an untaken IBNE", with({{0x00, UpperNop, ibne(1, 1, 7)}, {0x08, UpperNop, b(14)}, {0x10, UpperNop, LowerNop}}), 0},
		{"B in the delay slot of JR", with({{0x00, UpperNop, jr(3)}, {0x08, UpperNop, b(14)}, {0x60, UpperNop, LowerNop}}), 0},
		{"JR in the delay slot of B", with({{0x00, UpperNop, b(7)}, {0x08, UpperNop, jr(3)}, {0x60, UpperNop, LowerNop}, {0x68, UpperNop | EBit, LowerNop}}), 0},
		// A linking branch whose target is the pair after the first target:
		// both engines go on there; the link is the pair after the one run.
		{"BAL in the delay slot of B", with({{0x00, UpperNop, b(7)}, {0x08, UpperNop, bal(5, 7)}}), 0},
		{"JALR in the delay slot of JR", with({{0x00, UpperNop, jr(3)}, {0x08, UpperNop, jalr(6, 4)}, {0x60, UpperNop, LowerNop}, {0x68, UpperNop | EBit, LowerNop}}), 0},
		// A conditional branch with BAL in its delay slot: one pair at the
		// outcome, then the BAL's target (0x80); the link names the pair
		// after that one.
		{"BAL in the delay slot of a taken IBNE", with({{0x00, UpperNop, ibne(1, 2, 7)}, {0x08, UpperNop, bal(5, 14)}}), 0},
		{"BAL in the delay slot of an untaken IBNE", with({{0x00, UpperNop, ibne(1, 1, 7)}, {0x08, UpperNop, bal(5, 14)}, {0x10, UpperNop, LowerNop}}), 0},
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
	const bool savedHack = EmuConfig.Gamefixes.VuAddSubHack;
	const bool savedFlagHack = EmuConfig.Speedhacks.vuFlagHack;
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
		// ADDi by the exponent rule every other round (the operands are close).
		EmuConfig.Gamefixes.VuAddSubHack = round & 1;
		// Every status update emitted in half the rounds.
		EmuConfig.Speedhacks.vuFlagHack = (round & 2) != 0;
		ExpectSame(0);
		if (HasFailure())
		{
			for (const Pair& p : pairs)
				ADD_FAILURE() << std::hex << p.at << ": " << p.upper;
			break;
		}
	}
	EmuConfig.Gamefixes.VuAddSubHack = savedHack;
	EmuConfig.Speedhacks.vuFlagHack = savedFlagHack;
}

// The edge cases of the FMAC emitters as named programs; each ends through
// JR so that its last flags are kept, and checks its own result after the
// comparison.
TEST_P(ZavedErDifferentialTest, NamedFmacPrograms)
{
	VuRegisters& vu = vuUnitRegs(unit);
	const bool savedHack = EmuConfig.Gamefixes.VuAddSubHack;
	const uint32_t Inf = 0x7F800000, Nan = 0x7FC00000;
	auto set = [&](int reg, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
		vu.VF[reg].UL[0] = x;
		vu.VF[reg].UL[1] = y;
		vu.VF[reg].UL[2] = z;
		vu.VF[reg].UL[3] = w;
	};
	auto bits = [](float f) {
		uint32_t v;
		std::memcpy(&v, &f, 4);
		return v;
	};
	struct Case
	{
		const char* name;
		std::function<void()> setup;
		std::vector<uint32_t> uppers;
		std::function<void()> check;
		bool againstInterpreter = true; // false: a documented divergence, zavedER alone
	};
	const Case cases[] = {
		{"SUB.xyzw of +Inf from itself gives +0 and four zero flags", [&] { set(2, Inf, Inf, Inf, Inf); },
			{Upper(44, 15, 2, 2, 16)},
			[&] {
				for (int lane = 0; lane < 4; ++lane)
					EXPECT_EQ(vu.VF[16].UL[lane], 0u);
				EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0xFu);
			}},
		{"SUB.x of a register from itself writes only x", [&] { set(2, Inf, 1, 2, 3); set(16, 7, 7, 7, 7); },
			{Upper(44, 8, 2, 2, 16)},
			[&] {
				EXPECT_EQ(vu.VF[16].UL[0], 0u);
				EXPECT_EQ(vu.VF[16].UL[1], 7u);
			}},
		{"ADD.x giving +0: MAC 0x0008, other lanes add nothing", [&] { set(1, bits(1), 0, 0, 0); set(2, bits(-1), 0, 0, 0); },
			{Upper(40, 8, 2, 1, 16)}, [&] { EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x8u); }},
		{"ADD.x giving -0: MAC 0x0088", [&] { set(1, 0x80000000, 0, 0, 0); set(2, 0x80000000, 0, 0, 0); },
			{Upper(40, 8, 2, 1, 16)}, [&] { EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x88u); }},
		{"MUL.z and MADD.y: one lane away from x", [&] { set(1, bits(2), bits(3), bits(5), bits(7)); set(2, bits(11), bits(13), bits(17), bits(19)); },
			{Upper(42, 2, 2, 1, 16), Upper(41, 4, 2, 1, 17)},
			[&] { EXPECT_EQ(vu.VF[16].F[2], 85.0f); }},
		{"MADDA.w after ADDA: the lane order of ACC kept",
			[&] { set(1, bits(1), bits(2), bits(3), bits(4)); set(2, bits(5), bits(6), bits(7), bits(8)); },
			{UpperExt(60, 10, 15, 2, 1), UpperExt(61, 10, 1, 2, 1), UpperExt(61, 10, 6, 2, 1)},
			[&] {
				EXPECT_EQ(vu.ACC.F[0], 6.0f);
				EXPECT_EQ(vu.ACC.F[3], 44.0f);
				EXPECT_EQ(vu.ACC.F[1], 20.0f);
			}},
		{"MADDA.xy merges two lanes", [&] { set(1, bits(1), bits(2), bits(3), bits(4)); set(2, bits(1), bits(1), bits(1), bits(1)); },
			{UpperExt(61, 10, 12, 2, 1)}, [] {}},
		{"ADDi with VuAddSubHack: 1.0 + 2^-25 and -2^-30 + 1.0",
			[&] {
				EmuConfig.Gamefixes.VuAddSubHack = true;
				set(1, bits(1), 0, 0, 0);
				set(3, bits(std::ldexp(1.0f, -30)) | 0x80000000, 0, 0, 0);
				vu.VI[REG_I].UL = bits(std::ldexp(1.0f, -25));
			},
			{Upper(34, 8, 0, 1, 16), Upper(34, 8, 0, 3, 17)},
			[&] { EXPECT_EQ(vu.VF[16].F[0], 1.0f); }},
		{"FTOI4 of 1.5 gives 24, FTOI0 saturates", [&] { set(1, bits(1.5f), bits(3e9f), bits(-3e9f), Nan); },
			{UpperExt(61, 5, 8, 28, 1), UpperExt(60, 5, 7, 29, 1)},
			[&] {
				EXPECT_EQ(vu.VF[28].UL[0], 24u);
				EXPECT_EQ(vu.VF[29].UL[1], 0x7FFFFFFFu);
				EXPECT_EQ(vu.VF[29].UL[2], 0x80000000u);
				EXPECT_EQ(vu.VF[29].UL[3], 0x7FFFFFFFu);
			},
			false},
		{"ITOF12 of 4096 gives 1.0", [&] { set(1, 4096, 16, 0xFFFFF000, 7); },
			{UpperExt(62, 4, 15, 28, 1)},
			[&] {
				EXPECT_EQ(vu.VF[28].F[0], 1.0f);
				EXPECT_EQ(vu.VF[28].F[2], -1.0f);
			}},
		{"ABS, ITOF and FTOI into VF0 do nothing", [&] { set(1, 0xBF800000, 5, 6, 7); },
			{UpperExt(61, 7, 15, 0, 1), UpperExt(60, 4, 15, 0, 1), UpperExt(60, 5, 15, 0, 1)},
			[&] { EXPECT_EQ(vu.VF[0].UL[3], 0x3F800000u); }},
		{"CLIP of (2, -2, 0.5) against |w| = 1 sets bits 0 and 3", [&] { set(1, bits(2), bits(-2), bits(0.5f), 0); set(2, 0, 0, 0, bits(-1)); },
			{UpperExt(63, 7, 14, 2, 1)},
			[&] { EXPECT_EQ(vu.VI[REG_CLIP_FLAG].UL & 0x3F, 0x9u); }},
		{"CLIP of a NaN: the minus judgment", [&] { set(1, Nan, 0, 0, 0); set(2, 0, 0, 0, bits(1)); },
			{UpperExt(63, 7, 14, 2, 1)}, [&] { EXPECT_EQ(vu.VI[REG_CLIP_FLAG].UL & 0x3F, 0x2u); }, false},
		{"results into VF0 and reads of VF0", [&] { set(1, bits(1), bits(2), bits(3), bits(4)); },
			{Upper(40, 15, 1, 0, 0), Upper(42, 15, 0, 1, 16), UpperExt(63, 0, 15, 0, 1)},
			[&] { EXPECT_EQ(vu.VF[0].UL[3], 0x3F800000u); }},
		// What a savestate or another provider reads between runs.
		{"the status register holds the console's value before and after a run", [&] { vu.VI[REG_STATUS_FLAG].UL = 0x0C3; },
			{UpperNop}, [&] { EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, 0x0C3u); }},
		{"the status register after flag-setting ops is the console's value", [&] { vu.VI[REG_STATUS_FLAG].UL = 0x030; set(1, bits(-1), 0, 0, 0); },
			{Upper(40, 8, 0, 1, 16)}, [&] { EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL & 0x33, 0x32u); }}, // I, D kept; S
		{"MAX and MINI of -0 and +0, of 0x7F800001 and 0x7F800000",
			[&] { set(1, 0x80000000, 0x7F800001, 0, 0); set(2, 0, Inf, 0, 0); },
			{Upper(43, 15, 2, 1, 16), Upper(47, 15, 2, 1, 17)},
			[&] {
				EXPECT_EQ(vu.VF[16].UL[0], 0u);
				EXPECT_EQ(vu.VF[17].UL[0], 0x80000000u);
				EXPECT_EQ(vu.VF[16].UL[1], 0x7F800001u);
			}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		VuTest::ResetMachine();
		vu.VF[0].UL[3] = 0x3F800000;
		c.setup();
		std::vector<Pair> pairs;
		uint32_t at = 0;
		for (uint32_t upper : c.uppers)
		{
			pairs.push_back({at, upper, LowerNop});
			at += 8;
		}
		pairs.push_back({at, UpperNop, jr(1)});
		pairs.push_back({at + 8, UpperNop, LowerNop});
		pairs.push_back({0x300, UpperNop | EBit, LowerNop});
		vu.VI[1].UL = 0x300 / 8;
		Write(pairs);
		if (c.againstInterpreter)
			ExpectSame(0);
		else
		{
			harness.CaptureStart();
			KvTest::VuSnapshot r;
			rec->Reset();
			harness.RunOn(*rec, 0, 100000, 1, r);
		}
		c.check();
		EmuConfig.Gamefixes.VuAddSubHack = savedHack;
	}
}

// Random 16-bit VI arithmetic (wrapping both ways) and VF moves beside
// random FMAC uppers, ended by an E bit.
TEST_P(ZavedErDifferentialTest, RandomIntegerAndMovePrograms)
{
	KvTest::VuRandomUpper random(777 + unit);
	VuRegisters& vu = vuUnitRegs(unit);
	for (int round = 0; round < 300; ++round)
	{
		SCOPED_TRACE(round);
		std::vector<Pair> pairs;
		uint32_t at = 0;
		for (int i = 0; i < 20; ++i, at += 8)
		{
			const uint32_t t = random.Below(16), s = random.Below(16), d = random.Below(16);
			const uint32_t imm15 = random.Below(0x8000);
			uint32_t lower = LowerNop;
			switch (random.Below(9))
			{
				case 0: lower = LowerSpecial(48, t, s, d); break;                                           // IADD
				case 1: lower = LowerSpecial(49, t, s, d); break;                                           // ISUB
				case 2: lower = LowerSpecial(50, t, s, random.Below(32)); break;                            // IADDI
				case 3: lower = LowerSpecial(52, t, s, d); break;                                           // IAND
				case 4: lower = LowerSpecial(53, t, s, d); break;                                           // IOR
				case 5: lower = Lower(8, (imm15 >> 11) << 21 | t << 16 | s << 11 | (imm15 & 0x7FF)); break; // IADDIU
				case 6: lower = Lower(9, (imm15 >> 11) << 21 | t << 16 | s << 11 | (imm15 & 0x7FF)); break; // ISUBIU
				case 7: lower = LowerExt(60, 12, random.Dest(), random.Result(), random.AnyReg()); break;   // MOVE
				default: lower = LowerExt(61, 12, random.Dest(), random.Result(), random.AnyReg()); break;  // MR32
			}
			pairs.push_back({at, random.Below(2) ? random.Word() : UpperNop, lower});
		}
		// Four ADDs that write no lane: the interpreter's MAC ends at 0, and
		// zavedER, with no reader after the E bit, keeps the 0 of the reset.
		for (int i = 0; i < 4; ++i, at += 8)
			pairs.push_back({at, Upper(40, 0, 0, 0, 0), LowerNop}); // ADD with no lanes
		pairs.push_back({at, UpperNop | EBit, LowerNop});
		Write(pairs);
		random.FillRegisters(vu);
		for (int r = 1; r < 16; ++r)
			vu.VI[r].UL = random.Below(0x10000);
		ExpectSame(0);
		if (HasFailure())
		{
			for (const Pair& p : pairs)
				ADD_FAILURE() << std::hex << p.at << ": " << p.upper << " " << p.lower;
			break;
		}
	}
}

// A linking or conditional branch in the delay slot of a register jump runs
// as the interpreter does and tells the developer console, which names the
// cases games are not known to use.
TEST_P(ZavedErDifferentialTest, BranchesAfterRegisterJumpsAreReported)
{
	VuRegisters& vu = vuUnitRegs(unit);
	vu.VI[1].UL = 1;
	vu.VI[2].UL = 2;
	vu.VI[3].UL = 0x60 / 8;
	vu.VI[4].UL = 0x68 / 8;
	struct Case
	{
		const char* name;
		std::vector<Pair> program;
		const wchar_t* warning;
	};
	// The conditional branch goes on to 0x80 after the one pair at 0x60.
	const Case cases[] = {
		{"JALR after JR", {{0x00, UpperNop, jr(3)}, {0x08, UpperNop, jalr(6, 4)}, {0x60, UpperNop, LowerNop}, {0x68, UpperNop | EBit, LowerNop}},
			L"Linking JALR from JALR/JR branch target! - If game broken report to Kolvo Team"},
		{"IBNE after JR", {{0x00, UpperNop, jr(3)}, {0x08, UpperNop, ibne(1, 2, 14)}, {0x60, UpperNop, LowerNop}, {0x80, UpperNop, LowerNop}, {0x88, UpperNop | EBit, LowerNop}},
			L"Conditional in JALR/JR delay slot - If game broken report to Kolvo Team"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		KvTest::ConsoleCapture console(true);
		Write(c.program);
		ExpectSame(0);
		EXPECT_TRUE(console.text().Contains(c.warning)) << console.text();
	}
}
