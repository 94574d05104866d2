// The FPU's single-precision add, subtract, multiply, min/max and moves: the
// truncation by exponent difference and the game fix in hand-computed
// tables, the cached sources left intact, and blocks of them against the
// interpreter where both compute alike (normal operands, no truncation).

#include "support/ConsoleCapture.h"
#include "support/EeDifferential.h"
#include "support/EeRecTranslateFixture.h"

#include "ee/FPU.h"
#include "settings/Config.h"
#include "x86/ee/EeRecFpu.h"
#include "x86/ee/EeRecTranslations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <xmmintrin.h>

namespace
{
	using namespace EeAsm;

	constexpr uint32_t PosNan = 0x7FC00000, NegNan = 0xFFC00000, PosMax = 0x7F7FFFFF;

	uint32_t Bits(float f)
	{
		uint32_t b;
		std::memcpy(&b, &f, 4);
		return b;
	}
	float Float(uint32_t b)
	{
		float f;
		std::memcpy(&f, &b, 4);
		return f;
	}

	uint32_t cop1s(uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		return 0x46000000 | (ft << 16) | (fs << 11) | (fd << 6) | funct;
	}
	enum : uint32_t
	{
		ADD = 0x00,
		SUB = 0x01,
		MUL = 0x02,
		DIV = 0x03,
		SQRT = 0x04,
		ABS = 0x05,
		RSQRT = 0x16,
		MADD = 0x1C,
		MSUB = 0x1D,
		MADDA = 0x1E,
		MSUBA = 0x1F,
		MOV = 0x06,
		NEG = 0x07,
		ADDA = 0x18,
		SUBA = 0x19,
		MULA = 0x1A,
		MAX = 0x28,
		MIN = 0x29,
	};

	class SettingsScope
	{
	public:
		// Generated code runs under the host's MXCSR here (round to nearest), as
		// the interpreter does; the temporary rounding of DIV restores that value.
		SettingsScope()
			: m_recompiler(EmuConfig.Cpu.Recompiler)
			, m_fixes(EmuConfig.Gamefixes)
			, m_mxcsr(FpuMxcsrSetting)
		{
			FpuMxcsrSetting = _mm_getcsr();
		}
		~SettingsScope()
		{
			EmuConfig.Cpu.Recompiler = m_recompiler;
			EmuConfig.Gamefixes = m_fixes;
			FpuMxcsrSetting = m_mxcsr;
		}

	private:
		RecompilerSettings m_recompiler;
		GamefixSettings m_fixes;
		uint32_t m_mxcsr;
	};

	// One instruction through its translation, fs in f1, ft in f2, fd in f3;
	// optionally fs and ft cached (clean) in XMM registers first.
	class EeRecFpuArith : public KvTest::EeRecTranslateTest
	{
	protected:
		void SetUp() override
		{
			EeRecTranslateTest::SetUp();
			recInstallTranslations();
			std::memset(&fpuRegs, 0, sizeof(fpuRegs));
			EmuConfig.Cpu.Recompiler.fpuOverflow = true;
			EmuConfig.Cpu.Recompiler.fpuExtraOverflow = false;
			EmuConfig.Gamefixes.FpuMulHack = false;
		}

