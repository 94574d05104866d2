// The EE MMI translations against the interpreter, which is bit-exact for
// the integer MMI: every instruction with random and boundary operands, for
// every aliasing of rd/rs/rt, with its operands in memory, in XMM or MMX
// registers or known constants, on hosts with and without SSSE3/SSE4.1.
// Then the named edge cases, checked against the values they must give.

#include "support/ConsoleCapture.h"
#include "support/EeDifferential.h"
#include "support/EeRecTranslateFixture.h"

#include "x86/ee/EeRecMmi.h"
#include "x86/ee/EeRecTranslations.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	using namespace EeAsm;

	struct MmiOp
	{
		const char* name;
		uint32_t word; // fields rs, rt, rd empty; sa as the instruction needs it
		bool randomSa; // the sa field is an operand (shift counts)
	};

	const MmiOp Ops[] = {
		{"PADDW", mmiWord(MMI_FN_MMI0, 0x00)},
		{"PSUBW", mmiWord(MMI_FN_MMI0, 0x01)},
		{"PCGTW", mmiWord(MMI_FN_MMI0, 0x02)},
		{"PMAXW", mmiWord(MMI_FN_MMI0, 0x03)},
		{"PADDH", mmiWord(MMI_FN_MMI0, 0x04)},
		{"PSUBH", mmiWord(MMI_FN_MMI0, 0x05)},
		{"PCGTH", mmiWord(MMI_FN_MMI0, 0x06)},
		{"PMAXH", mmiWord(MMI_FN_MMI0, 0x07)},
		{"PADDB", mmiWord(MMI_FN_MMI0, 0x08)},
		{"PSUBB", mmiWord(MMI_FN_MMI0, 0x09)},
		{"PCGTB", mmiWord(MMI_FN_MMI0, 0x0A)},
		{"PADDSW", mmiWord(MMI_FN_MMI0, 0x10)},
		{"PSUBSW", mmiWord(MMI_FN_MMI0, 0x11)},
		{"PEXTLW", mmiWord(MMI_FN_MMI0, 0x12)},
		{"PPACW", mmiWord(MMI_FN_MMI0, 0x13)},
		{"PADDSH", mmiWord(MMI_FN_MMI0, 0x14)},
		{"PSUBSH", mmiWord(MMI_FN_MMI0, 0x15)},
		{"PEXTLH", mmiWord(MMI_FN_MMI0, 0x16)},
		{"PPACH", mmiWord(MMI_FN_MMI0, 0x17)},
		{"PADDSB", mmiWord(MMI_FN_MMI0, 0x18)},
		{"PSUBSB", mmiWord(MMI_FN_MMI0, 0x19)},
		{"PEXTLB", mmiWord(MMI_FN_MMI0, 0x1A)},
		{"PPACB", mmiWord(MMI_FN_MMI0, 0x1B)},
		{"PEXT5", mmiWord(MMI_FN_MMI0, 0x1E)},
		{"PPAC5", mmiWord(MMI_FN_MMI0, 0x1F)},
		{"PABSW", mmiWord(MMI_FN_MMI1, 0x01)},
		{"PCEQW", mmiWord(MMI_FN_MMI1, 0x02)},
		{"PMINW", mmiWord(MMI_FN_MMI1, 0x03)},
		{"PADSBH", mmiWord(MMI_FN_MMI1, 0x04)},
		{"PABSH", mmiWord(MMI_FN_MMI1, 0x05)},
		{"PCEQH", mmiWord(MMI_FN_MMI1, 0x06)},
		{"PMINH", mmiWord(MMI_FN_MMI1, 0x07)},
		{"PCEQB", mmiWord(MMI_FN_MMI1, 0x0A)},
		{"PADDUW", mmiWord(MMI_FN_MMI1, 0x10)},
		{"PSUBUW", mmiWord(MMI_FN_MMI1, 0x11)},
		{"PEXTUW", mmiWord(MMI_FN_MMI1, 0x12)},
		{"PADDUH", mmiWord(MMI_FN_MMI1, 0x14)},
		{"PSUBUH", mmiWord(MMI_FN_MMI1, 0x15)},
		{"PEXTUH", mmiWord(MMI_FN_MMI1, 0x16)},
		{"PADDUB", mmiWord(MMI_FN_MMI1, 0x18)},
		{"PSUBUB", mmiWord(MMI_FN_MMI1, 0x19)},
		{"PEXTUB", mmiWord(MMI_FN_MMI1, 0x1A)},
		{"QFSRV", mmiWord(MMI_FN_MMI1, 0x1B)},
		{"PMADDW", mmiWord(MMI_FN_MMI2, 0x00)},
		{"PSLLVW", mmiWord(MMI_FN_MMI2, 0x02)},
		{"PSRLVW", mmiWord(MMI_FN_MMI2, 0x03)},
		{"PMSUBW", mmiWord(MMI_FN_MMI2, 0x04)},
		{"PMFHI", mmiWord(MMI_FN_MMI2, 0x08)},
		{"PMFLO", mmiWord(MMI_FN_MMI2, 0x09)},
		{"PINTH", mmiWord(MMI_FN_MMI2, 0x0A)},
		{"PMULTW", mmiWord(MMI_FN_MMI2, 0x0C)},
		{"PDIVW", mmiWord(MMI_FN_MMI2, 0x0D)},
		{"PCPYLD", mmiWord(MMI_FN_MMI2, 0x0E)},
		{"PMADDH", mmiWord(MMI_FN_MMI2, 0x10)},
		{"PHMADH", mmiWord(MMI_FN_MMI2, 0x11)},
		{"PAND", mmiWord(MMI_FN_MMI2, 0x12)},
		{"PXOR", mmiWord(MMI_FN_MMI2, 0x13)},
		{"PMSUBH", mmiWord(MMI_FN_MMI2, 0x14)},
		{"PHMSBH", mmiWord(MMI_FN_MMI2, 0x15)},
		{"PEXEH", mmiWord(MMI_FN_MMI2, 0x1A)},
		{"PREVH", mmiWord(MMI_FN_MMI2, 0x1B)},
		{"PMULTH", mmiWord(MMI_FN_MMI2, 0x1C)},
		{"PDIVBW", mmiWord(MMI_FN_MMI2, 0x1D)},
		{"PEXEW", mmiWord(MMI_FN_MMI2, 0x1E)},
		{"PROT3W", mmiWord(MMI_FN_MMI2, 0x1F)},
		{"PMADDUW", mmiWord(MMI_FN_MMI3, 0x00)},
		{"PSRAVW", mmiWord(MMI_FN_MMI3, 0x03)},
		{"PMTHI", mmiWord(MMI_FN_MMI3, 0x08)},
		{"PMTLO", mmiWord(MMI_FN_MMI3, 0x09)},
		{"PINTEH", mmiWord(MMI_FN_MMI3, 0x0A)},
		{"PMULTUW", mmiWord(MMI_FN_MMI3, 0x0C)},
		{"PDIVUW", mmiWord(MMI_FN_MMI3, 0x0D)},
		{"PCPYUD", mmiWord(MMI_FN_MMI3, 0x0E)},
		{"POR", mmiWord(MMI_FN_MMI3, 0x12)},
		{"PNOR", mmiWord(MMI_FN_MMI3, 0x13)},
		{"PEXCH", mmiWord(MMI_FN_MMI3, 0x1A)},
		{"PCPYH", mmiWord(MMI_FN_MMI3, 0x1B)},
		{"PEXCW", mmiWord(MMI_FN_MMI3, 0x1E)},
		{"PLZCW", mmiWord(0x04)},
		{"PMFHL.LW", mmiWord(0x30, 0)},
		{"PMFHL.UW", mmiWord(0x30, 1)},
		{"PMFHL.SLW", mmiWord(0x30, 2)},
		{"PMFHL.LH", mmiWord(0x30, 3)},
		{"PMFHL.SH", mmiWord(0x30, 4)},
		{"PMFHL format 9", mmiWord(0x30, 9)},
		{"PMTHL.LW", mmiWord(0x31, 0)},
		{"PMTHL format 1", mmiWord(0x31, 1)},
		{"PSLLH", mmiWord(0x34), true},
		{"PSRLH", mmiWord(0x36), true},
		{"PSRAH", mmiWord(0x37), true},
		{"PSLLW", mmiWord(0x3C), true},
		{"PSRLW", mmiWord(0x3E), true},
		{"PSRAW", mmiWord(0x3F), true},
	};

	uint32_t Encode(const MmiOp& op, uint32_t rd, uint32_t rs, uint32_t rt, uint32_t sa)
	{
		return op.word | rs << 21 | rt << 16 | rd << 11 | (op.randomSa ? (sa & 31) << 6 : 0);
	}

	// rd, rs, rt of every aliasing the emitters must handle.
	struct Aliasing
	{
		const char* name;
		uint32_t rd, rs, rt;
	};
	const Aliasing Aliasings[] = {
		{"distinct", 8, 9, 10},
		{"rd = rs", 9, 9, 10},
		{"rd = rt", 10, 9, 10},
		{"rs = rt", 8, 9, 9},
		{"rd = rs = rt", 9, 9, 9},
		{"rs = r0", 8, 0, 10},
		{"rt = r0", 8, 9, 0},
		{"rd = r0", 0, 9, 10},
		{"rs = rt = r0", 8, 0, 0},
		{"rs = rt + 1", 8, 11, 10},
	};

	// Where the operands are when the instruction is translated.
	enum class Placement
	{
		Memory,
		Xmm,
		Mmx,
		Constant,
	};
	const Placement Placements[] = {Placement::Memory, Placement::Xmm, Placement::Mmx, Placement::Constant};
	const char* const PlacementNames[] = {"in memory", "in XMM", "in MMX", "known constants"};

	// Boundary words and halfwords, mixed with random ones.
	uint32_t OperandWord(std::mt19937& rng)
	{
		static const uint32_t words[] = {0x7FFFFFFF, 0x80000000, 0xFFFF, 0x8000, 0, 0xFFFFFFFF, 1, 0x00010000};
		static const uint16_t halves[] = {0x7FFF, 0x8000, 0xFFFF, 0, 1, 0x0080, 0x7F80};
		switch (rng() % 4)
		{
			case 0: return words[rng() % 8];
			case 1: return uint32_t(halves[rng() % 7]) << 16 | halves[rng() % 7];
			default: return uint32_t(rng());
		}
	}
} // namespace

