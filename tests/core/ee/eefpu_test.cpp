// COP1 interpreter: clamping, saturation and flags, the special cases of the
// divides and roots, MADD versus MADDA precision, conversions, raw compares,
// MAX/MIN, moves, loads/stores and branches. Expected single results come
// from double arithmetic rounded once, never from the code under test; every
// arithmetic case also runs under a hostile host MXCSR.

#include "support/ConsoleCapture.h"
#include "support/EeTestMachine.h"
#include "ee/FPU.h"
#include "ee/R5900Interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <xmmintrin.h>

namespace
{
	using namespace EeTest;
	using KvTest::ConsoleCapture;

	// Operands and results are handled as raw 32-bit patterns, so NaNs, denormals and signed zeros
	// can be written and compared exactly. Small encoders build the instruction words. Arithmetic
	// tables go through runArithCases, which loads fpuRegs, finds the instruction by opcode
	// lookup, runs it and checks the result register and FCR31; the other tests use exec or its
	// hostile MXCSR wrapper. Both routes check the mnemonic, so a wrongly encoded word cannot pass
	// as another instruction.
	uint32_t bitsOf(float f)
	{
		uint32_t b;
		std::memcpy(&b, &f, 4);
		return b;
	}
	float floatOf(uint32_t b)
	{
		float f;
		std::memcpy(&f, &b, 4);
		return f;
	}
	// The double, rounded once to single.
	uint32_t single(double d) { return bitsOf((float)d); }
	// Widening is exact, and the product of two 24-bit significands needs at most 48 of a double's
	// 53 bits. A product of two operands is therefore rounded just once, by the cast back to
	// float.
	double d(uint32_t b) { return (double)floatOf(b); }