		// The result (fd, or ACC for the A-forms); the cached sources are
		// stored back to check that they kept their values.
		uint32_t Compute(uint32_t funct, uint32_t a, uint32_t b, bool cacheSources = false, uint32_t fd = 3)
		{
			ResetAllocatorState();
			fpuRegs.fpr[1].UL = a;
			fpuRegs.fpr[2].UL = b;
			fpuRegs.fpr[3].UL = 0x12345678;
			int s = -1, t = -1;
			if (cacheSources)
			{
				s = allocFPtoXMMreg(-1, 1, MODE_READ);
				t = allocFPtoXMMreg(-1, 2, MODE_READ);
				clearNeededXMMregs();
			}
			Translate(cop1s(funct, fd, 1, 2));
			if (cacheSources)
			{
				// Where the sources are cached now (the driver may move them).
				s = checkXMMreg(XMMTYPE_FPREG, 1, 0);
				t = checkXMMreg(XMMTYPE_FPREG, 2, 0);
				if (s >= 0)
					xMOVSSStore.RegInd(xRegXmm(s), xMem32::FromPointer(&m_cachedFs));
				if (t >= 0)
					xMOVSSStore.RegInd(xRegXmm(t), xMem32::FromPointer(&m_cachedFt));
			}
			freeXMMregs();
			m_cachedFs = a;
			m_cachedFt = b;
			Run();
			EXPECT_EQ(fpuRegs.fpr[1].UL, a) << "fs in memory";
			EXPECT_EQ(fpuRegs.fpr[2].UL, b) << "ft in memory";
			EXPECT_EQ(m_cachedFs, a) << "the cached fs";
			EXPECT_EQ(m_cachedFt, b) << "the cached ft";
			return (funct == ADDA || funct == SUBA || funct == MULA || funct == MADDA || funct == MSUBA) ? fpuRegs.ACC.UL
																										 : fpuRegs.fpr[fd].UL;
		}

		// A temporary XMM register (in use, needed) loaded from the cell.
		static int HoldIn(uint32_t* cell)
		{
			const int x = allocTempXMMreg(true, -1);
			xMOVSS.RegInd(xRegXmm(x), xMem32::FromPointer(cell));
			return x;
		}

		uint32_t m_cachedFs = 0, m_cachedFt = 0;
		SettingsScope m_settings;
	};

	// The rule in numbers: the operand with the smaller exponent keeps
	// 24 - (difference - 1) significant bits, none from a difference of 25.
	uint32_t Truncated(uint32_t small, int diff)
	{
		if (diff >= 25)
			return small & 0x80000000;
		if (diff <= 1)
			return small;
		return small & (0xFFFFFFFFu << (diff - 1));
	}
} // namespace

TEST_F(EeRecFpuArith, AddAndSubtractTruncateByExponentDifference)
{
	for (int diff : {-26, -25, -24, -2, -1, 0, 1, 2, 24, 25, 26})
		for (uint32_t funct : {ADD, SUB})
			for (bool cached : {false, true})
			{
				SCOPED_TRACE(::testing::Message() << "difference " << diff << (funct == SUB ? ", SUB" : ", ADD")
												  << (cached ? ", cached sources" : ""));
				// 1.0 against a value with a full mantissa |diff| binades away.
				const uint32_t one = 0x3F800000;
				const uint32_t other = (uint32_t(127 - (diff < 0 ? -diff : diff)) << 23) | 0x7FFFFF;
				const uint32_t a = diff >= 0 ? one : other, b = diff >= 0 ? other : one;
				const int d = diff < 0 ? -diff : diff;
				const float x = Float(diff >= 0 ? a : Truncated(a, d)), y = Float(diff >= 0 ? Truncated(b, d) : b);
				const uint32_t expected = Bits(funct == SUB ? x - y : x + y);
				EXPECT_EQ(Compute(funct, a, b, cached), expected);
			}
}

