// VU upper arithmetic: every FMAC kind and form against a reference of exact
// double arithmetic and one rounding, the MAC and status flags, VF00 as a
// destination, the read order, OPMULA/OPMSUB, MAX/MINI and the ADDi fix.

#include "vu/VuFloat.h"

#include "settings/Config.h"

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VuTest;

namespace
{
	// Runs single upper instructions on either VU and compares the destination, MAC and status
	// registers with expected values. A kind and a form go through Encode to an instruction word,
	// while the same operands go through D, the double expression and Classify to a stored word
	// and four flag bits per field; MacOf and StatusAfter turn those bits into the expected
	// registers. Inputs and old flags must be copied before RunUpper, because the instruction
	// writes the same register object that the test reads. The later tests use literal words for
	// edge cases, aliasing, the outer product, MAX/MINI and the ADDi fix.
	enum Kind
	{
		Add,
		Sub,
		Mul,
		Madd,
		Msub
	};
	// The order matters: X to W equal the field index 0 to 3 and serve as array subscripts and
	// table offsets, and Qf, If and Full must follow in that order because Encode subtracts Qf to
	// index accOther.
	enum Form
	{
		X,
		Y,
		Z,
		W,
		Qf,
		If,
		Full
	};

	// The encoding of each kind and form, VF-destination and ACC-destination.
	uint32_t Encode(Kind kind, Form form, bool toAcc, uint32_t dest, uint32_t ft, uint32_t fs, uint32_t fd)
	{
		// Rows follow Kind and columns follow Form, so vfOp[2][6], MUL in its full form, is 42.
		static const int vfOp[5][7] = {
			{0, 1, 2, 3, 32, 34, 40}, {4, 5, 6, 7, 36, 38, 44}, {24, 25, 26, 27, 28, 30, 42},
			{8, 9, 10, 11, 33, 35, 41}, {12, 13, 14, 15, 37, 39, 45}};
		// {table, entry} of the q, i and full ACC forms; the bc forms are table 60 + bc.
		static const int accBcEntry[5] = {0, 1, 6, 2, 3};
		static const int accOther[5][3][2] = {
			{{60, 8}, {62, 8}, {60, 10}}, {{60, 9}, {62, 9}, {60, 11}}, {{60, 7}, {62, 7}, {62, 10}},
			{{61, 8}, {63, 8}, {61, 10}}, {{61, 9}, {63, 9}, {61, 11}}};
		const int k = kind == Add ? 0 : kind == Sub ? 1
			: kind == Mul                           ? 2
			: kind == Madd                          ? 3
													: 4;
		if (!toAcc)
			return VuEnc::Upper(vfOp[k][form], dest, ft, fs, fd);
		// The four broadcast forms differ only in the table: MADDA with z gives table 62, entry 2.
		// The ACC encodings take no fd.
		if (form <= W)
			return VuEnc::UpperExt(60 + form, accBcEntry[k], dest, ft, fs);
		const auto& e = accOther[k][form - Qf];
		return VuEnc::UpperExt(e[0], e[1], dest, ft, fs);
	}

	// ---- The reference: clamp, exact double arithmetic, one rounding, classify.
	uint32_t RefClamp(uint32_t v)
	{
		// Exponent 0 turns zeros and denormals into a zero of the same sign, and exponent 255
		// turns infinities and NaNs into the largest finite value of the same sign. 0xffc00000
		// thus becomes 0xff7fffff.
		const uint32_t e = (v >> 23) & 0xff;
		return e == 0 ? (v & 0x80000000) : e == 255 ? ((v & 0x80000000) | 0x7f7fffff)
													: v;
	}
	// Widening to double loses nothing, and a product of two 24-bit significands needs at most 48
	// of the 53 bits a double has, so a product meets its first rounding in Classify.
	double D(uint32_t v) { return Float(RefClamp(v)); }

	struct RefField
	{
		uint32_t stored;
		uint32_t macBits; // Z S U O as 1 2 4 8
	};

