// The full-precision FPU variant against a C++ model of it: widening and
// narrowing written out arithmetically (exponent 255 an ordinary exponent,
// saturation, flush to zero, the flags), each instruction on top of them.
// Random operands (exponent-255 patterns, near-overflow sums, tiny
// products, zeros, denormals) must give the model's result bit for bit,
// and FCR31 and accOverflow as the model leaves them. The code runs with
// denormals-are-zero and flush-to-zero, as FPU code does.

#include "support/EeDifferential.h"
#include "support/EeRecTranslateFixture.h"

#include "ee/FPU.h"
#include "settings/Config.h"
#include "x86/ee/EeRecFpuFull.h"
#include "x86/ee/EeRecTranslations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <xmmintrin.h>

namespace
{
	// The function field, the low six bits of the instruction word, so cop1s can OR it in
	// unshifted. CVTW is the one entry Model has no case for.
	enum : uint32_t
	{
		ADD = 0x00,
		SUB = 0x01,
		MUL = 0x02,
		DIV = 0x03,
		SQRT = 0x04,
		ABS = 0x05,
		NEG = 0x07,
		RSQRT = 0x16,
		ADDA = 0x18,
		SUBA = 0x19,
		MULA = 0x1A,
		MADD = 0x1C,
		MSUB = 0x1D,
		MADDA = 0x1E,
		MSUBA = 0x1F,
		CVTW = 0x24,
		MAX = 0x28,
		MIN = 0x29,
		CEQ = 0x32,
		CLT = 0x34,
		CLE = 0x36,
	};

	// Largest is also the mask that drops the sign: v & Largest is the magnitude of v, and sign |
	// Largest is the saturated result.
	constexpr uint32_t Sign = 0x80000000, Largest = 0x7FFFFFFF;
	// These are the flags instructions clear and set anew. Their sticky partners appear in the
	// literals below: 0x8010 is O with its sticky bit 0x10, 0x4008 is U with 0x08.
	constexpr uint32_t FlagO = 0x8000, FlagU = 0x4000, FlagC = 0x00800000;
	constexpr uint32_t FlagsOU = FlagO | FlagU, FlagsID = 0x30000;
	// The mode FPU code runs under: exceptions masked, DAZ, FTZ, round to nearest.
	constexpr uint32_t FpuMxcsr = 0x9FC0;

	// ADD with fd 3, fs 1, ft 2 gives 0x46000000 | 0x20000 | 0x800 | 0xC0 = 0x460208C0. The fields
	// are not masked, so register numbers must stay below 32.
	uint32_t cop1s(uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		return 0x46000000u | (ft << 16) | (fs << 11) | (fd << 6) | funct;
	}

	bool WritesAcc(uint32_t funct) { return funct == ADDA || funct == SUBA || funct == MULA || funct == MADDA || funct == MSUBA; }
	bool IsCompare(uint32_t funct) { return funct == CEQ || funct == CLT || funct == CLE; }

	uint32_t FloatBits(float f)
	{
		uint32_t b;
		std::memcpy(&b, &f, 4);
		return b;
	}
	uint64_t DoubleBits(double d)
	{
		uint64_t b;
		std::memcpy(&b, &d, 8);
		return b;
	}
	uint32_t Exponent(uint32_t v) { return (v >> 23) & 0xFF; }

	// ---- the model ----
	struct Machine
	{
		// Braced initialisers in the tables below rely on this order: flags, then accOverflow (bit
		// 0 is the one used), then the ACC bits.
		uint32_t fcr31 = 0, accOverflow = 0, acc = 0;
	};

	// Exponent 0 is a zero (denormals-are-zero); 255 an ordinary exponent.
	double Widen(uint32_t v)
	{
		const double magnitude = Exponent(v) == 0 ? 0.0 : std::ldexp(double(0x800000 | (v & 0x7FFFFF)), int(Exponent(v)) - 150);
		return (v & Sign) ? -magnitude : magnitude;
	}

