// The EE recompiler against the interpreter: random straight-line streams
// and hand-made programs (loops, likely branches, calls, code that rewrites
// itself) from the same state must end in the same state.

#include "support/EeDifferential.h"

#include "memory/RecompiledCodePages.h"

#include <gtest/gtest.h>

namespace
{
	using namespace EeAsm;

	// These are the numbers the MIPS calling convention gives the registers, used both in
	// instruction fields and as indices into GPR.
	enum : uint32_t
	{
		t3 = 11,
		t4 = 12,
		t5 = 13,
		s0 = 16,
	};

	// The arguments follow assembly order, destination first, while R takes the destination last,
	// so they are reordered here. 0x21 is ADDU's function code.
	uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(0x21, rs, rt, rd); }
} // namespace

TEST_F(EeDifferential, RandomStraightLineStreamsEndAlike)
{
	// The seed alone fixes both the start state and the program, so the seed in the trace is
	// enough to replay a failure.
	for (uint32_t seed = 1; seed <= 150; ++seed)
	{
		SCOPED_TRACE(::testing::Message() << "seed " << seed);
		std::mt19937 rng(seed);
		const State start = RandomStart(rng);
		// The program is drawn after the start state from the same generator, so swapping the two
		// draws would change what every seed tests. The length argument ranges from 8 to 67.
		const std::vector<uint32_t> program = RandomStream(rng, 8 + rng() % 60);
		State interpreted, recompiled;
		ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
		ExpectSame(interpreted, recompiled);
		// Stopping at the first differing seed keeps the log to one program.
		if (HasFailure())
			break;
	}
}

TEST_F(EeDifferential, HandMadeProgramsEndAlike)
{
	const uint32_t base = ProgramBase;
	// Branch offsets count words from the delay slot. In the countdown loop the BNE is word 3, so
	// -3 leads back to word 1 and the body runs five times. In the call case JAL enters at base +
	// 16, JR at base + 20 returns to base + 8, and J at base + 12 leaves for base + 28. The word
	// at base + 16 therefore runs twice, first as the callee's entry and then as J's delay slot.
	RunEachAlike({
					 {"countdown loop",
						 {addiu(t0, zero, 5), addiu(t1, t1, 3), addiu(t0, t0, -1), bne(t0, zero, -3), addu(t2, t2, t1)}},
					 {"likely branch not taken skips its slot",
						 {addiu(t0, zero, 1), beql(t0, zero, 2), addiu(t1, zero, 7), addiu(t2, zero, 9)}},
					 {"likely branch taken runs its slot",
						 {addiu(t0, zero, 1), bnel(t0, zero, 2), addiu(t1, zero, 7), addiu(t2, zero, 9), nop()}},
					 {"call and return",
						 {jal(base + 16), nop(), addiu(t1, t1, 1), j(base + 28), ori(t2, zero, 0x55), jr(ra), addiu(t3, zero, 4),
							 nop()}},
					 {"long straight block over seven instructions",
						 {addiu(t0, zero, 1), addiu(t0, t0, 1), addiu(t0, t0, 1), addiu(t0, t0, 1), addiu(t0, t0, 1),
							 addiu(t0, t0, 1), addiu(t0, t0, 1), addiu(t0, t0, 1), addiu(t0, t0, 1)}},
					 {"store then load through a0", {addiu(t0, zero, 0x77), sw(t0, a0, 8), lw(t1, a0, 8), addu(t2, t1, t1)}},
				 },
		7);
}

