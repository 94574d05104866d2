// SuperVU's FDIV ops (DIV, SQRT, RSQRT, WAITQ) and EFU ops with SSE
// sequences (ESADD ... ESUM, WAITP, MFP): the named special operands with
// their Q/P bits and I/D/IS/DS (SuperVU alone), where the Q result is stored
// with and without svuQWriteDirect, and random programs against the
// interpreter under each clamp mode and host path, Q/P read at every distance.

#include "x86/supervu/SuperVU.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEfuOps.h"
#include "x86/supervu/SuperVuEfuX87Ops.h"
#include "x86/supervu/SuperVuFdivOps.h"
#include "x86/supervu/SuperVuPipeline.h"

#include "x86emitter/xWriter.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/SuperVuDifferentialFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace SvuTest;

namespace
{
	constexpr uint32_t StatusFdivBits = 0xC30; // I, D, IS, DS

	constexpr uint32_t Lanes(uint32_t fsf, uint32_t ftf) { return fsf << 21 | ftf << 23; }
	constexpr uint32_t DivOp(uint32_t fsf, uint32_t ftf) { return Div(1, 2) | Lanes(fsf, ftf); }
	constexpr uint32_t SqrtOp(uint32_t ftf) { return LowerExt(61, 14, 0, 2, 0) | Lanes(0, ftf); }
	constexpr uint32_t RsqrtOp(uint32_t fsf, uint32_t ftf) { return LowerExt(62, 14, 0, 2, 1) | Lanes(fsf, ftf); }
	constexpr uint32_t AddQ(uint32_t fd) { return Upper(32, 0xF, 0, 5, fd); } // ADDq VFfd, VF5, Q

	class SuperVuQpOpsTest : public SuperVuDifferentialFixture
	{
	};
} // namespace

