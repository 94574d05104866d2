// VU conversions, ABS, CLIP and NOP.

#include "vu/VuFloat.h"

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

using namespace VuTest;

namespace
{
	// ITOFn / FTOIn: upper extension table 60 + (0, 4, 12, 15 -> 0..3), entry 4 / 5.
	uint32_t Conversion(bool toFloat, unsigned bits, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		// Any count other than 0, 4 and 12 selects table 63, so callers must pass 15 for that one.
		// Conversion(true, 12, ...) gives table 62, entry 4.
		const unsigned table = bits == 0 ? 60 : bits == 4 ? 61
			: bits == 12                                  ? 62
														  : 63;
		return VuEnc::UpperExt(table, toFloat ? 4 : 5, dest, ft, fs);
	}

	// Each test runs once per VU, starting from cleared units.
	class VuUpperMiscTest : public ::testing::TestWithParam<unsigned>
	{
	protected:
		void SetUp() override { ClearUnits(); }
		unsigned unit() const { return GetParam(); }
		VuRegisters& vu() const { return vuUnitRegs(GetParam()); }
	};
} // namespace

TEST_P(VuUpperMiscTest, IntegerToFloat)
{
	struct Case
	{
		unsigned bits;
		int32_t in;
		float out;
	};
	// The expected float is the integer divided by 2^bits, so 12288 with 12 fraction bits is 3.0.
	// Only integers wider than 24 bits need rounding, and 0x7fffffff rounds up to 2^31.
	const Case cases[] = {
		{0, 16777217, 16777216.0f}, // rounds to nearest
		{0, 16777219, 16777220.0f}, // ties to even
		{0, -2147483647 - 1, -2147483648.0f},
		{0, 0x7fffffff, 2147483648.0f},
		{4, -16, -1.0f},
		{12, 4096 * 3, 3.0f},
		{15, 32768, 1.0f},
		{15, 1, 1.0f / 32768.0f},
	};
	VuRegisters& r = vu();
	for (const Case& c : cases)
	{
		SetVec(r.VF[1], (uint32_t)c.in, (uint32_t)c.in, 7, 7);
		SetVec(r.VF[2], 0xdead, 0xdead, 0xdead, 0xdead);
		RunUpper(unit(), Conversion(true, c.bits, 8 | 4, 2, 1));
		EXPECT_EQ(r.VF[2].UL[0], Bits(c.out)) << c.bits << " " << c.in;
		EXPECT_EQ(r.VF[2].UL[1], Bits(c.out));
		EXPECT_EQ(r.VF[2].UL[2], 0xdeadu) << "fields outside dest stay";
	}
}

TEST_P(VuUpperMiscTest, FloatToIntegerTruncatesAndSaturatesToTheMinimum)
{
	struct Case
	{
		unsigned bits;
		uint32_t in;
		uint32_t out;
	};
	// The input is multiplied by 2^bits and cut toward zero: 1.99 * 16 = 31.84 gives 31. A result
	// that does not fit becomes 0x80000000 for either sign, so with 15 bits 65535 still fits and
	// 65536 does not.
	const Case cases[] = {
		{4, Bits(1.99f), 31},
		{0, Bits(-2.7f), (uint32_t)-2},
		{0, Bits(3.0e9f), 0x80000000},
		{0, Bits(-3.0e9f), 0x80000000},
		{0, 0x7f800000, 0x80000000},           // +inf reads as the largest value
		{0, Bits(2147483520.0f), 2147483520u}, // the largest float below 2^31
		{0, Bits(2147483648.0f), 0x80000000},
		{0, Bits(-2147483648.0f), 0x80000000},
		{15, Bits(1.0f), 32768},
		{15, Bits(65535.0f), 0x7fff8000},
		{15, Bits(65536.0f), 0x80000000},
		{12, 0x00000001, 0}, // a denormal reads as zero
		{12, 0x80400000, 0},
		{0, Bits(-0.5f), 0},
	};
	VuRegisters& r = vu();
	for (const Case& c : cases)
	{
		SetVec(r.VF[1], 0, 0, 0, c.in);
		RunUpper(unit(), Conversion(false, c.bits, 1, 2, 1));
		EXPECT_EQ(r.VF[2].UL[3], c.out) << c.bits << " " << std::hex << c.in;
	}
}

TEST_P(VuUpperMiscTest, ConversionsAndAbsIntoVf00DoNothing)
{
	VuRegisters& r = vu();
	SetVec(r.VF[1], 0xff800000, 5, 6, 7);
	r.macAccum = 0x1234;
	r.statusAccum = 0x567;
	// For these instructions ft is the destination, so the zero in that position names VF00.
	for (uint32_t word : {Conversion(true, 0, 15, 0, 1), Conversion(false, 4, 15, 0, 1), VuEnc::UpperExt(61, 7, 15, 0, 1)})
	{
		RunUpper(unit(), word);
		EXPECT_EQ(r.VF[0].UL[0], 0u);
		EXPECT_EQ(r.VF[0].UL[3], 0x3f800000u);
	}
	EXPECT_EQ(r.macAccum, 0x1234u);
	EXPECT_EQ(r.statusAccum, 0x567u);
}