	// Rounds a double to the format in three ranges: saturation or exponent 255 from 2^128 up,
	// flush below 2^-126, plain conversion between. Without setFlags, FCR31 and accOverflow are
	// left alone, as division and roots need. addSub selects what an underflow returns.
	uint32_t Narrow(Machine& m, double x, bool setFlags, bool toAcc, bool addSub)
	{
		if (setFlags)
		{
			// Only the current O and U are cleared here; the sticky bits 0x10 and 0x08 stay set
			// from earlier instructions.
			m.fcr31 &= ~FlagsOU;
			if (toAcc)
				m.accOverflow &= ~1u;
		}
		// signbit rather than x < 0, because -0.0 must give 0x80000000.
		const uint32_t sign = std::signbit(x) ? Sign : 0;
		const double magnitude = std::fabs(x);
		if (magnitude >= 0x1p128)
		{
			if (magnitude < 0x1p129)
			{
				// Exponent 255: the single one binade lower, unless that rounds up to 2^129.
				const uint32_t lower = FloatBits(float(x / 2));
				if ((lower & Largest) != 0x7F800000)
					return lower + 0x00800000;
			}
			if (setFlags)
			{
				m.fcr31 |= 0x8010;
				if (toAcc)
					m.accOverflow |= 1;
			}
			return sign | Largest;
		}
		if (magnitude < 0x1p-126)
		{
			// An exact zero is no underflow: 1 - 1 returns +0 and leaves U clear.
			if (setFlags && x != 0)
			{
				m.fcr31 |= 0x4008;
				// Sums and differences keep the sign and the top 23 bits of the double's mantissa
				// under a zero exponent. 0x00E00000 - 0x00800000 is 1.5 x 2^-127, whose mantissa
				// .5 becomes 0x00400000. Products return a signed zero instead.
				if (addSub)
					return sign | uint32_t((DoubleBits(x) >> 29) & 0x7FFFFF);
			}
			return sign;
		}
		// A value just under 2^128 may round up to 0x7F800000 here. That is correct in this
		// format, where the pattern means 2^128.
		return FloatBits(float(x));
	}

	// The operand of the smaller exponent loses what lies beyond the other's reach.
	void Truncate(uint32_t& a, uint32_t& b)
	{
		const int diff = int(Exponent(a)) - int(Exponent(b));
		if (diff >= 25)
			b &= Sign;
		else if (diff > 0)
			b &= ~0u << (diff - 1);
		else if (diff <= -25)
			a &= Sign;
		else if (diff < 0)
			a &= ~0u << (-diff - 1);
	}

	// After Truncate the kept bits of both operands fit a double's 53-bit significand, so the sum
	// is exact and Narrow does the only rounding.
	uint32_t AddSub(Machine& m, uint32_t a, uint32_t b, bool subtract, bool toAcc)
	{
		Truncate(a, b);
		return Narrow(m, subtract ? Widen(a) - Widen(b) : Widen(a) + Widen(b), true, toAcc, true);
	}

	// Two 24-bit significands multiply to at most 48 bits, so the double product is exact and is
	// rounded once, in Narrow.
	uint32_t Mul(Machine& m, uint32_t a, uint32_t b, bool toAcc) { return Narrow(m, Widen(a) * Widen(b), true, toAcc, false); }

	// The product is rounded to single before it meets ACC, so this is not a fused operation: two
	// roundings, and two chances to set flags. A product that underflows leaves its sticky 0x08
	// behind even when the final sum clears U.
	uint32_t Madd(Machine& m, uint32_t s, uint32_t t, bool subtract, bool toAcc)
	{
		// toAcc is false even for MADDA and MSUBA: the intermediate product must not clear
		// accOverflow, which is tested just below. Mul has replaced any older O, so a set O now
		// means that this product overflowed.
		uint32_t product = Mul(m, s, t, false), acc = m.acc;
		Truncate(acc, product);
		if ((m.fcr31 & FlagO) || (m.accOverflow & 1))
		{
			// The overflowed operand (the product first) gives the sign.
			const uint32_t from = (m.fcr31 & FlagO) ? (subtract ? product ^ Sign : product) : acc;
			m.fcr31 = (m.fcr31 & ~FlagsOU) | 0x8010;
			// MADD and MSUB leave accOverflow as it was, so an overflowed ACC goes on saturating
			// later accumulations until an A-form result in range clears it.
			if (toAcc)
				m.accOverflow |= 1;
			return from | Largest;
		}
		return Narrow(m, subtract ? Widen(acc) - Widen(product) : Widen(acc) + Widen(product), true, toAcc, true);
	}

	// A zero divisor: I/SI for 0 / 0, else D/SD.
	void ZeroDivisor(Machine& m, uint32_t dividend) { m.fcr31 |= Exponent(dividend) == 0 ? 0x20040 : 0x10020; }

	uint32_t Div(Machine& m, uint32_t s, uint32_t t)
	{
		m.fcr31 &= ~FlagsID;
		if (Exponent(t) == 0)
		{
			ZeroDivisor(m, s);
			// The signs combine even for zeros: 0 / -0 gives 0xFFFFFFFF.
			return ((s ^ t) & Sign) | Largest;
		}
		// Called without flags, so O and U keep what an earlier instruction left, and an overflow
		// such as 0x7FFFFFFF / 0x00800000 saturates silently.
		return Narrow(m, Widen(s) / Widen(t), false, false, false);
	}

	// A negative operand, -0 included, raises I/SI, and the root is then taken of the magnitude:
	// 0xC0800000 (-4) gives 2.
	uint32_t Sqrt(Machine& m, uint32_t t)
	{
		m.fcr31 &= ~FlagsID;
		if (t & Sign)
			m.fcr31 |= 0x20040;
		return Narrow(m, std::sqrt(Widen(t & Largest)), false, false, false);
	}