// A test stand-in puts a register in MMX: ORI rt, rt, 0 caches rt in an MMX
// register (dirty), which the interpreter runs as itself. LUI (its own
// translation) makes a register a known constant.
class EeRecMmiTest : public EeDifferential
{
protected:
	void SetUp() override
	{
		EeDifferential::SetUp();
		m_ori = SwapSlot(ori(0, 0, 0), TestOriToMmx);
	}

	void TearDown() override
	{
		SwapSlot(ori(0, 0, 0), m_ori);
		EeDifferential::TearDown();
	}

	// A start state of boundary operands; sa a byte count 0-15.
	static State MmiStart(std::mt19937& rng)
	{
		State s = RandomStart(rng);
		for (int i = 1; i < 32; ++i)
			if (i != a0)
				for (uint32_t& w : s.regs.GPR[i].UL)
					w = OperandWord(rng);
		for (int w = 0; w < 4; ++w)
		{
			s.regs.HI.UL[w] = OperandWord(rng);
			s.regs.LO.UL[w] = OperandWord(rng);
		}
		s.regs.sa = rng() % 16;
		return s;
	}

	// The words that put a register where `placement` says, before the
	// instruction; a constant's value is also written to the start state.
	static void Place(Placement placement, uint32_t gpr, std::mt19937& rng, State& start, std::vector<uint32_t>& words)
	{
		if (gpr == 0)
			return;
		switch (placement)
		{
			case Placement::Memory: break;
			case Placement::Xmm: words.push_back(mmiWord(MMI_FN_MMI3, 0x12) | gpr << 21 | gpr << 11); break; // POR r, r, r0
			case Placement::Mmx: words.push_back(ori(gpr, gpr, 0)); break;
			case Placement::Constant:
			{
				static const uint16_t tops[] = {0x8000, 0x7FFF, 0xFFFF, 0x4000, 0x0001, 0};
				words.push_back(lui(gpr, rng() % 2 ? tops[rng() % 6] : uint16_t(rng())));
				break;
			}
		}
	}