TEST_F(EeRecFpuArith, NamedAddSubCases)
{
	struct Case
	{
		const char* name;
		uint32_t funct, a, b, result;
	};
	const Case cases[] = {
		{"1.0 + 2^-24 stays 1.0", ADD, 0x3F800000, 0x33800000, 0x3F800000},
		{"1.0 + 2^-25: the small one counts as zero", ADD, 0x3F800000, 0x33000000, 0x3F800000},
		{"1.0 + 1.5 x 2^-24 cut to 2^-24, the tie rounds to even", ADD, 0x3F800000, 0x33C00000, 0x3F800000},
		{"2^-30 - 1.0 is -1.0 exactly", SUB, 0x30800000, 0x3F800000, 0xBF800000},
		{"equal exponents add unchanged", ADD, Bits(1.5f), Bits(1.25f), Bits(2.75f)},
		{"a difference of 1 adds untruncated", ADD, Bits(2.0f), 0x3F800001, Bits(2.0f + Float(0x3F800001))},
		{"1.0 - 1.0 is +0", SUB, 0x3F800000, 0x3F800000, 0},
		{"ADDA into ACC", ADDA, Bits(1.5f), Bits(1.25f), Bits(2.75f)},
		{"SUBA into ACC", SUBA, Bits(1.5f), Bits(1.25f), Bits(0.25f)},
	};
	for (const Case& c : cases)
		for (bool cached : {false, true})
		{
			SCOPED_TRACE(::testing::Message() << c.name << (cached ? ", cached sources" : ""));
			EXPECT_EQ(Compute(c.funct, c.a, c.b, cached), c.result);
		}
}

TEST_F(EeRecFpuArith, DestinationAliasingAndClamps)
{
	// fd = fs and fd = ft: the destination register is both a source and the result.
	for (uint32_t fd : {1u, 2u})
		for (uint32_t funct : {ADD, SUB, MUL, MAX, MIN})
		{
			SCOPED_TRACE(::testing::Message() << "fd f" << fd << ", funct " << funct);
			ResetAllocatorState();
			fpuRegs.fpr[1].UL = Bits(6.0f);
			fpuRegs.fpr[2].UL = Bits(1.5f);
			Translate(cop1s(funct, fd, 1, 2));
			freeXMMregs();
			Run();
			const float expected = funct == ADD ? 7.5f : funct == SUB ? 4.5f
				: funct == MUL                                        ? 9.0f
				: funct == MAX                                        ? 6.0f
																	  : 1.5f;
			EXPECT_EQ(fpuRegs.fpr[fd].UL, Bits(expected));
			std::memset(&fpuRegs, 0, sizeof(fpuRegs));
		}

	struct Case
	{
		const char* name;
		bool overflow;
		uint32_t funct, a, b, result;
	};
	const Case cases[] = {
		{"ABS of -NaN clamped", true, ABS, NegNan, 0, PosMax},
		{"ABS of -NaN unclamped", false, ABS, NegNan, 0, PosNan},
		{"MOV copies NaN", true, MOV, NegNan, 0, NegNan},
		{"NEG of +max", true, NEG, PosMax, 0, 0xFF7FFFFF},
		{"NEG of +NaN clamped", true, NEG, PosNan, 0, PosMax},
		{"MIN clamps a NaN first", true, MIN, PosNan, Bits(1.0f), Bits(1.0f)},
		{"MAX clamps -NaN to -max first", true, MAX, NegNan, 0xFF000000, 0xFF000000},
		{"ADD saturates with fpuOverflow", true, ADD, PosMax, PosMax, PosMax},
		{"ADD overflows to +inf without it", false, ADD, PosMax, PosMax, 0x7F800000},
		{"MUL", true, MUL, Bits(3.0f), Bits(-0.5f), Bits(-1.5f)},
		{"MULA into ACC", true, MULA, Bits(3.0f), Bits(-0.5f), Bits(-1.5f)},
	};
	for (const Case& c : cases)
		for (bool cached : {false, true})
		{
			SCOPED_TRACE(::testing::Message() << c.name << (cached ? ", cached sources" : ""));
			EmuConfig.Cpu.Recompiler.fpuOverflow = c.overflow;
			EXPECT_EQ(Compute(c.funct, c.a, c.b, cached), c.result);
		}
}