	RefField Classify(double exact)
	{
		// The cast is the one rounding to single precision; the tests below look at its outcome,
		// not at the double.
		const uint32_t r = Bits((float)exact);
		const uint32_t sign = r & 0x80000000, e = (r >> 23) & 0xff;
		uint32_t bits = sign ? 2 : 0;
		// A result that rounds to zero sets Z and perhaps S but not U; 2^-100 squared ends here. U
		// needs a denormal that survived the rounding, which is then stored as a signed zero with
		// Z set as well.
		if ((r & 0x7fffffff) == 0)
			return {r, bits | 1};
		if (e == 0)
			return {sign, bits | 1 | 4};
		if (e == 255)
			return {sign | 0x7f7fffff, bits | 8};
		return {r, bits};
	}

	uint32_t MacOf(const uint32_t fieldBits[4])
	{
		// Each flag owns a nibble, Z lowest and O highest, and within a nibble x is the top bit
		// and w the lowest. Overflow in x has g = 3 and f = 0, hence bit 15, 0x8000.
		uint32_t mac = 0;
		for (unsigned f = 0; f < 4; ++f)
			for (unsigned g = 0; g < 4; ++g)
				if (fieldBits[f] & (1u << g))
					mac |= 1u << (g * 4 + 3 - f);
		return mac;
	}

	uint32_t StatusAfter(uint32_t old, uint32_t mac)
	{
		// The old low four bits move to bits 6 to 9 and replace what stood there, the bits in
		// 0xc30 are kept, and the low four bits say whether any field raised each flag. With mac
		// 0, 0x0c3f becomes 0x0ff0 and then 0x0c30.
		uint32_t summary = 0;
		for (unsigned g = 0; g < 4; ++g)
			if (mac & (0xfu << (g * 4)))
				summary |= 1u << g;
		return (old & 0xc30) | ((old & 0xf) << 6) | summary;
	}

	// Signed zeros, denormals, infinity, a NaN and both ends of the normal range sit beside
	// ordinary values. 0x1e3ce508 is here because its square lands among the denormals, and
	// 0x3f800001 with 0xbf800002 nearly cancel in MADD.
	const uint32_t Operands[] = {0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x00800000, 0x7f7fffff,
		0xff7fffff, 0x7f800000, 0xffc00000, 0x3f800000, 0xbf800000, 0x40000000, 0x1e3ce508, 0x3f800001,
		0xbf800002, 0x0c000000, 0x4b1ed4a8, 0x43a02666, 0xc2f6e979, 0x3eaaaaab, 0x7f000000, 0x00ffffff};
	constexpr size_t OperandCount = sizeof(Operands) / sizeof(Operands[0]);

	// The test parameter is the VU index, and vu() returns a reference, so a test sees register
	// changes made by RunUpper without fetching the registers again.
	class VuFmacTest : public ::testing::TestWithParam<unsigned>
	{
	protected:
		void SetUp() override { ClearUnits(); }
		unsigned unit() const { return GetParam(); }
		VuRegisters& vu() const { return vuUnitRegs(GetParam()); }
	};
} // namespace