TEST_P(VuUpperMiscTest, Abs)
{
	VuRegisters& r = vu();
	// The operand is clamped as well as stripped of its sign: infinity becomes the largest finite
	// value and a denormal becomes 0.
	SetVec(r.VF[1], 0xff800000, 0x80000000, 0x80000001, Bits(-2.5f));
	RunUpper(unit(), VuEnc::UpperExt(61, 7, 15, 2, 1));
	EXPECT_EQ(r.VF[2].UL[0], 0x7f7fffffu);
	EXPECT_EQ(r.VF[2].UL[1], 0u);
	EXPECT_EQ(r.VF[2].UL[2], 0u);
	EXPECT_EQ(r.VF[2].UL[3], Bits(2.5f));
	EXPECT_EQ(r.macAccum, 0u);
}

TEST_P(VuUpperMiscTest, ClipPlanes)
{
	struct Case
	{
		float w;
		float x, y, z;
		uint32_t judgement;
	};
	// Each field is compared with +|w| and -|w|, giving bits 1 and 2 for x, 4 and 8 for y, 0x10
	// and 0x20 for z. In the second row y = 1.5 sets 4 and z = -1.5 sets 0x20, hence 0x24.
	const Case cases[] = {
		{-2.0f, 3.0f, -3.0f, 2.0f, 0x09}, // x > 2, y < -2, z equal sets nothing
		{1.0f, 0.5f, 1.5f, -1.5f, 0x24},
		{1.0f, -1.5f, -0.5f, 1.5f, 0x12},
		{0.0f, 0.0f, -0.0f, 1e-40f, 0x00}, // zeros and a denormal equal |w| = 0
		{0.0f, 1.0f, -1.0f, 0.0f, 0x09},
	};
	VuRegisters& r = vu();
	for (const Case& c : cases)
	{
		// Earlier judgements shift up instead of vanishing, so the register must be empty for a
		// single one to compare equal.
		r.clipAccum = 0;
		SetVec(r.VF[1], Bits(c.x), Bits(c.y), Bits(c.z), Bits(100.0f));
		// The 99s would hide every clip if any field but w of ft were taken as the plane.
		SetVec(r.VF[2], Bits(99.0f), Bits(99.0f), Bits(99.0f), Bits(c.w));
		RunUpper(unit(), VuEnc::UpperExt(63, 7, 14, 2, 1));
		EXPECT_EQ(r.clipAccum, c.judgement) << c.w << " " << c.x << " " << c.y << " " << c.z;
	}
	// Infinite plane: +-inf patterns read as the largest value.
	r.clipAccum = 0;
	SetVec(r.VF[1], 0x7f800000, 0xff800000, Bits(1.0f), 0);
	SetVec(r.VF[2], 0, 0, 0, Bits(1e38f));
	RunUpper(unit(), VuEnc::UpperExt(63, 7, 14, 2, 1));
	EXPECT_EQ(r.clipAccum, 0x09u);
}

TEST_P(VuUpperMiscTest, ClipKeepsFourJudgements)
{
	VuRegisters& r = vu();
	r.clipAccum = 0;
	r.macAccum = 0x4321;
	r.statusAccum = 0x21;
	const float xs[5][3] = {{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 2}}; // 1, 2, 4, 8, 16
	SetVec(r.VF[2], 0, 0, 0, Bits(1.0f));
	for (const auto& x : xs)
	{
		SetVec(r.VF[1], Bits(x[0]), Bits(x[1]), Bits(x[2]), 0);
		RunUpper(unit(), VuEnc::UpperExt(63, 7, 14, 2, 1));
	}
	// Every CLIP shifts the register left by 6 and keeps 24 bits. The last four judgements are 2
	// << 18, 4 << 12, 8 << 6 and 16; the first one, 1, has been pushed out.
	EXPECT_EQ(r.clipAccum, 0x00084210u);
	EXPECT_EQ(r.macAccum, 0x4321u);
	EXPECT_EQ(r.statusAccum, 0x21u);
	EXPECT_EQ(r.VF[1].UL[2], Bits(2.0f));
}

TEST_P(VuUpperMiscTest, NopChangesNothing)
{
	VuRegisters& r = vu();
	SetVec(r.VF[1], 1, 2, 3, 4);
	r.macAccum = 5;
	// Set before the snapshot, so that storing the same instruction word again cannot count as a
	// change.
	r.code = 0x000002ff;
	const VuRegisters before = r;
	RunUpper(unit(), 0x000002ff);
	// Only the bytes that precede the dataMemory member are compared.
	EXPECT_EQ(std::memcmp(&before, &r, offsetof(VuRegisters, dataMemory)), 0);
}

INSTANTIATE_TEST_SUITE_P(BothUnits, VuUpperMiscTest, ::testing::Values(0u, 1u));
