// VU EFU instructions into pendingP against the host library, MFP, WAITP.

#include "vu/VuFloat.h"

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VuTest;

namespace
{
	// Builds and runs single EFU instructions on each VU, with VF5 as the source of every
	// calculation. Efu encodes the word and Scalar adds the choice of one source field; the tests
	// then load the registers, execute the word and compare raw bits. Registers that must not
	// change are given recognisable values first, so a stray write shows up.
	uint32_t Efu(unsigned table, unsigned entry, uint32_t dest, uint32_t fs)
	{
		return VuEnc::LowerExt(table, entry, dest, 0, fs);
	}
	// Selects one field of VF5, 0 for X up to 3 for W, where the vector forms pass a full dest
	// instead.
	uint32_t Scalar(unsigned table, unsigned entry, uint32_t fsf) { return Efu(table, entry, VuEnc::FieldSelect(fsf, 0), 5); }

	// The expected value is worked out in double and rounded once to float, and the instruction
	// has to match it to the last bit.
	uint32_t R(double v) { return Bits((float)v); }

	class VuEfuTest : public ::testing::TestWithParam<unsigned>
	{
	protected:
		void SetUp() override { ClearUnits(); }
		unsigned unit() const { return GetParam(); }
		VuRegisters& vu() const { return vuUnitRegs(GetParam()); }
	};
} // namespace

TEST_P(VuEfuTest, ResultsIntoPendingP)
{
	struct Case
	{
		const char* what;
		uint32_t word;
		uint32_t x, y, z, w; // VF5
		uint32_t p;
	};
	const uint32_t big = Bits(3e38f);
	// Used for the pi/2 case, where the expected sine is taken of pi/2 already rounded to float,
	// since that is all a register can hold.
	const double pi = std::acos(-1.0);
	// ESADD, with W = 100, shows that W takes no part: 1 + 4 + 9 = 14. Overflow gives a real
	// infinity here: 1e-20 squared is about 1e-40, and its reciprocal is beyond float range. A
	// zero sum gives 0 instead. Negative inputs to the square root forms come back unchanged.
	const Case cases[] = {
		{"ESADD", Efu(60, 28, 15, 5), Bits(1), Bits(2), Bits(3), Bits(100), Bits(14.0f)},
		{"ESADD overflows to infinity", Efu(60, 28, 15, 5), big, big, 0, 0, 0x7f800000},
		{"ERSADD", Efu(61, 28, 15, 5), Bits(1), Bits(1), 0, 0, Bits(0.5f)},
		{"ERSADD of a tiny vector is infinite", Efu(61, 28, 15, 5), Bits(1e-20f), 0, 0, 0, 0x7f800000},
		{"ERSADD of zero", Efu(61, 28, 15, 5), 0, 0x80000000, 0, 0, 0},
		{"ELENG", Efu(62, 28, 15, 5), Bits(3), Bits(4), 0, 0, Bits(5.0f)},
		{"ERLENG", Efu(63, 28, 15, 5), Bits(3), Bits(4), 0, 0, R(1.0 / 5.0)},
		{"ERLENG of zero", Efu(63, 28, 15, 5), 0, 0, 0, 0, 0},
		{"EATANxy x 0", Efu(60, 29, 15, 5), 0x80000000, Bits(1), 0, 0, 0},
		{"EATANxy pi", Efu(60, 29, 15, 5), Bits(-1), 0, 0, 0, 0x40490fdb},
		{"EATANxy", Efu(60, 29, 15, 5), Bits(2), Bits(-3), 0, 0, R(std::atan2(-3.0, 2.0))},
		{"EATANxz", Efu(61, 29, 15, 5), Bits(2), Bits(9), Bits(5), 0, R(std::atan2(5.0, 2.0))},
		{"ESUM", Efu(62, 29, 15, 5), Bits(1), Bits(2), Bits(3), Bits(4), Bits(10.0f)},
		{"ESQRT of -4 is -4", Scalar(60, 30, 1), 0, Bits(-4.0f), 0, 0, Bits(-4.0f)},
		{"ESQRT of +inf", Scalar(60, 30, 2), 0, 0, 0x7f800000, 0, 0x5f7fffff},
		{"ESQRT of -0", Scalar(60, 30, 0), 0x80000000, 0, 0, 0, 0x80000000},
		{"ERSQRT of +0", Scalar(61, 30, 0), 0, 0, 0, 0, 0},
		{"ERSQRT of -0", Scalar(61, 30, 0), 0x80000000, 0, 0, 0, 0x80000000},
		{"ERSQRT of 4", Scalar(61, 30, 3), 0, 0, 0, Bits(4.0f), Bits(0.5f)},
		{"ERSQRT of -9", Scalar(61, 30, 3), 0, 0, 0, Bits(-9.0f), Bits(-9.0f)},
		{"ERCPR of -0", Scalar(62, 30, 0), 0x80000000, 0, 0, 0, 0x80000000},
		{"ERCPR of a denormal", Scalar(62, 30, 0), 0x80000001, 0, 0, 0, 0x80000000},
		{"ERCPR of 3", Scalar(62, 30, 0), Bits(3), 0, 0, 0, R(1.0 / 3.0)},
		{"ESIN", Scalar(60, 31, 0), Bits(0.5f), 0, 0, 0, R(std::sin(0.5))},
		{"ESIN of pi/2", Scalar(60, 31, 1), 0, Bits((float)(pi / 2)), 0, 0, R(std::sin((double)(float)(pi / 2)))},
		{"EATAN", Scalar(61, 31, 2), 0, 0, Bits(-7.0f), 0, R(std::atan(-7.0))},
		{"EEXP of 0", Scalar(62, 31, 0), 0, 0, 0, 0, Bits(1.0f)},
		{"EEXP of -100 is infinite", Scalar(62, 31, 0), Bits(-100.0f), 0, 0, 0, 0x7f800000},
		{"EEXP of 2", Scalar(62, 31, 0), Bits(2.0f), 0, 0, 0, R(std::exp(-2.0))},
	};
	VuRegisters& r = vu();
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetVec(r.VF[5], c.x, c.y, c.z, c.w);
		// P, the flags and Q get marker values, because an EFU instruction may change nothing but
		// pendingP.
		r.VI[REG_P].UL = 0x1234;
		r.macAccum = 0x11;
		r.statusAccum = 0x22;
		r.VI[REG_Q].UL = 0x33;
		RunLower(unit(), c.word);
		EXPECT_EQ(r.pendingP.UL, c.p) << std::hex;
		EXPECT_EQ(r.VI[REG_P].UL, 0x1234u) << "P is the pipeline's";
		EXPECT_EQ(r.macAccum, 0x11u);
		EXPECT_EQ(r.statusAccum, 0x22u);
		EXPECT_EQ(r.VI[REG_Q].UL, 0x33u);
		EXPECT_EQ(r.VF[5].UL[0], c.x);
	}
}

