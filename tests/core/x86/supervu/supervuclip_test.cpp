// SuperVU's CLIP: judgments against the interpreter (operands apart, equal,
// VF0, ft = 0; chains of CLIPs shifting the older judgments up, read by
// FCGET and across blocks), the named judgments, a NaN (SuperVU alone), and
// a pair without a clip cell.

#include "x86/supervu/SuperVuClipOp.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "support/ConsoleCapture.h"
#include "support/EmittedCode.h"
#include "support/SuperVuDifferentialFixture.h"

#include <random>

using namespace SvuTest;

namespace
{
	// Builds short VU programs around CLIP and checks the 24-bit clip flag they leave, mostly by
	// running SuperVU and the interpreter from the same registers. Each CLIP shifts the flag left
	// by six and puts its judgment in the low bits, from bit 0: +x, -x, +y, -y, +z, -z. A second
	// fixture calls svuCLIP directly, without a program, to check which memory cells it reads and
	// writes.
	constexpr uint32_t Clip(uint32_t fs, uint32_t ft) { return UpperExt(63, 7, 14, ft, fs); }
	constexpr uint32_t Fcget(uint32_t it) { return Lower(28, it << 16); }

	class SuperVuClipTest : public SuperVuDifferentialFixture
	{
	protected:
		// The same seed gives the same registers, so a failing round can be repeated. Magnitudes
		// recur among the eleven values, which makes operands equal to the bound common; NaNs are
		// left to their own test. VF0 is skipped because it is constant.
		void FillJudged(uint32_t seed)
		{
			const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.5f, -0.5f, 3.0e38f, -3.0e38f, 1.0e-40f};
			std::mt19937 random(seed);
			for (int r = 1; r < 32; ++r)
				for (int lane = 0; lane < 4; ++lane)
					Regs().VF[r].F[lane] = values[random() % 11];
			Regs().VI[REG_CLIP_FLAG].UL = random() & 0xFFFFFF;
		}
	};
} // namespace

TEST_P(SuperVuClipTest, JudgmentsMatchTheInterpreter)
{
	struct Case
	{
		const char* name;
		Pairs pairs;
	};
	// Three empty pairs separate the last CLIP from the FCGET, so that its judgment has left the
	// pipeline when VI5 reads the flag.
	const Pairs tail = {{Nop, LowerNop}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop, Fcget(5)}};
	auto with = [&](Pairs pairs) {
		pairs.insert(pairs.end(), tail.begin(), tail.end());
		return pairs;
	};
	// Four CLIPs in a row fill all 24 bits (4 x 6) and push the starting flag out entirely. The
	// branch case carries its own FCGET, which reads judgments made in the block before it.
	const Case cases[] = {
		{"one CLIP", with({{Clip(1, 2), LowerNop}})},
		{"fs = ft", with({{Clip(3, 3), LowerNop}})},
		{"fs = 0", with({{Clip(0, 4), LowerNop}})},
		{"ft = 0", with({{Clip(5, 0), LowerNop}})},
		{"fs = ft = 0", with({{Clip(0, 0), LowerNop}})},
		{"four in a row", with({{Clip(1, 2), LowerNop}, {Clip(3, 4), LowerNop}, {Clip(5, 0), LowerNop}, {Clip(6, 6), LowerNop}})},
		{"FCGET between them", with({{Clip(1, 2), LowerNop}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop, LowerNop}, {Clip(3, 4), Fcget(6)}, {Clip(7, 8), LowerNop}})},
		{"across a branch", {{Clip(1, 2), LowerNop}, {Clip(3, 4), B(1)}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop, Fcget(5)}, {Clip(5, 6), LowerNop}}},
	};
	// Runs on through all cases and rounds, so no two of them share operands.
	uint32_t seed = 1;
	for (const Case& c : cases)
		for (int round = 0; round < 20; ++round)
		{
			SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
			WriteThenEnd(c.pairs);
			FillJudged(seed++);
			ExpectSame();
		}
}

