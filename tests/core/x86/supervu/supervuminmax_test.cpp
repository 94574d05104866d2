// SuperVU's MAX, MINI and ABS: every form and mask against the interpreter
// on zeros of both signs, infinities, NaNs and denormals (MAX and MINI copy
// the chosen pattern, as the interpreter does), with the destination apart
// from, equal to S and equal to T, and VF0 operands; the named results; a
// destination VF0 emitting nothing; a scratch register borrowed and given back.

#include "x86/supervu/SuperVuMinMaxOps.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "support/EmittedCode.h"
#include "support/SuperVuDifferentialFixture.h"

#include <random>

using namespace SvuTest;

namespace
{
	constexpr uint32_t PosZero = 0x00000000, NegZero = 0x80000000, PosInf = 0x7F800000, NegInf = 0xFF800000;
	constexpr uint32_t PosNan = 0x7FC00000, NegNan = 0xFFC00000, One = 0x3F800000;

	// Patterns the registers are filled from: specials beside ordinary values.
	const uint32_t Patterns[] = {PosZero, NegZero, PosInf, NegInf, PosNan, NegNan, 0x7F800001, 0xFFFFFFFF, 0x00000001,
		0x807FFFFF, One, 0xBF800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x40400000, 0xC0A00000, 0x3F800001, 0x00800000};

	class SuperVuMinMaxTest : public SuperVuDifferentialFixture
	{
	protected:
		void FillSpecials(uint32_t seed)
		{
			std::mt19937 random(seed);
			for (int r = 1; r < 32; ++r)
				for (int lane = 0; lane < 4; ++lane)
					Regs().VF[r].UL[lane] = Patterns[random() % (sizeof(Patterns) / 4)];
			SetVf(0, {0, 0, 0, One});
			Regs().VI[REG_I].UL = Patterns[random() % (sizeof(Patterns) / 4)];
		}
	};

	struct Form
	{
		const char* name;
		uint32_t opcode;
		bool broadcast;
	};
	const Form MinMaxForms[] = {{"MAXx", 16, true}, {"MAXy", 17, true}, {"MAXz", 18, true}, {"MAXw", 19, true},
		{"MINIx", 20, true}, {"MINIy", 21, true}, {"MINIz", 22, true}, {"MINIw", 23, true}, {"MAXi", 29, false},
		{"MINIi", 31, false}, {"MAX", 43, false}, {"MINI", 47, false}};
} // namespace

TEST_P(SuperVuMinMaxTest, EveryFormAndMaskMatchesTheInterpreter)
{
	uint32_t seed = 1;
	for (const VuHostPath& path : VuHostPaths())
	{
		Use(path);
		for (const Form& f : MinMaxForms)
			for (uint32_t mask = 0; mask < 16; ++mask)
			{
				SCOPED_TRACE(std::string(f.name) + " mask " + std::to_string(mask) + ", " + path.name);
				const auto op = [&](uint32_t fd, uint32_t fs, uint32_t ft) { return Upper(f.opcode, mask, ft, fs, fd); };
				WriteThenEnd({{op(16, 1, 2), LowerNop}, {op(3, 3, 4), LowerNop}, {op(6, 5, 6), LowerNop}, {op(7, 7, 7), LowerNop},
					{op(17, 0, 8), LowerNop}, {op(18, 9, 0), LowerNop}, {op(19, 0, 0), LowerNop}, {op(0, 10, 11), LowerNop},
					// Back to back on one register: the second reads the first's result.
					{op(20, 12, 13), LowerNop}, {op(20, 20, 14), LowerNop}});
				FillSpecials(seed++);
				ExpectSame();
			}
	}
}

TEST_P(SuperVuMinMaxTest, TheIFormsReadAnIBitImmediate)
{
	for (uint32_t i : {NegZero, PosNan, NegInf, 0x40000000u})
	{
		SCOPED_TRACE(i);
		WriteThenEnd({{Nop | Ibit, i}, {Upper(29, 15, 0, 1, 16), LowerNop}, {Upper(31, 0xA, 0, 2, 17), LowerNop}});
		FillSpecials(i);
		ExpectSame();
		EXPECT_EQ(Regs().VI[REG_I].UL, i);
	}
}

