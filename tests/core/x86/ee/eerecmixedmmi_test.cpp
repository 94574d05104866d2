// MMI results and scalar instructions in one block: a 128-bit result left in
// an XMM register must keep its bits 64-127 when a later instruction writes
// only the low 64 bits, and a constant in $1 must survive the MMI ops that
// write HI and LO. Each program runs on both EE engines from the same state.

#include "support/EeDifferential.h"

#include <gtest/gtest.h>

namespace
{
	using namespace EeAsm;

	enum : uint32_t
	{
		t3 = 11,
		s0 = 16,
		s1 = 17,
		s2 = 18,
	};

	uint32_t mmiOp(uint32_t word, uint32_t rd, uint32_t rs, uint32_t rt) { return word | rs << 21 | rt << 16 | rd << 11; }
	uint32_t pcpyld(uint32_t rd, uint32_t rs, uint32_t rt) { return mmiOp(mmiWord(MMI_FN_MMI2, 0x0E), rd, rs, rt); }
	uint32_t por(uint32_t rd, uint32_t rs, uint32_t rt) { return mmiOp(mmiWord(MMI_FN_MMI3, 0x12), rd, rs, rt); }
} // namespace

using EeRecMixedMmi = EeDifferential;

// t0 holds a 128-bit MMI result in an XMM register when the next write of
// its low 64 bits is translated.
TEST_F(EeRecMixedMmi, ALowHalfWriteAfterAnMmiResultKeepsTheUpperHalf)
{
	const uint32_t mmi = 0x1Cu << 26;
	const uint32_t target = ProgramBase + 4 * 4;
	RunEachAlike({
					 {"POR then ADDIU", {pcpyld(t0, s1, s2), por(t0, t0, zero), addiu(t0, t0, 1)}},
					 {"ADDU", {pcpyld(t0, s1, s2), R(0x21, s1, s2, t0)}},
					 {"DADDU reading itself", {pcpyld(t0, s1, s2), R(0x2D, t0, s2, t0)}},
					 {"SLT", {pcpyld(t0, s1, s2), R(0x2A, s1, s2, t0)}},
					 {"ADDU folded", {pcpyld(t0, s1, s2), addiu(s1, zero, 3), R(0x21, s1, s1, t0)}},
					 {"ADDIU folded", {pcpyld(t0, s1, s2), addiu(t0, zero, 5)}},
					 {"ORI", {pcpyld(t0, s1, s2), ori(t0, s1, 0x1234)}},
					 {"SLL", {pcpyld(t0, s1, s2), R(0x00, 0, s1, t0, 3)}},
					 {"DSLL32 folded", {pcpyld(t0, s1, s2), lui(s1, 0x8001), R(0x3C, 0, s1, t0, 4)}},
					 {"SLLV", {pcpyld(t0, s1, s2), R(0x04, s2, s1, t0)}},
					 {"MULT rd", {pcpyld(t0, s1, s2), R(0x18, s1, s2, t0)}},
					 {"MULT rd folded", {pcpyld(t0, s1, s2), addiu(s1, zero, 7), addiu(s2, zero, -3), R(0x18, s1, s2, t0)}},
					 {"MULTU1 rd", {pcpyld(t0, s1, s2), mmi | R(0x19, s1, s2, t0)}},
					 {"MADD rd", {pcpyld(t0, s1, s2), mmi | R(0x00, s1, s2, t0)}},
					 {"MADDU1 rd", {pcpyld(t0, s1, s2), mmi | R(0x21, s1, s2, t0)}},
					 {"MOVZ taken", {pcpyld(t0, s1, s2), R(0x0A, s1, zero, t0)}},
					 {"MFLO and MFSA", {pcpyld(t0, s1, s2), R(0x12, 0, 0, t0), pcpyld(t1, s1, s2), R(0x28, 0, 0, t1)}},
					 {"LUI", {pcpyld(t0, s1, s2), lui(t0, 0x8765)}},
					 {"JAL's link", {pcpyld(ra, s1, s2), jal(target), nop(), nop()}},
					 {"JALR's link", {ori(t3, zero, target + 4), pcpyld(t0, s1, s2), jalr(t0, t3), nop(), nop()}},
					 {"BGEZAL's link", {pcpyld(ra, s1, s2), bgezal(zero, 1), nop(), nop()}},
				 },
		144);
}

// $1 known (LUI) while an MMI op allocates HI or LO in XMM registers for writing.
TEST_F(EeRecMixedMmi, AConstantInRegisterOneSurvivesMmiOpsThatWriteHiAndLo)
{
	const uint32_t ops[][2] = {
		{mmiWord(MMI_FN_MMI3, 0x09), 0}, // PMTLO
		{mmiWord(MMI_FN_MMI3, 0x08), 0}, // PMTHI
		{mmiWord(0x31, 0), 0},           // PMTHL.LW
		{mmiWord(MMI_FN_MMI2, 0x0C), 1}, // PMULTW
		{mmiWord(MMI_FN_MMI2, 0x00), 1}, // PMADDW
		{mmiWord(MMI_FN_MMI2, 0x1C), 1}, // PMULTH
		{mmiWord(MMI_FN_MMI2, 0x10), 1}, // PMADDH
		{mmiWord(MMI_FN_MMI2, 0x11), 1}, // PHMADH
		{mmiWord(MMI_FN_MMI3, 0x0C), 1}, // PMULTUW
		{mmiWord(MMI_FN_MMI2, 0x0D), 0}, // PDIVW
	};
	std::vector<NamedProgram> cases;
	for (const auto& op : ops)
	{
		const uint32_t rd = op[1] ? uint32_t(t0) : 0u;
		cases.push_back({"", {lui(at, 0x8765), ori(at, at, 0x4321), mmiOp(op[0], rd, s1, s2), R(0x2D, at, zero, s0)}});
	}
	RunEachAlike(cases, 1441);
}

// The mixed stream of the random generator, with and without SSE4.1/SSSE3.
TEST_F(EeRecMixedMmi, RandomMmiAndScalarStreamsEndAlike)
{
	for (uint32_t off : {0u, uint32_t(CpuFeature_SSE41 | CpuFeature_SSSE3)})
	{
		HostFeaturesOff hidden(off);
		for (uint32_t seed = 1; seed <= 300; ++seed)
		{
			SCOPED_TRACE(::testing::Message() << "seed " << seed << (off ? ", no SSE4.1/SSSE3" : ""));
			std::mt19937 rng(seed);
			const State start = RandomStart(rng);
			const std::vector<uint32_t> program = RandomMmiScalarMix(rng, 8 + rng() % 40, ProgramBase);
			State interpreted, recompiled;
			ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
			ExpectSame(interpreted, recompiled);
			if (HasFailure())
				return;
		}
	}
}