	// Runs `words` from `start` on both and compares; false on a difference.
	bool Compare(const std::vector<uint32_t>& words, const State& start)
	{
		State interpreted, recompiled;
		if (!RunBoth(words, start, interpreted, recompiled))
			return false;
		ExpectSame(interpreted, recompiled);
		m_last = recompiled;
		return !HasFailure();
	}

	// One instruction run on both; the recompiler's end state in m_last.
	void RunOne(uint32_t word, const State& start) { Compare({word}, start); }

	State m_last;

private:
	void (*m_ori)() = nullptr;

	static void (*SwapSlot(uint32_t word, void (*recompile)()))()
	{
		const R5900OpcodeRecord& record = r5900OpcodeWalk(word);
		void (*const old)() = record.recompile;
		r5900SetRecompile(record, recompile);
		return old;
	}

	static void TestOriToMmx()
	{
		const int rt = int((cpuRegs.code >> 16) & 31);
		if (rt == 0)
			return;
		recFlushGprToMemory(rt);
		deleteGPRtoXMMreg(rt, 2);
		allocMMXreg(MMX_GPR + rt, MODE_READ | MODE_WRITE);
		clearNeededMMXregs();
	}
};

TEST_F(EeRecMmiTest, EveryInstructionEveryAliasingEveryPlacementEndsAlike)
{
	const uint32_t features[] = {0, CpuFeature_SSE41, CpuFeature_SSE41 | CpuFeature_SSSE3};
	const char* const featureNames[] = {"host features", "no SSE4.1", "no SSE4.1, no SSSE3"};
	std::mt19937 rng(87);
	for (int f = 0; f < 3; ++f)
	{
		HostFeaturesOff off(features[f]);
		for (const MmiOp& op : Ops)
			for (const Aliasing& a : Aliasings)
				for (Placement p : Placements)
				{
					SCOPED_TRACE(::testing::Message() << op.name << ", " << a.name << ", operands "
													  << PlacementNames[int(p)] << ", " << featureNames[f]);
					State start = MmiStart(rng);
					std::vector<uint32_t> words;
					Place(p, a.rs, rng, start, words);
					if (a.rt != a.rs)
						Place(p, a.rt, rng, start, words);
					words.push_back(Encode(op, a.rd, a.rs, a.rt, rng()));
					// The result read again from where the translation left it.
					words.push_back(mmiWord(MMI_FN_MMI0, 0x00) | 12 << 11 | a.rd << 21 | a.rd << 16); // PADDW t4, rd, rd
					ASSERT_TRUE(Compare(words, start));
				}
	}
}