TEST_P(SuperVuMinMaxTest, NamedResultsKeepTheChosenPattern)
{
	struct Case
	{
		const char* name;
		uint32_t opcode, s, t, expected;
	};
	const Case cases[] = {
		{"MAX of -0 and +0", 43, NegZero, PosZero, PosZero},
		{"MAX of +0 and -0", 43, PosZero, NegZero, PosZero},
		{"MINI of +0 and -0", 47, PosZero, NegZero, NegZero},
		{"MINI of -0 and +0", 47, NegZero, PosZero, NegZero},
		{"MAX of +inf and 1.0", 43, PosInf, One, PosInf},
		{"MAX of a +NaN and +inf", 43, PosNan, PosInf, PosNan},
		{"MAX of +inf and a +NaN", 43, PosInf, 0x7F800001, 0x7F800001},
		{"MINI of a -NaN and -inf", 47, NegNan, NegInf, NegNan},
		{"MINI of -inf and -1.0", 47, NegInf, 0xBF800000, NegInf},
		{"MAX of a -NaN and -0", 43, NegNan, NegZero, NegZero},
		{"MINI of a +NaN and -max", 47, PosNan, 0xFF7FFFFF, 0xFF7FFFFF},
		{"MAX of two denormals", 43, 0x00000001, 0x00000002, 0x00000002},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		WriteThenEnd({{Upper(c.opcode, 15, 2, 1, 3), LowerNop}});
		SetVf(1, {c.s, c.s, c.s, c.s});
		SetVf(2, {c.t, c.t, c.t, c.t});
		ExpectSame();
		for (int lane = 0; lane < 4; ++lane)
			EXPECT_EQ(Regs().VF[3].UL[lane], c.expected) << lane;
	}
}

TEST_P(SuperVuMinMaxTest, ABroadcastLaneTheFirstHalfOverwritesIsReadBeforeIt)
{
	// MAXx VF1, VF2, VF1x: D is T, and x is written before z and w are judged.
	WriteThenEnd({{Upper(16, 15, 1, 2, 1), LowerNop}});
	SetVf(1, {Bits(1.0f), Bits(9.0f), Bits(9.0f), Bits(9.0f)});
	SetVf(2, {Bits(5.0f), Bits(0.0f), Bits(2.0f), Bits(3.0f)});
	ExpectSame();
	EXPECT_EQ(Regs().VF[1].F[2], 2.0f);
	EXPECT_EQ(Regs().VF[1].F[3], 3.0f);
}

TEST_P(SuperVuMinMaxTest, AbsEveryMaskMatchesTheInterpreter)
{
	// ABS VF[ft], VF[fs]: apart, in place, from VF0, into VF0.
	for (const VuHostPath& path : VuHostPaths())
	{
		Use(path);
		for (uint32_t mask = 0; mask < 16; ++mask)
		{
			SCOPED_TRACE("mask " + std::to_string(mask) + ", " + path.name);
			const auto abs = [&](uint32_t ft, uint32_t fs) { return UpperExt(61, 7, mask, ft, fs); };
			WriteThenEnd({{abs(16, 1), LowerNop}, {abs(2, 2), LowerNop}, {abs(17, 0), LowerNop}, {abs(0, 3), LowerNop},
				{abs(18, 4), LowerNop}, {abs(18, 18), LowerNop}});
			// The interpreter clamps ABS's operand: finite values here (see the divergences).
			const uint32_t finite[] = {PosZero, NegZero, One, 0xBF800000, 0xFF7FFFFF, 0xC0A00000, 0x40400000};
			std::mt19937 random(mask + 100 * HostCpuCaps.Features);
			for (int r = 1; r < 32; ++r)
				for (int lane = 0; lane < 4; ++lane)
					Regs().VF[r].UL[lane] = finite[random() % 7];
			ExpectSame();
		}
	}
}