TEST_P(SuperVuQpOpsTest, SpecialOperandsGiveTheirQBitsAndFlags)
{
	struct Case
	{
		const char* name;
		uint32_t lower;
		float fs[4], ft[4];
		uint32_t statusBefore;
		bool overflow;
		uint32_t q, status;
	};
	const Case cases[] = {
		{"DIV 1 / 0", DivOp(0, 0), {1}, {0}, 0, false, 0x7F7FFFFF, 0x820},
		{"DIV -1 / 0", DivOp(0, 0), {-1}, {0}, 0, false, 0xFF7FFFFF, 0x820},
		{"DIV -1 / -0", DivOp(0, 0), {-1}, {-0.0f}, 0, false, 0x7F7FFFFF, 0x820},
		{"DIV 0 / 0", DivOp(0, 0), {0}, {0}, 0, false, 0x7F7FFFFF, 0x410},
		{"DIV -0 / 0", DivOp(0, 0), {-0.0f}, {0}, 0, false, 0xFF7FFFFF, 0x410},
		{"DIV 0 / -0 (w by z)", DivOp(3, 2), {1, 1, 1, 0}, {1, 1, -0.0f, 1}, 0, false, 0xFF7FFFFF, 0x410},
		{"DIV 6 / 2 keeps IS and DS, clears I and D", DivOp(1, 3), {0, 6}, {0, 0, 0, 2}, 0xC30, false, Bits(3), 0xC00},
		{"DIV 3e38 / 1e-10 with vuOverflow", DivOp(0, 0), {3e38f}, {1e-10f}, 0, true, 0x7F7FFFFF, 0},
		{"SQRT -4", SqrtOp(2), {}, {0, 0, -4}, 0, false, Bits(2), 0x410},
		{"SQRT -0", SqrtOp(0), {}, {-0.0f}, 0, false, 0, 0x410},
		{"SQRT 9 keeps IS", SqrtOp(1), {}, {0, 9}, 0x410, false, Bits(3), 0x400},
		{"RSQRT 1 / sqrt 0", RsqrtOp(0, 0), {1}, {0}, 0, false, 0x7F7FFFFF, 0x820},
		{"RSQRT -1 / sqrt 0", RsqrtOp(2, 1), {0, 0, -1}, {0, 0}, 0, false, 0xFF7FFFFF, 0x820},
		{"RSQRT 0 / sqrt 0", RsqrtOp(0, 0), {0}, {0}, 0, false, 0x7F7FFFFF, 0x410},
		{"RSQRT 8 / sqrt -4", RsqrtOp(3, 0), {0, 0, 0, 8}, {-4}, 0, false, Bits(4), 0x410},
		{"RSQRT 3e38 / sqrt 1e-20 with vuOverflow", RsqrtOp(0, 0), {3e38f}, {1e-20f}, 0, true, 0x7F7FFFFF, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EmuConfig.Cpu.Recompiler.vuOverflow = c.overflow;
		WriteEndingWithEBit({{Nop, c.lower}, {Nop, WaitQ()}, {Nop, Nothing}});
		for (int lane = 0; lane < 4; ++lane)
		{
			Regs().VF[1].F[lane] = c.fs[lane];
			Regs().VF[2].F[lane] = c.ft[lane];
		}
		Regs().VI[REG_STATUS_FLAG].UL = c.statusBefore;
		Regs().VI[REG_Q].UL = 0x12345678;
		RunSuperVu();
		EXPECT_EQ(Regs().VI[REG_Q].UL, c.q);
		EXPECT_EQ(Regs().VI[REG_STATUS_FLAG].UL & StatusFdivBits, c.status);
		EXPECT_EQ(Regs().VF[1].F[3], c.fs[3]) << "the sources are left as they were";
		EXPECT_EQ(Regs().VF[2].F[3], c.ft[3]);
	}
}

// The store goes to VI[22] under svuQWriteDirect, else to the pending Q.
TEST_P(SuperVuQpOpsTest, TheResultCellFollowsQWriteDirect)
{
	for (bool direct : {false, true})
	{
		SCOPED_TRACE(direct ? "direct" : "pending");
		svuCurUnit = unit;
		svuStatusLast = &Regs().VI[REG_STATUS_FLAG].UL;
		svuQWriteDirect = direct;
		uint8_t code[512];
		uint8_t* const saved = xWritePtr;
		xWritePtr = code;
		Regs().code = DivOp(0, 0);
		svuDIV(Regs(), 1u << 8 | 2u << 12 | 3u << 24);
		const size_t length = (size_t)(xWritePtr - code);
		xWritePtr = saved;
		svuQWriteDirect = false;
		svuStatusLast = nullptr;
		auto mentions = [&](const void* cell) {
			const uint32_t address = (uint32_t)(uintptr_t)cell;
			for (size_t i = 0; i + 4 <= length; ++i)
				if (std::memcmp(code + i, &address, 4) == 0)
					return true;
			return false;
		};
		EXPECT_EQ(mentions(&Regs().VI[REG_Q]), direct);
		EXPECT_EQ(mentions(&Regs().pendingQ), !direct);
	}
}

// Random FDIV ops with exact results (divisors powers of two, roots of powers
// of four), Q read by an upper op 0-7 pairs later, after WAITQ and at the end.
TEST_P(SuperVuQpOpsTest, RandomFdivProgramsMatchTheInterpreter)
{
	std::mt19937 rng(4242 + unit);
	auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
	auto anyValue = [&]() { return std::ldexp((float)(1 + pick(0xFFFFFF)) / 16777216.0f, (int)pick(60) - 30) * (pick(2) ? -1.0f : 1.0f); };
	auto powerOfTwo = [&]() { return std::ldexp(1.0f, (int)pick(40) - 20) * (pick(2) ? -1.0f : 1.0f); };
	auto powerOfFour = [&]() { return std::ldexp(1.0f, 2 * ((int)pick(20) - 10)); };
	for (const VuClampMode& mode : VuClampModes())
	{
		Use(mode);
		for (int round = 0; round < 40; ++round)
		{
			SCOPED_TRACE(testing::Message() << mode.name << ", round " << round);
			const uint32_t fsf = pick(4), ftf = pick(4), kind = pick(3);
			for (int lane = 0; lane < 4; ++lane)
			{
				Regs().VF[1].F[lane] = anyValue();
				Regs().VF[2].F[lane] = kind == 0 ? powerOfTwo() : powerOfFour();
				Regs().VF[5].F[lane] = 0.0f; // ADDq then gives Q itself, whatever the rounding
			}
			Regs().VI[REG_Q].F = 1.5f;
			const uint32_t op = kind == 0 ? DivOp(fsf, ftf) : kind == 1 ? SqrtOp(ftf)
																		: RsqrtOp(fsf, ftf);
			Pairs pairs = {{Nop, op}};
			const uint32_t distance = pick(8);
			for (uint32_t i = 0; i < distance; ++i)
				pairs.push_back({Nop, Nothing});
			pairs.push_back({AddQ(6), Nothing});
			if (pick(2))
				pairs.push_back({Nop, WaitQ()});
			pairs.push_back({AddQ(7), op});
			pairs.push_back({Nop, Nothing});
			WriteEndingWithEBit(pairs);
			ExpectSame();
		}
	}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuQpOpsTest, ::testing::Values(0u, 1u));

namespace
{
	// A vector op names its lanes in dest (xyz, or xyzw for ESUM), a scalar op its lane in fsf.
	constexpr uint32_t Efu(uint32_t funct, uint32_t slot, uint32_t dest) { return LowerExt(funct, slot, dest, 0, 1); }
	constexpr uint32_t EsaddOp = Efu(60, 28, 0xE), ErsaddOp = Efu(61, 28, 0xE), ElengOp = Efu(62, 28, 0xE);
	constexpr uint32_t ErlengOp = Efu(63, 28, 0xE), EsumOp = Efu(62, 29, 0xF);
	constexpr uint32_t EsqrtOp(uint32_t fsf) { return Efu(60, 30, 0) | fsf << 21; }
	constexpr uint32_t ErsqrtOp(uint32_t fsf) { return Efu(61, 30, 0) | fsf << 21; }
	constexpr uint32_t ErcprOp(uint32_t fsf) { return Efu(62, 30, 0) | fsf << 21; }
	constexpr uint32_t WaitP() { return LowerExt(63, 30, 0, 0, 0); }
	constexpr uint32_t MfpOp(uint32_t ft, uint32_t dest) { return LowerExt(60, 25, dest, ft, 0); }

	// Within one unit in the last place (the recompiler rounds toward zero).
	bool NearlyEqual(uint32_t a, uint32_t b)
	{
		return a == b || a + 1 == b || b + 1 == a;
	}
} // namespace

// The EFU is VU1's; each case on every host path.
TEST_P(SuperVuQpOpsTest, EfuOperandsGiveTheirP)
{
	if (unit == 0)
		GTEST_SKIP() << "VU0 has no EFU";
	struct Case
	{
		const char* name;
		uint32_t lower;
		float fs[4];
		bool overflow;
		uint32_t p;
	};
	const Case cases[] = {
		{"ESADD (3, 4, 12)", EsaddOp, {3, 4, 12, 100}, false, Bits(169)},
		{"ELENG (3, 4, 12)", ElengOp, {3, 4, 12, 100}, false, Bits(13)},
		{"ERLENG (3, 4, 12)", ErlengOp, {3, 4, 12, 100}, false, Bits(1.0f / 13)},
		{"ERSADD (3, 4, 12)", ErsaddOp, {3, 4, 12, 100}, false, Bits(1.0f / 169)},
		{"ESUM (1, 2, 3, 4)", EsumOp, {1, 2, 3, 4}, false, Bits(10)},
		{"ESQRT -9", EsqrtOp(1), {0, -9}, false, Bits(3)},
		{"ERSQRT -4", ErsqrtOp(3), {0, 0, 0, -4}, false, Bits(0.5f)},
		{"ERCPR 4 (z)", ErcprOp(2), {16, 1, 4, 9}, false, Bits(0.25f)},
		{"ESADD (1e20, 1e20, 0) with vuOverflow", EsaddOp, {1e20f, 1e20f, 0, 0}, true, 0x7F7FFFFF},
		{"ELENG (1e20, 1e20, 0) with vuOverflow", ElengOp, {1e20f, 1e20f, 0, 0}, true, Bits(std::sqrt(3.4028235e38f))},
	};
	for (const VuHostPath& path : VuHostPaths())
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.name << ", " << path.name);
			Use(path);
			EmuConfig.Cpu.Recompiler.vuOverflow = c.overflow;
			// P by MFP, then ESQRT of Fs.x: a source the op swapped stays as it was.
			WriteEndingWithEBit({{Nop, c.lower}, {Nop, WaitP()}, {Nop, MfpOp(7, 0xF)}, {Nop, EsqrtOp(0)}, {Nop, WaitP()},
				{Nop, MfpOp(8, 0x4)}, {Nop, Nothing}});
			for (int lane = 0; lane < 4; ++lane)
			{
				Regs().VF[1].F[lane] = c.fs[lane];
				Regs().VF[7].UL[lane] = Regs().VF[8].UL[lane] = 0x11111111;
			}
			RunSuperVu();
			for (int lane = 0; lane < 4; ++lane)
				EXPECT_TRUE(NearlyEqual(Regs().VF[7].UL[lane], c.p)) << "lane " << lane << ": " << std::hex << Regs().VF[7].UL[lane];
			EXPECT_EQ(Regs().VF[8].UL[0], 0x11111111u) << "MFP.y writes y alone";
			EXPECT_EQ(Regs().VF[8].F[1], std::sqrt(std::fabs(c.fs[0])));
			EXPECT_EQ(Regs().VF[8].UL[2], 0x11111111u);
			EXPECT_EQ(Regs().VF[1].F[2], c.fs[2]);
		}
}