	constexpr uint32_t Cop1 = 17;
	// Format 16 selects single precision operands.
	uint32_t fmtS(uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		return (Cop1 << 26) | (16u << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
	}
	// Format 20 marks the source as a 32-bit integer; it is used here for CVT_S, which has no ft
	// operand.
	uint32_t fmtW(uint32_t funct, uint32_t fd, uint32_t fs) { return (Cop1 << 26) | (20u << 21) | (fs << 11) | (fd << 6) | funct; }
	// The rs field picks the direction and the register file: 0 is MFC1, 2 is CFC1, 4 is MTC1 and
	// 6 is CTC1.
	uint32_t move(uint32_t rs, uint32_t rt, uint32_t fs) { return (Cop1 << 26) | (rs << 21) | (rt << 16) | (fs << 11); }

	constexpr uint32_t FD = 1, FS = 2, FT = 3;
	// Each constant pairs the flag for the current operation with its sticky twin, as an operation
	// that raises one must set both.
	constexpr uint32_t O = FpuFlag_O | FpuFlag_SO, U = FpuFlag_U | FpuFlag_SU;
	constexpr uint32_t D = FpuFlag_D | FpuFlag_SD, I = FpuFlag_I | FpuFlag_SI;

	constexpr uint32_t One = 0x3f800000, Two = 0x40000000, Half = 0x3f000000, Four = 0x40800000;
	constexpr uint32_t MinusOne = 0xbf800000, MinusFour = 0xc0800000;
	// Max is the largest finite single. Overflows saturate to it, and arithmetic operands with an
	// infinity or NaN pattern are clamped to it with their sign kept.
	constexpr uint32_t Max = 0x7f7fffff, MinusMax = 0xff7fffff, Inf = 0x7f800000, Nan = 0x7fc00000;
	constexpr uint32_t Zero = 0, MinusZero = 0x80000000, SmallestNormal = 0x00800000;

	// Round toward zero, flush-to-zero and denormals-are-zero: what recompiled
	// code may leave behind.
	constexpr unsigned HostileMxcsr = 0x1f80 | 0x6000 | 0x8000 | 0x0040;

	class FpuTest : public Machine
	{
	protected:
		// The clear also wipes the two control registers that hold fixed reset values, so they
		// have to be written after it.
		void SetUp() override
		{
			Machine::SetUp();
			std::memset(&fpuRegs, 0, sizeof(fpuRegs));
			fpuRegs.fprc[0] = FpuFcr0Reset;
			fpuRegs.fprc[31] = FpuFcr31Reset;
		}

		static uint32_t& fcr31() { return fpuRegs.fprc[31]; }
		static uint32_t& fpr(unsigned n) { return fpuRegs.fpr[n].UL; }

		// Runs the instruction under the hostile MXCSR and checks that it is back afterwards.
		static void execUnderHostileMxcsr(uint32_t word, const char* mnemonic)
		{
			// The host's own mode is saved here and put back before the check, so that the test
			// framework does not run with hostile rounding.
			const unsigned saved = _mm_getcsr();
			_mm_setcsr(HostileMxcsr);
			exec(word, mnemonic);
			const unsigned after = _mm_getcsr();
			_mm_setcsr(saved);
			// The low six bits are sticky exception flags that the arithmetic itself may raise, so
			// they are left out of the comparison.
			EXPECT_EQ(after & ~0x3fu, HostileMxcsr) << "host MXCSR restored";
		}
	};

	struct ArithCase
	{
		const char* what;
		uint32_t funct;
		const char* mnemonic;
		// acc is loaded before the run and matters to the multiply-accumulate forms, which add to
		// or subtract from it.
		uint32_t fs, ft, acc;
		uint32_t expected; // fd, or ACC for the *A forms
		uint32_t flagsSet; // FCR31 bits expected on top of the starting word
	};

	// The expected FCR31 is the starting word without clearedFlags plus the row's flagsSet,
	// compared as a whole. A flag raised by mistake fails just like a missing one.
	void runArithCases(const ArithCase* cases, size_t count, uint32_t startFlags, uint32_t clearedFlags)
	{
		for (size_t i = 0; i < count; ++i)
		{
			const ArithCase& c = cases[i];
			SCOPED_TRACE(c.what);
			std::memset(&fpuRegs, 0, sizeof(fpuRegs));
			fpuRegs.fprc[31] = startFlags;
			fpuRegs.fpr[FS].UL = c.fs;
			fpuRegs.fpr[FT].UL = c.ft;
			fpuRegs.ACC.UL = c.acc;
			// A marker rather than a valid state: none of these instructions may touch the field,
			// which is checked at the end of the loop.
			fpuRegs.accOverflow = 0x5eed;
			const uint32_t saved = _mm_getcsr();
			_mm_setcsr(HostileMxcsr);
			cpuRegs.code = fmtS(c.funct, FD, FS, FT);
			const R5900OpcodeRecord& rec = r5900OpcodeLookup(cpuRegs.code);
			ASSERT_STREQ(rec.name, c.mnemonic);
			rec.interpret();
			const unsigned after = _mm_getcsr();
			_mm_setcsr(saved);
			EXPECT_EQ(after & ~0x3fu, HostileMxcsr);

			// Functions 24 to 31 write ACC, apart from 28 (MADD) and 29 (MSUB), which read ACC but
			// write fd.
			const bool toAcc = c.funct >= 24 && c.funct <= 31 && c.funct != 28 && c.funct != 29;
			EXPECT_EQ(toAcc ? fpuRegs.ACC.UL : fpuRegs.fpr[FD].UL, c.expected)
				<< std::hex << "got " << (toAcc ? fpuRegs.ACC.UL : fpuRegs.fpr[FD].UL);
			EXPECT_EQ(fpuRegs.fprc[31], (startFlags & ~clearedFlags) | c.flagsSet) << std::hex << fpuRegs.fprc[31];
			EXPECT_EQ(fpuRegs.accOverflow, 0x5eedu);
		}
	}

	TEST_F(FpuTest, AddSubMulClampOperandsAndSaturateResults)
	{
		const uint32_t a = 0x3fc90fdb, b = 0x402df854; // pi/2 and e
		// The tie row adds 1 to 2^24; the sum lies halfway between 2^24 and 2^24 + 2 and goes to
		// the even pattern. Half of the smallest normal is too small for a normal number, so it
		// becomes a signed zero and raises U. A denormal operand is zero before the multiply, so
		// nothing underflows and U stays clear.
		const ArithCase cases[] = {
			{"max + max overflows", 0, "ADD_S", Max, Max, 0, Max, O},
			{"-max + -max overflows", 0, "ADD_S", MinusMax, MinusMax, 0, MinusMax, O},
			{"infinity is clamped first", 0, "ADD_S", Inf, One, 0, Max, 0},
			{"NaN is clamped to max", 0, "ADD_S", 0xffc00001, Zero, 0, MinusMax, 0},
			{"plain sum rounds to nearest", 0, "ADD_S", a, b, 0, single(d(a) + d(b)), 0},
			{"sum with a tie rounds to even", 0, "ADD_S", 0x4b800000, One, 0, 0x4b800000, 0},
			{"exact zero sets nothing", 1, "SUB_S", a, a, 0, Zero, 0},
			{"difference", 1, "SUB_S", b, a, 0, single(d(b) - d(a)), 0},
			{"denormal product underflows", 2, "MUL_S", SmallestNormal, Half, 0, Zero, U},
			{"negative denormal product keeps its sign", 2, "MUL_S", SmallestNormal, 0xbf000000, 0, MinusZero, U},
			{"denormal operand is flushed first", 2, "MUL_S", 0x00000001, Two, 0, Zero, 0},
			{"product", 2, "MUL_S", a, b, 0, single(d(a) * d(b)), 0},
			{"product overflows", 2, "MUL_S", 0x7f000000, Four, 0, Max, O},
			{"ADDA into ACC", 24, "ADDA_S", a, b, 0, single(d(a) + d(b)), 0},
			{"SUBA overflows into ACC", 25, "SUBA_S", Max, MinusMax, 0, Max, O},
			{"MULA underflows into ACC", 26, "MULA_S", SmallestNormal, Half, 0, Zero, U},
		};
		runArithCases(cases, std::size(cases), FpuFcr31Reset, 0);
	}

	TEST_F(FpuTest, MultiplyAccumulatePrecision)
	{
		// (1 + 2^-23)^2 = 1 + 2^-22 + 2^-46: MADD rounds the product to single
		// first, MADDA keeps it exact.
		const uint32_t x = 0x3f800001, acc = 0xbf800002;
		// acc is -(1 + 2^-22). MADD's rounded product is exactly 1 + 2^-22, so the sum is zero,
		// while the exact product leaves 2^-46.
		const double exact = d(x) * d(x);
		const uint32_t a = 0x3fc90fdb, b = 0x402df854, c = 0xc1200000;
		// 0x71800000 is 2^100, so its square overflows a single. 0x5f800000 is 2^64: its square,
		// 2^128, is also too large, but 2^127 - 2^128 = -2^127 fits, which shows that MSUBA does
		// not saturate the product early. In the underflow row 1.5 * 2^-126 - 2^-126 leaves
		// 2^-127, so there the sum raises U, whereas a tiny MADD product raises nothing.
		const ArithCase cases[] = {
			{"MADD loses the low product bits", 28, "MADD_S", x, x, acc, Zero, 0},
			{"MADDA keeps them", 30, "MADDA_S", x, x, acc, single(d(acc) + exact), 0},
			{"MSUB", 29, "MSUB_S", a, b, c, single(d(c) - (double)(float)(d(a) * d(b))), 0},
			{"MSUBA", 31, "MSUBA_S", a, b, c, single(d(c) - d(a) * d(b)), 0},
			// An overflowing product saturates in MADD before the add ...
			{"MADD of a huge product", 28, "MADD_S", 0x71800000, 0x71800000, Zero, Max, 0},
			// ... but not in MADDA, where only the final result overflows.
			{"MADDA of a huge product", 30, "MADDA_S", 0x71800000, 0x71800000, Zero, Max, O},
			{"MSUBA cancels a huge product", 31, "MSUBA_S", 0x5f800000, 0x5f800000, 0x7f000000, single(d(0x7f000000) - std::ldexp(1.0, 128)), 0},
			{"MADD clamps an infinite ACC", 28, "MADD_S", One, One, Inf, single(d(Max) + 1.0), 0},
			{"MADD flushes a denormal product without flags", 28, "MADD_S", SmallestNormal, Half, MinusZero, Zero, 0},
			{"MADD whose sum underflows", 28, "MADD_S", 0x00c00000, One, 0x80800000, Zero, U},
		};
		runArithCases(cases, std::size(cases), FpuFcr31Reset, 0);
	}

	TEST_F(FpuTest, DivideAndRootSpecials)
	{
		const uint32_t third = single(1.0 / 3.0);
		const ArithCase cases[] = {
			{"1 / +0", 3, "DIV_S", One, Zero, 0, Max, D},
			{"-1 / +0", 3, "DIV_S", MinusOne, Zero, 0, MinusMax, D},
			{"1 / -0", 3, "DIV_S", One, MinusZero, 0, MinusMax, D},
			{"+0 / +0", 3, "DIV_S", Zero, Zero, 0, Max, I},
			{"denormal / denormal", 3, "DIV_S", 0x80000001, 0x00000001, 0, MinusMax, I},
			{"1 / denormal", 3, "DIV_S", One, 0x00000003, 0, Max, D},
			{"overflowing quotient sets no flag", 3, "DIV_S", Max, SmallestNormal, 0, Max, 0},
			{"underflowing quotient sets no flag", 3, "DIV_S", SmallestNormal, Four, 0, Zero, 0},
			{"1 / 3", 3, "DIV_S", One, 0x40400000, 0, third, 0},
			{"infinity dividend is clamped", 3, "DIV_S", Inf, Two, 0, single(d(Max) / 2.0), 0},
			{"RSQRT by 0", 22, "RSQRT_S", Four, Zero, 0, Max, D},
			{"RSQRT by -denormal", 22, "RSQRT_S", Four, 0x80000001, 0, MinusMax, D},
			{"RSQRT 1 / sqrt 4", 22, "RSQRT_S", One, Four, 0, Half, 0},
			{"RSQRT of a negative", 22, "RSQRT_S", One, MinusFour, 0, Half, I},
			{"RSQRT rounds the root first", 22, "RSQRT_S", One, Two, 0, single(1.0 / (double)(float)std::sqrt(2.0)), 0},
			{"RSQRT overflow sets no flag", 22, "RSQRT_S", Max, 0x00800001, 0, Max, 0},
		};
		runArithCases(cases, std::size(cases), FpuFcr31Reset, 0);

		// SQRT_S reads ft and always clears D, even one set by an earlier divide.
		const ArithCase roots[] = {
			{"sqrt 4", 4, "SQRT_S", 0, Four, 0, Two, 0},
			{"sqrt -4 is invalid", 4, "SQRT_S", 0, MinusFour, 0, Two, I},
			{"sqrt 2", 4, "SQRT_S", 0, Two, 0, single(std::sqrt(2.0)), 0},
			{"sqrt -denormal", 4, "SQRT_S", 0, 0x80000001, 0, MinusZero, 0},
			{"sqrt -0", 4, "SQRT_S", 0, MinusZero, 0, MinusZero, 0},
			{"sqrt +denormal", 4, "SQRT_S", 0, 0x00000001, 0, Zero, 0},
			{"sqrt of an infinity pattern", 4, "SQRT_S", 0, Inf, 0, single(std::sqrt(d(Max))), 0},
			{"sqrt of a negative NaN", 4, "SQRT_S", 0, 0xffc00000, 0, single(std::sqrt(d(Max))), I},
		};
		// The run starts with D and its sticky twin both set, but only FpuFlag_D is expected to
		// go. The sticky bit has to survive the square root.
		runArithCases(roots, std::size(roots), FpuFcr31Reset | D, FpuFlag_D);
	}

	TEST_F(FpuTest, AbsNegMovAndMaxMinWorkOnRawPatterns)
	{
		const uint32_t start = FpuFcr31Reset | O | U;
		// The sticky forms are left out on purpose: these instructions drop the current O and U
		// but must keep the record of earlier ones.
		const uint32_t clearsOU = FpuFlag_O | FpuFlag_U;
		// ABS and NEG change just the sign bit, even of a NaN. MAX and MIN keep fs when the
		// operands compare equal or one is a NaN, which is why swapping +0 and -0 changes the
		// result and why a NaN in fs is returned.
		const ArithCase cases[] = {
			{"ABS of -NaN", 5, "ABS_S", 0xffc00001, 0, 0, 0x7fc00001, 0},
			{"ABS of -0", 5, "ABS_S", MinusZero, 0, 0, Zero, 0},
			{"NEG of a denormal", 7, "NEG_S", 0x00000005, 0, 0, 0x80000005, 0},
			{"NEG of infinity", 7, "NEG_S", Inf, 0, 0, 0xff800000, 0},
			{"MAX of 1, 2", 40, "MAX_S", One, Two, 0, Two, 0},
			{"MAX of +0 (fs), -0 (ft)", 40, "MAX_S", Zero, MinusZero, 0, Zero, 0},
			{"MAX of -0 (fs), +0 (ft)", 40, "MAX_S", MinusZero, Zero, 0, MinusZero, 0},
			{"MAX of denormals compares their values", 40, "MAX_S", 0x00000001, 0x00000002, 0, 0x00000002, 0},
			{"MAX with NaN in ft keeps fs", 40, "MAX_S", One, Nan, 0, One, 0},
			{"MAX with NaN in fs keeps it", 40, "MAX_S", Nan, One, 0, Nan, 0},
			{"MAX of infinity and max", 40, "MAX_S", Max, Inf, 0, Inf, 0},
			{"MIN of 1, 2", 41, "MIN_S", Two, One, 0, One, 0},
			{"MIN of -0 (fs), +0 (ft)", 41, "MIN_S", MinusZero, Zero, 0, MinusZero, 0},
			{"MIN of denormals", 41, "MIN_S", 0x80000002, 0x80000001, 0, 0x80000002, 0},
		};
		runArithCases(cases, std::size(cases), start, clearsOU);

		const ArithCase mov[] = {{"MOV keeps the flags", 6, "MOV_S", 0xffc00001, 0, 0, 0xffc00001, 0}};
		// MOV starts from the same flags with nothing in the cleared set, so FCR31 must come
		// through unchanged.
		runArithCases(mov, 1, start, 0);
	}

	TEST_F(FpuTest, CompareRawValues)
	{
		struct Case
		{
			uint32_t funct;
			const char* mnemonic;
			uint32_t fs, ft;
			bool c;
		};
		// Nothing is clamped here, unlike in the arithmetic: Max is less than infinity, and a NaN
		// makes every tested comparison false, even against itself. Denormals count as well, so
		// the instruction has to shield the compare from the denormals-are-zero mode.
		const Case cases[] = {
			{50, "C_EQ", Zero, MinusZero, true},
			{50, "C_EQ", One, One, true},
			{50, "C_EQ", 0x00000001, Zero, false}, // denormals keep their value
			{50, "C_EQ", Nan, Nan, false},
			{52, "C_LT", Nan, One, false},
			{52, "C_LT", One, Nan, false},
			{52, "C_LT", 0x00000001, 0x00000002, true},
			{52, "C_LT", Max, Inf, true},
			{52, "C_LT", MinusZero, Zero, false},
			{52, "C_LT", MinusOne, One, true},
			{54, "C_LE", MinusZero, Zero, true},
			{54, "C_LE", Two, One, false},
			{54, "C_LE", 0x80000001, 0x80000000, true},
			{54, "C_LE", Inf, Inf, true},
			{48, "C_F", One, One, false},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.mnemonic << " " << std::hex << c.fs << " " << c.ft);
			// Starting with C both clear and set shows that the compare writes the flag either
			// way. C_F, for example, must actively clear it.
			for (uint32_t before : {0u, (uint32_t)FpuFlag_C})
			{
				fcr31() = FpuFcr31Reset | before;
				fpr(FS) = c.fs;
				fpr(FT) = c.ft;
				execUnderHostileMxcsr(fmtS(c.funct, 0, FS, FT), c.mnemonic);
				EXPECT_EQ(fcr31(), FpuFcr31Reset | (c.c ? FpuFlag_C : 0u));
			}
		}
	}