TEST_F(EeRecMmiTest, SaturatingWordsStopAtTheirBounds)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		uint32_t s, t, want;
	};
	const Case cases[] = {
		{"PADDSW max + 1", mmiWord(MMI_FN_MMI0, 0x10), 0x7FFFFFFF, 1, 0x7FFFFFFF},
		{"PADDSW min + -1", mmiWord(MMI_FN_MMI0, 0x10), 0x80000000, 0xFFFFFFFF, 0x80000000},
		{"PADDSW max + min", mmiWord(MMI_FN_MMI0, 0x10), 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF},
		{"PSUBSW min - 1", mmiWord(MMI_FN_MMI0, 0x11), 0x80000000, 1, 0x80000000},
		{"PSUBSW 0 - min", mmiWord(MMI_FN_MMI0, 0x11), 0, 0x80000000, 0x7FFFFFFF},
		{"PADDUW max + 1", mmiWord(MMI_FN_MMI1, 0x10), 0xFFFFFFFF, 1, 0xFFFFFFFF},
		{"PSUBUW 1 - 2", mmiWord(MMI_FN_MMI1, 0x11), 1, 2, 0},
		{"PSUBUW 5 - 5", mmiWord(MMI_FN_MMI1, 0x11), 5, 5, 0},
		{"PABSW min", mmiWord(MMI_FN_MMI1, 0x01), 0, 0x80000000, 0x7FFFFFFF},
		{"PABSH min and -1", mmiWord(MMI_FN_MMI1, 0x05), 0, 0xFFFF8000, 0x00017FFF},
	};
	std::mt19937 rng(1);
	for (uint32_t off : {0u, uint32_t(CpuFeature_SSE41 | CpuFeature_SSSE3)})
	{
		HostFeaturesOff hidden(off);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			State start = MmiStart(rng);
			for (uint32_t& w : start.regs.GPR[9].UL)
				w = c.s;
			for (uint32_t& w : start.regs.GPR[10].UL)
				w = c.t;
			RunOne(c.word | 9 << 21 | 10 << 16 | 8 << 11, start);
			EXPECT_EQ(m_last.regs.GPR[8].UL[0], c.want);
			EXPECT_EQ(m_last.regs.GPR[8].UL[3], c.want);
		}
	}
}