TEST_F(EeRecFpuArith, MulHackInItsOperandOrderOnly)
{
	struct Case
	{
		bool fix;
		uint32_t a, b, result;
	};
	const uint32_t quarter = 0x3E800000, pi = 0x40490FDB;
	const Case cases[] = {
		{true, quarter, pi, 0x3F490FDA},
		{true, pi, quarter, Bits(Float(pi) * Float(quarter))},
		{false, quarter, pi, Bits(Float(quarter) * Float(pi))},
		{true, PosNan, pi, PosMax}, // NaN is unordered: multiplied (and clamped)
	};
	for (const Case& c : cases)
		for (bool cached : {false, true})
		{
			SCOPED_TRACE(::testing::Message() << std::hex << c.a << " x " << c.b << (c.fix ? ", fix" : "")
											  << (cached ? ", cached sources" : ""));
			EmuConfig.Gamefixes.FpuMulHack = c.fix;
			EXPECT_EQ(Compute(MUL, c.a, c.b, cached), c.result);
		}
}

TEST_F(EeRecFpuArith, MulHackKeepsTheGeneralAndOtherXmmRegisters)
{
	EmuConfig.Gamefixes.FpuMulHack = true;
	static uint32_t saved[3], cells[8];
	fpuRegs.fpr[1].UL = 0x3E800000;
	fpuRegs.fpr[2].UL = 0x40490FDB;
	// Every other XMM register holds something the allocator must keep.
	for (int i = 0; i < 8; ++i)
	{
		cells[i] = 0xA0 + uint32_t(i);
		xMOVSS.RegInd(xRegXmm(i), xMem32::FromPointer(&cells[i]));
		xmmRegTable[i] = XMMRegInfo{1, uint8_t(i), XMMTYPE_TEMP, 0, 1, 0, uint16_t(i)};
	}
	xMovRegImm(EAX, 0x1111);
	xMovRegImm(ECX, 0x2222);
	xMovRegImm(EDX, 0x3333);
	FpuOpInfo info{RecXmmOpInfo::InXmm | FpuOpInfo::FsInXmm | FpuOpInfo::FtInXmm | (1u << 8) | (2u << 12) | (3u << 16)};
	cells[1] = 0x3E800000;
	cells[2] = 0x40490FDB;
	cpuRegs.code = cop1s(MUL, 3, 1, 2);
	recMUL_S_xmm(info);
	xMovIndReg(xMem32::FromPointer(&saved[0]), EAX);
	xMovIndReg(xMem32::FromPointer(&saved[1]), ECX);
	xMovIndReg(xMem32::FromPointer(&saved[2]), EDX);
	for (int i = 0; i < 8; ++i)
		xMOVSSStore.RegInd(xRegXmm(i), xMem32::FromPointer(&cells[i]));
	initXMMregs();
	Run();
	EXPECT_EQ(saved[0], 0x1111u);
	EXPECT_EQ(saved[1], 0x2222u);
	EXPECT_EQ(saved[2], 0x3333u);
	EXPECT_EQ(cells[3], 0x3F490FDAu);
	for (int i : {0, 4, 5, 6, 7})
		EXPECT_EQ(cells[i], 0xA0u + uint32_t(i)) << "xmm" << i;
	EXPECT_EQ(cells[1], 0x3E800000u);
	EXPECT_EQ(cells[2], 0x40490FDBu);
}

namespace
{
	class EeRecFpuArithBlocks : public EeDifferential
	{
	protected:
		SettingsScope m_settings;
	};
} // namespace

