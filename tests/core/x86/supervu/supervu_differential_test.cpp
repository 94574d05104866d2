// SuperVU against the VU interpreter: whole micro programs compiled by the
// block compiler (every op still run through the interpreter's routine for
// it) from the same state as the interpreter, on both units: program ends,
// loops leaving and resuming at the cycle budget, branches and links, flag
// results crossing blocks, Q results, random FMAC programs; and the host
// safety cases: a cache reset needed inside a run, a program too big for the
// flag pool, a program without an end.

#include "x86/supervu/SuperVU.h"

#include "x86/RecompiledCodeReserve.h"
#include "x86/supervu/SuperVuLookup.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"
#include "support/SuperVuDifferentialFixture.h"
#include "support/VuRandomLower.h"
#include "support/VuRandomUpper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace SvuTest;

namespace
{
	using Pair = PlacedPair;

	class SuperVuDifferentialTest : public SuperVuDifferentialFixture
	{
	protected:
		// Both engines from the current state, SuperVU under every clamp mode
		// and host-feature mask; every difference not documented fails.
		void ExpectSame(uint32_t start, uint32_t budget = 100000, int rounds = 1)
		{
			ExpectSameUnderEveryMode(start, budget, rounds);
		}

		// ExpectSame from pc 0 for a random program; on a failure the program
		// is listed and false returned.
		bool ExpectSameListingTheProgram(const std::vector<Pair>& pairs)
		{
			ExpectSame(0);
			if (!HasFailure())
				return true;
			for (const Pair& p : pairs)
				ADD_FAILURE() << std::hex << p.at << ": " << p.upper << " " << p.lower;
			return false;
		}

		uint8_t* CodeBase() const { return static_cast<uint8_t*>(svuCodeReserve[unit]->GetPtr()); }
	};
} // namespace

TEST_P(SuperVuDifferentialTest, NopAndEBitPrograms)
{
	Write({{0x00, Nop, LowerNop}, {0x08, Nop | Ebit, LowerNop}});
	ExpectSame(0);
	// Work in the E bit's delay slot, and a start in the middle of memory.
	Regs().VI[1].UL = 3;
	Write({{0x100, Nop, Iaddiu(1, 1, 5)}, {0x108, Add(4, 1, 2) | Ebit, Iaddiu(2, 1, 1)}, {0x110, Nop, Iaddiu(3, 2, 1)},
		{0x118, Nop, Iaddiu(4, 0, 9)}});
	ExpectSame(0x100);
	EXPECT_EQ(Regs().VI[REG_TPC].UL, 0x118u);
	EXPECT_EQ(Regs().VI[3].UL, 10u);
}

TEST_P(SuperVuDifferentialTest, CountedLoopsLeaveAtTheBudgetAndResume)
{
	// VI1 counts to 40 in a loop that branches back into its own block.
	Write({{0x00, Nop, Iaddiu(3, 0, 7)}, {0x08, Nop, Iaddiu(1, 1, 1)}, {0x10, Add(5, 5, 1), Nothing},
		{0x18, Nop, Ibne(2, 1, (uint32_t)-3)}, {0x20, Nop, Iaddiu(4, 4, 1)}, {0x28, Nop | Ebit, Nothing},
		{0x30, Nop, Nothing}});
	for (uint32_t budget : {100000u, 1u, 5u, 13u})
	{
		SCOPED_TRACE(budget);
		Regs().VI[1].UL = Regs().VI[4].UL = 0;
		Regs().VI[2].UL = 40;
		Regs().VF[1].F[0] = 1.0f;
		Regs().VF[5].F[0] = 0.0f;
		ExpectSame(0, budget, budget == 100000 ? 1 : 2000);
		EXPECT_EQ(Regs().VI[1].UL, 40u);
		EXPECT_EQ(Regs().VI[4].UL, 40u) << "the delay slot runs on every pass";
		EXPECT_EQ(Regs().VF[5].F[0], 40.0f);
	}
}

// A loop whose counter the pair before it sets: a budget exit at the loop's
// branch must resume at the branch's target, not rerun the set-up (which
// would start the count again and never end).
TEST_P(SuperVuDifferentialTest, ABudgetExitAtABranchResumesAtItsTarget)
{
	const uint32_t isubiu2 = LowerFields(9, 0, 2, 2, 1);
	Write({{0x00, Nop, Iaddiu(2, 0, 100)}, {0x08, Nop, isubiu2}, {0x18, Nop, Ibne(2, 0, (uint32_t)-3)},
		{0x20, Nop, Iaddiu(3, 3, 1)}, {0x28, Nop, Bal(4, 2)}, {0x30, Nop, Nothing}, {0x40, Nop | Ebit, Nothing}});
	for (uint32_t budget : {1u, 8u, 13u, 3000000u})
	{
		SCOPED_TRACE(budget);
		Regs().VI[3].UL = 0;
		ExpectSame(0, budget, 1000);
		EXPECT_EQ(Regs().VI[2].UL, 0u);
		EXPECT_EQ(Regs().VI[3].UL, 100u);
	}
}

// SuperVU ends a program that runs into the end of micro memory, where the
// interpreter wraps to pair 0 (a listed divergence); the analysis names the
// unit of the program without an end.
TEST_P(SuperVuDifferentialTest, TheEndOfMicroMemoryEndsTheProgram)
{
	const uint32_t last = MicroSize() - 8;
	Write({{last - 8, Nop, Iaddiu(1, 1, 1)}, {last, Nop, Iaddiu(1, 1, 2)}, {0x00, Nop, Iaddiu(2, 2, 4)},
		{0x08, Nop | Ebit, Nothing}});
	Regs().VI[1].UL = Regs().VI[2].UL = 0;
	KvTest::ConsoleCapture console;
	RunSuperVu(last - 8);
	EXPECT_EQ(Regs().VI[1].UL, 3u);
	EXPECT_EQ(Regs().VI[2].UL, 0u) << "pair 0 did not run";
	EXPECT_TRUE(console.text().Contains(wxString::Format(L"inf vu%u prog %x", unit, last - 8)));
}

// A program started again as it ends, three times, from the state it left
// (one MSCAL after another): its counter, the flags of the ADD right before
// the E bit and the FMAND that reads the last start's flags agree.
TEST_P(SuperVuDifferentialTest, AProgramStartedThreeTimes)
{
	Regs().VF[1].F[0] = 1.0f;
	Regs().VF[2].F[0] = -3.0f;
	Regs().VI[9].UL = 0xFFFF;
	Write({{0x00, Nop, Fmand(2, 9)}, {0x08, Nop, Iaddiu(1, 1, 1)}, {0x10, Add(3, 3, 1, 0x8), Nothing},
		{0x18, Add(4, 3, 2, 0x8) | Ebit, Nothing}, {0x20, Nop, Nothing}});
	harness.SetStarts(3);
	ExpectSame(0);
	EXPECT_EQ(Regs().VI[1].UL, 3u);
	EXPECT_EQ(Regs().VF[3].F[0], 3.0f);
}

TEST_P(SuperVuDifferentialTest, ALoopWithoutAnEndReturnsFromExecuteAndResumes)
{
	Write({{0x40, Nop, Iaddiu(1, 1, 1)}, {0x48, Nop, B((uint32_t)-2)}, {0x50, Nop, Nothing}});
	Regs().VI[REG_TPC].UL = 0x40;
	VU0.VI[REG_VPU_STAT].UL |= harness.RunningBit();
	rec->Execute(3000);
	EXPECT_TRUE(VU0.VI[REG_VPU_STAT].UL & harness.RunningBit()) << "still running";
	const uint32_t tpc = Regs().VI[REG_TPC].UL;
	EXPECT_TRUE(tpc == 0x40 || tpc == 0x50) << std::hex << tpc;
	const uint32_t cycles = Regs().cycleCount, count = Regs().VI[1].UL;
	EXPECT_GE(cycles, 3000u);
	EXPECT_LT(cycles, 3100u) << "one block past the budget at most";
	rec->Execute(3000);
	EXPECT_GT(Regs().VI[1].UL, count) << "it resumed";
	VU0.VI[REG_VPU_STAT].UL = 0;
}

TEST_P(SuperVuDifferentialTest, ConditionalBranchesJumpsAndLinks)
{
	for (uint32_t vi2 : {5u, 7u})
	{
		SCOPED_TRACE(vi2);
		Regs().VI[1].UL = 5;
		Regs().VI[2].UL = vi2;
		Write({{0x00, Nop, Ibne(2, 1, 6)}, {0x08, Nop, Iaddiu(3, 3, 1)}, {0x10, Nop | Ebit, Iaddiu(4, 0, 1)},
			{0x38, Nop | Ebit, Iaddiu(5, 0, 1)}});
		ExpectSame(0);
	}
	// A signed test on 0x8000 (negative: not taken), then IBEQ VI0, VI0.
	Regs().VI[4].UL = 0x8000;
	Write({{0x00, Nop, Ibgtz(4, 3)}, {0x08, Nop, LowerNop}, {0x10, Nop, Ibeq(0, 0, 5)}, {0x28, Nop | Ebit, LowerNop},
		{0x40, Nop | Ebit, LowerNop}});
	ExpectSame(0);
	// BAL and JALR links, and a JR back through the link.
	Regs().VI[6].UL = 0x30 / 8;
	Write({{0x00, Nop, Bal(5, 3)}, {0x08, Nop, LowerNop}, {0x20, Nop, Jalr(7, 6)}, {0x28, Nop, LowerNop},
		{0x30, Nop, Jr(5)}, {0x38, Nop, LowerNop}, {0x10, Nop | Ebit, LowerNop}});
	ExpectSame(0);
	// A branch reads the value a VI register had before the IADDIU just before it.
	Regs().VI[1].UL = 1;
	Write({{0x00, Nop, Iaddiu(1, 0, 2)}, {0x08, Nop, Ibne(0, 1, 4)}, {0x10, Nop, LowerNop}, {0x18, Nop | Ebit, Iaddiu(8, 0, 1)},
		{0x30, Nop | Ebit, Iaddiu(9, 0, 1)}});
	ExpectSame(0);
}