// Every kind, form and destination over edge operands, against the reference.
TEST_P(VuFmacTest, EveryFormMatchesTheReference)
{
	const Kind kinds[] = {Add, Sub, Mul, Madd, Msub};
	// A fixed seed, carried on through all the loops, keeps the operands varied yet repeatable
	// from run to run.
	unsigned seed = 7;
	for (Kind kind : kinds)
		for (int form = X; form <= Full; ++form)
			for (bool toAcc : {false, true})
				for (unsigned round = 0; round < 24; ++round)
				{
					VuRegisters& r = vu();
					// The three ranges, 1 to 7, 9 to 13 and 20 to 22, never meet, so no source
					// doubles as the destination here and VF00 is never chosen. Aliasing and VF00
					// have their own tests.
					const uint32_t fs = 1 + round % 7, ft = 9 + round % 5, fd = 20 + round % 3;
					// Since 5 is odd, sixteen rounds in a row visit all sixteen masks; round 9
					// gives the empty mask.
					const uint32_t dest = (round * 5 + 3) & 15;
					auto pick = [&] { seed = seed * 1103515245 + 12345; return Operands[(seed >> 16) % OperandCount]; };
					SetVec(r.VF[fs], pick(), pick(), pick(), pick());
					SetVec(r.VF[ft], pick(), pick(), pick(), pick());
					SetVec(r.ACC, pick(), pick(), pick(), pick());
					SetVec(r.VF[fd], 0x11111111, 0x22222222, 0x33333333, 0x44444444);
					r.VI[REG_I].UL = pick();
					r.VI[REG_Q].UL = pick();
					// Random old flags show that MAC is replaced as a whole, with zero bits for
					// fields outside dest, and that status depends on its old value only as
					// StatusAfter says.
					r.macAccum = pick() & 0xffff;
					r.statusAccum = pick();
					// These are copies, not references: MADD and MSUB into ACC overwrite the
					// accumulator they read, and the expected values need the old one.
					const VuReg128 s = r.VF[fs], t = r.VF[ft], acc = r.ACC, before = toAcc ? r.ACC : r.VF[fd];
					const uint32_t oldStatus = r.statusAccum;

					VuReg128 want = before;
					uint32_t fieldBits[4] = {};
					for (unsigned f = 0; f < 4; ++f)
					{
						// The mask runs from x = 8 down to w = 1. A skipped field keeps its old
						// word in want and adds no flag bits.
						if (!(dest & (8u >> f)))
							continue;
						const uint32_t tRaw = form <= W ? t.UL[form] : form == Qf ? r.VI[REG_Q].UL
							: form == If                                          ? r.VI[REG_I].UL
																				  : t.UL[f];
						const double a = D(s.UL[f]), b = D(tRaw), c = D(acc.UL[f]);
						const double exact = kind == Add ? a + b : kind == Sub ? a - b
							: kind == Mul                                      ? a * b
							: kind == Madd                                     ? c + a * b
																			   : c - a * b;
						const RefField rf = Classify(exact);
						want.UL[f] = rf.stored;
						fieldBits[f] = rf.macBits;
					}
					const uint32_t wantMac = MacOf(fieldBits);

					RunUpper(unit(), Encode(kind, (Form)form, toAcc, dest, ft, fs, fd));
					SCOPED_TRACE(::testing::Message() << "kind " << kind << " form " << form << " acc " << toAcc << " round " << round);
					const VuReg128& got = toAcc ? r.ACC : r.VF[fd];
					for (unsigned f = 0; f < 4; ++f)
						EXPECT_EQ(got.UL[f], want.UL[f]) << "field " << f << std::hex << " s " << s.UL[f] << " t " << t.UL[f];
					EXPECT_EQ(r.macAccum, wantMac) << std::hex;
					EXPECT_EQ(r.statusAccum, StatusAfter(oldStatus, wantMac)) << std::hex;
					// The ACC forms must leave the VF file alone, which the pattern placed in fd
					// makes visible.
					if (toAcc)
						EXPECT_EQ(r.VF[fd].UL[0], 0x11111111u);
				}
}