// Normal operands of nearby exponents: no truncation, no overflow or
// underflow, so both compute the IEEE result.
TEST_F(EeRecFpuArithBlocks, RandomArithmeticEndsAlike)
{
	for (int setting = 0; setting < 3; ++setting)
	{
		EmuConfig.Cpu.Recompiler.fpuOverflow = setting >= 1;
		EmuConfig.Cpu.Recompiler.fpuExtraOverflow = setting == 2;
		for (uint32_t seed = 1; seed <= 60; ++seed)
		{
			SCOPED_TRACE(::testing::Message() << "seed " << seed << ", setting " << setting);
			std::mt19937 rng(seed);
			State start = RandomStart(rng);
			// Odd seeds: add, subtract, multiply and moves on operands of one or
			// two binades (exponents 127/128, signs random), so a difference of at
			// most 1. Even seeds: divisions, roots and MADD/MSUB on positive
			// operands and an ACC of exponent 127 (the product then lies within
			// one binade of ACC), from FCR31 with I and D clear.
			const bool arith = seed % 2 != 0;
			for (int i = 0; i < 32; ++i)
				start.fpu.fpr[i].UL = (arith ? rng() & 0x80000000 : 0) | ((127u + (arith ? rng() % 2 : 0)) << 23) |
					(rng() & 0x7FFFFF);
			start.fpu.ACC.UL = (127u << 23) | (rng() & 0x7FFFFF);
			start.fpu.fprc[31] = 0x01000001;
			std::vector<uint32_t> program;
			const unsigned count = 2 + rng() % 10;
			// Each result goes to f16-f31 and is not an operand again: the operands stay in range.
			for (unsigned k = 0; k < count; ++k)
			{
				const uint32_t arithFuncts[] = {ADD, SUB, MUL, ABS, MOV, NEG, ADDA, SUBA, MULA, MAX, MIN};
				const uint32_t divideFuncts[] = {DIV, SQRT, RSQRT, MADD, MSUB, MOV};
				const uint32_t funct = arith ? arithFuncts[rng() % 11] : divideFuncts[rng() % 6];
				const uint32_t fs = rng() % 16, ft = rng() % 16;
				// The last one writes one of its sources (fd = fs or fd = ft); fs = ft comes by chance.
				const uint32_t fd = k + 1 < count ? 16 + rng() % 16 : (rng() % 2 ? fs : ft);
				program.push_back(cop1s(funct, fd, fs, ft));
			}
			State interpreted, recompiled;
			ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
			ExpectSame(interpreted, recompiled);
			if (HasFailure())
				return;
		}
	}
}

TEST_F(EeRecFpuArith, DivisionAndRootSpecialsSetTheirFlags)
{
	struct Case
	{
		const char* name;
		uint32_t funct, a, b;
		uint32_t result;
		uint32_t flags; // FCR31 after, from 0x01000001 with every flag set when `dirty`
		bool dirty;
	};
	const uint32_t base = 0x01000001, ISI = FPU_I_SI, DSD = FPU_D_SD;
	const Case cases[] = {
		{"1 / 0", DIV, Bits(1.0f), 0, 0x7F7FFFFF, base | DSD, false},
		{"-1 / +0", DIV, Bits(-1.0f), 0, 0xFF7FFFFF, base | DSD, false},
		{"1 / -0", DIV, Bits(1.0f), 0x80000000, 0xFF7FFFFF, base | DSD, false},
		{"0 / 0", DIV, 0, 0, 0x7F7FFFFF, base | ISI, false},
		{"-0 / 0", DIV, 0x80000000, 0, 0xFF7FFFFF, base | ISI, false},
		{"a normal division clears I and D, keeps the sticky bits", DIV, Bits(6.0f), Bits(2.0f), Bits(3.0f),
			base | 0x78, true},
		{"SQRT of -4", SQRT, 0, Bits(-4.0f), Bits(2.0f), base | ISI, false},
		{"SQRT of -0", SQRT, 0, 0x80000000, 0, base | ISI, false},
		{"SQRT of 4 clears I and D", SQRT, 0, Bits(4.0f), Bits(2.0f), base | 0x78, true},
		{"1 / sqrt(-4)", RSQRT, Bits(1.0f), Bits(-4.0f), Bits(0.5f), base | ISI, false},
		{"1 / sqrt(0)", RSQRT, Bits(1.0f), 0, 0x7F7FFFFF, base | DSD, false},
		{"0 / sqrt(0)", RSQRT, 0, 0, 0x7F7FFFFF, base | ISI, false},
		{"-1 / sqrt(0)", RSQRT, Bits(-1.0f), 0, 0xFF7FFFFF, base | DSD, false},
	};
	for (const Case& c : cases)
		for (bool cached : {false, true})
		{
			SCOPED_TRACE(::testing::Message() << c.name << (cached ? ", cached sources" : ""));
			// Compute() checks that fs and ft (RSQRT's cached ft too) keep their values.
			fpuRegs.fprc[31] = c.dirty ? base | 0x00030078 | 0x0000C000 : base;
			const uint32_t flagsBefore = fpuRegs.fprc[31];
			const uint32_t result = Compute(c.funct, c.a, c.b, cached);
			EXPECT_EQ(result, c.result);
			EXPECT_EQ(fpuRegs.fprc[31], c.flags | (flagsBefore & 0x0000C000)) << "O and U untouched";
		}
}