// The vector EFU ops read their lanes whatever dest holds (the interpreter
// ignores it): with dest 0 or a single lane they still give the sum.
TEST_P(SuperVuQpOpsTest, EfuVectorOpsIgnoreDest)
{
	if (unit == 0)
		GTEST_SKIP() << "VU0 has no EFU";
	const uint32_t ops[] = {EsaddOp, ErsaddOp, ElengOp, ErlengOp, EsumOp};
	for (const VuHostPath& path : VuHostPaths())
		for (uint32_t op : ops)
			for (uint32_t dest : {0u, 1u, 8u, 5u, 0xFu})
			{
				SCOPED_TRACE(testing::Message() << path.name << ", op " << std::hex << op << ", dest " << dest);
				Use(path);
				const float fs[4] = {0, 2, 0, 6}; // exact reciprocals and roots
				for (int lane = 0; lane < 4; ++lane)
					Regs().VF[1].F[lane] = fs[lane];
				WriteEndingWithEBit(
					{{Nop, (op & ~(0xFu << 21)) | dest << 21}, {Nop, WaitP()}, {Nop, MfpOp(7, 0xF)}, {Nop, Nothing}});
				ExpectSame();
			}
}

// MFP reads the committed P: a pending result is not seen before it lands.
TEST_P(SuperVuQpOpsTest, MfpReadsTheCommittedP)
{
	if (unit == 0)
		GTEST_SKIP() << "VU0 has no EFU";
	Regs().VF[1].F[0] = 16;
	Regs().VI[REG_P].F = 7;
	WriteEndingWithEBit({{Nop, EsqrtOp(0)}, {Nop, MfpOp(7, 0xA)}, {Nop, WaitP()}, {Nop, MfpOp(8, 0xF)}, {Nop, Nothing}});
	ExpectSame();
	EXPECT_EQ(Regs().VF[7].F[0], 7.0f);
	EXPECT_EQ(Regs().VF[7].F[2], 7.0f);
	EXPECT_EQ(Regs().VF[8].F[3], 4.0f);
}