TEST_P(VuFmacTest, StatedEdgeCases)
{
	struct Case
	{
		const char* what;
		uint32_t word;
		uint32_t a, b, acc; // x fields of VF1, VF2, ACC
		uint32_t result;    // x of VF3
		uint32_t mac;
	};
	using VuEnc::Upper;
	// The MADD case tells a fused result from a rounded product: (1 + 2^-23) squared minus (1 +
	// 2^-22) is 2^-46, or 0x28800000, while rounding the product first would give 0. Every word
	// uses dest 8, so only x is computed and only the top bit of a MAC nibble can be set.
	const Case cases[] = {
		{"infinity reads as the largest value", Upper(0, 8, 2, 1, 3), 0x7f800000, 0x3f800000, 0, 0x7f7fffff, 0},
		{"MUL overflow", Upper(24, 8, 2, 1, 3), 0x7f7fffff, 0x40000000, 0, 0x7f7fffff, 0x8000},
		{"SUB overflow negative", Upper(44, 8, 2, 1, 3), 0xff7fffff, 0x7f7fffff, 0, 0xff7fffff, 0x8080},
		{"MUL to a denormal", Upper(42, 8, 2, 1, 3), 0x1e3ce508, 0x1e3ce508, 0, 0x00000000, 0x0808},
		{"too small to round to anything", Upper(42, 8, 2, 1, 3), 0x0d800000, 0x0d800000, 0, 0x00000000, 0x0008},
		{"ADD -0 + -0", Upper(40, 8, 2, 1, 3), 0x80000000, 0x80000000, 0, 0x80000000, 0x0088},
		{"1 - 1 is +0", Upper(44, 8, 2, 1, 3), 0x3f800000, 0x3f800000, 0, 0x00000000, 0x0008},
		{"-1 * 0 is -0", Upper(42, 8, 2, 1, 3), 0xbf800000, 0x00000000, 0, 0x80000000, 0x0088},
		{"MADD without an intermediate rounding", Upper(41, 8, 2, 1, 3), 0x3f800001, 0x3f800001, 0xbf800002, 0x28800000, 0},
		{"NaN operand", Upper(40, 8, 2, 1, 3), 0xffc00000, 0x00000000, 0, 0xff7fffff, 0x0080},
		{"denormal operands read as signed zeros", Upper(40, 8, 2, 1, 3), 0x00000001, 0x80000001, 0, 0x00000000, 0x0008},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ClearUnits();
		VuRegisters& r = vu();
		r.VF[1].UL[0] = c.a;
		r.VF[2].UL[0] = c.b;
		r.ACC.UL[0] = c.acc;
		RunUpper(unit(), c.word);
		EXPECT_EQ(r.VF[3].UL[0], c.result) << std::hex;
		EXPECT_EQ(r.macAccum, c.mac) << std::hex;
	}
}

TEST_P(VuFmacTest, OverflowClearsTheZeroBit)
{
	VuRegisters& r = vu();
	r.VF[1].UL[0] = 0x7f7fffff;
	r.VF[2].UL[0] = 0x40000000;
	r.macAccum = 0x0008; // x zero from before
	RunUpper(unit(), VuEnc::Upper(42, 8, 2, 1, 3));
	EXPECT_EQ(r.macAccum, 0x8000u);
	EXPECT_EQ(r.statusAccum & 0xf, 0x8u);
}

TEST_P(VuFmacTest, VfZeroDestinationAndEmptyDest)
{
	VuRegisters& r = vu();
	SetVec(r.VF[1], 0x3f800000, 0xbf800000, 0, 0x40000000);
	SetVec(r.VF[2], 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000);
	// ADD, SUB, MUL, MADD, MSUB and OPMSUB into VF00: flags set, VF00 kept.
	for (uint32_t op : {40u, 44u, 42u, 41u, 45u, 46u})
	{
		// Cleared for each opcode, otherwise flags left by the previous one would satisfy the
		// nonzero check.
		r.macAccum = 0;
		RunUpper(unit(), VuEnc::Upper(op, 15, 2, 1, 0));
		EXPECT_EQ(r.VF[0].UL[0], 0u) << op;
		EXPECT_EQ(r.VF[0].UL[3], 0x3f800000u) << op;
		EXPECT_NE(r.macAccum, 0u) << op;
	}
	// dest 0: nothing stored, MAC cleared, the old Z S U O move up.
	r.macAccum = 0xffff;
	// All four current flags are set along with the bits in 0xc30, which must survive both
	// instructions below.
	r.statusAccum = 0x0c3f;
	SetVec(r.VF[3], 1, 2, 3, 4);
	RunUpper(unit(), VuEnc::Upper(40, 0, 2, 1, 3));
	EXPECT_EQ(r.VF[3].UL[0], 1u);
	EXPECT_EQ(r.macAccum, 0u);
	EXPECT_EQ(r.statusAccum, 0x0c30u | (0xfu << 6));
	RunUpper(unit(), VuEnc::UpperExt(60, 10, 0, 2, 1)); // ADDA with dest 0
	EXPECT_EQ(r.statusAccum, 0x0c30u);
}

TEST_P(VuFmacTest, StickyOnlyForOneInstruction)
{
	VuRegisters& r = vu();
	r.VF[1].UL[0] = 0x3f800000;
	r.VF[2].UL[0] = 0x3f800000;
	RunUpper(unit(), VuEnc::Upper(44, 8, 2, 1, 3)); // 1 - 1 = 0: Z
	EXPECT_EQ(r.statusAccum, 0x1u);
	RunUpper(unit(), VuEnc::Upper(40, 8, 2, 1, 3)); // 2: no flags
	EXPECT_EQ(r.statusAccum, 0x40u);
	RunUpper(unit(), VuEnc::Upper(40, 8, 2, 1, 3));
	EXPECT_EQ(r.statusAccum, 0x0u);
}