TEST_P(SuperVuDifferentialTest, FlagResultsAcrossBlocks)
{
	// SUB VF3, VF1, VF2 is negative in x and zero in y and w; ADD VF4, VF1,
	// VF1 zero in w only. Their MAC and status are read two, three and four
	// cycles after them inside a block, and from blocks after a branch, a
	// loop and a JR, where a result becomes visible in the block after its
	// producer's. A read across a block boundary comes four cycles or more
	// after the last result (the block's last flags reach the flag registers
	// as it ends).
	Regs().VF[1].F[0] = 1.0f;
	Regs().VF[2].F[0] = 3.0f;
	Regs().VF[1].F[1] = Regs().VF[2].F[1] = 2.0f;
	Regs().VF[1].F[2] = 4.0f;
	Regs().VI[9].UL = 0xFFFF;
	Regs().VI[10].UL = 3;
	Regs().VI[12].UL = 0x100 / 8;
	const uint32_t sub = Upper(44, 0xF, 2, 1, 3);
	const uint32_t add = Add(4, 1, 1);
	Write({{0x00, sub, Nothing}, {0x08, Nop, Nothing}, {0x10, Nop, Fmand(1, 9)}, {0x18, Nop, Fmand(2, 9)},
		{0x20, Nop, B(2)}, {0x28, Nop, Fmand(3, 9)}, // the result, visible in the delay slot
		{0x38, add, Nothing}, {0x40, Nop, Nothing}, {0x48, Nop, Nothing}, {0x50, Nop, Fmand(4, 9)},
		{0x58, Nop, Fsand(5, 0x33)}, // the ADD's, four cycles on
		{0x60, sub, Iaddiu(11, 11, 1)}, {0x68, Nop, Ibne(10, 11, (uint32_t)-2)}, {0x70, Nop, Nothing},
		{0x78, Nop, Nothing}, {0x80, Nop, Nothing}, {0x88, Nop, Fmand(6, 9)}, {0x90, add, Jr(12)}, {0x98, Nop, Nothing},
		{0x100, Nop, Nothing}, {0x108, Nop, Nothing}, {0x110, Nop, Fmand(7, 9)}, {0x118, Nop, Fsand(8, 0x33)},
		{0x120, Nop | Ebit, Nothing}, {0x128, Nop, Nothing}});
	ExpectSame(0);
	EXPECT_EQ(Regs().VI[3].UL, 0x85u);
	EXPECT_EQ(Regs().VI[4].UL, 0x85u) << "three cycles on: still the SUB's";
	EXPECT_EQ(Regs().VI[5].UL & 0xF, 0x1u) << "four cycles on: the ADD's";
	EXPECT_EQ(Regs().VI[7].UL, 0x1u);
}

// The flags of an FMAC op in a loop's branch delay slot, read well after the
// loop, after a jump and after a call: the newest op's flags stand, not
// those of the op before the branch.
TEST_P(SuperVuDifferentialTest, FlagsAfterALoopAJumpAndACall)
{
	const uint32_t isubiu15 = LowerFields(9, 0, 15, 15, 1);
	const uint32_t sub = Upper(44, 0xB, 14, 4, 10); // SUB.xzw: x and z negative
	const uint32_t add = Upper(40, 0xA, 11, 3, 18); // ADD.xz: positive
	Regs().VF[4].F[0] = -1.0f, Regs().VF[4].F[2] = -1.0f, Regs().VF[4].F[3] = 2.0f;
	Regs().VF[14].F[0] = Regs().VF[14].F[2] = Regs().VF[14].F[3] = 1.0f;
	Regs().VF[3].F[0] = Regs().VF[3].F[2] = 1.0f;
	Regs().VF[11].F[0] = Regs().VF[11].F[2] = 2.0f;
	Regs().VI[9].UL = 0xFFFF;
	for (int ending = 0; ending < 3; ++ending)
	{
		SCOPED_TRACE(ending);
		std::vector<Pair> program = {{0x00, Nop, Iaddiu(15, 0, 3)}, {0x08, Nop, isubiu15}, {0x10, Nop, Nothing},
			{0x18, sub, Nothing}, {0x20, Nop, Ibne(15, 0, (uint32_t)-4)}, {0x28, add, Nothing}, {0x30, Nop, Nothing}};
		// Then four idle pairs or more and the read: straight on, after a B
		// over a gap, or after a BAL to a routine that returns through JR.
		uint32_t read = 0x58;
		if (ending == 1)
		{
			program.insert(program.end(), {{0x38, Nop, B(4)}, {0x40, Nop, Nothing}});
			read = 0x80;
		}
		else if (ending == 2)
		{
			program.insert(program.end(), {{0x38, Nop, Bal(13, 8)}, {0x40, Nop, Nothing}, {0x80, Nop, Nothing}, {0x88, Nop, Jr(13)}, {0x90, Nop, Nothing}});
			read = 0x68;
		}
		for (uint32_t at = read - 0x20; at < read; at += 8)
			program.push_back({at, Nop, Nothing});
		program.insert(program.end(), {{read, Nop, Fmand(1, 9)}, {read + 8, Nop | Ebit, Nothing}, {read + 16, Nop, Nothing}});
		Write(program);
		Regs().VI[1].UL = 0x1234;
		ExpectSame(0);
		EXPECT_EQ(Regs().VI[1].UL, 0u) << "the ADD's MAC";
	}
}

// A conditional branch to the pair after its delay slot: both its edges
// lead to one block, which takes the SUBAq's flags from the cell once (the
// soak's seed 7300 read 0 there, the cell zeroed by the first copy).
TEST_P(SuperVuDifferentialTest, FlagsHandedAlongBothEdgesOfABranchToOneBlock)
{
	const uint32_t subaq = UpperExt(60, 9, 0x3, 0, 11); // ACC.zw = VF11.zw - Q: z zero
	const uint32_t ibltz = LowerFields(44, 0, 0, 3, 1);
	Regs().VF[11].F[2] = 1.0f;
	Regs().VF[11].F[3] = 2.0f;
	Regs().VI[REG_Q].F = 1.0f;
	Regs().VI[9].UL = 0xFFFF;
	for (uint32_t vi3 : {0xFFFFu, 1u})
	{
		SCOPED_TRACE(vi3);
		Regs().VI[3].UL = vi3; // taken or not, to the same pair
		Write({{0x90, subaq, Nothing}, {0x98, Nop, ibltz}, {0xC8, Nop, Fmand(8, 9)}, {0xD0, Nop | Ebit, Nothing},
			{0xD8, Nop, Nothing}});
		ExpectSame(0x90);
		EXPECT_EQ(Regs().VI[8].UL, 0x2u);
	}
}

// An FCSET in the delay slot of a taken branch, read at the target one pair
// later and again four pairs after it, with an ADD issued before it still in
// flight: the first read sees the old clip, as within a block (the
// interpreter's ADD lands the clip of its issue over the FCSET's as it
// retires; SuperVU's FCSET shows after four cycles). The soak's seed 7301,
// unit 1, round 19392 read the new one at once there on SuperVU: the block's
// end left its newest clip in VI[18].
TEST_P(SuperVuDifferentialTest, AnFcsetInADelaySlotShowsAtTheTargetAfterItsLatency)
{
	const uint32_t iblez14 = LowerFields(46, 0, 0, 14, 5); // to 0x80
	const uint32_t fcset = (17u << 25) | 0x54971B;         // FCSET 0x54971B
	auto fcget = [](uint32_t it) { return LowerFields(28, 0, it, 0, 0); };
	for (uint32_t vi14 : {0xF4D4u, 1u})
	{
		SCOPED_TRACE(vi14);
		Regs().VI[14].UL = vi14; // taken or not: the target is reached either way
		Regs().VI[REG_CLIP_FLAG].UL = 0x000123;
		Regs().clipAccum = 0x000123;
		Write({{0x38, Nop, LowerNop}, {0x40, Add(16, 1, 2), LowerNop}, {0x48, Nop, LowerNop}, {0x50, Nop, iblez14}, {0x58, Nop, fcset},
			{0x80, Nop, fcget(5)}, {0xA0, Nop, fcget(6)}, {0xA8, Nop | Ebit, LowerNop}, {0xB0, Nop, LowerNop}});
		ExpectSame(0x38);
		if (vi14 != 1u)
		{
			EXPECT_EQ(Regs().VI[5].UL, 0x123u) << "the old clip, one pair after the FCSET";
		}
		EXPECT_EQ(Regs().VI[6].UL, 0x71Bu);
		EXPECT_EQ(Regs().VI[REG_CLIP_FLAG].UL, 0x54971Bu);
	}
}