// Random EFU ops with exact results, P read by MFP 0-12 pairs later, after
// WAITP and at the end, under each clamp mode and host path.
TEST_P(SuperVuQpOpsTest, RandomEfuProgramsMatchTheInterpreter)
{
	if (unit == 0)
		GTEST_SKIP() << "VU0 has no EFU";
	std::mt19937 rng(777);
	auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
	auto scale = [&]() { return std::ldexp(1.0f, (int)pick(16) - 8); };
	const float quads[][4] = {{1, 2, 2, 3}, {2, 3, 6, 7}, {1, 4, 8, 9}, {3, 4, 12, 13}, {2, 6, 9, 11}};
	for (const VuHostPath& path : VuHostPaths())
		for (const VuClampMode& mode : VuClampModes())
		{
			Use(mode, path);
			for (int round = 0; round < 40; ++round)
			{
				SCOPED_TRACE(testing::Message() << path.name << ", " << mode.name << ", round " << round);
				const uint32_t kind = pick(8), fsf = pick(4);
				float v[4] = {(float)(1 + pick(9)), (float)(1 + pick(9)), (float)(1 + pick(9)), (float)(1 + pick(9))};
				uint32_t op = 0;
				const float k = scale();
				if (kind < 2) // ESADD, ELENG: a Pythagorean quadruple, lanes in any order
				{
					const float* q = quads[pick(5)];
					v[0] = q[0] * k, v[1] = q[1] * k, v[2] = q[2] * k;
					op = kind == 0 ? EsaddOp : ElengOp;
				}
				else if (kind < 4) // ERSADD, ERLENG: one lane a power of two, the others zero
				{
					v[0] = v[1] = v[2] = 0;
					v[pick(3)] = k;
					op = kind == 2 ? ErsaddOp : ErlengOp;
				}
				else if (kind == 4)
					op = EsumOp;
				else
				{
					v[fsf] = kind == 7 ? k : k * k;
					op = kind == 5 ? EsqrtOp(fsf) : kind == 6 ? ErsqrtOp(fsf)
															  : ErcprOp(fsf);
				}
				for (int lane = 0; lane < 4; ++lane)
					Regs().VF[1].F[lane] = v[lane];
				Regs().VI[REG_P].F = 0.5f;
				Pairs pairs = {{Nop, op}};
				const uint32_t distance = pick(13);
				for (uint32_t i = 0; i < distance; ++i)
					pairs.push_back({Nop, Nothing});
				pairs.push_back({Nop, MfpOp(6, 1 + pick(15))});
				if (pick(2))
					pairs.push_back({Nop, WaitP()});
				pairs.push_back({Nop, MfpOp(7, 0xF)});
				pairs.push_back({Nop, op});
				pairs.push_back({Nop, Nothing});
				WriteEndingWithEBit(pairs);
				ExpectSame();
			}
		}
}