TEST_P(VuFmacTest, BroadcastReadsTheOperandBeforeWriting)
{
	VuRegisters& r = vu();
	SetVec(r.VF[5], Bits(2.0f), Bits(3.0f), Bits(4.0f), Bits(5.0f));
	// 2, 3, 4, 5 times x = 2 gives 4, 6, 8, 10. If x were read again after its own store, y would
	// come out as 12.
	RunUpper(unit(), VuEnc::Upper(24, 15, 5, 5, 5)); // MULx vf5, vf5, vf5x
	EXPECT_EQ(r.VF[5].UL[0], Bits(4.0f));
	EXPECT_EQ(r.VF[5].UL[1], Bits(6.0f));
	EXPECT_EQ(r.VF[5].UL[2], Bits(8.0f));
	EXPECT_EQ(r.VF[5].UL[3], Bits(10.0f));
}

TEST_P(VuFmacTest, OuterProduct)
{
	VuRegisters& r = vu();
	SetVec(r.VF[1], Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(9.0f));
	SetVec(r.VF[2], Bits(4.0f), Bits(5.0f), Bits(6.0f), Bits(9.0f));
	SetVec(r.ACC, 0, 0, 0, 0x12345678);
	r.macAccum = 0x1111;                                 // w bits stay
	RunUpper(unit(), VuEnc::UpperExt(62, 11, 15, 2, 1)); // OPMULA
	// Each field multiplies the next two fields crosswise: x is fs.y * ft.z, y is fs.z * ft.x and
	// z is fs.x * ft.y. The w field is not written although dest is 15.
	EXPECT_EQ(r.ACC.UL[0], Bits(2.0f * 6.0f));
	EXPECT_EQ(r.ACC.UL[1], Bits(3.0f * 4.0f));
	EXPECT_EQ(r.ACC.UL[2], Bits(1.0f * 5.0f));
	EXPECT_EQ(r.ACC.UL[3], 0x12345678u);
	EXPECT_EQ(r.macAccum, 0x1111u) << "x, y, z clear; the w bits stay";

	// OPMSUB into one of its own sources reads all operands first.
	SetVec(r.VF[3], 0x77777777, 0x77777777, 0x77777777, 0x0badf00d);
	RunUpper(unit(), VuEnc::Upper(46, 15, 2, 1, 1)); // OPMSUB vf1, vf1, vf2
	EXPECT_EQ(r.VF[1].UL[0], Bits(12.0f - 2.0f * 6.0f));
	EXPECT_EQ(r.VF[1].UL[1], Bits(12.0f - 3.0f * 4.0f));
	// This field proves the read order: x of VF1 has already become 0, so a late read would give 5
	// - 0 instead of 5 - 5.
	EXPECT_EQ(r.VF[1].UL[2], Bits(5.0f - 1.0f * 5.0f));
	EXPECT_EQ(r.VF[1].UL[3], Bits(9.0f));
	EXPECT_EQ(r.macAccum & 0xeee, 0xeu) << "x, y, z are zero";
	EXPECT_EQ(r.macAccum & 0x1111, 0x1111u) << "the w bits are left alone";
}