// A SUB's flags handed past a conditional branch that is taken or not: on
// each path the flags read later are the newest ones there. Taken, an ADD in
// the target block makes newer flags, which the block both paths meet reads
// (the SUB's result was once copied over them there); not taken, the block
// after the branch runs a DIV by zero, whose D stays in the status when the
// SUB's result becomes visible at its end (it was once lost there).
TEST_P(SuperVuDifferentialTest, FlagResultsOnEachPathThroughABranch)
{
	const uint32_t sub = Upper(44, 0xF, 2, 1, 3); // MAC 0x85, status Z and S
	const uint32_t add = Add(4, 1, 1);            // MAC 0x01: w zero
	struct Case
	{
		const char* name;
		std::vector<Pair> program;
		uint32_t taken, mac, status; // VI1 = FMAND of the MAC, VI2 = FSAND of Z, S, I and D
	};
	// The SUB's block branches to the ADD's; both paths meet at 0x60.
	const std::vector<Pair> meeting = {{0x00, sub, Ibne(10, 0, 3)}, {0x08, Nop, Nothing}, {0x10, Nop, B(9)},
		{0x18, Nop, Nothing}, {0x20, add, Nothing}, {0x48, Nop, B(2)}, {0x50, Nop, Nothing}, {0x60, Nop, Fmand(1, 9)},
		{0x68, Nop, Fsand(2, 0x33)}, {0x70, Nop | Ebit, Nothing}, {0x78, Nop, Nothing}};
	const Case cases[] = {
		{"a newer result on the taken path", meeting,
			1, 0x01, 0x01},
		{"the result itself on the path without the branch", meeting,
			0, 0x85, 0x03},
		{"a DIV by zero before the result shows",
			{{0x00, sub, Ibne(10, 0, 3)}, {0x08, Nop, Nothing}, {0x10, Nop, Div(5, 6)}, {0x18, Nop, Fmand(3, 0)},
				{0x20, Nop, Nothing}, {0x28, Nop, WaitQ()}, {0x30, Nop, Fmand(1, 9)}, {0x38, Nop, Fsand(2, 0x33)},
				{0x40, Nop | Ebit, Nothing}, {0x48, Nop, Nothing}},
			0, 0x85, 0x23},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		FreshMachine();
		SetVf(1, {0x3F800000, 0x40000000, 0x40800000, 0}); // (1, 2, 4, 0)
		SetVf(2, {0x40400000, 0x40000000, 0, 0});          // (3, 2, 0, 0)
		SetVf(5, {0x3F800000, 0, 0, 0});
		SetVf(6, {0, 0, 0, 0});
		Regs().VI[9].UL = 0xFFFF;
		Regs().VI[10].UL = c.taken;
		Write(c.program);
		ExpectSame(0);
		EXPECT_EQ(Regs().VI[1].UL, c.mac);
		EXPECT_EQ(Regs().VI[2].UL, c.status);
	}
}

TEST_P(SuperVuDifferentialTest, QResultsInAndAcrossBlocks)
{
	Regs().VF[1].F[0] = 6.0f;
	Regs().VF[2].F[1] = 4.0f;
	Regs().VI[REG_Q].F = 2.0f;
	Regs().VF[5].F[0] = Regs().VF[5].F[1] = 1.0f;
	const uint32_t addq = Upper(32, 0xF, 0, 5, 6); // ADDq VF6, VF5, Q
	const uint32_t addq2 = Upper(32, 0xF, 0, 5, 7);
	const uint32_t divide = Div(1, 2) | (1u << 23); // DIV Q, VF1x, VF2y
	// Read two pairs later (the old Q), after WAITQ, and in the next block.
	Write({{0x00, Nop, divide}, {0x08, Nop, Nothing}, {0x10, addq, Nothing}, {0x18, Nop, WaitQ()}, {0x20, addq2, Nothing},
		{0x28, Nop, divide}, {0x30, Nop, B(2)}, {0x38, Nop, Nothing}, {0x48, Nop, Nothing}, {0x50, Nop, Nothing},
		{0x58, Nop, Nothing}, {0x60, Nop, Nothing}, {0x68, Nop, Nothing}, {0x70, Nop, Nothing},
		{0x78, Upper(32, 0xF, 0, 5, 8), Nothing}, {0x80, Nop | Ebit, Nothing}});
	ExpectSame(0);
	// A DIV still pending when the program ends lands in Q by the exit.
	Write({{0x00, Nop, divide}, {0x08, Nop | Ebit, Nothing}});
	ExpectSame(0);
}

TEST_P(SuperVuDifferentialTest, TheIBitImmediateIsReadAndKept)
{
	Regs().VF[1].F[0] = 1.0f;
	const uint32_t addi = Upper(34, 0xF, 0, 1, 2); // ADDi VF2, VF1, I
	Write({{0x00, Nop | Ibit, 0x40400000}, {0x08, addi, Nothing}, {0x10, Nop | Ebit, Nothing}});
	Regs().VI[REG_I].F = 5.0f;
	ExpectSame(0);
	EXPECT_EQ(Regs().VI[REG_I].UL, 0x40400000u);
	EXPECT_EQ(Regs().VF[2].F[0], 4.0f);
}

TEST_P(SuperVuDifferentialTest, RandomFmacPrograms)
{
	KvTest::VuRandomUpper random(9876 + unit);
	for (int round = 0; round < 200; ++round)
	{
		SCOPED_TRACE(round);
		std::vector<Pair> pairs;
		uint32_t at = 0;
		for (int i = 0; i < 24; ++i, at += 8)
			pairs.push_back({at, random.SuperVuWord(), LowerNop});
		// A last full ADD, then out through JR, which keeps the last flags.
		pairs.push_back({at, Upper(40, 15, 2, 1, 0), LowerNop});
		pairs.push_back({at + 8, Nop, Jr(15)});
		pairs.push_back({at + 16, Nop, LowerNop});
		pairs.push_back({0x300, Nop | Ebit, LowerNop});
		Write(pairs);
		random.FillRegisters(Regs());
		Regs().VI[15].UL = 0x300 / 8;
		ExpectSame(0);
		if (HasFailure())
			break;
	}
}

TEST_P(SuperVuDifferentialTest, ACacheResetNeededInsideARunWaitsForTheExit)
{
	// The reserve nearly full: the entry's program fits, the JR target's does not.
	Regs().VI[1].UL = 0x200 / 8;
	Write({{0x00, Nop, Iaddiu(2, 0, 1)}, {0x08, Nop, Jr(1)}, {0x10, Nop, Nothing}, {0x200, Nop, Iaddiu(3, 0, 2)},
		{0x208, Nop | Ebit, Nothing}});
	harness.CaptureStart();
	KvTest::VuSnapshot a, r;
	harness.RunOn(*interp, 0, 100000, 1, a);
	rec->Reset();
	const uint64_t usable = (uint64_t)svuCodeReserve[unit]->GetReserveSizeInPages() * 4096;
	svuCodeWritePtr[unit] = CodeBase() + usable - SvuCacheHeadroom - 16;
	EXPECT_TRUE(harness.RunOn(*rec, 0, 100000, 1, r));
	EXPECT_TRUE(harness.Compare(a, r, false).empty());
	EXPECT_LT(svuCodeWritePtr[unit], CodeBase() + 0x10000) << "the cache was reset after the exit";
}

TEST_P(SuperVuDifferentialTest, AWholeMemoryOfFlagWritingPairs)
{
	// Every pair writes MAC and status (to VF0, so the flags are its only
	// result) and clip is set and read all along: on VU0 the program fits
	// the flag pool, on VU1 its first block alone needs more cells than the
	// pool holds, and the program is refused.
	std::vector<Pair> pairs;
	for (uint32_t at = 0; at < MicroSize() - 16; at += 8)
	{
		const uint32_t k = at / 8 % 4;
		const uint32_t lower = k == 0 ? Lower(17, at & 0xFFFFFF) // FCSET
			: k == 1                  ? Fmand(1, 9)
			: k == 2                  ? Lower(18, 0x3F) /* FCAND */
									  : Fsand(2, 0x33);
		pairs.push_back({at, Add(0, 1, 2), lower});
	}
	pairs.push_back({MicroSize() - 16, Nop | Ebit, Nothing});
	Write(pairs);
	Regs().VF[1].F[0] = 1.0f;
	Regs().VF[2].F[0] = -3.0f;
	Regs().VI[9].UL = 0xFFFF;
	if (unit == 0)
	{
		ExpectSame(0, 1000000, 4);
		return;
	}
	KvTest::ConsoleCapture console;
	harness.CaptureStart();
	KvTest::VuSnapshot r;
	EXPECT_TRUE(harness.RunOn(*rec, 0, 1000000, 4, r)) << "the unit stopped";
	EXPECT_TRUE(console.text().Contains(L"SuperVU1: the program at 0x0 does not fit the recompiler; the unit stops."));
	EXPECT_EQ(Regs().VI[REG_TPC].UL, 0u);
	// The unit still runs programs that fit.
	Write({{0x00, Nop, Iaddiu(1, 0, 3)}, {0x08, Nop | Ebit, Nothing}});
	ExpectSame(0);
	EXPECT_EQ(Regs().VI[1].UL, 3u);
}