TEST_F(EeRecMmiTest, HiLoMovesKeepHiLoAndSaturateHalfwords)
{
	std::mt19937 rng(2);
	State start = MmiStart(rng);
	start.regs.LO.UL[0] = 0x00012345;
	start.regs.LO.UL[1] = 0xFFFF0000;
	const EeReg128 hi = start.regs.HI, lo = start.regs.LO;
	RunOne(mmiWord(0x30, 4) | 8 << 11, start); // PMFHL.SH t0
	EXPECT_EQ(m_last.regs.GPR[8].US[0], 0x7FFF);
	EXPECT_EQ(m_last.regs.GPR[8].US[1], 0x8000);
	EXPECT_EQ(0, std::memcmp(&m_last.regs.HI, &hi, 16));
	EXPECT_EQ(0, std::memcmp(&m_last.regs.LO, &lo, 16));

	// PMTHL with rs = 0 clears words 0 and 2 of LO and HI and keeps 1 and 3.
	for (uint32_t off : {0u, uint32_t(CpuFeature_SSE41)})
	{
		HostFeaturesOff hidden(off);
		RunOne(mmiWord(0x31, 0), start);
		EXPECT_EQ(m_last.regs.LO.UL[0], 0u);
		EXPECT_EQ(m_last.regs.LO.UL[2], 0u);
		EXPECT_EQ(m_last.regs.HI.UL[0], 0u);
		EXPECT_EQ(m_last.regs.HI.UL[2], 0u);
		EXPECT_EQ(m_last.regs.LO.UL[1], lo.UL[1]);
		EXPECT_EQ(m_last.regs.HI.UL[3], hi.UL[3]);
	}
}