	// The root stays in double precision until the quotient is narrowed. With ft = -0 and a
	// nonzero fs both flag pairs are raised, I/SI for the sign and D/SD for the zero.
	uint32_t Rsqrt(Machine& m, uint32_t s, uint32_t t)
	{
		m.fcr31 &= ~FlagsID;
		if (t & Sign)
			m.fcr31 |= 0x20040;
		if (Exponent(t) == 0)
		{
			ZeroDivisor(m, s);
			// Unlike Div, only the sign of fs counts here; the sign of a zero ft is ignored.
			return s | Largest;
		}
		return Narrow(m, Widen(s) / std::sqrt(Widen(t & Largest)), false, false, false);
	}

	// Sign and magnitude: -0 below +0, exponent 255 the largest.
	int64_t Order(uint32_t v) { return (v & Sign) ? -int64_t(v & Largest) - 1 : int64_t(v); }

	// The instruction's result (fd, ACC, or FCR31 for a compare) on the model.
	uint32_t Model(Machine& m, uint32_t funct, uint32_t s, uint32_t t, uint32_t fdBefore)
	{
		switch (funct)
		{
			case ADD:
			case SUB: return AddSub(m, s, t, funct == SUB, false);
			case ADDA:
			case SUBA: return m.acc = AddSub(m, s, t, funct == SUBA, true);
			case MUL: return Mul(m, s, t, false);
			case MULA: return m.acc = Mul(m, s, t, true);
			case MADD:
			case MSUB: return Madd(m, s, t, funct == MSUB, false);
			case MADDA:
			case MSUBA: return m.acc = Madd(m, s, t, funct == MSUBA, true);
			case DIV: return Div(m, s, t);
			case SQRT: return Sqrt(m, t);
			case RSQRT: return Rsqrt(m, s, t);
			case MAX:
			case MIN:
				m.fcr31 &= ~FlagsOU;
				// Picks s when "s is smaller" agrees with "the minimum is wanted". MAX of -1 and
				// +0: s is smaller, MIN is not wanted, so t is returned.
				return (Order(s) < Order(t)) == (funct == MIN) ? s : t;
			case ABS: m.fcr31 &= ~FlagsOU; return s & Largest;
			case NEG: m.fcr31 &= ~FlagsOU; return s ^ Sign;
			case CEQ:
			case CLT:
			case CLE:
			{
				// Compared as doubles rather than by Order, so +0 equals -0 and denormals equal
				// zero, while exponent-255 patterns compare as numbers and not as NaN.
				const double a = Widen(s), b = Widen(t);
				const bool c = funct == CEQ ? a == b : funct == CLT ? a < b
																	: a <= b;
				m.fcr31 = c ? m.fcr31 | FlagC : m.fcr31 & ~FlagC;
				return m.fcr31;
			}
		}
		return fdBefore;
	}

	// Saves the settings and both the emulator's and the host's MXCSR, then runs the whole test
	// under the FPU mode, the model's C++ arithmetic included. As a fixture member it is built
	// before SetUp and destroyed after the test, so the changes SetUp makes are undone too.
	class SettingsScope
	{
	public:
		SettingsScope()
			: m_recompiler(EmuConfig.Cpu.Recompiler)
			, m_fixes(EmuConfig.Gamefixes)
			, m_setting(FpuMxcsrSetting)
			, m_host(_mm_getcsr())
		{
			FpuMxcsrSetting = FpuMxcsr;
			_mm_setcsr(FpuMxcsr);
		}
		~SettingsScope()
		{
			EmuConfig.Cpu.Recompiler = m_recompiler;
			EmuConfig.Gamefixes = m_fixes;
			FpuMxcsrSetting = m_setting;
			_mm_setcsr(m_host);
		}

	private:
		RecompilerSettings m_recompiler;
		GamefixSettings m_fixes;
		uint32_t m_setting, m_host;
	};

	// One instruction through its translation: fs in f1, ft in f2, fd in f3,
	// optionally fs, ft and ACC cached in XMM registers first.
	class EeRecFpuFull : public KvTest::EeRecTranslateTest
	{
	protected:
		void SetUp() override
		{
			EeRecTranslateTest::SetUp();
			recInstallTranslations();
			std::memset(&fpuRegs, 0, sizeof(fpuRegs));
			EmuConfig.Cpu.Recompiler.fpuOverflow = true;
			EmuConfig.Cpu.Recompiler.fpuExtraOverflow = true;
			// Must be set before Translate, since the variant is chosen when code is compiled and
			// not when it runs.
			EmuConfig.Cpu.Recompiler.fpuFullMode = true;
			EmuConfig.Gamefixes.FpuMulHack = false;
			EmuConfig.Gamefixes.FpuNegDivHack = false;
		}

