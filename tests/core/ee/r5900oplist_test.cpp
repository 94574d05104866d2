/*
 * Checks that the opcode tables, the op list and the word classifiers agree about instructions.
 * One case walks the table struct as a flat run of records and compares names with those generated
 * from the op macros; the other feeds raw words to the attribute lookup, the delay slot test and
 * the coprocessor tests.
 */
#include "ee/R5900OpcodeTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
	// Indexed by EeOp value, so the macro lists must expand here in the enum's order. The assert
	// below catches a wrong count; two swapped names show up only in the comparison with the
	// records.
	const char* const OpNames[] = {
#define KV_TEST_OP_NAME(name, attributes) #name,
		KV_EE_ALL_OPS(KV_TEST_OP_NAME) KV_EE_UNKNOWN_OPS(KV_TEST_OP_NAME)
#undef KV_TEST_OP_NAME
			"Unknown", // UndefinedSdc1's record runs and reads as Unknown
	};
	static_assert(sizeof(OpNames) / sizeof(OpNames[0]) == size_t(EeOp::Count), "a name per op");
} // namespace

// The record an instruction decodes to and the op whose row the classifiers
// read must be the same instruction: every final record names its op.
TEST(R5900OpList, EveryFinalRecordNamesItsOp)
{
	// Reading the whole struct as one array works only while it holds nothing but
	// R5900OpcodeRecord tables; a member of another type would shift the slots.
	const R5900OpcodeRecord* first = &r5900OpcodeTables.Standard[0];
	const size_t count = sizeof(R5900OpcodeTables) / sizeof(R5900OpcodeRecord);
	bool seen[size_t(EeOp::Count)] = {};
	for (size_t i = 0; i < count; ++i)
	{
		const R5900OpcodeRecord& record = first[i];
		if (!record.interpret)
			continue;
		// An assert, because op indexes both arrays right after this.
		ASSERT_LT(size_t(record.op), size_t(EeOp::Count)) << i;
		EXPECT_STREQ(record.name, OpNames[size_t(record.op)]) << "slot " << i;
		seen[size_t(record.op)] = true;
	}
	// The reverse direction: the walk above cannot notice an op that no record mentions.
	for (size_t op = 0; op < size_t(EeOp::Count); ++op)
		EXPECT_TRUE(seen[op]) << OpNames[op] << " has no record";
}

// Words at the edges of each class: the classes the scans read are the ones
// the raw encodings always gave.
TEST(R5900OpList, ClassesOfEdgeWords)
{
	struct Case
	{
		const char* what;
		uint32_t word;
		EeFlow flow;
		bool delaySlot;
		unsigned accessBits;
		bool store;
		bool copBranch;
		bool copMove;
	};
	// The columns are independent. 0x45050000 has no flow in its attributes, yet IsBranch accepts
	// it, and the undefined primary 0x3D still counts as a 64-bit store.
	const Case cases[] = {
		{"J", 0x08000000, EeFlow::Jump, true, 0, false, false, false},
		{"JALR", 0x0000F809, EeFlow::JumpRegister, true, 0, false, false, false},
		{"BGEZALL", 0x04130000, EeFlow::Branch, true, 0, false, false, false},
		{"REGIMM rt 4 (unknown)", 0x04040000, EeFlow::None, false, 0, false, false, false},
		{"BC0TL, rt 7 aliases 3", 0x41070000, EeFlow::CopBranch, false, 0, false, true, false},
		{"BC1T", 0x45010000, EeFlow::CopBranch, false, 0, false, true, false},
		{"BC1 condition 5 (unknown)", 0x45050000, EeFlow::None, false, 0, false, true, false},
		{"BC2F (COP2's one record)", 0x49000000, EeFlow::None, false, 0, false, true, false},
		{"ERET", 0x42000018, EeFlow::ExceptionReturn, false, 0, false, false, false},
		{"MFC0", 0x40080000, EeFlow::None, false, 0, false, false, true},
		{"COP3 rs 3 (unknown)", 0x4C600000, EeFlow::None, false, 0, false, false, true},
		{"LWL", 0x88000000, EeFlow::None, false, 32, false, false, false},
		{"LQ", 0x78000000, EeFlow::None, false, 128, false, false, false},
		{"SQC2", 0xF8000000, EeFlow::None, false, 128, true, false, false},
		{"primary 0x3D (undefined)", 0xF4000000, EeFlow::None, false, 64, true, false, false},
		{"primary 0x35 (undefined)", 0xD4000000, EeFlow::None, false, 0, false, false, false},
	};
	for (const Case& c : cases)
	{
		const EeOpAttributes& a = eeAttributesOf(c.word);
		EXPECT_EQ(a.flow, c.flow) << c.what;
		EXPECT_EQ(eeHasDelaySlot(c.word), c.delaySlot) << c.what;
		EXPECT_EQ(a.accessBits, c.accessBits) << c.what;
		EXPECT_EQ(a.store, c.store) << c.what;
		EXPECT_EQ(EeCoprocessorWord::IsBranch(c.word), c.copBranch) << c.what;
		EXPECT_EQ(EeCoprocessorWord::IsMoveToGpr(c.word), c.copMove) << c.what;
	}
}