TEST_F(EeRecFpuArith, DivisionRoundsByTheNegDivFix)
{
	for (bool fix : {false, true})
	{
		SCOPED_TRACE(fix ? "FpuNegDivHack" : "round to nearest");
		EmuConfig.Gamefixes.FpuNegDivHack = fix;
		fpuRegs.fprc[31] = 0x01000001;
		EXPECT_EQ(Compute(DIV, Bits(1.0f), Bits(3.0f)), fix ? 0x3EAAAAAAu : 0x3EAAAAABu);
		EXPECT_EQ(_mm_getcsr() & 0x6000, 0u) << "the FPU mode is back";
	}
}

TEST_F(EeRecFpuArith, MultiplyAccumulate)
{
	struct Case
	{
		const char* name;
		uint32_t funct, a, b, acc, result;
	};
	const Case cases[] = {
		{"a product 2^-25 below ACC counts as zero", MADD, 0x39800000, 0x39000000, Bits(1.0f), Bits(1.0f)},
		{"MSUB of an equal product gives +0", MSUB, Bits(1.0f), Bits(1.0f), Bits(1.0f), 0},
		{"MADD", MADD, Bits(1.5f), Bits(2.0f), Bits(0.5f), Bits(3.5f)},
		{"MSUB", MSUB, Bits(1.5f), Bits(2.0f), Bits(0.5f), Bits(-2.5f)},
		{"MADDA into ACC", MADDA, Bits(1.5f), Bits(2.0f), Bits(0.5f), Bits(3.5f)},
		{"MSUBA into ACC", MSUBA, Bits(1.5f), Bits(2.0f), Bits(0.5f), Bits(-2.5f)},
	};
	for (const Case& c : cases)
		for (bool cached : {false, true})
		{
			SCOPED_TRACE(::testing::Message() << c.name << (cached ? ", cached sources" : ""));
			fpuRegs.ACC.UL = c.acc;
			EXPECT_EQ(Compute(c.funct, c.a, c.b, cached), c.result);
			if (c.funct == MADD || c.funct == MSUB)
				EXPECT_EQ(fpuRegs.ACC.UL, c.acc) << "MADD and MSUB leave ACC";
		}
}