TEST_F(EeDifferential, CodeThatRewritesItselfIsRecompiled)
{
	// The loop body's first word becomes ADDIU t3, t3, 100 after the first pass.
	const uint32_t patched = addiu(t3, t3, 100);
	// ORI zero-extends a 16-bit immediate, so loading the address in one instruction needs a
	// ProgramBase below 0x10000. The BNE is word 7, and its offset -4 leads to word 4, the word
	// the SW replaces. Adding a word before the loop head means changing the store's offset 16
	// too.
	const std::vector<uint32_t> program = {
		ori(t5, zero, ProgramBase),
		lui(t4, patched >> 16),
		ori(t4, t4, patched & 0xFFFF),
		addiu(t0, zero, 3),
		addiu(t3, t3, 1), // ProgramBase + 16, the loop head
		sw(t4, t5, 16),
		addiu(t0, t0, -1),
		bne(t0, zero, -4),
		nop(),
	};
	std::mt19937 rng(11);
	State start = RandomStart(rng);
	// The random start would leave t3 unknown; from zero, its final value tells which version of
	// the word ran on each pass.
	start.regs.GPR[t3].UD[0] = 0;
	State interpreted, recompiled;
	ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
	// The first pass adds 1 and the two passes after the rewrite add 100 each: 1 + 100 + 100 =
	// 201.
	EXPECT_EQ(interpreted.regs.GPR[t3].UD[0], 201u) << "the interpreter's own result";
	ExpectSame(interpreted, recompiled);
	// The table has one entry per 4 KB page, hence the shift by 12. Equal end states alone would
	// not show which mechanism noticed the rewrite.
	EXPECT_EQ(eeCodePageTable[ProgramBase >> 12].mode, uint32_t(CodePage_Manual))
		<< "the write fault made the page check itself";
}

// The documented divergence of a store into the running block: the word two
// ahead is rewritten while the recompiler's code of the block runs, so the
// old instruction runs there; everything else ends alike.
TEST_F(EeDifferential, AStoreIntoTheRunningBlockRunsTheOldWordOnTheRecompiler)
{
	const uint32_t patched = addiu(t3, t3, 100);
	// The SW is word 3 and its target is word 5, with a NOP between them. There is no branch, so
	// the store and the word it replaces lie in one straight run.
	const std::vector<uint32_t> program = {
		ori(t5, zero, ProgramBase),
		lui(t4, patched >> 16),
		ori(t4, t4, patched & 0xFFFF),
		sw(t4, t5, 20),
		nop(),
		addiu(t3, t3, 1), // ProgramBase + 20
	};
	std::mt19937 rng(29);
	State start = RandomStart(rng);
	start.regs.GPR[t3].UD[0] = 0;
	State interpreted, recompiled;
	ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
	EXPECT_EQ(interpreted.regs.GPR[t3].UD[0], 100u) << "the interpreter runs the new word";
	EXPECT_EQ(recompiled.regs.GPR[t3].UD[0], 1u) << "the recompiler the old one";
	// The expected difference is checked by the two lines above, then t3 is made equal so that
	// ExpectSame can still compare the rest of the state.
	recompiled.regs.GPR[t3] = interpreted.regs.GPR[t3];
	ExpectSame(interpreted, recompiled);
}

TEST_F(EeDifferential, LongSelfCheckingBlockCountsItsWeight)
{
	// A store into the program's own page makes the page check itself; the
	// loop body is then recompiled as self-checking blocks of more than 127
	// words, whose weight counter takes a 16-bit immediate, until the weight
	// overflows and the page is protected again.
	std::vector<uint32_t> program = {
		ori(t5, zero, ProgramBase),
		addiu(t0, zero, 3),
		sw(t0, t5, 0xF00), // ProgramBase + 8, the loop head
	};
	// With three words before and three after, the program takes 406 words, or 1624 bytes. The
	// store at offset 0xF00 (3840) thus hits the same page without overwriting code. A body of
	// more than about 950 words would run into it.
	const unsigned body = 400;
	for (unsigned i = 0; i < body; ++i)
		program.push_back(addiu(t3, t3, 1));
	program.push_back(addiu(t0, t0, -1));
	// The BNE is word 404 and offsets count from word 405, so -403 leads to word 2, the SW. The
	// loop thus stores into the page on each of its three passes.
	program.push_back(bne(t0, zero, -int32_t(body + 3)));
	program.push_back(nop());
	std::mt19937 rng(13);
	State start = RandomStart(rng);
	start.regs.GPR[t3].UD[0] = 0;
	State interpreted, recompiled;
	ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
	EXPECT_EQ(interpreted.regs.GPR[t3].UD[0], 3u * body) << "the interpreter's own result";
	ExpectSame(interpreted, recompiled);
}

TEST_F(EeDifferential, RandomBranchAndJumpShapesEndAlike)
{
	for (uint32_t seed = 1; seed <= 300; ++seed)
	{
		SCOPED_TRACE(::testing::Message() << "seed " << seed);
		std::mt19937 rng(seed);
		const State start = BranchStart(rng);
		const std::vector<uint32_t> program = RandomBranches(rng, 10 + rng() % 50);
		State interpreted, recompiled;
		ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
		ExpectSame(interpreted, recompiled);
		if (HasFailure())
			break;
	}
}