namespace
{
	constexpr uint32_t EexpOp(uint32_t fsf) { return Efu(62, 31, 0) | fsf << 21; }
	constexpr uint32_t EsinOp(uint32_t fsf) { return Efu(60, 31, 0) | fsf << 21; }
	constexpr uint32_t EatanOp(uint32_t fsf) { return Efu(61, 31, 0) | fsf << 21; }
	constexpr uint32_t EatanxyOp = Efu(60, 29, 0xC), EatanxzOp = Efu(61, 29, 0xA);

	uint16_t X87ControlWord()
	{
		uint16_t cw;
		__asm__ volatile("fnstcw %0"
						 : "=m"(cw));
		return cw;
	}

	void SetX87ControlWord(uint16_t cw)
	{
		__asm__ volatile("fldcw %0"
						 :
						 : "m"(cw));
	}

	// The x87 tag word: 0xFFFF when every stack register is empty.
	uint16_t X87TagWord()
	{
		uint32_t env[7];
		__asm__ volatile("fnstenv %0"
						 : "=m"(env));
		__asm__ volatile("fldenv %0"
						 :
						 : "m"(env)); // fnstenv masks exceptions; put the word back
		return (uint16_t)env[2];
	}
} // namespace

// The x87 sequences within one unit in the last place of a long-double
// reference; the stack is empty afterwards.
TEST_P(SuperVuQpOpsTest, X87EfuOpsMatchALongDoubleReference)
{
	if (unit == 0)
		GTEST_SKIP() << "VU0 has no EFU";
	struct Case
	{
		const char* name;
		uint32_t lower;
		float fs[4];
		long double expected;
	};
	const Case cases[] = {
		{"EEXP 0", EexpOp(0), {0}, 1.0L},
		{"EEXP 1 (y)", EexpOp(1), {0, 1}, expl(1.0L)},
		{"EEXP -1 (w)", EexpOp(3), {0, 0, 0, -1}, expl(-1.0L)},
		{"EEXP 10.5 (z)", EexpOp(2), {0, 0, 10.5f}, expl(10.5L)},
		{"ESIN 0.5", EsinOp(0), {0.5f}, sinl(0.5L)},
		{"ESIN -3 (z)", EsinOp(2), {0, 0, -3}, sinl(-3.0L)},
		{"EATAN 1", EatanOp(0), {1}, atan2l(1.0L, 1.0L)},
		{"EATAN -2: above pi/2", EatanOp(1), {0, -2}, atan2l(1.0L, -2.0L)},
		{"EATANxy (1, 2)", EatanxyOp, {1, 2}, atan2l(1.0L, 2.0L)},
		{"EATANxz (-3, 0, 4)", EatanxzOp, {-3, 0, 4}, atan2l(-3.0L, 4.0L)},
	};
	EXPECT_EQ(Bits((float)atan2l(1.0L, 1.0L)), Bits(0.7853982f));
	EXPECT_EQ(Bits((float)expl(1.0L)), Bits(2.7182817f));
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		WriteEndingWithEBit({{Nop, c.lower}, {Nop, WaitP()}, {Nop, Nothing}});
		for (int lane = 0; lane < 4; ++lane)
			Regs().VF[1].F[lane] = c.fs[lane];
		RunSuperVu();
		EXPECT_TRUE(NearlyEqual(Regs().VI[REG_P].UL, Bits((float)c.expected)))
			<< Regs().VI[REG_P].F << " for " << (double)c.expected;
		EXPECT_EQ(X87TagWord(), 0xFFFF) << "the x87 stack is left empty";
	}
}