TEST_F(EeRecMmiTest, PlzcwCountsAlikeFoldedAndGenerated)
{
	const uint32_t plzcw = mmiWord(0x04) | 9 << 21 | 8 << 11;
	struct Case
	{
		uint32_t value, want;
	};
	const Case generated[] = {{0, 31}, {1, 30}, {0x40000000, 0}, {0x80000000, 0}, {0xFFFFFFFF, 31}, {0xFFFF8000, 16}};
	std::mt19937 rng(3);
	for (const Case& c : generated)
	{
		SCOPED_TRACE(::testing::Message() << "generated " << std::hex << c.value);
		State start = MmiStart(rng);
		start.regs.GPR[9].UL[0] = c.value;
		start.regs.GPR[9].UL[1] = ~c.value;
		RunOne(plzcw, start);
		EXPECT_EQ(m_last.regs.GPR[8].UL[0], c.want);
		EXPECT_EQ(m_last.regs.GPR[8].UD[1], start.regs.GPR[8].UD[1]) << "the upper doubleword stays";
	}
	// Folded: rs a known constant (LUI: the upper word is the sign's).
	const Case folded[] = {{0, 31}, {0x00010000, 14}, {0x40000000, 0}, {0x80000000, 0}, {0xFFFF0000, 15}};
	for (const Case& c : folded)
	{
		SCOPED_TRACE(::testing::Message() << "folded " << std::hex << c.value);
		State start = MmiStart(rng);
		ASSERT_TRUE(Compare({lui(9, c.value >> 16), plzcw}, start));
		EXPECT_EQ(m_last.regs.GPR[8].UL[0], c.want);
		EXPECT_EQ(m_last.regs.GPR[8].UL[1], 31u);
	}
}

TEST_F(EeRecMmiTest, QfsrvReadsOnlyThePairWhateverSa)
{
	const uint32_t qfsrv = mmiWord(MMI_FN_MMI1, 0x1B);
	std::mt19937 rng(4);
	// rs = rt + 1 (11 after 10) reads the register file in place; 9 and 10 go through the scratch.
	for (uint32_t rs : {11u, 9u})
		for (uint32_t sa : {0u, 1u, 4u, 7u, 8u, 15u, 16u, 0xFFFFu})
		{
			SCOPED_TRACE(::testing::Message() << "rs " << rs << ", sa " << sa);
			State start = MmiStart(rng);
			start.regs.sa = sa;
			RunOne(qfsrv | rs << 21 | 10 << 16 | 8 << 11, start);
			uint8_t both[32];
			std::memcpy(both, &start.regs.GPR[10], 16);
			std::memcpy(both + 16, &start.regs.GPR[rs], 16);
			EXPECT_EQ(0, std::memcmp(&m_last.regs.GPR[8], both + (sa & 15), 16));
		}
	// The last pair of the register file with a hostile sa stays inside it.
	State start = MmiStart(rng);
	start.regs.sa = 0xFFFF;
	RunOne(qfsrv | 31 << 21 | 30 << 16 | 8 << 11, start);
	EXPECT_EQ(0, std::memcmp(&m_last.regs.GPR[8].UC[0], &start.regs.GPR[30].UC[15], 1));
	EXPECT_EQ(0, std::memcmp(&m_last.regs.GPR[8].UC[1], &start.regs.GPR[31].UC[0], 15));
}

TEST_F(EeRecMmiTest, VariableShiftsSignExtendTheirWords)
{
	std::mt19937 rng(5);
	for (uint32_t off : {0u, uint32_t(CpuFeature_SSE41)})
	{
		HostFeaturesOff hidden(off);
		State start = MmiStart(rng);
		start.regs.GPR[10].UL[0] = 0x80000000;
		start.regs.GPR[10].UL[2] = 0x80000000;
		start.regs.GPR[9].UL[0] = 0;
		start.regs.GPR[9].UL[2] = 33;
		RunOne(mmiWord(MMI_FN_MMI2, 0x03) | 9 << 21 | 10 << 16 | 8 << 11, start); // PSRLVW
		EXPECT_EQ(m_last.regs.GPR[8].UD[0], 0xFFFFFFFF80000000ull);
		EXPECT_EQ(m_last.regs.GPR[8].UD[1], 0x0000000040000000ull) << "a count of 33 shifts by 1";
	}
}