TEST_F(EeDifferential, HandMadeBranchShapesEndAlike)
{
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;
		uint64_t t0, t1; // start values
	};
	// Each case is built so that a wrong shortcut changes a register. With r31 at -1 BLTZAL must
	// branch, though the link it writes is positive; BGEZALL must not, for the same reason.
	// 0x100000000 has a zero low word but is positive in 64 bits, so BLEZ falls through, and
	// 0x80000000 is negative only when read as 32 bits, so BGTZ branches. An offset of 2 skips one
	// word after the delay slot.
	const Case cases[] = {
		{"BLTZAL on r31 tests the old r31", {R(0x21, t0, zero, ra), bltzal(ra, 2), nop(), addiu(t2, zero, 1), nop()},
			~0ull, 0},
		{"BGEZALL on r31 not taken", {R(0x21, t0, zero, ra), bgezall(ra, 2), addiu(t2, zero, 3), addiu(t3, zero, 1), nop()},
			~0ull, 0},
		{"JALR rd = rs jumps to the old value",
			{ori(a1, zero, ProgramBase + 16), jalr(a1, a1), addiu(t2, zero, 1), addiu(t3, zero, 2), nop()}, 0, 0},
		{"BNE with both known and equal", {addiu(t0, zero, 4), addiu(t1, zero, 4), bne(t0, t1, 2), addiu(t2, t2, 1), addiu(t3, zero, 5), nop()}, 0, 0},
		{"BLEZL with rs known to be 5", {addiu(t0, zero, 5), blezl(t0, 2), addiu(t2, zero, 1), addiu(t3, zero, 5), nop()},
			0, 0},
		{"BLEZ decided by the high word", {blez(t0, 2), nop(), addiu(t2, zero, 1), nop()}, 0x100000000ull, 0},
		{"BGTZ of 0x80000000", {bgtz(t0, 2), nop(), addiu(t2, zero, 1), nop()}, 0x80000000ull, 0},
		{"BEQ r5 r5 always branches", {beq(a1, a1, 2), nop(), addiu(t2, zero, 1), nop()}, 0, 0},
		{"BEQL r5 r5 runs its slot", {beql(a1, a1, 2), addiu(t3, zero, 9), addiu(t2, zero, 1), nop()}, 0, 0},
		{"delay slot writes the operand", {bne(t0, zero, 2), addiu(t0, zero, 0), addiu(t2, zero, 1), nop()}, 7, 0},
		{"BNEL taken and not taken",
			{bnel(t0, t1, 2), addiu(t2, t2, 1), addiu(t3, t3, 1), bnel(t1, zero, 2), addiu(t2, t2, 4), nop(), nop()}, 3, 0},
	};
	// One generator serves all cases, so each gets its own random registers, and inserting a case
	// changes the start states of those after it.
	std::mt19937 rng(17);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		State start = RandomStart(rng);
		start.regs.GPR[t0].UD[0] = c.t0;
		start.regs.GPR[EeAsm::t1].UD[0] = c.t1;
		State interpreted, recompiled;
		ASSERT_TRUE(RunBoth(c.words, start, interpreted, recompiled));
		ExpectSame(interpreted, recompiled);
	}
}

TEST_F(EeDifferential, ABranchAtAPagesLastWordTakesItsDelaySlotFromTheNextPage)
{
	// ProgramBase starts a page: the branch is its last word, the slot the next page's first.
	std::vector<uint32_t> program(1023, nop());
	for (const bool taken : {true, false})
	{
		SCOPED_TRACE(taken ? "taken" : "not taken");
		std::vector<uint32_t> words = program;
		// 1023 NOPs fill 4092 bytes, which puts this branch at offset 0xFFC and its slot at
		// 0x1000. When taken it goes to word 1026 and skips the write of t3; the slot's increment
		// of t2 runs either way.
		words.push_back(bne(t0, zero, 2));
		words.push_back(addiu(t2, t2, 1));
		words.push_back(addiu(t3, zero, 1));
		words.push_back(nop());
		std::mt19937 rng(19);
		State start = RandomStart(rng);
		start.regs.GPR[t0].UD[0] = taken ? 1 : 0;
		State interpreted, recompiled;
		ASSERT_TRUE(RunBoth(words, start, interpreted, recompiled));
		ExpectSame(interpreted, recompiled);
	}
}