		// Runs the instruction on m's state; m is left as the code left it.
		uint32_t Compute(Machine& m, uint32_t funct, uint32_t s, uint32_t t, bool cached = false)
		{
			ResetAllocatorState();
			// Each instruction the first of a block: the usage records last for a few only.
			eeRecCurUsage = m_usage;
			eeRecPc = BlockStart;
			fpuRegs.fpr[1].UL = s;
			fpuRegs.fpr[2].UL = t;
			fpuRegs.fpr[3].UL = 0x12345678;
			fpuRegs.fprc[31] = m.fcr31;
			fpuRegs.ACC.UL = m.acc;
			fpuRegs.accOverflow = m.accOverflow;
			if (cached)
			{
				allocFPtoXMMreg(-1, 1, MODE_READ);
				allocFPtoXMMreg(-1, 2, MODE_READ);
				allocFPACCtoXMMreg(MODE_READ);
				clearNeededXMMregs();
			}
			// A compare writes a flag and no register, so its fd field is 0.
			Translate(cop1s(funct, IsCompare(funct) ? 0 : 3, 1, 2));
			// Ends the emitted code with the cached registers released to memory; the checks after
			// Run read fpuRegs, not XMM registers.
			freeXMMregs();
			freeX86regs();
			Run();
			EXPECT_EQ(fpuRegs.fpr[1].UL, s) << "fs";
			EXPECT_EQ(fpuRegs.fpr[2].UL, t) << "ft";
			m.fcr31 = fpuRegs.fprc[31];
			m.acc = fpuRegs.ACC.UL;
			m.accOverflow = fpuRegs.accOverflow;
			if (IsCompare(funct))
				return m.fcr31;
			return WritesAcc(funct) ? fpuRegs.ACC.UL : fpuRegs.fpr[3].UL;
		}

		SettingsScope m_settings;
	};

	// Operands where the variant differs from IEEE: exponents 0, 1, 254, 255
	// often, tiny and huge ones, zeros and full or empty mantissas.
	uint32_t RandomOperand(std::mt19937& rng)
	{
		// 231, 230 and 229 lie 24, 25 and 26 below 255, either side of the point where truncation
		// leaves nothing but the sign; 101 and 100 do the same against 126.
		static const uint32_t edges[] = {0, 1, 2, 3, 100, 101, 126, 127, 128, 229, 230, 231, 253, 254, 255};
		uint32_t exponent;
		switch (rng() % 4)
		{
			case 0: exponent = rng() & 0xFF; break;
			case 1: exponent = 127 - 40 + rng() % 80; break;
			default: exponent = edges[rng() % (sizeof(edges) / sizeof(edges[0]))]; break;
		}
		uint32_t mantissa;
		switch (rng() % 4)
		{
			case 0: mantissa = 0; break;
			case 1: mantissa = 0x7FFFFF; break;
			default: mantissa = rng() & 0x7FFFFF; break;
		}
		return (rng() & Sign) | exponent << 23 | mantissa;
	}

	const char* Name(uint32_t funct)
	{
		switch (funct)
		{
			case ADD: return "ADD.S";
			case SUB: return "SUB.S";
			case MUL: return "MUL.S";
			case DIV: return "DIV.S";
			case SQRT: return "SQRT.S";
			case ABS: return "ABS.S";
			case NEG: return "NEG.S";
			case RSQRT: return "RSQRT.S";
			case ADDA: return "ADDA.S";
			case SUBA: return "SUBA.S";
			case MULA: return "MULA.S";
			case MADD: return "MADD.S";
			case MSUB: return "MSUB.S";
			case MADDA: return "MADDA.S";
			case MSUBA: return "MSUBA.S";
			case CVTW: return "CVT.W.S";
			case MAX: return "MAX.S";
			case MIN: return "MIN.S";
			case CEQ: return "C.EQ.S";
			case CLT: return "C.LT.S";
			case CLE: return "C.LE.S";
		}
		return "?";
	}
} // namespace

TEST_F(EeRecFpuFull, WidenKeepsExponent255Ordinary)
{
	struct Case
	{
		uint32_t single;
		double wide;
	};
	const Case cases[] = {
		{0x7F800000, 0x1p128},
		{0xFFFFFFFF, -(2 - 0x1p-23) * 0x1p128},
		{0x7FC00000, 1.5 * 0x1p128},
		{0x3F800000, 1.0},
		{0x80000000, -0.0},
	};
	for (const Case& c : cases)
	{
		// MOVAPS faults on an address that is not a multiple of 16, hence the alignment.
		alignas(16) static uint32_t in[4];
		alignas(16) static double out[2];
		in[0] = c.single;
		ResetAllocatorState();
		xMOVSS.RegInd(xRegXmm(1), xMem32::FromPointer(in));
		fpuWiden(1);
		xMOVAPS.IndReg(xMem128::FromPointer(out), xRegXmm(1));
		Run();
		// Compared as bits because 0.0 == -0.0 would hide a lost sign.
		EXPECT_EQ(DoubleBits(out[0]), DoubleBits(c.wide)) << std::hex << c.single;
		// Checks the model on the same values, as the other tests take Widen for their reference.
		EXPECT_EQ(DoubleBits(Widen(c.single)), DoubleBits(c.wide)) << "the model, " << std::hex << c.single;
	}
}

