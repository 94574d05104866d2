// The dispatch tables: named slots reach their op functions, and a sweep of
// every upper op/sub-op and lower op/ext/sub-op value reaches the undefined-op
// handler exactly for the encodings the instruction set leaves undefined.

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErOpTables.h"

#include "support/ConsoleCapture.h"
#include "support/VuEncoder.h"

#include <gtest/gtest.h>

#include <set>

using namespace VuEnc;

namespace
{
	// Unit 1's state is shared by the tests in this suite, so each test must set the fields it
	// depends on.
	ZavedErState& state() { return zavedErUnits[1]; }

	// Indexes the tables by the word's bits to get the op function without calling it. The low six
	// bits are the op; values 60 to 63 pick one of four sub-tables, whose slot is bits 6 to 10. A
	// word with op 61 and sub-op 7 therefore ends at sub-table 1, slot 7, where the cases below
	// expect dOV_ABS.
	ZavedErOp resolveUpper(uint32_t word)
	{
		const uint32_t op = word & 63;
		return op < 60 ? zavedErUpperTable[op] : zavedErUpperSubTables[op - 60][(word >> 6) & 31];
	}

	// The top seven bits are the op, and op 64 alone goes on to the second level, the low six
	// bits. There 60 to 63 lead to a third level indexed by bits 6 to 10. 0x8000033C gives op 64,
	// ext 60, sub-op 12: sub-table 0, slot 12, which is dOV_MOVE.
	ZavedErOp resolveLower(uint32_t word)
	{
		const uint32_t op = word >> 25;
		if (op != 64)
			return zavedErLowerTable[op];
		const uint32_t ext = word & 63;
		return ext < 60 ? zavedErLowerExtTable[ext] : zavedErLowerSubTables[ext - 60][(word >> 6) & 31];
	}

	// Runs pass 0 of one word through the tables: true when it was undefined.
	bool analysisMarksIllegal(uint32_t word, bool upper)
	{
		ZavedErState& s = state();
		s.progWordMask = 4095;
		s.compileState.wordIndex = 0;
		// The sweeps call this thousands of times on the same pair. Without a fresh info record an
		// illegal mark left by one word would be read back as the result of the next.
		s.compileState.pairInfo[0] = MicroInstrInfo{};
		s.compileState.pairLatencies = MicroTempLatencies{};
		s.currentWord = word;
		if (upper)
			dOV_RunUpperOp(s, MicroPass_Analyze);
		else
			dOV_RunLowerOp(s, MicroPass_Analyze);
		// Word index 0 belongs to pair 0, so the mark is read from the record that was cleared
		// above.
		return s.compileState.pairInfo[0].illegalOp != 0;
	}
} // namespace

TEST(ZavedErOpTables, NamedSlotsReachTheirOps)
{
	struct Case
	{
		uint32_t word;
		bool upper;
		ZavedErOp op;
	};
	// The rows sample each level of lookup: direct ops, the four upper sub-tables, the lower ops,
	// the ext table and the four lower sub-tables. The last row is a raw word that doesn't pass
	// through the encoder helpers.
	const Case cases[] = {
		{Upper(0, 15, 1, 2, 3), true, &dOV_ADDx},
		{Upper(3, 15, 1, 2, 3), true, &dOV_ADDw},
		{Upper(11, 15, 1, 2, 3), true, &dOV_MADDw},
		{Upper(28, 15, 1, 2, 3), true, &dOV_MULq},
		{Upper(34, 15, 1, 2, 3), true, &dOV_ADDi},
		{Upper(40, 15, 1, 2, 3), true, &dOV_ADD},
		{Upper(46, 15, 1, 2, 3), true, &dOV_OPMSUB},
		{Upper(47, 15, 1, 2, 3), true, &dOV_MINI},
		{Upper(60, 0, 0, 0, 0), true, &dOV_ADDAx},
		{UpperExt(60, 4, 15, 1, 2), true, &dOV_ITOF0},
		{UpperExt(61, 7, 15, 1, 2), true, &dOV_ABS},
		{UpperExt(62, 11, 15, 1, 2), true, &dOV_OPMULA},
		{UpperExt(63, 7, 15, 1, 2), true, &dOV_CLIP},
		{UpperExt(63, 11, 0, 0, 0), true, &dOV_NOP},
		{UpperExt(62, 8, 15, 1, 2), true, &dOV_ADDAi},
		{UpperExt(63, 5, 15, 1, 2), true, &dOV_FTOI15},
		{Lower(0x00, 0), false, &dOV_LQ},
		{Lower(0x01, 0), false, &dOV_SQ},
		{Lower(0x04, 0), false, &dOV_ILW},
		{Lower(0x09, 0), false, &dOV_ISUBIU},
		{Lower(0x11, 0), false, &dOV_FCSET},
		{Lower(0x15, 0), false, &dOV_FSSET},
		{Lower(0x1C, 0), false, &dOV_FCGET},
		{Lower(0x21, 0), false, &dOV_BAL},
		{Lower(0x25, 0), false, &dOV_JALR},
		{Lower(0x29, 0), false, &dOV_IBNE},
		{Lower(0x2F, 0), false, &dOV_IBGEZ},
		{LowerSpecial(0x30, 1, 2, 3), false, &dOV_IADD},
		{LowerSpecial(0x32, 1, 2, 3), false, &dOV_IADDI},
		{LowerSpecial(0x35, 1, 2, 3), false, &dOV_IOR},
		{LowerExt(60, 0x0C, 15, 1, 2), false, &dOV_MOVE},
		{LowerExt(61, 0x0C, 15, 1, 2), false, &dOV_MR32},
		{LowerExt(62, 0x0D, 15, 1, 2), false, &dOV_LQD},
		{LowerExt(63, 0x0E, 0, 0, 0), false, &dOV_WAITQ},
		{LowerExt(62, 0x0F, 0, 1, 2), false, &dOV_ILWR},
		{LowerExt(63, 0x10, 0, 0, 1), false, &dOV_RXOR},
		{LowerExt(60, 0x19, 15, 1, 0), false, &dOV_MFP},
		{LowerExt(61, 0x1A, 0, 1, 0), false, &dOV_XITOP},
		{LowerExt(60, 0x1B, 0, 0, 1), false, &dOV_XGKICK},
		{LowerExt(62, 0x1D, 15, 0, 1), false, &dOV_ESUM},
		{LowerExt(61, 0x1D, 15, 0, 1), false, &dOV_EATANxz},
		{LowerExt(63, 0x1E, 0, 0, 0), false, &dOV_WAITP},
		{LowerExt(62, 0x1F, 0, 0, 1), false, &dOV_EEXP},
		{0x8000033C, false, &dOV_MOVE},
	};
	// Function pointers are compared and nothing is called, so no unit state has to be prepared.
	for (const Case& c : cases)
		EXPECT_EQ(c.upper ? resolveUpper(c.word) : resolveLower(c.word), c.op) << std::hex << c.word;
}