TEST_F(EeRecMmiTest, MultipliesGiveTheirEdgeProducts)
{
	std::mt19937 rng(6);
	State start = MmiStart(rng);
	for (uint32_t& w : start.regs.GPR[9].UL)
		w = 0xFFFFFFFF;
	for (uint32_t& w : start.regs.GPR[10].UL)
		w = 0xFFFFFFFF;
	for (uint32_t off : {0u, uint32_t(CpuFeature_SSE41)})
	{
		HostFeaturesOff hidden(off);
		RunOne(mmiWord(MMI_FN_MMI3, 0x0C) | 9 << 21 | 10 << 16 | 8 << 11, start); // PMULTUW
		EXPECT_EQ(m_last.regs.GPR[8].UD[0], 0xFFFFFFFE00000001ull);
		EXPECT_EQ(m_last.regs.LO.UD[0], 1u);
		EXPECT_EQ(m_last.regs.HI.UD[0], 0xFFFFFFFFFFFFFFFEull);
	}

	// PMULTH of 0x8000 squared.
	for (uint32_t& w : start.regs.GPR[9].UL)
		w = 0x80008000;
	for (uint32_t& w : start.regs.GPR[10].UL)
		w = 0x80008000;
	RunOne(mmiWord(MMI_FN_MMI2, 0x1C) | 9 << 21 | 10 << 16 | 8 << 11, start);
	for (int w = 0; w < 4; ++w)
	{
		EXPECT_EQ(m_last.regs.LO.UL[w], 0x40000000u);
		EXPECT_EQ(m_last.regs.HI.UL[w], 0x40000000u);
		EXPECT_EQ(m_last.regs.GPR[8].UL[w], 0x40000000u);
	}

	// PHMSBH: the upper words hold the complement of the odd product (p1 = 2 * 3).
	start.regs.GPR[9].UD[0] = 0x0002000000000000ull | 0x00020005;
	start.regs.GPR[10].UD[0] = 0x0003000000000000ull | 0x00030001;
	RunOne(mmiWord(MMI_FN_MMI2, 0x15) | 9 << 21 | 10 << 16 | 8 << 11, start);
	EXPECT_EQ(m_last.regs.LO.UL[0], 6u - 5u);
	EXPECT_EQ(m_last.regs.LO.UL[1], 0xFFFFFFF9u);
}

TEST_F(EeRecMmiTest, MultiplyAddsLeaveTheSameHiLoWithAndWithoutRd)
{
	std::mt19937 rng(7);
	for (uint32_t sub : {0x10u, 0x14u}) // PMADDH, PMSUBH
	{
		const State start = MmiStart(rng);
		RunOne(mmiWord(MMI_FN_MMI2, sub) | 9 << 21 | 10 << 16 | 8 << 11, start);
		const EeReg128 hi = m_last.regs.HI, lo = m_last.regs.LO;
		RunOne(mmiWord(MMI_FN_MMI2, sub) | 9 << 21 | 10 << 16, start);
		EXPECT_EQ(0, std::memcmp(&m_last.regs.HI, &hi, 16));
		EXPECT_EQ(0, std::memcmp(&m_last.regs.LO, &lo, 16));
	}
	// PMADDW without SSE4.1 runs through the interpreter routine, with the same result.
	HostFeaturesOff hidden(CpuFeature_SSE41);
	for (uint32_t rd : {8u, 0u})
		RunOne(mmiWord(MMI_FN_MMI2, 0x00) | 9 << 21 | 10 << 16 | rd << 11, MmiStart(rng));
}

namespace
{
	using EeRecMmiCode = KvTest::EeRecTranslateTest;
} // namespace