	TEST_F(FpuTest, Conversions)
	{
		struct Case
		{
			bool toWord;
			uint32_t in, out;
		};
		// Conversion to a word truncates, so -1.5 gives -1, and it saturates by sign, with NaN
		// patterns included. 0x4effffff is the largest single below 2^31 and must still convert
		// exactly. In the other direction 16777219 lies halfway between 16777218 and 16777220 and
		// goes to the even pattern, 16777220.
		const Case cases[] = {
			{true, 0x4f000000, 0x7fffffff}, // 2^31
			{true, 0xcf000000, 0x80000000}, // -2^31
			{true, 0x4effffff, 2147483520u},
			{true, 0xceffffff, (uint32_t)-2147483520},
			{true, bitsOf(-1.5f), 0xffffffff},
			{true, bitsOf(2.75f), 2},
			{true, 0x7f800001, 0x7fffffff},
			{true, 0xff800000, 0x80000000},
			{true, 0x00000001, 0},
			{false, 0x7fffffff, 0x4f000000},
			{false, 16777217, 0x4b800000}, // tie to even, down
			{false, 16777219, 0x4b800002}, // tie to even, up (toward zero would go down)
			{false, (uint32_t)-16777219, 0xcb800002},
			{false, (uint32_t)-3, bitsOf(-3.0f)},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << std::hex << c.in);
			fpr(FS) = c.in;
			// O and its sticky bit are preset to show that neither conversion changes FCR31, even
			// when the result saturates.
			fcr31() = FpuFcr31Reset | O;
			if (c.toWord)
				execUnderHostileMxcsr(fmtS(36, FD, FS, 0), "CVT_W");
			else
				execUnderHostileMxcsr(fmtW(32, FD, FS), "CVT_S");
			EXPECT_EQ(fpr(FD), c.out) << std::hex << fpr(FD);
			EXPECT_EQ(fcr31(), FpuFcr31Reset | O);
		}
	}

	TEST_F(FpuTest, RegisterMoves)
	{
		fpr(4) = 0x80000000;
		setReg(8, 0x1234);
		// The 32-bit value is sign-extended into the low 64 bits; the upper 64 bits of the
		// register keep their old contents.
		exec(move(0, 8, 4), "MFC1");
		EXPECT_EQ(gpr(8).UD[0], 0xffffffff80000000ull);
		EXPECT_EQ(gpr(8).UD[1], 0xC0FFEE00DEADBEEFull);

		// Register 0 as the destination has to stay zero although the source is not.
		exec(move(0, 0, 4), "MFC1");
		EXPECT_EQ(gpr(0).UD[0], 0u);

		// The upper word is noise, because MTC1 takes the low 32 bits alone.
		setReg(9, 0xaaaaaaaa00000000ull | 0x3f800000);
		exec(move(4, 9, 5), "MTC1");
		EXPECT_EQ(fpr(5), 0x3f800000u);

		struct ControlCase
		{
			uint32_t fs;
			uint64_t cfc1Result; // of a register preloaded with 0x77
		};
		// Control registers 0 and 31 can be read. For 5 and 30 the destination keeps its 0x77,
		// although the backing array holds 0x99.
		const ControlCase reads[] = {{0, 0x2e00}, {31, 0x01000001}, {5, 0x77}, {30, 0x77}};
		for (const ControlCase& c : reads)
		{
			SCOPED_TRACE(c.fs);
			fpuRegs.fprc[5] = fpuRegs.fprc[30] = 0x99;
			setReg(10, 0x77);
			exec(move(2, 10, c.fs), "CFC1");
			EXPECT_EQ(gpr(10).UD[0], c.cfc1Result);
		}
		fcr31() = 0x80000000;
		exec(move(2, 10, 31), "CFC1");
		EXPECT_EQ(gpr(10).UD[0], 0xffffffff80000000ull);

		// The upper word must be dropped. The value then goes to three control registers, of which
		// 31 accepts it, while 0 keeps its fixed value and 7 stays at zero.
		setReg(11, 0xffffffff12345678ull);
		exec(move(6, 11, 0), "CTC1");
		EXPECT_EQ(fpuRegs.fprc[0], 0x2e00u) << "FCR0 is read-only";
		exec(move(6, 11, 7), "CTC1");
		EXPECT_EQ(fpuRegs.fprc[7], 0u);
		exec(move(6, 11, 31), "CTC1");
		EXPECT_EQ(fcr31(), 0x12345678u) << "CTC1 clears sticky flags too";
	}

	TEST_F(FpuTest, LoadsAndStores)
	{
		constexpr uint32_t Lwc1 = 49, Swc1 = 57;
		// The high half is set to show that the address is formed from the low 32 bits.
		setReg(8, 0xffffffff00000000ull | (RamBase + 0x100));
		const uint32_t word = 0x40490fdb;
		std::memcpy(ram + 0xfc, &word, 4);
		// The offset is signed: 0xfffc is -4, so the load reads RamBase + 0xfc, where the word was
		// just placed.
		exec(EeTest::I(Lwc1, 8, 6, 0xfffc), "LWC1");
		EXPECT_EQ(fpr(6), word);

		fpr(7) = 0xcafef00d;
		exec(EeTest::I(Swc1, 8, 7, 0x0008), "SWC1");
		uint32_t stored;
		std::memcpy(&stored, ram + 0x108, 4);
		EXPECT_EQ(stored, 0xcafef00du);

		// Unaligned: the console error only; no access, registers unchanged.
		struct Case
		{
			uint32_t op;
			const char* mnemonic;
			const wchar_t* error;
		};
		const Case unaligned[] = {
			{Lwc1, "LWC1", L"FPU (LWC1 Opcode): Invalid Unaligned Memory Address"},
			{Swc1, "SWC1", L"FPU (SWC1 Opcode): Invalid Unaligned Memory Address"},
		};
		for (const Case& c : unaligned)
		{
			SCOPED_TRACE(c.mnemonic);
			ConsoleCapture console;
			readCount = 0;
			setReg(9, CountingPageBase);
			fpr(7) = 0x11111111;
			// pc is set to a known value so that the check below can rule out an exception entry,
			// which would have moved it to a vector.
			cpuRegs.pc = InstrPc + 4;
			exec(EeTest::I(c.op, 9, 7, 0x0002), c.mnemonic);
			EXPECT_EQ(fpr(7), 0x11111111u);
			EXPECT_EQ(readCount, 0u);
			EXPECT_EQ(cpuRegs.pc, InstrPc + 4);
			ASSERT_EQ(console.lines().size(), 1u);
			EXPECT_EQ(console.texts()[0], c.error);
		}
		// Register 9 still holds the counting page, so this aligned load proves that the counter
		// works and that the zero reads above mean something.
		exec(EeTest::I(Lwc1, 9, 7, 0x0004), "LWC1");
		EXPECT_EQ(readCount, 1u) << "aligned loads go through the handlers";
		EXPECT_EQ(lastReadAddr, CountingPageBase + 4);
	}

	TEST_F(FpuTest, Bc1Branches)
	{
		struct Case
		{
			uint32_t cond;
			const char* mnemonic;
			bool c;
			// skipsDelaySlot applies to the likely forms, BC1FL and BC1TL, when their condition
			// fails.
			bool taken, skipsDelaySlot;
		};
		const Case cases[] = {
			{0, "BC1F", false, true, false},
			{0, "BC1F", true, false, false},
			{1, "BC1T", true, true, false},
			{1, "BC1T", false, false, false},
			{2, "BC1FL", true, false, true},
			{2, "BC1FL", false, true, false},
			{3, "BC1TL", false, false, true},
			{3, "BC1TL", true, true, false},
		};
		// Branch at RamBase + 8, delay slot "mtc1 $8, $f3".
		const uint32_t delaySlot = move(4, 8, 3);
		// The delay slot copies register 8, preset to 0x77, into $f3, so the value of $f3 tells
		// whether the slot ran.
		std::memcpy(ram + 12, &delaySlot, 4);
		R5900CpuTable otherCpu{};
		// The branches run while eeCpu points at a different, empty table. It must go back to the
		// interpreter before this local object goes out of scope.
		eeCpu = &otherCpu;
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.mnemonic << " C=" << c.c);
			fcr31() = FpuFcr31Reset | (c.c ? FpuFlag_C : 0u);
			fpr(3) = 0;
			setReg(8, 0x77);
			cpuRegs.pc = RamBase + 12;
			interpCycleEighths = 0;
			// The offset counts words from the delay slot: 0x10 becomes 0x40 bytes, so the target
			// is RamBase + 12 + 0x40.
			exec((Cop1 << 26) | (8u << 21) | (c.cond << 16) | 0x0010, c.mnemonic);
			if (c.taken)
			{
				EXPECT_EQ(cpuRegs.pc, RamBase + 12 + 0x40);
				EXPECT_EQ(fpr(3), 0x77u);
				// The counter was zeroed before the branch, so the 7 eighths come from the delay
				// slot being run inside it.
				EXPECT_EQ(interpCycleEighths, 7u);
			}
			else
			{
				// A plain branch that is not taken leaves pc at the delay slot, which would run
				// next as an ordinary instruction. A likely branch moves on to 16 and skips it.
				EXPECT_EQ(cpuRegs.pc, RamBase + (c.skipsDelaySlot ? 16 : 12));
				EXPECT_EQ(fpr(3), 0u);
			}
		}
		eeCpu = &eeInterpreterCpu;

		// rt 5 is not a branch.
		ConsoleCapture console;
		cpuRegs.pc = RamBase + 12;
		exec((Cop1 << 26) | (8u << 21) | (5u << 16) | 0x0010, "COP1_Unknown");
		EXPECT_EQ(cpuRegs.pc, RamBase + 12);
	}
} // namespace