TEST_P(SuperVuMinMaxTest, AbsChangesOnlyTheSignBitsOfItsLanes)
{
	// ABS.y on (-1, -2, -3, -4); then every lane of specials, which keep their patterns.
	WriteThenEnd({{UpperExt(61, 7, 4, 2, 1), LowerNop}});
	SetVf(1, {Bits(-1.0f), Bits(-2.0f), Bits(-3.0f), Bits(-4.0f)});
	SetVf(2, {Bits(-1.0f), Bits(-2.0f), Bits(-3.0f), Bits(-4.0f)});
	ExpectSame();
	EXPECT_EQ(Regs().VF[2].F[0], -1.0f);
	EXPECT_EQ(Regs().VF[2].F[1], 2.0f);
	EXPECT_EQ(Regs().VF[2].F[2], -3.0f);
	EXPECT_EQ(Regs().VF[2].F[3], -4.0f);
	for (const VuHostPath& path : VuHostPaths())
		for (uint32_t mask : {15u, 8u, 5u})
		{
			SCOPED_TRACE(std::string(path.name) + " mask " + std::to_string(mask));
			Use(path);
			WriteThenEnd({{UpperExt(61, 7, mask, 2, 1), LowerNop}});
			SetVf(1, {NegInf, NegNan, 0x807FFFFF, NegZero});
			SetVf(2, {7, 7, 7, 7});
			RunSuperVu();
			const uint32_t expected[4] = {PosInf, PosNan, 0x007FFFFF, PosZero};
			for (int lane = 0; lane < 4; ++lane)
				EXPECT_EQ(Regs().VF[2].UL[lane], (mask & (8u >> lane)) ? expected[lane] : 7u) << lane;
		}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuMinMaxTest, ::testing::Values(0u, 1u));

namespace
{
	// The emitters on their own, run in a test buffer.
	class SuperVuMinMaxEmitTest : public KvTest::EmittedCodeTest
	{
	protected:
		void SetUp() override
		{
			KvTest::EmittedCodeTest::SetUp();
			ResetAllocatorState();
			svuCurInstr = nullptr;
		}

		void TearDown() override
		{
			initXMMregs();
			svuISource = nullptr;
		}

		// Information word: S, T, D and the temporary.
		static uint32_t Info(unsigned s, unsigned t, unsigned d, unsigned temp)
		{
			return SvuInfoAlwaysSet | s << 8 | t << 12 | d << 16 | temp << 24;
		}
	};
} // namespace

TEST_F(SuperVuMinMaxEmitTest, ADestinationVf0OrMaskZeroEmitsNothing)
{
	for (uint32_t word : {Upper(20, 15, 2, 1, 0), Upper(20, 0, 2, 1, 3), Upper(47, 8, 2, 1, 0), Upper(29, 15, 0, 1, 0)})
	{
		VU1.code = word;
		for (auto emit : {svuMINIx, svuMINI, svuMAXi})
			emit(VU1, Info(1, 2, 3, 4));
		EXPECT_EQ(Emitted(), 0u) << std::hex << word;
	}
	VU1.code = UpperExt(61, 7, 15, 0, 1); // ABS into VF0
	svuABS(VU1, Info(1, 0, 0, 4));
	EXPECT_EQ(Emitted(), 0u);
}

TEST_F(SuperVuMinMaxEmitTest, WithoutAFreeRegisterOneIsBorrowedAndGivenBack)
{
	// Every XMM register in use and needed: MAX xyzw borrows the lowest one
	// apart from S = XMM2, T = XMM3, D = XMM0 and the temporary XMM1.
	for (int r = 0; r < 8; ++r)
	{
		xmmRegTable[r].inuse = 1;
		xmmRegTable[r].needed = 1;
		xmmRegTable[r].type = XMMTYPE_TEMP;
	}
	alignas(16) static uint32_t in[8][4], out[8][4];
	for (int r = 0; r < 8; ++r)
		for (int lane = 0; lane < 4; ++lane)
			in[r][lane] = 0x3F800000u + (uint32_t)(r * 4 + lane);
	in[2][1] = 0xC0000000; // S.y negative: T.y wins
	for (int r = 0; r < 8; ++r)
		xMOVAPS.RegInd(xRegXmm(r), xMem::FromPointer(in[r]));
	VU1.code = Upper(43, 15, 3, 2, 1);
	svuMAX(VU1, Info(2, 3, 0, 1));
	for (int r = 0; r < 8; ++r)
		xMOVAPS.IndReg(xMem::FromPointer(out[r]), xRegXmm(r));
	Run();
	EXPECT_EQ(out[0][0], in[3][0]);
	EXPECT_EQ(out[0][1], in[3][1]);
	EXPECT_EQ(out[0][2], in[3][2]);
	EXPECT_EQ(out[0][3], in[3][3]);
	for (int r = 2; r < 8; ++r)
		for (int lane = 0; lane < 4; ++lane)
			EXPECT_EQ(out[r][lane], in[r][lane]) << "XMM" << r << " kept";
}
