// VU divide instructions: results in pendingQ, flags in statusAccum.

#include "vu/VuFloat.h"

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace VuTest;

namespace
{
	// Executes single divide instructions on each VU and compares the raw bits they leave, so
	// signed zeros and clamped results are told apart. Every test loads the operand registers,
	// runs one encoded lower instruction through RunLower and reads the pending result and the
	// accumulated status. The status must be set before each run, because a divide builds on what
	// is already there.
	enum Op
	{
		Div = 60,
		Sqrt = 61,
		Rsqrt = 62
	};

	class VuDivideTest : public ::testing::TestWithParam<unsigned>
	{
	protected:
		void SetUp() override { ClearUnits(); }
		unsigned unit() const { return GetParam(); }
		VuRegisters& vu() const { return vuUnitRegs(GetParam()); }
	};
} // namespace

TEST_P(VuDivideTest, ResultsAndFlags)
{
	struct Case
	{
		const char* what;
		Op op;
		// The square root reads t alone, so its cases leave s at 0.
		uint32_t s, t;
		uint32_t q;
		// 0x10 marks an invalid operation and 0x20 a division by zero. DIV reports 0 / 0 as 0x10
		// alone, RSQRT as both.
		uint32_t status;
	};
	const uint32_t one = Bits(1.0f), minusOne = Bits(-1.0f), four = Bits(4.0f), minusFour = Bits(-4.0f);
	const Case cases[] = {
		{"1 / 3", Div, one, Bits(3.0f), 0x3eaaaaab, 0},
		{"1 / +0", Div, one, 0x00000000, 0x7f7fffff, 0x20},
		{"-1 / +0", Div, minusOne, 0x00000000, 0xff7fffff, 0x20},
		{"1 / -0", Div, one, 0x80000000, 0xff7fffff, 0x20},
		{"0 / 0", Div, 0x00000000, 0x00000000, 0x7f7fffff, 0x10},
		{"-0 / 0", Div, 0x80000000, 0x00000000, 0xff7fffff, 0x10},
		{"1 / negative denormal", Div, one, 0x80000001, 0xff7fffff, 0x20},
		{"denormal / 0 is 0 / 0", Div, 0x00000001, 0x00000000, 0x7f7fffff, 0x10},
		{"quotient underflows", Div, Bits(1e-30f), Bits(1e10f), 0x00000000, 0},
		{"quotient overflows", Div, 0x7f7fffff, Bits(0.5f), 0x7f7fffff, 0},
		{"infinity reads as the largest value", Div, 0x7f800000, Bits(2.0f), 0x7effffff, 0},
		{"NaN divisor reads as -max; the quotient underflows to -0", Div, one, 0xffc00000, 0x80000000, 0},
		{"sqrt -4", Sqrt, 0, minusFour, Bits(2.0f), 0x10},
		{"sqrt -0", Sqrt, 0, 0x80000000, 0x00000000, 0},
		{"sqrt +inf pattern", Sqrt, 0, 0x7f800000, 0x5f7fffff, 0},
		{"sqrt 2", Sqrt, 0, Bits(2.0f), Bits(1.41421356f), 0},
		{"rsqrt 1 / 4", Rsqrt, one, four, 0x3f000000, 0},
		{"rsqrt 1 / -4", Rsqrt, one, minusFour, 0x3f000000, 0x10},
		{"rsqrt 0 / 0", Rsqrt, 0x00000000, 0x00000000, 0x00000000, 0x30},
		{"rsqrt -0 / 0", Rsqrt, 0x80000000, 0x00000000, 0x80000000, 0x30},
		{"rsqrt 0 / -0", Rsqrt, 0x00000000, 0x80000000, 0x80000000, 0x30},
		{"rsqrt 1 / 0", Rsqrt, one, 0x00000000, 0x7f7fffff, 0x20},
		{"rsqrt -1 / 0", Rsqrt, minusOne, 0x00000000, 0xff7fffff, 0x20},
	};
	VuRegisters& r = vu();
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// s in VF3.y, t in VF4.w
		SetVec(r.VF[3], 0x11111111, c.s, 0x22222222, 0x33333333);
		// The unused fields hold other patterns, so reading the wrong field would give a different
		// quotient.
		SetVec(r.VF[4], 0x44444444, 0x55555555, 0x66666666, c.t);
		r.statusAccum = 0;
		r.VI[REG_Q].UL = 0xabcdef;
		RunLower(unit(), VuEnc::LowerExt(c.op, 14, VuEnc::FieldSelect(1, 3), 4, 3));
		EXPECT_EQ(r.pendingQ.UL, c.q) << std::hex;
		EXPECT_EQ(r.statusAccum, c.status) << std::hex;
		EXPECT_EQ(r.VI[REG_Q].UL, 0xabcdefu) << "Q is the pipeline's";
	}
}

TEST_P(VuDivideTest, EarlierFlagsSurviveOnlyAsSticky)
{
	VuRegisters& r = vu();
	SetVec(r.VF[3], Bits(1.0f), 0, 0, 0);
	SetVec(r.VF[4], Bits(3.0f), 0, 0, 0);
	const uint32_t div = VuEnc::LowerExt(Div, 14, VuEnc::FieldSelect(0, 0), 4, 3);
	// 1 / 3 raises no flag of its own. Bits 4 and 5 are cleared and reappear six places up as
	// 0xc00, and everything above bit 11 is dropped, which leaves 0xfc5.
	r.statusAccum = 0xfffff3f5; // bits 4 and 5 set, junk above bit 11
	RunLower(unit(), div);
	EXPECT_EQ(r.statusAccum, 0x5u | 0x3c0u | 0xc00u) << std::hex;
	// A divide by zero after it: 0x20 now, and the sticky bits stay.
	r.VF[4].UL[0] = 0;
	RunLower(unit(), div);
	EXPECT_EQ(r.statusAccum, 0x5u | 0x3c0u | 0xc00u | 0x20u) << std::hex;
}

TEST_P(VuDivideTest, WaitqChangesNothing)
{
	VuRegisters& r = vu();
	// A divide would turn 0x30 into the sticky 0xc00; waiting must leave it where it is.
	r.statusAccum = 0x30;
	r.pendingQ.UL = 7;
	RunLower(unit(), VuEnc::LowerExt(63, 14, 0, 0, 0));
	EXPECT_EQ(r.statusAccum, 0x30u);
	EXPECT_EQ(r.pendingQ.UL, 7u);
}

INSTANTIATE_TEST_SUITE_P(BothUnits, VuDivideTest, ::testing::Values(0u, 1u));