// Every register needed: the temporaries are borrowed outside the operands,
// saved and given back in order, and the failure is reported.
TEST_F(EeRecMmiCode, TemporariesAreBorrowedWhenNoneCanBeHad)
{
	for (int i = 0; i < RegTableSize; ++i)
		xmmRegTable[i] = XMMRegInfo{1, uint8_t(10 + i), XMMTYPE_GPRREG, MODE_READ | MODE_WRITE, 1, 0, uint16_t(i)};
	const XMMRegInfo saved = xmmRegTable[3];
	MmiOpInfo info;
	info.Word = RecXmmOpInfo::InXmm | 0u << 8 | 1u << 12 | 2u << 16;
	KvTest::ConsoleCapture console;
	uint8_t* const from = xWritePtr;
	{
		MmiTempXmm a(info), b(info, {a.reg()});
		EXPECT_TRUE(a.borrowed());
		EXPECT_EQ(a.reg(), 3) << "the first register outside rs, rt and rd";
		EXPECT_EQ(b.reg(), 4);
	}
	const KvTest::Bytes got(from, xWritePtr);
	EXPECT_TRUE(SameBytes(got, Expect([] {
		xMOVAPS.IndReg(xMem128::FromPointer(fpuSpillSlot[0]), XMM3);
		xMOVAPS.IndReg(xMem128::FromPointer(fpuSpillSlot[1]), XMM4);
		xMOVAPS.RegInd(XMM4, xMem128::FromPointer(fpuSpillSlot[1]));
		xMOVAPS.RegInd(XMM3, xMem128::FromPointer(fpuSpillSlot[0]));
	})));
	EXPECT_EQ(0, std::memcmp(&xmmRegTable[3], &saved, sizeof(saved))) << "the borrowed register keeps its guest value";
	bool reported = false;
	for (const KvTest::ConsoleCapture::Line& line : console.lines())
		reported = reported || line.text.Contains(L"MMI: no temporary XMM register");
	EXPECT_TRUE(reported);
	initXMMregs();
}

// A format above 4 is reported when it is compiled and emits nothing.
TEST_F(EeRecMmiCode, PmfhlFormatAboveFourIsLoggedAndEmitsNothing)
{
	recInstallTranslations();
	KvTest::ConsoleCapture console;
	EXPECT_TRUE(Translate(mmiWord(0x30, 5) | 8 << 11).empty());
	ASSERT_EQ(console.lines().size(), 1u);
	EXPECT_EQ(console.lines()[0].text, wxString(L"PMFHL??  *kolvo head esplode!*"));
	EXPECT_EQ(console.lines()[0].color, ConsoleColor::StrongRed);
}

// Random streams of MMI instructions over a few registers: many values stay
// cached across instructions, so registers are evicted and reused while the
// emitters need theirs.
TEST_F(EeRecMmiTest, RandomMmiStreamsEndAlike)
{
	std::mt19937 rng(870);
	for (uint32_t off : {0u, uint32_t(CpuFeature_SSE41 | CpuFeature_SSSE3)})
	{
		HostFeaturesOff hidden(off);
		for (int seed = 0; seed < 150; ++seed)
		{
			SCOPED_TRACE(::testing::Message() << "stream " << seed << (off ? ", no SSE4.1/SSSE3" : ""));
			State start = MmiStart(rng);
			std::vector<uint32_t> words;
			const unsigned count = 10 + rng() % 40;
			auto reg = [&rng] { return rng() % 5 == 0 ? 0u : 8u + rng() % 9; };
			for (unsigned i = 0; i < count; ++i)
			{
				if (rng() % 8 == 0)
					Place(Placements[rng() % 4], reg(), rng, start, words);
				const MmiOp& op = Ops[rng() % (sizeof(Ops) / sizeof(Ops[0]))];
				words.push_back(Encode(op, reg(), reg(), reg(), rng()));
			}
			ASSERT_TRUE(Compare(words, start));
		}
	}
}