TEST_F(EeRecFpuFull, EdgeCases)
{
	struct Case
	{
		const char* name;
		uint32_t funct, s, t;
		Machine in;
		uint32_t result;
		// The state after the instruction, sticky bits included. For an A-form the result column
		// already is the new ACC.
		Machine out; // acc is not compared
	};
	const uint32_t one = 0x3F800000, two = 0x40000000, four = 0x40800000, half = 0x3F000000;
	// Machine braces read {fcr31, accOverflow, acc}. In the row for an overflowed ACC, {0, 1,
	// Largest} makes 1 x 1 irrelevant: the saturated result takes its sign from ACC, and
	// accOverflow stays 1 because MADD does not write ACC.
	const Case cases[] = {
		{"max + max lies in [2^128, 2^129): no flag, O/U cleared", ADD, 0x7F7FFFFF, 0x7F7FFFFF, {FlagsOU, 0, 0}, Largest, {0, 0, 0}},
		{"0x7FFFFFFF + 0x7FFFFFFF saturates with O and SO", ADD, Largest, Largest, {0, 0, 0}, Largest, {0x8010, 0, 0}},
		{"a sum rounding up to 2^129 saturates", ADD, Largest, 0x73800000, {0, 0, 0}, Largest, {0x8010, 0, 0}},
		{"-0x7FFFFFFF - 0x7FFFFFFF saturates negative", SUB, 0xFFFFFFFF, Largest, {0, 0, 0}, 0xFFFFFFFF, {0x8010, 0, 0}},
		{"a difference below 2^-126 keeps the double's top mantissa bits", SUB, 0x00E00000, 0x00800000, {0, 0, 0}, 0x00400000, {0x4008, 0, 0}},
		{"1 - 1 is +0 without U", SUB, one, one, {FlagU, 0, 0}, 0, {0, 0, 0}},
		{"2^-100 x 2^-100 flushes to +0 with U and SU", MUL, 0x0D800000, 0x0D800000, {0, 0, 0}, 0, {0x4008, 0, 0}},
		{"-2^-100 x 2^-100 flushes to -0", MUL, 0x8D800000, 0x0D800000, {0, 0, 0}, Sign, {0x4008, 0, 0}},
		{"0 x 5.0 is +0 with U clear", MUL, 0, 0x40A00000, {FlagU, 0, 0}, 0, {0, 0, 0}},
		{"a plain product clears O and U", MUL, one, two, {FlagsOU, 0, 0}, two, {0, 0, 0}},
		{"ADDA overflow sets accOverflow", ADDA, Largest, Largest, {0, 0, 0}, Largest, {0x8010, 1, 0}},
		{"ADDA in range clears accOverflow", ADDA, one, one, {0, 1, 0}, two, {0, 0, 0}},
		{"MADD after an overflowed ACC saturates with O and SO", MADD, one, one, {0, 1, Largest}, Largest, {0x8010, 1, 0}},
		{"MSUB of an overflowing product takes its negated sign", MSUB, Largest, Largest, {0, 0, one}, 0xFFFFFFFF, {0x8010, 0, 0}},
		{"MADDA of an overflowing product sets accOverflow", MADDA, Largest, Largest, {0, 0, one}, Largest, {0x8010, 1, 0}},
		{"DIV 1 / 0 gives 0x7FFFFFFF with D and SD, O/U left", DIV, one, 0, {FlagsOU, 0, 0}, Largest, {FlagsOU | 0x10020, 0, 0}},
		{"DIV 0 / -0 gives -0x7FFFFFFF with I and SI", DIV, 0, Sign, {0, 0, 0}, 0xFFFFFFFF, {0x20040, 0, 0}},
		{"DIV clears I and D, leaves O/U", DIV, one, two, {FlagsOU | FlagsID, 0, 0}, half, {FlagsOU, 0, 0}},
		{"DIV overflow saturates without a flag", DIV, Largest, 0x00800000, {0, 0, 0}, Largest, {0, 0, 0}},
		{"SQRT leaves O/U", SQRT, 0, four, {FlagsOU, 0, 0}, two, {FlagsOU, 0, 0}},
		{"SQRT of -4 is 2 with I and SI", SQRT, 0, 0xC0800000, {0, 0, 0}, two, {0x20040, 0, 0}},
		{"SQRT of 2^128 (0x7F800000) is 2^64", SQRT, 0, 0x7F800000, {0, 0, 0}, 0x5F800000, {0, 0, 0}},
		{"RSQRT leaves O/U", RSQRT, one, four, {FlagsOU, 0, 0}, half, {FlagsOU, 0, 0}},
		{"RSQRT x / sqrt(0) gives +-0x7FFFFFFF of fs with D", RSQRT, 0xBF800000, 0, {0, 0, 0}, 0xFFFFFFFF, {0x10020, 0, 0}},
		{"MAX of 0x7FC00000 and 0x7F800000 is 0x7FC00000, O/U cleared", MAX, 0x7FC00000, 0x7F800000, {FlagsOU, 0, 0}, 0x7FC00000, {0, 0, 0}},
		{"MIN of +0 and -0 is -0", MIN, 0, Sign, {0, 0, 0}, Sign, {0, 0, 0}},
		{"MIN of -NaN patterns: the larger magnitude", MIN, 0xFF800000, 0xFFC00000, {0, 0, 0}, 0xFFC00000, {0, 0, 0}},
		{"MAX of -1 and +0", MAX, 0xBF800000, 0, {0, 0, 0}, 0, {0, 0, 0}},
		{"ABS clears O/U, no clamp", ABS, 0xFFFFFFFF, 0, {FlagsOU, 0, 0}, Largest, {0, 0, 0}},
		{"NEG clears O/U, no clamp", NEG, 0x7F800000, 0, {FlagsOU, 0, 0}, 0xFF800000, {0, 0, 0}},
		{"C.LT of 0x7F800000 and 0x7FC00000 sets C", CLT, 0x7F800000, 0x7FC00000, {0, 0, 0}, FlagC, {FlagC, 0, 0}},
		{"C.EQ of +0 and -0 sets C", CEQ, 0, Sign, {0, 0, 0}, FlagC, {FlagC, 0, 0}},
		{"C.EQ of 0x7FC00000 and itself sets C", CEQ, 0x7FC00000, 0x7FC00000, {0, 0, 0}, FlagC, {FlagC, 0, 0}},
		{"C.LE of 0x7FFFFFFF and 0x7F800000 clears C", CLE, Largest, 0x7F800000, {FlagC, 0, 0}, 0, {0, 0, 0}},
		{"CVT.W of 0x7F800000 saturates", CVTW, 0x7F800000, 0, {0, 0, 0}, Largest, {0, 0, 0}},
		{"CVT.W of -0x7FC00000 saturates negative", CVTW, 0xFFC00000, 0, {0, 0, 0}, Sign, {0, 0, 0}},
	};
	for (const Case& c : cases)
		for (bool cached : {false, true})
		{
			SCOPED_TRACE(::testing::Message() << c.name << (cached ? ", cached" : ""));
			Machine m = c.in;
			EXPECT_EQ(Compute(m, c.funct, c.s, c.t, cached), c.result);
			EXPECT_EQ(m.fcr31, c.out.fcr31);
			EXPECT_EQ(m.accOverflow, c.out.accOverflow);
			if (c.funct != CVTW)
			{
				// The model starts from its own copy of the input state, so a wrong row in the
				// table and a wrong model can be told apart from wrong generated code.
				Machine model = c.in;
				EXPECT_EQ(Model(model, c.funct, c.s, c.t, 0), c.result) << "the model";
				EXPECT_EQ(model.fcr31, c.out.fcr31) << "the model";
			}
		}
}