TEST_P(SuperVuClipTest, NamedJudgments)
{
	struct Case
	{
		const char* name;
		float s[3];
		// 0 judges against VF0, whose w is 1; the w written to VF2 then plays no part.
		uint32_t ft;
		float w;
		// A bit is set only strictly outside the bound: (1, -1, 3) against 1 gives +z alone, 0x10,
		// and (2, -2, 0.5) gives +x and -y, 0x01 | 0x08 = 0x09.
		uint32_t judged; // the six new bits
	};
	const Case cases[] = {
		{"(2, -2, 0.5) against w = 1", {2.0f, -2.0f, 0.5f}, 2, 1.0f, 0x09},
		{"(2, -2, 0.5) against w = -1: its magnitude", {2.0f, -2.0f, 0.5f}, 2, -1.0f, 0x09},
		{"(1, -1, 3) on the bounds", {1.0f, -1.0f, 3.0f}, 2, 1.0f, 0x10},
		{"(-3, 0.25, -1.5) against ft = 0 (+-1)", {-3.0f, 0.25f, -1.5f}, 0, 0.0f, 0x22},
		{"(2, -2, 0) against w = 0", {2.0f, -2.0f, 0.0f}, 2, 0.0f, 0x09},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		WriteThenEnd({{Clip(1, c.ft), LowerNop}});
		Regs().VF[1].F[0] = c.s[0];
		Regs().VF[1].F[1] = c.s[1];
		Regs().VF[1].F[2] = c.s[2];
		Regs().VF[1].F[3] = 100.0f; // w is not judged
		Regs().VF[2].F[3] = c.w;
		// A nonzero start shows the shift and the cut to 24 bits: 0xABCDEF moves up to 0xF37BC0,
		// losing its top six bits, and a judgment of 0x09 makes 0xF37BC9.
		Regs().VI[REG_CLIP_FLAG].UL = 0xABCDEF;
		ExpectSame();
		EXPECT_EQ(Regs().VI[REG_CLIP_FLAG].UL, ((0xABCDEFu << 6) | c.judged) & 0xFFFFFF);
	}
}

TEST_P(SuperVuClipTest, ANanIsJudgedUnordered)
{
	// A NaN in fs sets its minus bit only; a NaN w sets every minus bit.
	WriteThenEnd({{Clip(1, 2), LowerNop}, {Clip(3, 4), LowerNop}});
	// Against w = 1 the two NaNs give -x and -y whatever their sign, and 5 gives +z: 0x02 | 0x08 |
	// 0x10 = 0x1A. The second CLIP gives 0x2A, the three minus bits, so the flag ends as 0x6AA.
	SetVf(1, {0x7FC00000, 0xFFC00000, Bits(5.0f), 0});
	SetVf(2, {0, 0, 0, Bits(1.0f)});
	SetVf(3, {Bits(5.0f), Bits(-5.0f), 0, 0});
	SetVf(4, {0, 0, 0, 0x7FC00000});
	Regs().VI[REG_CLIP_FLAG].UL = 0;
	RunSuperVu();
	EXPECT_EQ(Regs().VI[REG_CLIP_FLAG].UL, (0x1Au << 6) | 0x2A);
}

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuClipTest, ::testing::Values(0u, 1u));

namespace
{
	class SuperVuClipEmitTest : public KvTest::EmittedCodeTest
	{
	protected:
		SuperVuInstr pair;
		void SetUp() override
		{
			KvTest::EmittedCodeTest::SetUp();
			ResetAllocatorState();
			// Points into the fixture object, so TearDown has to clear it before the object goes
			// away.
			svuCurInstr = &pair;
		}
		void TearDown() override
		{
			svuCurInstr = nullptr;
			svuClipLast = nullptr;
		}
	};
} // namespace

TEST_F(SuperVuClipEmitTest, APairWithoutAClipCellSkipsTheClip)
{
	KvTest::ConsoleCapture console;
	VU1.code = Clip(1, 2);
	// The info word places fs in XMM1 (bits 8 up), ft in XMM2 (bits 12 up) and the temporary in
	// XMM3 (bits 24 up).
	svuCLIP(VU1, SvuInfoAlwaysSet | 1 << 8 | 2 << 12 | 4 << 16 | 5 << 20 | 3 << 24);
	EXPECT_EQ(Emitted(), 0u);
	EXPECT_TRUE(console.text().Contains(L"skipping vu clip"));
}

TEST_F(SuperVuClipEmitTest, TheJudgmentGoesToTheCellAndThePreviousIntoVi18)
{
	// The previous clip in another cell: copied into VI[18], then shifted under the new judgment.
	alignas(16) static uint32_t s[4] = {0x40000000, 0xC0000000, 0x3F000000, 0}, t[4] = {0, 0, 0, 0x3F800000};
	static uint32_t previous = 0x3FFFFF, cell = 0;
	pair.clipCell = &cell;
	svuClipLast = &previous;
	// Cleared so that 0x3FFFFF can only appear here through the emitted copy.
	VU1.VI[REG_CLIP_FLAG].UL = 0;
	// These loads are emitted ahead of the clip because the info word promises operands already
	// held in XMM1 and XMM2.
	xMOVAPS.RegInd(XMM1, xMem::FromPointer(s));
	xMOVAPS.RegInd(XMM2, xMem::FromPointer(t));
	VU1.code = Clip(1, 2);
	svuCLIP(VU1, SvuInfoAlwaysSet | 1 << 8 | 2 << 12 | 4 << 16 | 5 << 20 | 3 << 24);
	Run();
	EXPECT_EQ(VU1.VI[REG_CLIP_FLAG].UL, 0x3FFFFFu);
	// 0x3FFFFF shifted by six and cut to 24 bits is 0xFFFFC0; x = 2 and y = -2 against w = 1 add
	// 0x09, giving 0xFFFFC9.
	EXPECT_EQ(cell, ((0x3FFFFFu << 6) | 0x09) & 0xFFFFFF);
}