// Every operand placement the driver can hand over (fs and ft cached or not,
// the destination a fresh register, fs's or ft's), against the interpreter's
// routine on operands both compute alike.
TEST_F(EeRecFpuArith, EveryOperandPlacementMatchesTheInterpreter)
{
	struct Emitter
	{
		uint32_t funct;
		void (*emit)(FpuOpInfo);
		bool toAcc;
	};
	const Emitter emitters[] = {
		{ADD, recADD_S_xmm, false},
		{SUB, recSUB_S_xmm, false},
		{MUL, recMUL_S_xmm, false},
		{MAX, recMAX_S_xmm, false},
		{MIN, recMIN_S_xmm, false},
		{DIV, recDIV_S_xmm, false},
		{RSQRT, recRSQRT_S_xmm, false},
		{SQRT, recSQRT_S_xmm, false},
		{ABS, recABS_S_xmm, false},
		{NEG, recNEG_S_xmm, false},
		{MOV, recMOV_S_xmm, false},
		{MADD, recMADD_S_xmm, false},
		{MSUB, recMSUB_S_xmm, false},
		{ADDA, recADDA_S_xmm, true},
		{MADDA, recMADDA_S_xmm, true},
	};
	enum Dest
	{
		Fresh,
		IsS,
		IsT
	};
	std::mt19937 rng(5);
	KvTest::ConsoleCapture quiet; // the notices of the placement with neither cached
	for (const Emitter& e : emitters)
		for (int sIn = 0; sIn < 2; ++sIn)
			for (int tIn = 0; tIn < 2; ++tIn)
				for (int dest = Fresh; dest <= IsT; ++dest)
				{
					if ((dest == IsS && !sIn) || (dest == IsT && !tIn))
						continue;
					// An ACC the instruction reads keeps its own register.
					if (e.funct == MADDA && dest != Fresh)
						continue;
					SCOPED_TRACE(::testing::Message() << "funct " << e.funct << ", fs " << (sIn ? "in" : "not in") << " XMM, ft "
													  << (tIn ? "in" : "not in") << " XMM, destination "
													  << (dest == Fresh ? "fresh" : dest == IsS ? "fs's"
																								: "ft's"));
					const uint32_t a = (127u << 23) | (rng() & 0x7FFFFF), b = (127u << 23) | (rng() & 0x7FFFFF);
					const uint32_t acc = (127u << 23) | (rng() & 0x7FFFFF);
					const uint32_t word = cop1s(e.funct, 3, 1, 2);

					// The oracle.
					std::memset(&fpuRegs, 0, sizeof(fpuRegs));
					fpuRegs.fpr[1].UL = a;
					fpuRegs.fpr[2].UL = b;
					fpuRegs.ACC.UL = acc;
					fpuRegs.fprc[31] = 0x01000001;
					cpuRegs.code = word;
					r5900OpcodeWalk(word).interpret();
					const uint32_t expected = e.toAcc ? fpuRegs.ACC.UL : fpuRegs.fpr[3].UL;

					ResetAllocatorState();
					uint32_t cells[3] = {a, b, acc};
					FpuOpInfo info{RecXmmOpInfo::InXmm};
					int S = -1, T = -1;
					if (sIn)
						info.Word |= FpuOpInfo::FsInXmm | uint32_t(S = HoldIn(&cells[0])) << 8;
					if (tIn)
						info.Word |= FpuOpInfo::FtInXmm | uint32_t(T = HoldIn(&cells[1])) << 12;
					const int A = HoldIn(&cells[2]);
					const int d = dest == IsS ? S : dest == IsT ? T
																: (e.toAcc ? A : allocTempXMMreg(true, -1));
					// The destination: fd's field, or the accumulator's for the A-forms.
					info.Word |= FpuOpInfo::AccInXmm | uint32_t(e.toAcc ? d : A) << 20;
					info.Word |= uint32_t(d) << 16;
					cpuRegs.code = word;
					e.emit(info);
					uint32_t result = 0;
					xMOVSSStore.RegInd(xRegXmm(d), xMem32::FromPointer(&result));
					if (S >= 0 && d != S)
						xMOVSSStore.RegInd(xRegXmm(S), xMem32::FromPointer(&cells[0]));
					if (T >= 0 && d != T)
						xMOVSSStore.RegInd(xRegXmm(T), xMem32::FromPointer(&cells[1]));
					freeXMMregs();
					std::memset(&fpuRegs, 0, sizeof(fpuRegs));
					fpuRegs.fpr[1].UL = a;
					fpuRegs.fpr[2].UL = b;
					fpuRegs.ACC.UL = acc;
					fpuRegs.fprc[31] = 0x01000001;
					Run();
					EXPECT_EQ(result, expected);
					EXPECT_EQ(cells[0], a) << "fs's register is left unless it is the destination";
					EXPECT_EQ(cells[1], b) << "ft's register is left unless it is the destination";
					if (HasFailure())
						return;
				}
}