TEST_F(EeRecFpuFull, AddaOverflowThenMaddTakesTheAccumulatedPath)
{
	Machine m;
	EXPECT_EQ(Compute(m, ADDA, Largest, Largest), Largest);
	EXPECT_EQ(m.accOverflow, 1u);
	// Clears the flags ADDA raised, so accOverflow alone can cause the saturation and the 0x8010
	// seen below must come from MADD itself.
	m.fcr31 = 0;
	EXPECT_EQ(Compute(m, MADD, 0x3F800000, 0x3F800000), Largest);
	EXPECT_EQ(m.fcr31, 0x8010u);
}

TEST_F(EeRecFpuFull, RandomOperandsMatchTheModel)
{
	const uint32_t functs[] = {ADD, SUB, MUL, ADDA, SUBA, MULA, MADD, MSUB, MADDA, MSUBA, DIV, SQRT, RSQRT,
		MAX, MIN, ABS, NEG, CEQ, CLT, CLE};
	std::mt19937 rng(85);
	for (uint32_t funct : functs)
	{
		// Counted per instruction: after five mismatches the loop moves on to the next one, so one
		// broken instruction neither floods the log nor hides the others.
		int failures = 0;
		for (int i = 0; i < 600 && failures < 5; ++i)
		{
			const uint32_t s = RandomOperand(rng), t = RandomOperand(rng);
			Machine start;
			// The mask covers C, I, D, O, U and the four sticky bits, so flags that should be
			// preserved are checked as well as those that should change.
			start.fcr31 = rng() & 0x0083C078;
			start.accOverflow = rng() & 1;
			start.acc = RandomOperand(rng);
			const bool cached = (i & 1) != 0;
			Machine model = start, code = start;
			const uint32_t want = Model(model, funct, s, t, 0x12345678);
			const uint32_t got = Compute(code, funct, s, t, cached);
			// ACC needs no comparison of its own, since want and got are the ACC value for the
			// forms that write it.
			if (got != want || code.fcr31 != model.fcr31 || code.accOverflow != model.accOverflow)
			{
				++failures;
				ADD_FAILURE() << Name(funct) << std::hex << " fs " << s << " ft " << t << " acc " << start.acc << " fcr31 "
							  << start.fcr31 << " accOverflow " << start.accOverflow << (cached ? " cached" : "") << ": got "
							  << got << " fcr31 " << code.fcr31 << " accOverflow " << code.accOverflow << ", model " << want
							  << " fcr31 " << model.fcr31 << " accOverflow " << model.accOverflow;
			}
		}
	}
}