TEST_P(VuFmacTest, MaxAndMini)
{
	struct Case
	{
		uint32_t a, b, max, mini;
	};
	// Bit patterns are ordered by sign and magnitude with no clamping, so a NaN pattern beats 1.0
	// and comes back unchanged, +0 is above -0, and a denormal stays a denormal.
	const Case cases[] = {
		{0x7fc00000, 0x3f800000, 0x7fc00000, 0x3f800000},
		{0x80000000, 0x00000000, 0x00000000, 0x80000000},
		{0x00000000, 0x80000000, 0x00000000, 0x80000000},
		{0xbf800000, 0xc0000000, 0xbf800000, 0xc0000000},
		{0x40000000, 0x3f800000, 0x40000000, 0x3f800000},
		{0xff800000, 0x00000001, 0x00000001, 0xff800000},
	};
	VuRegisters& r = vu();
	for (const Case& c : cases)
	{
		// The y field holds the operands exchanged, so each run checks both orders.
		SetVec(r.VF[1], c.a, c.b, c.a, c.a);
		SetVec(r.VF[2], c.b, c.a, c.b, c.b);
		r.macAccum = 0x1234;
		r.statusAccum = 0x56;
		RunUpper(unit(), VuEnc::Upper(43, 15, 2, 1, 3)); // MAX
		EXPECT_EQ(r.VF[3].UL[0], c.max) << std::hex << c.a << " " << c.b;
		EXPECT_EQ(r.VF[3].UL[1], c.max);
		RunUpper(unit(), VuEnc::Upper(47, 15, 2, 1, 4)); // MINI
		EXPECT_EQ(r.VF[4].UL[0], c.mini) << std::hex << c.a << " " << c.b;
		EXPECT_EQ(r.VF[4].UL[1], c.mini);
		EXPECT_EQ(r.macAccum, 0x1234u);
		EXPECT_EQ(r.statusAccum, 0x56u);
	}
	// MAXi with fd 0 does nothing at all.
	const VuRegisters before = r;
	r.VI[REG_I].UL = 0x3f800000;
	RunUpper(unit(), VuEnc::Upper(29, 15, 2, 1, 0));
	EXPECT_EQ(r.VF[0].UL[0], before.VF[0].UL[0]);
	EXPECT_EQ(r.VF[0].UL[3], 0x3f800000u);
	// MINIw broadcasts ft.w.
	SetVec(r.VF[2], 0, 0, 0, Bits(-1.0f));
	SetVec(r.VF[1], Bits(1.0f), Bits(-2.0f), 0, 0);
	RunUpper(unit(), VuEnc::Upper(23, 12, 2, 1, 5));
	EXPECT_EQ(r.VF[5].UL[0], Bits(-1.0f));
	EXPECT_EQ(r.VF[5].UL[1], Bits(-2.0f));
}

TEST_P(VuFmacTest, AddiGameFix)
{
	VuRegisters& r = vu();
	// EmuConfig is global and outlives this test, so the settings are put back at the end.
	const GamefixSettings saved = EmuConfig.Gamefixes;
	SetVec(r.VF[1], 0x4b1ed4a8, 0x43a02666, 0x4b1ed4a8, 0x4b1ed4a8);
	r.VI[REG_I].UL = 0x43a02666;
	const uint32_t addi = VuEnc::Upper(34, 15, 0, 1, 3);

	EmuConfig.Gamefixes.VuAddSubHack = 0;
	RunUpper(unit(), addi);
	EXPECT_EQ(r.VF[3].UL[3], 0x4b1ed5e8u);

	EmuConfig.Gamefixes.VuAddSubHack = 1;
	RunUpper(unit(), addi);
	// The plain sum is 10409128 + 320.3, which rounds to 10409448, or 0x4b1ed5e8. With the fix on,
	// this pair gives one unit in the last place less.
	EXPECT_EQ(r.VF[3].UL[0], 0x4b1ed5e7u);
	EXPECT_EQ(r.VF[3].UL[3], 0x4b1ed5e7u);
	EXPECT_EQ(r.VF[3].UL[1], Bits(320.29998779296875f * 2)) << "any other pair adds normally";
	// SUBi and ADDAi never look at the fix.
	RunUpper(unit(), VuEnc::UpperExt(62, 8, 15, 0, 1));
	EXPECT_EQ(r.ACC.UL[0], 0x4b1ed5e8u);
	// The values exchanged are an ordinary sum.
	EXPECT_EQ(vuAddWithHack(0x43a02666, 0x4b1ed4a8), 0x4b1ed5e8u);
	EXPECT_EQ(vuAddWithHack(0x4b1ed4a8, 0x43a02666), 0x4b1ed5e7u);
	EmuConfig.Gamefixes = saved;
}

INSTANTIATE_TEST_SUITE_P(BothUnits, VuFmacTest, ::testing::Values(0u, 1u));