TEST(ZavedErOpTables, SweepReachesTheHandlerExactlyForUndefinedEncodings)
{
	// Upper: ops 0-47 defined; sub-tables 0-11 defined, but sub-table 3 slot 10.
	for (uint32_t op = 0; op < 64; ++op)
		for (uint32_t sub = 0; sub < 32; ++sub)
		{
			// For ops below 60 the sub value lands in bits that don't select a slot, so those ops
			// must give the same answer for all 32 values.
			const uint32_t word = op | sub << 6;
			// Ops 48 to 59 stay undefined whatever the sub value. From 60 on the sub-op decides:
			// op 63 with sub 10 is undefined, while op 63 with sub 11 is the NOP slot.
			bool defined = op < 48;
			if (op >= 60)
				defined = sub < 12 && !(op == 63 && sub == 10);
			EXPECT_EQ(analysisMarksIllegal(word, true), !defined) << "upper op " << op << " sub " << sub;
		}

	const std::set<uint32_t> lowerOps = {0x00, 0x01, 0x04, 0x05, 0x08, 0x09, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
		0x16, 0x17, 0x18, 0x1A, 0x1B, 0x1C, 0x20, 0x21, 0x24, 0x25, 0x28, 0x29, 0x2C, 0x2D, 0x2E, 0x2F};
	for (uint32_t op = 0; op < 128; ++op)
	{
		// Op 0x40 has no single answer, since it leads on to the ext tables; the last loop sweeps
		// it.
		if (op == 0x40)
			continue;
		EXPECT_EQ(analysisMarksIllegal(op << 25, false), lowerOps.count(op) == 0) << "lower op " << std::hex << op;
	}

	const std::set<uint32_t> extOps = {0x30, 0x31, 0x32, 0x34, 0x35};
	// Defined sub-ops of the four lower sub-tables.
	const std::set<uint32_t> subOps[4] = {
		{0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F},
		{0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x1A, 0x1C, 0x1D, 0x1E, 0x1F},
		{0x0D, 0x0E, 0x0F, 0x10, 0x1C, 0x1D, 0x1E, 0x1F},
		{0x0D, 0x0E, 0x0F, 0x10, 0x1C, 0x1E},
	};
	for (uint32_t ext = 0; ext < 64; ++ext)
		for (uint32_t sub = 0; sub < 32; ++sub)
		{
			const uint32_t word = 0x80000000u | sub << 6 | ext;
			// Below 0x3C the ext value decides alone, so 0x33 is undefined for every sub value.
			// From 0x3C on the set for that sub-table replaces this answer.
			bool defined = extOps.count(ext) != 0;
			if (ext >= 0x3C)
				defined = subOps[ext - 0x3C].count(sub) != 0;
			EXPECT_EQ(analysisMarksIllegal(word, false), !defined) << "ext " << std::hex << ext << " sub " << sub;
		}
}

TEST(ZavedErOpTables, MoveToVf0IsANopAndTheHandlerReportsOnlyOtherWords)
{
	// This is the word the sweep builds for ext 0x3C and sub 0x0C: its operand fields are zero. It
	// must count as a defined op and be marked as a NOP.
	EXPECT_FALSE(analysisMarksIllegal(0x8000033C, false));
	EXPECT_TRUE(state().compileState.pairInfo[0].lowerIsNop);

	KvTest::ConsoleCapture console;
	ZavedErState& s = state();
	s.unitIndex = 1;
	// The index counts 32-bit words and a pair has two, so 0x20 is pair 0x10 at byte 0x80. That
	// address is expected in the message below.
	s.compileState.wordIndex = 0x20; // pair at 0x80
	s.currentWord = 0x8000033C;
	dOV_UnknownOp(s, MicroPass_Emit);
	// Called directly with the NOP word, the handler must stay silent in both passes and leave the
	// pair unmarked.
	dOV_UnknownOp(s, MicroPass_Analyze);
	EXPECT_EQ(console.lines().size(), 0u);
	EXPECT_FALSE(s.compileState.pairInfo[0x10].illegalOp);

	s.currentWord = 0x0000003B;
	dOV_UnknownOp(s, MicroPass_Emit);
	EXPECT_TRUE(console.saw(L"zavedER1: Unknown Micro VU opcode called (3b) [0080]"));
	dOV_UnknownOp(s, MicroPass_FlagScan);
	// The flag scan pass adds no second line, so one bad word is reported once although the
	// handler runs in more than one pass.
	EXPECT_EQ(console.lines().size(), 1u);
}