// "FpuMulHack": the same inline check as the single-precision multiply.
TEST_F(EeRecFpuFull, MulHackInFullPrecision)
{
	EmuConfig.Gamefixes.FpuMulHack = true;
	Machine m;
	// 0.25 x pi would be 0x3F490FDB, the same mantissa two exponents lower; with the fix the last
	// bit is one less. The swapped operands on the next line must give the ordinary product.
	EXPECT_EQ(Compute(m, MUL, 0x3E800000, 0x40490FDB), 0x3F490FDAu);
	EXPECT_EQ(Compute(m, MUL, 0x40490FDB, 0x3E800000), FloatBits(0.25f * 3.14159274f));
	Machine model;
	// The fix must not disturb overflow handling. A fresh model suffices although m is reused,
	// because the two products before this raise no flag.
	EXPECT_EQ(Compute(m, MUL, Largest, Largest), Model(model, MUL, Largest, Largest, 0));
	EXPECT_EQ(m.fcr31, model.fcr31);
}

// Every register in use: the temporaries are borrowed and given back.
TEST_F(EeRecFpuFull, BorrowedTemporariesKeepTheirValues)
{
	for (uint32_t funct : {ADD, MADD, DIV, SQRT, RSQRT, MAX, CLT})
	{
		SCOPED_TRACE(Name(funct));
		ResetAllocatorState();
		fpuRegs.fpr[1].UL = 0x40400000; // 3
		fpuRegs.fpr[2].UL = 0x40800000; // 4
		fpuRegs.fprc[31] = 0;
		fpuRegs.ACC.UL = 0x3F800000;
		fpuRegs.accOverflow = 0;
		// Column 0 holds the value loaded into a register, column 1 what it holds after the
		// instruction. Each value contains the register number, so swapped registers are noticed
		// too. MOVSS copies bits, so these denormal patterns are not flushed.
		alignas(16) static uint32_t cells[8][4];
		int held[8];
		for (int r = 0; r < 8; ++r)
			cells[r][0] = 0x1000 + r;
		// f1, f2, ACC and f3 cached; every other register a live temporary.
		const uint32_t fd = IsCompare(funct) ? 0 : 3;
		allocFPtoXMMreg(-1, 1, MODE_READ);
		allocFPtoXMMreg(-1, 2, MODE_READ);
		allocFPACCtoXMMreg(MODE_READ);
		if (fd)
			allocFPtoXMMreg(-1, int(fd), MODE_READ);
		clearNeededXMMregs();
		int others = 0;
		// (A temporary would evict a cached register that is not needed yet.)
		const int free = RegTableSize - (fd ? 4 : 3);
		while (others < free)
		{
			const int r = allocTempXMMreg(true, -1);
			held[others++] = r;
			xMOVSS.RegInd(xRegXmm(r), xMem32::FromPointer(cells[r]));
		}
		Machine model{0, 0, 0x3F800000};
		const uint32_t want = Model(model, funct, 0x40400000, 0x40800000, 0);
		Translate(cop1s(funct, fd, 1, 2));
		// Emitted right after the instruction and before the registers are released, so the stores
		// see what the translation left in them.
		for (int i = 0; i < others; ++i)
			xMOVSSStore.RegInd(xRegXmm(held[i]), xMem32::FromPointer(&cells[held[i]][1]));
		freeXMMregs();
		Run();
		for (int i = 0; i < others; ++i)
			EXPECT_EQ(cells[held[i]][1], 0x1000u + held[i]) << "xmm" << held[i];
		EXPECT_EQ(IsCompare(funct) ? fpuRegs.fprc[31] : fpuRegs.fpr[fd].UL, want);
	}
}