// The integer ops, compiled by their own emitters: VI0 operands, a
// destination that is also a source, 16-bit wraps, and chains whose values
// stay in host registers from op to op.
TEST_P(SuperVuDifferentialTest, IntegerOps)
{
	using VuEnc::LowerSpecial;
	const auto iadd = [](uint32_t d, uint32_t s, uint32_t t) { return LowerSpecial(48, t, s, d); };
	const auto isub = [](uint32_t d, uint32_t s, uint32_t t) { return LowerSpecial(49, t, s, d); };
	const auto iaddi = [](uint32_t t, uint32_t s, int32_t imm) { return LowerSpecial(50, t, s, (uint32_t)imm & 31); };
	const auto iand = [](uint32_t d, uint32_t s, uint32_t t) { return LowerSpecial(52, t, s, d); };
	const auto ior = [](uint32_t d, uint32_t s, uint32_t t) { return LowerSpecial(53, t, s, d); };
	const auto iaddiu = [](uint32_t t, uint32_t s, uint32_t imm) {
		return Lower(8, (imm >> 11 & 15) << 21 | t << 16 | s << 11 | (imm & 0x7FF));
	};
	const auto isubiu = [](uint32_t t, uint32_t s, uint32_t imm) {
		return Lower(9, (imm >> 11 & 15) << 21 | t << 16 | s << 11 | (imm & 0x7FF));
	};
	struct Case
	{
		const char* name;
		std::vector<uint32_t> lowers;
		uint32_t reg, expected;
	};
	const Case cases[] = {
		{"IADD VI3, VI0, VI0", {iadd(3, 0, 0)}, 3, 0},
		{"IAND VI3, VI5, VI0", {iand(3, 5, 0)}, 3, 0},
		{"IOR VI3, VI0, VI5", {ior(3, 0, 5)}, 3, 0x8765},
		{"ISUB VI2, VI0, VI7", {isub(2, 0, 7)}, 2, 0x10000 - 0x1234},
		{"ISUB VI2, VI7, VI0", {isub(2, 7, 0)}, 2, 0x1234},
		{"ISUB VI4, VI5, VI4", {isub(4, 5, 4)}, 4, 0x8765 - 0x0F0F},
		{"ISUB VI4, VI4, VI5", {isub(4, 4, 5)}, 4, (0x0F0F - 0x8765) & 0xFFFF},
		{"IADD VI6, VI5, VI5 wraps", {iadd(6, 5, 5)}, 6, (0x8765 * 2) & 0xFFFF},
		{"IADD VI5, VI5, VI7", {iadd(5, 5, 7)}, 5, 0x8765 + 0x1234},
		{"IAND and IOR of cached values", {iaddiu(1, 0, 0x7FF0), iand(2, 1, 5), ior(3, 1, 7), iand(1, 1, 1)}, 3, 0x7FF4},
		{"IADDI VI1, VI1, -1 from 0", {iaddi(1, 1, -1), iadd(2, 1, 1), isub(3, 2, 1)}, 3, 0xFFFF},
		{"IADDIU VI1, VI2, 0x7FFF with VI2 = 2", {iaddiu(2, 0, 2), iaddiu(1, 2, 0x7FFF)}, 1, 0x8001},
		{"ISUBIU VI8, VI7, 0x1235", {isubiu(8, 7, 0x1235)}, 8, 0xFFFF},
		{"IADDIU VI9, VI9, 0", {iaddiu(9, 9, 0)}, 9, 0x4321},
		{"a write to VI0", {iadd(0, 5, 7), iaddiu(0, 5, 3), isub(10, 0, 0)}, 0, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<Pair> pairs;
		uint32_t at = 0;
		for (uint32_t lower : c.lowers)
			pairs.push_back({at += 8, Nop, lower});
		pairs.push_back({at + 8, Nop | Ebit, Nothing});
		Write(pairs);
		for (int r = 1; r < 16; ++r)
			Regs().VI[r].UL = 0;
		Regs().VI[4].UL = 0x0F0F;
		Regs().VI[5].UL = 0x8765;
		Regs().VI[7].UL = 0x1234;
		Regs().VI[9].UL = 0x4321;
		ExpectSame(8);
		EXPECT_EQ(Regs().VI[c.reg].UL, c.expected);
	}
}

// The branch emitters on their own (no branch in their delay slots).
TEST_P(SuperVuDifferentialTest, BranchEmitters)
{
	struct Case
	{
		const char* name;
		std::vector<Pair> program;
		uint32_t reg, expected;
	};
	const Case cases[] = {
		{"IBNE VI1, VI0 taken", {{0x00, Nop, Ibne(0, 1, 3)}, {0x08, Nop, Nothing}, {0x10, Nop | Ebit, Iaddiu(2, 0, 1)}, {0x20, Nop | Ebit, Iaddiu(2, 0, 2)}}, 2, 2},
		{"IBEQ VI1, VI1 taken", {{0x00, Nop, Ibeq(1, 1, 3)}, {0x08, Nop, Nothing}, {0x10, Nop | Ebit, Iaddiu(2, 0, 1)}, {0x20, Nop | Ebit, Iaddiu(2, 0, 2)}}, 2, 2},
		{"IBGTZ of 0x8000 not taken", {{0x00, Nop, Ibgtz(3, 3)}, {0x08, Nop, Nothing}, {0x10, Nop | Ebit, Iaddiu(2, 0, 1)}, {0x20, Nop | Ebit, Iaddiu(2, 0, 2)}}, 2, 1},
		{"IBLTZ, IBLEZ, IBGEZ", {{0x00, Nop, LowerFields(44, 0, 0, 3, 2)}, {0x08, Nop, Nothing}, {0x18, Nop, LowerFields(46, 0, 0, 0, 2)}, {0x20, Nop, Nothing}, {0x30, Nop, LowerFields(47, 0, 0, 1, 2)}, {0x38, Nop, Nothing}, {0x48, Nop | Ebit, Iaddiu(2, 0, 3)}}, 2, 3},
		{"a branch reads VI1 as it was before the IADDIU just before it",
			{{0x00, Nop, Iaddiu(1, 0, 0)}, {0x08, Nop, Ibne(0, 1, 3)}, {0x10, Nop, Nothing}, {0x18, Nop | Ebit, Iaddiu(2, 0, 1)},
				{0x28, Nop | Ebit, Iaddiu(2, 0, 2)}},
			2, 2},
		{"a branch reads the value a cached IADDIU wrote two pairs before",
			{{0x00, Nop, Iaddiu(4, 0, 9)}, {0x08, Nop, Nothing}, {0x10, Nop, Ibeq(4, 5, 3)}, {0x18, Nop, Nothing},
				{0x20, Nop | Ebit, Iaddiu(2, 0, 1)}, {0x30, Nop | Ebit, Iaddiu(2, 0, 2)}},
			2, 2},
		{"BAL at 0x100 links 0x22", {{0x100, Nop, Bal(15, 4)}, {0x108, Nop, Nothing}, {0x128, Nop | Ebit, Nothing}}, 15, 0x22},
		{"JALR links and jumps", {{0x100, Nop, Jalr(14, 6)}, {0x108, Nop, Nothing}, {0x40, Nop | Ebit, Iaddiu(2, 0, 5)}}, 14, 0x22},
		{"JR VI7", {{0x100, Nop, Jr(7)}, {0x108, Nop, Nothing}, {0x40, Nop | Ebit, Iaddiu(2, 0, 5)}}, 2, 5},
		// As the console does: the jump goes to VI6 as it was, not to the link.
		{"JALR VI6, VI6 jumps to the old VI6", {{0x100, Nop, Jalr(6, 6)}, {0x108, Nop, Nothing}, {0x40, Nop | Ebit, Iaddiu(2, 0, 1)}, {0x110, Nop | Ebit, Iaddiu(2, 0, 2)}}, 2, 1},
		// A register jump reads its VI with the write of the op just before
		// it (no backup, unlike a conditional branch): 0x10 * 8.
		{"JALR VI6, VI6 after an IADDIU of VI6", {{0xF8, Nop, Iaddiu(6, 0, 0x10)}, {0x100, Nop, Jalr(6, 6)}, {0x108, Nop, Nothing}, {0x40, Nop | Ebit, Iaddiu(2, 0, 1)}, {0x80, Nop | Ebit, Iaddiu(2, 0, 3)}, {0x110, Nop | Ebit, Iaddiu(2, 0, 2)}}, 2, 3},
		{"JR VI6 after an IADDIU of VI6", {{0xF8, Nop, Iaddiu(6, 0, 0x10)}, {0x100, Nop, Jr(6)}, {0x108, Nop, Nothing}, {0x40, Nop | Ebit, Iaddiu(2, 0, 1)}, {0x80, Nop | Ebit, Iaddiu(2, 0, 3)}}, 2, 3},
		{"JALR VI6, VI6 with VI6 cached two pairs before", {{0xF0, Nop, Iaddiu(6, 0, 0x10)}, {0xF8, Nop, Nothing}, {0x100, Nop, Jalr(6, 6)}, {0x108, Nop, Nothing}, {0x40, Nop | Ebit, Iaddiu(2, 0, 1)}, {0x80, Nop | Ebit, Iaddiu(2, 0, 3)}, {0x110, Nop | Ebit, Iaddiu(2, 0, 2)}}, 2, 3},
		{"JALR VI6, VI6 with the target reading VI6", {{0x100, Nop, Jalr(6, 6)}, {0x108, Nop, Nothing}, {0x40, Nop | Ebit, Iaddiu(2, 6, 0)}, {0x110, Nop | Ebit, Iaddiu(2, 0, 2)}}, 2, 0x22},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Write(c.program);
		for (int r = 1; r < 16; ++r)
			Regs().VI[r].UL = 0;
		Regs().VI[1].UL = 1;
		Regs().VI[3].UL = 0x8000;
		Regs().VI[5].UL = 9;
		Regs().VI[6].UL = Regs().VI[7].UL = 0x40 / 8;
		ExpectSame(c.program.front().at);
		EXPECT_EQ(Regs().VI[c.reg].UL, c.expected);
	}
}

TEST_P(SuperVuDifferentialTest, RegisterJumpTargetsWrapInsideMicroMemory)
{
	// JR VI1 = 0x900 goes to 0x4800 masked to micro memory: 0x800 on both units.
	Regs().VI[1].UL = 0x900;
	Write({{0x00, Nop, Jr(1)}, {0x08, Nop, Nothing}, {0x800, Nop | Ebit, Iaddiu(2, 0, 7)}, {0x808, Nop, Nothing}});
	RunSuperVu(0);
	EXPECT_EQ(Regs().VI[2].UL, 7u);
	EXPECT_EQ(Regs().VI[REG_TPC].UL, 0x810u);
	// JALR VI3 = 0x300: 0x1800, which VU0 masks to 0x800.
	const uint32_t target = unit ? 0x1800 : 0x800;
	Regs().VI[3].UL = 0x300;
	Regs().VI[2].UL = 0;
	Write({{0x00, Nop, Jalr(4, 3)}, {0x08, Nop, Nothing}, {target, Nop | Ebit, Iaddiu(2, 0, 9)}, {target + 8, Nop, Nothing}});
	RunSuperVu(0);
	EXPECT_EQ(Regs().VI[2].UL, 9u);
	EXPECT_EQ(Regs().VI[4].UL, 2u) << "the link: the pair after the delay slot";
	EXPECT_EQ(Regs().VI[REG_TPC].UL, target + 16);
}

TEST_P(SuperVuDifferentialTest, ABranchToItsOwnBlockLeavesAtTheBudget)
{
	Write({{0x40, Nop, Iaddiu(1, 1, 1)}, {0x48, Nop, B((uint32_t)-2)}, {0x50, Nop, Iaddiu(2, 2, 1)}});
	Regs().VI[REG_TPC].UL = 0x40;
	VU0.VI[REG_VPU_STAT].UL |= harness.RunningBit();
	rec->Execute(500);
	EXPECT_TRUE(VU0.VI[REG_VPU_STAT].UL & harness.RunningBit());
	EXPECT_EQ(Regs().VI[REG_TPC].UL, 0x40u) << "the B's target";
	EXPECT_EQ(Regs().VI[1].UL, Regs().VI[2].UL) << "whole passes only";
	EXPECT_GE(Regs().cycleCount, 500u);
	VU0.VI[REG_VPU_STAT].UL = 0;
}

// A branch in a branch's delay slot goes where the interpreter goes: one
// pair where the first branch led (the interpreter also runs the pair after
// it, a documented divergence: a NOP there), then the second's target; with
// the first not taken, the second's own delay slot, then its target.
TEST_P(SuperVuDifferentialTest, BranchesInBranchDelaySlots)
{
	struct Case
	{
		const char* name;
		std::vector<Pair> program;
	};
	// First target 0x40 (VI8 += 1), second target 0x80 (VI9 += 1, end).
	const std::vector<Pair> targets = {{0x40, Nop, Iaddiu(8, 8, 1)}, {0x48, Nop, LowerNop}, {0x50, Nop | Ebit, Iaddiu(10, 0, 1)},
		{0x58, Nop, LowerNop}, {0x80, Nop, Iaddiu(9, 9, 1)}, {0x88, Nop | Ebit, LowerNop}, {0x90, Nop, LowerNop}};
	auto with = [&](std::vector<Pair> pairs) {
		pairs.insert(pairs.end(), targets.begin(), targets.end());
		return pairs;
	};
	const Case cases[] = {
		{"B in the delay slot of a taken IBNE", with({{0x00, Nop, Ibne(2, 1, 7)}, {0x08, Nop, B(14)}, {0x10, Nop, Iaddiu(11, 0, 1)}})},
		{"B in the delay slot of an untaken IBNE", with({{0x00, Nop, Ibne(1, 1, 7)}, {0x08, Nop, B(14)}, {0x10, Nop, Iaddiu(11, 0, 1)}})},
		{"taken IBEQ in the delay slot of a taken IBNE", with({{0x00, Nop, Ibne(2, 1, 7)}, {0x08, Nop, Ibeq(1, 1, 14)}, {0x10, Nop, Iaddiu(11, 0, 1)}, {0x18, Nop | Ebit, LowerNop}})},
		{"untaken IBEQ in the delay slot of a taken IBNE", with({{0x00, Nop, Ibne(2, 1, 7)}, {0x08, Nop, Ibeq(2, 1, 14)}, {0x10, Nop, Iaddiu(11, 0, 1)}, {0x18, Nop | Ebit, LowerNop}})},
		{"taken IBEQ in the delay slot of an untaken IBNE", with({{0x00, Nop, Ibne(1, 1, 7)}, {0x08, Nop, Ibeq(1, 1, 14)}, {0x10, Nop, Iaddiu(11, 0, 1)}, {0x18, Nop | Ebit, LowerNop}})},
		{"BAL in the delay slot of a taken IBNE", with({{0x00, Nop, Ibne(2, 1, 7)}, {0x08, Nop, Bal(5, 14)}})},
		{"BAL in the delay slot of an untaken IBNE", with({{0x00, Nop, Ibne(1, 1, 7)}, {0x08, Nop, Bal(5, 14)}, {0x10, Nop, LowerNop}})},
		{"B in the delay slot of B", with({{0x00, Nop, B(7)}, {0x08, Nop, B(14)}})},
		{"JR in the delay slot of B", with({{0x00, Nop, B(7)}, {0x08, Nop, Jr(3)}})},
		{"JALR in the delay slot of B", with({{0x00, Nop, B(7)}, {0x08, Nop, Jalr(6, 3)}})},
		{"B in the delay slot of JR", with({{0x00, Nop, Jr(4)}, {0x08, Nop, B(14)}})},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Write(c.program);
		for (int r = 1; r < 16; ++r)
			Regs().VI[r].UL = 0;
		Regs().VI[1].UL = 1;
		Regs().VI[2].UL = 2;
		Regs().VI[3].UL = 0x80 / 8;
		Regs().VI[4].UL = 0x40 / 8;
		ExpectSame(0);
	}
}

// Random VI arithmetic with forward conditional branches on its results
// (never one in another's delay slot, and none right after a VI write in
// the pair run before it, the delay slots writing none: see the documented
// divergences), beside random FMAC uppers.
TEST_P(SuperVuDifferentialTest, RandomIntegerAndBranchPrograms)
{
	KvTest::VuRandomUpper random(555 + unit);
	constexpr uint32_t Length = 24;
	for (int round = 0; round < 300; ++round)
	{
		SCOPED_TRACE(round);
		std::vector<Pair> pairs;
		for (uint32_t i = 0; i < Length; ++i)
		{
			const bool afterBranch = !pairs.empty() && ((pairs.back().lower >> 25) & 0x70) == 0x20;
			uint32_t lower = i % 3 == 2 || afterBranch ? LowerNop : random.IntegerLower();
			if (i % 3 == 0 && i + 2 < Length && random.Below(2) == 0)
			{
				const uint32_t offset = random.Below(Length - i - 1); // target at most the end pair
				const uint32_t s = random.Below(16), t = random.Below(16);
				static const uint32_t ops[] = {40, 41, 44, 45, 46, 47};
				lower = LowerFields(ops[random.Below(6)], 0, t, s, offset);
			}
			pairs.push_back({8 * i, random.Below(2) ? random.SuperVuWord() : Nop, lower});
		}
		// Out through JR (which keeps the last flags) to the end at 0x300.
		pairs.push_back({8 * Length, Nop, Iaddiu(15, 0, 0x300 / 8)});
		pairs.push_back({8 * Length + 8, Nop, LowerNop});
		pairs.push_back({8 * Length + 16, Upper(40, 15, 2, 1, 0), Jr(15)});
		pairs.push_back({8 * Length + 24, Nop, LowerNop});
		pairs.push_back({0x300, Nop | Ebit, LowerNop});
		Write(pairs);
		random.FillRegisters(Regs());
		for (int r = 1; r < 16; ++r)
			Regs().VI[r].UL = random.Below(4) == 0 ? 0 : random.Below(0x10000);
		if (!ExpectSameListingTheProgram(pairs))
			break;
	}
}

// The load, store and VF/VI move emitters: the unit's address wrap, VU0's
// window onto VU1's registers, the register-stepping forms, VF0 and VI0.
TEST_P(SuperVuDifferentialTest, LoadsStoresAndMoves)
{
	using VuEnc::LowerExt;
	using VuEnc::LowerFields;
	const auto lq = [](uint32_t dest, uint32_t ft, uint32_t is, int32_t imm) { return LowerFields(0, dest, ft, is, (uint32_t)imm); };
	const auto sq = [](uint32_t dest, uint32_t fs, uint32_t it, int32_t imm) { return LowerFields(1, dest, it, fs, (uint32_t)imm); };
	const auto ilw = [](uint32_t dest, uint32_t it, uint32_t is, int32_t imm) { return LowerFields(4, dest, it, is, (uint32_t)imm); };
	const auto isw = [](uint32_t dest, uint32_t it, uint32_t is, int32_t imm) { return LowerFields(5, dest, it, is, (uint32_t)imm); };
	const auto lqi = [](uint32_t dest, uint32_t ft, uint32_t is) { return LowerExt(60, 13, dest, ft, is); };
	const auto sqi = [](uint32_t dest, uint32_t fs, uint32_t it) { return LowerExt(61, 13, dest, it, fs); };
	const auto lqd = [](uint32_t dest, uint32_t ft, uint32_t is) { return LowerExt(62, 13, dest, ft, is); };
	const auto sqd = [](uint32_t dest, uint32_t fs, uint32_t it) { return LowerExt(63, 13, dest, it, fs); };
	const auto ilwr = [](uint32_t dest, uint32_t it, uint32_t is) { return LowerExt(62, 15, dest, it, is); };
	const auto iswr = [](uint32_t dest, uint32_t it, uint32_t is) { return LowerExt(63, 15, dest, it, is); };
	const auto move = [](uint32_t dest, uint32_t ft, uint32_t fs) { return LowerExt(60, 12, dest, ft, fs); };
	const auto mr32 = [](uint32_t dest, uint32_t ft, uint32_t fs) { return LowerExt(61, 12, dest, ft, fs); };
	const auto mfir = [](uint32_t dest, uint32_t ft, uint32_t is) { return LowerExt(61, 15, dest, ft, is); };
	const auto mtir = [](uint32_t fsf, uint32_t it, uint32_t fs) { return LowerExt(60, 15, fsf, it, fs); };
	struct Case
	{
		const char* name;
		std::vector<uint32_t> lowers;
	};
	// VI1 = 0x3FF, VI2 = 0x400, VI3 = 0x420, VI4 = 0x3F1, VI5 = 0x8000, VI6 = 0x10, VI7 = 0xFFFF.
	const Case cases[] = {
		{"LQ 1(VI1): 0x3FF + 1 wraps to 0", {lq(0xF, 28, 1, 1)}},
		{"LQ (VI2) and 0x20(VI2): VU0's window, VU1 memory beyond 4 KB", {lq(0xF, 28, 2, 0), lq(0xF, 29, 2, 0x20)}},
		{"LQ (VI3), LQ.yw 0x3F(VI3)", {lq(0xF, 28, 3, 0), lq(0x5, 29, 3, 0x3F)}},
		{"LQ -1(VI4) reaches 0x3F0", {lq(0xF, 28, 4, -1)}},
		{"LQ of VF0 and from VI0 with an offset", {lq(0xF, 0, 6, 0), lq(0xA, 28, 0, 0x123)}},
		{"LQ and SQ through VI7 = 0xFFFF", {lq(0xF, 28, 7, 2), sq(0xF, 28, 7, 0x7FF)}},
		{"SQ of VF0, SQ.xz", {sq(0xF, 0, 6, 0), sq(0xA, 28, 6, 1)}},
		{"SQ into the window at 0x400 + 0x3F", {sq(0xF, 28, 2, 0x3F), sq(0x3, 29, 3, 1)}},
		{"LQI VF0 steps VI6; LQI, SQI, LQD, SQD", {lqi(0xF, 0, 6), lqi(0xC, 28, 6), sqi(0xF, 28, 6), lqd(0x3, 29, 1), sqd(0xF, 29, 1)}},
		{"LQI and SQD across the 16-bit wrap", {lqi(0xF, 28, 7), sqd(0xF, 28, 7), sqd(0xF, 28, 7)}},
		{"ISW.xz, ISWR of VI0 and VI5", {isw(0xA, 5, 6, 3), iswr(0xF, 0, 6), iswr(0x1, 5, 1)}},
		{"ILW, ILWR one lane; ILW into VI0", {ilw(0x2, 8, 6, -2), ilwr(0x8, 9, 4), ilw(0x4, 0, 6, 0)}},
		{"ILW.xyzw takes the last lane", {ilw(0xF, 8, 6, 1)}},
		{"MFIR 0x8000 sign-extends; MFIR of VI0", {mfir(0xF, 28, 5), mfir(0x9, 29, 0)}},
		{"MTIR 1.0 keeps its low 16 bits; MTIR .w into VI8", {mtir(0, 8, 27), mtir(3, 9, 26), mtir(1, 0, 26)}},
		{"MOVE.xw, MOVE into VF0", {move(0x9, 28, 26), move(0xF, 0, 26), move(0xF, 27, 27)}},
		{"MR32 in place and to another register", {mr32(0xF, 26, 26), mr32(0x5, 28, 27), mr32(0x8, 29, 29)}},
		{"a loaded VI forms the next address", {ilwr(0x1, 8, 6), lq(0xF, 28, 8, 0), iswr(0x2, 8, 8)}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<Pair> pairs;
		uint32_t at = 0;
		for (uint32_t lower : c.lowers)
			pairs.push_back({at += 8, Nop, lower});
		pairs.push_back({at + 8, Nop | Ebit, Nothing});
		Write(pairs);
		const uint32_t vi[] = {0, 0x3FF, 0x400, 0x420, 0x3F1, 0x8000, 0x10, 0xFFFF};
		for (int r = 1; r < 16; ++r)
			Regs().VI[r].UL = r < 8 ? vi[r] : 0;
		uint32_t* data = reinterpret_cast<uint32_t*>(Regs().dataMemory);
		for (uint32_t i = 0; i < MicroSize() / 4; ++i)
			data[i] = i * 0x01010101u + 0x10203;
		for (int r = 26; r < 30; ++r)
			for (int f = 0; f < 4; ++f)
				Regs().VF[r].UL[f] = 0x3F800000u + (uint32_t)(r * 16 + f);
		Regs().VF[27].UL[0] = 0x3F800000; // 1.0
		for (int r = 1; r < 32; ++r)
			VU1.VF[r].UL[2] = 0xA0000000u + (uint32_t)r; // what VU0's window sees
		ExpectSame(8);
	}
}

// Random programs of loads, stores and moves over all of data memory,
// between random FMAC ops.
TEST_P(SuperVuDifferentialTest, RandomLoadStoreAndMovePrograms)
{
	KvTest::VuRandomUpper random(9100 + unit);
	KvTest::VuRandomLower lowers(random, unit);
	constexpr uint32_t Length = 24;
	for (int round = 0; round < 300; ++round)
	{
		SCOPED_TRACE(round);
		std::vector<Pair> pairs;
		for (uint32_t i = 0; i < Length; ++i)
			pairs.push_back({8 * i, random.Below(2) ? random.SuperVuWord() : Nop, lowers.MemoryOrMove()});
		// A last full ADD, then out through JR, which keeps the last flags.
		pairs.push_back({8 * Length, Upper(40, 15, 2, 1, 0), LowerNop});
		pairs.push_back({8 * Length + 8, Nop, Jr(15)});
		pairs.push_back({8 * Length + 16, Nop, LowerNop});
		pairs.push_back({0x300, Nop | Ebit, LowerNop});
		Write(pairs);
		random.FillRegisters(Regs());
		lowers.FillRegisters(Regs(), MicroSize());
		Regs().VI[15].UL = 0x300 / 8;
		if (!ExpectSameListingTheProgram(pairs))
			break;
	}
}

// The flag-register ops at every distance (0-5 pairs) from the FMAC ops and
// the FCSET whose flags they read, with the second FMAC op's flags its only
// result (always computed) or beside a VF result (computed only when a flag
// read sees them); results into VI0 change nothing. The status reads leave
// the sticky Z and S bits out (FSOR sets them): their timing is a listed
// divergence.
TEST_P(SuperVuDifferentialTest, FlagOpsAtEveryDistanceFromTheirWriters)
{
	using VuEnc::LowerFields;
	const auto imm12 = [](uint32_t op, uint32_t it, uint32_t imm) {
		return Lower(op, (imm & 0x800) << 10 | it << 16 | (imm & 0x7FF));
	};
	const auto mac = [](uint32_t op, uint32_t it, uint32_t is) { return Lower(op, it << 16 | is << 11); };
	struct Case
	{
		const char* name;
		uint32_t lower;
	};
	const Case cases[] = {
		{"FCOR 0xFFFF00", Lower(19, 0xFFFF00)},
		{"FCOR 0", Lower(19, 0)},
		{"FCEQ 0x000041", Lower(16, 0x000041)},
		{"FCAND 0x0000FF", Lower(18, 0xFF)},
		{"FCGET VI3", Lower(28, 3 << 16)},
		{"FCGET VI0", Lower(28, 0)},
		{"FCSET 0xABCDEF", Lower(17, 0xABCDEF)},
		{"FSSET 0x03F", imm12(21, 0, 0x03F)},
		{"FSSET 0xFC0", imm12(21, 0, 0xFC0)},
		{"FSAND VI3, 0xF3F", imm12(22, 3, 0xF3F)},
		{"FSOR VI3, 0x8C0", imm12(23, 3, 0x8C0)},
		{"FSEQ VI3, 0x082", imm12(20, 3, 0x082)},
		{"FSEQ VI3, 0x002 (the start's status)", imm12(20, 3, 0x002)},
		{"FSAND VI0", imm12(22, 0, 0xFFF)},
		{"FMEQ VI3, VI3", mac(24, 3, 3)},
		{"FMEQ VI4, VI0", mac(24, 4, 0)},
		{"FMAND VI4, VI5", mac(26, 4, 5)},
		{"FMOR VI4, VI0", mac(27, 4, 0)},
		{"FMOR VI0, VI5", mac(27, 0, 5)},
	};
	for (const Case& c : cases)
		for (uint32_t second : {0u, 5u})
			for (uint32_t distance = 0; distance < 6; ++distance)
			{
				SCOPED_TRACE(std::string(c.name) + " at distance " + std::to_string(distance) + ", second result in VF" +
					std::to_string(second));
				const uint32_t secondAdd = Add(second, 2, 2, 0x5);
				// FCSET four pairs or more before the clip reads (SuperVU shows it
				// four cycles on, the interpreter at once: a listed divergence).
				std::vector<Pair> pairs = {
					{0x00, Nop, Lower(17, 0x000041)},
					{0x18, Add(4, 1, 2), LowerNop},
					{0x20, secondAdd, LowerNop},
				};
				pairs.push_back({0x20 + 8 * distance, distance == 0 ? secondAdd : Nop, c.lower});
				// Out through JR, which keeps the last flags.
				pairs.push_back({0x50, Nop, Jr(15)});
				pairs.push_back({0x58, Nop, LowerNop});
				pairs.push_back({0x300, Nop | Ebit, LowerNop});
				Write(pairs);
				for (int r = 1; r < 16; ++r)
					Regs().VI[r].UL = 0;
				Regs().VI[3].UL = 0x00F0;
				Regs().VI[5].UL = 0x0F0F;
				Regs().VI[15].UL = 0x300 / 8;
				Regs().VI[REG_STATUS_FLAG].UL = 0x002;
				Regs().VI[REG_MAC_FLAG].UL = 0x0010;
				Regs().VI[REG_CLIP_FLAG].UL = 0xFFFFFF;
				Regs().VF[1].F[0] = 1.0f;
				Regs().VF[1].F[2] = -2.0f;
				Regs().VF[2].F[0] = -3.0f;
				Regs().VF[2].F[1] = 0.0f;
				ExpectSame(0);
			}
}

// The flag ops' edge cases on flags set before the program: FCOR's carry
// test, the clip bits FCEQ and FCGET leave out, the sticky bits FSSET sets
// and clears (read back four pairs on), FMEQ into its own source.
TEST_P(SuperVuDifferentialTest, FlagOpEdgeCases)
{
	const auto imm12 = [](uint32_t op, uint32_t it, uint32_t imm) {
		return Lower(op, (imm & 0x800) << 10 | it << 16 | (imm & 0x7FF));
	};
	const uint32_t fmeq33 = Lower(24, 3 << 16 | 3 << 11);
	struct Case
	{
		const char* name;
		uint32_t clip, status, mac, vi3;
		uint32_t lower;
		uint32_t reg, expected;
	};
	const Case cases[] = {
		{"FCOR 0 of 0x00FFFFFF", 0x00FFFFFF, 0, 0, 0, Lower(19, 0), 1, 1},
		{"FCOR 1 of 0x00FFFFFE", 0x00FFFFFE, 0, 0, 0, Lower(19, 1), 1, 1},
		{"FCOR 0xFFFFFE of 0", 0, 0, 0, 0, Lower(19, 0xFFFFFE), 1, 0},
		{"FCEQ of another value", 0x00000041, 0, 0, 0, Lower(16, 0x42), 1, 0},
		{"FCGET gives clip bits 0-11", 0xABCDEF, 0, 0, 0, Lower(28, 3 << 16), 3, 0xDEF},
		{"FSSET 0x03F clears every sticky bit", 0, 0xFFF, 0, 0, imm12(21, 0, 0x03F), 4, 0x03F},
		{"FSSET 0xFC0 sets every sticky bit", 0, 0x001, 0, 0, imm12(21, 0, 0xFC0), 4, 0xFC1},
		{"FMEQ VI3, VI3 equal", 0, 0, 0x1234, 0x1234, fmeq33, 3, 1},
		{"FMEQ VI3, VI3 unequal", 0, 0, 0x1234, 0x1235, fmeq33, 3, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Write({{0x08, Nop, c.lower}, {0x30, Nop, imm12(22, 4, 0xFFF)}, {0x38, Nop | Ebit, Nothing}});
		for (int r = 1; r < 16; ++r)
			Regs().VI[r].UL = 0;
		Regs().VI[3].UL = c.vi3;
		Regs().VI[REG_CLIP_FLAG].UL = c.clip;
		Regs().VI[REG_STATUS_FLAG].UL = c.status;
		Regs().VI[REG_MAC_FLAG].UL = c.mac;
		ExpectSame(8);
		EXPECT_EQ(Regs().VI[c.reg].UL, c.expected);
	}
	// Clip bits 24-31 (which a CLIP can shift there in SuperVU's cells, and
	// which the interpreter's clip flag never holds): SuperVU alone.
	Write({{0x08, Nop, Lower(16, 0x41)}, {0x10, Nop | Ebit, Nothing}});
	Regs().VI[REG_CLIP_FLAG].UL = 0xFF000041;
	RunSuperVu(8);
	EXPECT_EQ(Regs().VI[1].UL, 1u) << "FCEQ leaves clip bits 24-31 out";
}

namespace
{
	using VuEnc::LowerExt;

	uint32_t Rnext(uint32_t dest, uint32_t ft) { return LowerExt(60, 16, dest, ft, 0); }
	uint32_t Rget(uint32_t dest, uint32_t ft) { return LowerExt(61, 16, dest, ft, 0); }
	uint32_t Rinit(uint32_t fsf, uint32_t fs) { return LowerExt(62, 16, fsf, 0, fs); }
	uint32_t Rxor(uint32_t fsf, uint32_t fs) { return LowerExt(63, 16, fsf, 0, fs); }

	// One step of R's generator: the new bit 0 is bit 4 XOR bit 22.
	uint32_t NextR(uint32_t r)
	{
		return (((r << 1) ^ (r >> 4) ^ (r >> 22)) & 1) | ((r << 1) & 0x7FFFFE) | 0x3F800000;
	}
} // namespace

// The R ops: RINIT keeps a lane's mantissa under 1.0's exponent, RNEXT steps
// the 23-bit shift register, RXOR mixes a lane in, RGET copies R into the
// dest lanes. R stays in a host register from op to op, beside the
// upper ops and across a branch to another block.
TEST_P(SuperVuDifferentialTest, RandomNumberOps)
{
	// VF1 = (5.0, -1.5, +Fmax, 1.0 + a mantissa), VF2 = (R's start, a negative pattern, 0, 0).
	const uint32_t start = 0x3F812345;
	struct Case
	{
		const char* name;
		uint32_t r;
		std::vector<Pair> program; // from 0x08
		uint32_t expectedR;
	};
	const Case cases[] = {
		{"RINIT 5.0", start, {{0x08, Nop, Rinit(0, 1)}}, 0x3FA00000},
		{"RINIT -1.5", start, {{0x08, Nop, Rinit(1, 1)}}, 0x3FC00000},
		{"RINIT +Fmax", start, {{0x08, Nop, Rinit(2, 1)}}, 0x3FFFFFFF},
		{"RNEXT from state 0", 0x3F800000, {{0x08, Nop, Rnext(0xF, 28)}}, 0x3F800000},
		{"RNEXT from bit 4", 0x3F800010, {{0x08, Nop, Rnext(0xF, 28)}}, 0x3F800021},
		{"RNEXT from bit 22", 0x3FC00000, {{0x08, Nop, Rnext(0x8, 28)}}, 0x3F800001},
		{"RXOR with R's own pattern", start, {{0x08, Nop, Rxor(0, 2)}}, 0x3F800000},
		{"RXOR of a negative pattern", start, {{0x08, Nop, Rxor(1, 2)}}, 0x3F812344},
		{"RGET.y VF5", start, {{0x08, Nop, Rget(0x4, 5)}}, start},
		{"RGET into VF0 and with no lane", start, {{0x08, Nop, Rget(0xF, 0)}, {0x10, Nop, Rget(0, 5)}}, start},
		{"RINIT, RNEXT three times, RXOR, RGET",
			{start},
			{{0x08, Nop, Rinit(3, 1)}, {0x10, Nop, Rnext(0x8, 28)}, {0x18, Nop, Rnext(0x6, 29)}, {0x20, Nop, Rnext(0xF, 30)},
				{0x28, Nop, Rxor(3, 1)}, {0x30, Nop, Rget(0x9, 31)}},
			NextR(NextR(NextR(0x3F812345))) ^ 0x3F812345 ^ 0x3F800000},
		// Exact sums: SuperVU's adds round toward zero, the interpreter's to nearest.
		{"RNEXT beside upper ops", start,
			{{0x08, Add(16, 1, 1), Rnext(0xF, 28)}, {0x10, Add(17, 28, 28), Rnext(0x3, 29)}, {0x18, Add(18, 1, 2), Rget(0xF, 30)}},
			NextR(NextR(start))},
		{"RINIT of the register the pair's upper op writes", start, {{0x08, Add(1, 2, 2), Rinit(0, 1)}}, 0x3FA00000},
		{"RXOR of the register an emitted upper op writes", start,
			{{0x08, Max(2, 1, 1), Rxor(0, 2)}, {0x10, Max(3, 1, 1), Rget(0xF, 28)}}, 0x3F800000},
		{"R across a branch to another block", start,
			{{0x08, Nop, Rnext(0xF, 28)}, {0x10, Nop, B(2)}, {0x18, Nop, Rnext(0xF, 29)}, {0x28, Nop, Rnext(0x1, 30)},
				{0x30, Nop, Rget(0x2, 31)}},
			NextR(NextR(NextR(start)))},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<Pair> pairs = c.program;
		pairs.push_back({0x38, Nop | Ebit, Nothing});
		Write(pairs);
		const float vf1[4] = {5.0f, -1.5f, 0.0f, 0.0f};
		for (int f = 0; f < 4; ++f)
		{
			Regs().VF[1].F[f] = vf1[f];
			Regs().VF[5].F[f] = float(f + 1);
			for (int r = 28; r < 32; ++r)
				Regs().VF[r].UL[f] = 0x40000000u + (uint32_t)(r * 4 + f);
		}
		Regs().VF[1].UL[2] = 0x7F7FFFFF;
		Regs().VF[1].UL[3] = 0x3F812345;
		Regs().VF[2].UL[0] = start;
		Regs().VF[2].UL[1] = 0xBF800001;
		Regs().VI[REG_R].UL = c.r;
		ExpectSame(8);
		EXPECT_EQ(Regs().VI[REG_R].UL, c.expectedR) << std::hex << Regs().VI[REG_R].UL;
	}
	EXPECT_EQ(Regs().VF[31].UL[2], Regs().VI[REG_R].UL) << "RGET.z";
	EXPECT_EQ(Regs().VF[31].UL[1], 0x40000000u + 31 * 4 + 1) << "lane y kept";
}

// RNEXT.xyzw VF0 advances R and writes no VF register (the interpreter does
// nothing for it, a listed divergence: SuperVU alone).
TEST_P(SuperVuDifferentialTest, RnextIntoVf0AdvancesROnly)
{
	Write({{0x08, Nop, Rnext(0xF, 0)}, {0x10, Nop, Rnext(0xF, 0)}, {0x18, Nop | Ebit, Nothing}});
	Regs().VI[REG_R].UL = 0x3F800010;
	RunSuperVu(8);
	EXPECT_EQ(Regs().VI[REG_R].UL, NextR(0x3F800021));
	EXPECT_EQ(Regs().VF[0].UL[0] | Regs().VF[0].UL[1] | Regs().VF[0].UL[2], 0u);
	EXPECT_EQ(Regs().VF[0].UL[3], 0x3F800000u);
}

// Random sequences of R ops beside random FMAC ops and integer ops.
TEST_P(SuperVuDifferentialTest, RandomRSequences)
{
	KvTest::VuRandomUpper random(4242 + unit);
	KvTest::VuRandomLower lowers(random, unit);
	constexpr uint32_t Length = 24;
	for (int round = 0; round < 300; ++round)
	{
		SCOPED_TRACE(round);
		std::vector<Pair> pairs;
		for (uint32_t i = 0; i < Length; ++i)
			pairs.push_back({8 * i, random.Below(2) ? random.SuperVuWord() : Nop,
				random.Below(4) ? lowers.RandomNumber() : random.IntegerLower()});
		// Out through JR (the integer ops may have changed VI15) to the end at 0x300.
		pairs.push_back({8 * Length, Nop, Iaddiu(15, 0, 0x300 / 8)});
		pairs.push_back({8 * Length + 8, Nop, LowerNop});
		pairs.push_back({8 * Length + 16, Upper(40, 15, 2, 1, 0), Jr(15)});
		pairs.push_back({8 * Length + 24, Nop, LowerNop});
		pairs.push_back({0x300, Nop | Ebit, LowerNop});
		Write(pairs);
		random.FillRegisters(Regs());
		lowers.FillRegisters(Regs(), MicroSize());
		Regs().VI[15].UL = 0x300 / 8;
		if (!ExpectSameListingTheProgram(pairs))
			break;
	}
}

namespace
{
	bool IsFsset(uint32_t lower) { return lower >> 25 == 21; }
	bool IsFcset(uint32_t lower) { return lower >> 25 == 17; }
	bool ReadsClip(uint32_t lower)
	{
		const uint32_t op = lower >> 25;
		return op == 16 || op == 18 || op == 19 || op == 28;
	}

	// Whether a lane the word writes gets a -0.0 from the sources in vu
	// (a zero times a negative factor): the interpreter sets that lane's MAC
	// sign bit and the status S, SS, SuperVU neither (and by VF00's x, y or
	// z it gives +0.0), both listed divergences. For IndependentFmac's ops.
	bool GivesMinusZero(uint32_t word, const VuRegisters& vu)
	{
		const uint32_t op = word & 63, mask = (word >> 21) & 15;
		const uint32_t ft = (word >> 16) & 31, fs = (word >> 11) & 31;
		const bool broadcast = op < 40;
		for (int lane = 0; lane < 4; ++lane)
		{
			if (!(mask & (8 >> lane)))
				continue;
			const float s = vu.VF[fs].F[lane], t = vu.VF[ft].F[broadcast ? op & 3 : lane];
			const uint32_t family = broadcast ? op >> 2 : op;
			const float result = family == 0 || family == 40 ? s + t : family == 1 || family == 44 ? s - t
																								   : s * t;
			if (result == 0.0f && std::signbit(result))
				return true;
		}
		return false;
	}

	// An FMAC op of sources VF0-VF15 (which no op writes, so none waits),
	// its result in VF16-VF27 or VF0 (its flags its only result), redrawn
	// while it gives a -0.0 from the sources in vu.
	uint32_t IndependentFmac(KvTest::VuRandomUpper& random, const VuRegisters& vu)
	{
		static const uint32_t ops[] = {40, 42, 44, 0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27};
		uint32_t word;
		do
			word = Upper(ops[random.Below(sizeof(ops) / sizeof(ops[0]))], random.Dest(), random.Source(), random.Source(),
				random.Below(3) ? random.Result() : 0);
		while (GivesMinusZero(word, vu));
		return word;
	}
} // namespace

// Random flag-register ops at every distance from the FMAC ops and FCSETs
// that write their flags, with the order the listed divergences ask for:
// no upper op in an FSSET's pair or the three before it, no clip read in the
// three pairs after an FCSET, no FMAC result of -0.0 (the registers come
// first, so the FMAC ops can be drawn against them).
TEST_P(SuperVuDifferentialTest, RandomFlagOpPrograms)
{
	KvTest::VuRandomUpper random(7300 + unit);
	KvTest::VuRandomLower lowers(random, unit);
	constexpr uint32_t Length = 32;
	for (int round = 0; round < 300; ++round)
	{
		SCOPED_TRACE(round);
		random.FillRegisters(Regs());
		lowers.FillRegisters(Regs(), MicroSize());
		Regs().VI[15].UL = 0x300 / 8;
		Regs().VI[REG_STATUS_FLAG].UL = random.Below(0x1000);
		Regs().VI[REG_MAC_FLAG].UL = random.Below(0x100);
		Regs().VI[REG_CLIP_FLAG].UL = random.Below(0x1000000);
		std::vector<Pair> pairs;
		int clipShadow = 0;
		for (uint32_t i = 0; i < Length; ++i)
		{
			uint32_t upper = random.Below(2) ? IndependentFmac(random, Regs()) : Nop;
			uint32_t lower = random.Below(3) ? lowers.FlagOp() : LowerNop;
			if (clipShadow > 0 && ReadsClip(lower))
				lower = LowerNop;
			if (IsFsset(lower))
			{
				upper = Nop;
				for (size_t back = 1; back <= 3 && back <= pairs.size(); ++back)
					pairs[pairs.size() - back].upper = Nop;
			}
			clipShadow = IsFcset(lower) ? 3 : std::max(clipShadow - 1, 0);
			pairs.push_back({8 * i, upper, lower});
		}
		pairs.push_back({8 * Length, Upper(40, 15, 2, 1, 0), LowerNop});
		pairs.push_back({8 * Length + 8, Nop, Jr(15)});
		pairs.push_back({8 * Length + 16, Nop, LowerNop});
		pairs.push_back({0x300, Nop | Ebit, LowerNop});
		Write(pairs);
		if (!ExpectSameListingTheProgram(pairs))
			break;
	}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuDifferentialTest, ::testing::Values(0u, 1u));