// The copy must come from P, 2.5, and not from the 9.0 still pending.
TEST_P(VuEfuTest, MfpCopiesTheRetiredP)
{
	VuRegisters& r = vu();
	r.VI[REG_P].UL = Bits(2.5f);
	r.pendingP.UL = Bits(9.0f);
	SetVec(r.VF[6], 1, 2, 3, 4);
	// Dest 8 | 1 selects X and W, so Y and Z keep their 2 and 3.
	RunLower(unit(), VuEnc::LowerExt(60, 25, 8 | 1, 6, 0));
	EXPECT_EQ(r.VF[6].UL[0], Bits(2.5f));
	EXPECT_EQ(r.VF[6].UL[1], 2u);
	EXPECT_EQ(r.VF[6].UL[2], 3u);
	EXPECT_EQ(r.VF[6].UL[3], Bits(2.5f));
	RunLower(unit(), VuEnc::LowerExt(60, 25, 0, 7, 0)); // dest 0
	EXPECT_EQ(r.VF[7].UL[0], 0u);
	// VF0 is constant, so a copy to all four fields must leave X at 0 and W at 1.0.
	RunLower(unit(), VuEnc::LowerExt(60, 25, 15, 0, 0)); // VF0
	EXPECT_EQ(r.VF[0].UL[0], 0u);
	EXPECT_EQ(r.VF[0].UL[3], 0x3f800000u);
}

TEST_P(VuEfuTest, WaitpChangesNothing)
{
	VuRegisters& r = vu();
	// Different values on the two sides show whether the wait itself moves the pending result into
	// P; it must not.
	r.pendingP.UL = 5;
	r.VI[REG_P].UL = 6;
	RunLower(unit(), VuEnc::LowerExt(63, 30, 0, 0, 0));
	EXPECT_EQ(r.pendingP.UL, 5u);
	EXPECT_EQ(r.VI[REG_P].UL, 6u);
}

INSTANTIATE_TEST_SUITE_P(BothUnits, VuEfuTest, ::testing::Values(0u, 1u));