namespace
{
	class EeRecFpuFullBlocks : public EeDifferential
	{
	protected:
		SettingsScope m_settings;
	};
} // namespace

// The variant is chosen when a block is compiled: a block compiled before
// the switch keeps its single-precision code.
TEST_F(EeRecFpuFullBlocks, SwitchingTakesEffectForLaterBlocks)
{
	EmuConfig.Cpu.Recompiler.fpuOverflow = true;
	EmuConfig.Cpu.Recompiler.fpuExtraOverflow = true;
	EmuConfig.Cpu.Recompiler.fpuFullMode = false;
	// max + max tells the variants apart: single precision clamps to 0x7F7FFFFF, full precision
	// reaches 0x7FFFFFFF in exponent 255.
	std::mt19937 rng(1);
	State start = RandomStart(rng);
	start.fpu.fpr[1].UL = 0x7F7FFFFF;
	start.fpu.fpr[2].UL = 0x7F7FFFFF;
	const std::vector<uint32_t> program = {cop1s(ADD, 3, 1, 2)};
	State interpreted, recompiled;
	ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
	EXPECT_EQ(recompiled.fpu.fpr[3].UL, 0x7F7FFFFFu) << "single precision clamps";

	// Once more from the start, the program left in place (a write would clear its block).
	auto restart = [&start] {
		std::memcpy(&cpuRegs, &start.regs, sizeof(cpuRegs));
		std::memcpy(&fpuRegs, &start.fpu, sizeof(fpuRegs));
		cpuRegs.pc = ProgramBase;
		// Computed after the copy, because the copy has just put the cycle counter back to its
		// starting value.
		eeNextEventCycle = cpuRegs.cycle + FarAway;
		eeRecompilerCpu.Execute();
	};
	EmuConfig.Cpu.Recompiler.fpuFullMode = true;
	restart();
	EXPECT_EQ(fpuRegs.fpr[3].UL, 0x7F7FFFFFu) << "the block compiled before the switch";

	// Discards the compiled blocks, so the same program is compiled again, now with fpuFullMode
	// set.
	eeRecResetNow();
	restart();
	EXPECT_EQ(fpuRegs.fpr[3].UL, 0x7FFFFFFFu) << "compiled afterwards: full precision";
}

// Where the interpreter computes alike (normal operands at most one binade
// apart, no truncation, overflow or underflow; FCR31 without flags), a block
// of full-precision instructions ends as the interpreter ends.
TEST_F(EeRecFpuFullBlocks, NormalOperandsEndAsOnTheInterpreter)
{
	EmuConfig.Cpu.Recompiler.fpuOverflow = true;
	EmuConfig.Cpu.Recompiler.fpuExtraOverflow = true;
	EmuConfig.Cpu.Recompiler.fpuFullMode = true;
	// (The A-forms would move ACC out of the products' reach: the model covers them.)
	// (RSQRT: the interpreter rounds the root to single first, see EeRecDivergences.h.)
	const uint32_t functs[] = {ADD, SUB, MUL, ABS, NEG, MAX, MIN, DIV, SQRT, MADD, MSUB, CEQ, CLT, CLE};
	for (uint32_t seed = 1; seed <= 60; ++seed)
	{
		SCOPED_TRACE(::testing::Message() << "seed " << seed);
		std::mt19937 rng(seed);
		State start = RandomStart(rng);
		// Positive operands of exponent 127: roots of positive values, products
		// within one binade of ACC (exponent 127 too).
		for (int i = 0; i < 32; ++i)
			start.fpu.fpr[i].UL = (127u << 23) | (rng() & 0x7FFFFF);
		// Operands lie in [1, 2), so products lie in [1, 4) with exponent 127 or 128, at most one
		// away from ACC. No listed instruction writes ACC, so this holds for the whole program.
		start.fpu.ACC.UL = (127u << 23) | (rng() & 0x7FFFFF);
		start.fpu.fprc[31] = 0x01000001;
		std::vector<uint32_t> program;
		const unsigned count = 2 + rng() % 10;
		for (unsigned k = 0; k < count; ++k)
		{
			// Results go to f16-f31 and are no operand again.
			const uint32_t funct = functs[rng() % (sizeof(functs) / sizeof(functs[0]))];
			// Sources come from f0-f15 and results go to f16-f31, so no result can leave the
			// chosen range and feed a later instruction. Compares change only FCR31.
			program.push_back(cop1s(funct, IsCompare(funct) ? 0 : 16 + rng() % 16, rng() % 16, rng() % 16));
		}
		State interpreted, recompiled;
		ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
		ExpectSame(interpreted, recompiled);
		// Stops at the first seed that differs, as the trace then names the one to look at.
		if (HasFailure())
			return;
	}
}