// A run of 1000 EEXP ops leaves the x87 stack empty, gives the same bits
// under any thread control word, and gives the thread its word back.
TEST_P(SuperVuQpOpsTest, ExecuteRunsX87OpsUnderItsOwnControlWord)
{
	if (unit == 0)
		GTEST_SKIP() << "VU0 has no EFU";
	Pairs pairs;
	for (int i = 0; i < 1000; ++i)
		pairs.push_back({Nop, EexpOp((uint32_t)i & 3)});
	pairs.push_back({Nop, WaitP()});
	pairs.push_back({Nop, Nothing});
	WriteEndingWithEBit(pairs);
	const uint16_t saved = X87ControlWord();
	uint32_t first = 0;
	for (uint16_t cw : {(uint16_t)0x037F, (uint16_t)0x007F, (uint16_t)0x0C7F})
	{
		SCOPED_TRACE(testing::Message() << "control word " << std::hex << cw);
		for (int lane = 0; lane < 4; ++lane)
			Regs().VF[1].F[lane] = 0.1f + (float)lane / 3;
		SetX87ControlWord(cw);
		RunSuperVu();
		const uint16_t after = X87ControlWord();
		SetX87ControlWord(saved);
		EXPECT_EQ(after, cw);
		EXPECT_EQ(X87TagWord(), 0xFFFF);
		if (!first)
			first = Regs().VI[REG_P].UL;
		EXPECT_EQ(Regs().VI[REG_P].UL, first);
		EXPECT_TRUE(NearlyEqual(first, Bits((float)expl((long double)Regs().VF[1].F[3]))));
	}
}