TEST_F(EeDifferential, RandomLoadsAndStoresOfEveryWidthAndAlignmentEndAlike)
{
	unsigned faults = 0;
	for (uint32_t seed = 1; seed <= 300; ++seed)
	{
		SCOPED_TRACE(::testing::Message() << "seed " << seed);
		std::mt19937 rng(seed);
		const State start = RandomStart(rng);
		const std::vector<uint32_t> program = RandomAccesses(rng, 8 + rng() % 40);
		State interpreted, recompiled;
		ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
		ExpectSame(interpreted, recompiled);
		// This counts the programs that ended in a fault, at most one for each seed.
		faults += !interpreted.fault.empty();
		if (HasFailure())
			break;
	}
	// Without this floor the test would still pass if RandomAccesses stopped producing accesses
	// that fault.
	EXPECT_GT(faults, 10u) << "the misaligned accesses were reached";
}

TEST_F(EeDifferential, HandMadeAccessesEndAlike)
{
	enum : uint32_t
	{
		t6 = 14,
		t7 = 15,
	};
	RunEachAlike({
					 {"the scratchpad's segment without its TLB entry, every width",
						 {lui(t4, 0x7000), ori(t5, zero, 0x1234), sw(t5, t4, 0x3FFC), lw(t6, t4, 0x3FFC), I(0x28, t4, t5, 1),
							 I(0x24, t4, t7, 1), I(0x3F, t4, t5, 8), I(0x37, t4, t6, 8), I(0x1F, t4, t5, 0x10),
							 I(0x1E, t4, t7, 0x18)}},
					 {"a hardware register page (INTC_MASK)", {lui(t4, 0x1001), ori(t5, zero, 0x0C00), sw(t5, t4, -0x0FF0), lw(t6, t4, -0x0FF0), I(0x25, t4, t7, -0x0FF0), sw(t5, t4, -0x0FF0)}},
					 {"an address no TLB entry maps", {lui(t4, 0x2000), lw(t6, t4, 0x100), sw(t6, t4, 0x104), I(0x37, t4, t7, 0x108)}},
					 {"a known base from JAL's link",
						 {jal(ProgramBase + 8), nop(), lw(t6, ra, 0x100), sw(t6, ra, 0x104), lw(t7, ra, -8), I(0x1E, ra, t5, 0x18)}},
					 {"a known base off its boundary", {jal(ProgramBase + 8), nop(), lw(t6, ra, 0x102)}},
					 {"JAL's link after an interpreted write", {jal(ProgramBase + 8), nop(), addiu(ra, ra, 4), sw(ra, a0, 0)}},
					 {"LWC1 and SWC1, aligned and not",
						 {I(0x31, a0, 3, 0x10), I(0x39, a0, 3, 0x24), I(0x31, a0, 4, 0x13), I(0x39, a0, 4, 0x2A),
							 I(0x31, a0, 0, 0xFFC)}},
					 {"LQC2 and SQC2 off a 16-byte boundary drop the low bits",
						 {I(0x36, a0, 1, 0x18), I(0x3E, a0, 1, 0x47), I(0x36, a0, 0, 0x20), I(0x3E, a0, 0, 0x6F)}},
					 {"LWL and LWR at every offset",
						 {I(0x22, a0, t4, 0), I(0x26, a0, t5, 0), I(0x22, a0, t6, 1), I(0x26, a0, t7, 1), I(0x22, a0, t4, 2),
							 I(0x26, a0, t5, 2), I(0x22, a0, t6, 3), I(0x26, a0, t7, 3)}},
					 {"SWL and SWR at every offset, r0 too",
						 {I(0x2A, a0, t4, 0), I(0x2E, a0, t5, 4), I(0x2A, a0, t6, 9), I(0x2E, a0, t7, 13), I(0x2A, a0, zero, 18),
							 I(0x2E, a0, zero, 23), I(0x2A, a0, t4, 0xFFF), I(0x2E, a0, t5, 0xFFF)}},
				 },
		23);
}
