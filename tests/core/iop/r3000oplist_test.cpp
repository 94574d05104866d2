// The IOP op list's attribute tables: the branch kind, register use and
// memory access the recompiler reads for each instruction word, including
// the unknown entries, which take their table's common form.

#include "iop/R3000OpList.h"

#include <gtest/gtest.h>

namespace
{
	// Builds instruction words from their bit fields and checks what the op list reports for them.
	// Each helper fixes the registers and leaves open the field that selects the instruction in
	// its table: the primary opcode, funct, rt or rs. The first test looks every word up and
	// compares branch kind, register use and memory access; the second checks the import marker on
	// whole words.
	constexpr uint32_t Primary(uint32_t op, uint32_t rs = 1, uint32_t rt = 2, uint32_t imm = 0x10)
	{
		return (op << 26) | (rs << 21) | (rt << 16) | imm;
	}
	// Primary opcode 0 with rs 1, rt 2 and rd 3.
	constexpr uint32_t Special(uint32_t funct) { return (1u << 21) | (2u << 16) | (3u << 11) | funct; }
	// Primary opcode 1, where rt is no register but selects the branch; rs is 4 and the offset 8.
	constexpr uint32_t Regimm(uint32_t rt) { return (1u << 26) | (4u << 21) | (rt << 16) | 8; }
	// Here rs selects the operation. For rfe the caller adds funct 0x10 to rs 16.
	constexpr uint32_t Cop0(uint32_t rs) { return (16u << 26) | (rs << 21) | (5u << 16) | (12u << 11); }
} // namespace

TEST(R3000OpListTest, AttributesOfEachKindOfWord)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		R3000Branch branch;
		R3000Use use;
		// Bytes accessed, 0 for an instruction that touches no memory. The unaligned forms lwr and
		// swl count as 4.
		unsigned width;
		bool store;
	};
	using B = R3000Branch;
	using U = R3000Use;
	// The unknown rows differ by table: a primary entry reads rs and writes rt, a special one
	// reads rs and rt and writes rd, while regimm and cop0 entries use no register.
	const Case cases[] = {
		{"j", Primary(2, 0, 0, 0x400), B::Jump, U::None, 0, false},
		{"jal", Primary(3, 0, 0, 0x400), B::Jump, U::Wra, 0, false},
		{"beq", Primary(4), B::Cond, U::RsRt, 0, false},
		{"bgtz", Primary(7, 1, 0), B::Cond, U::Rs, 0, false},
		{"jr", Special(8), B::JumpReg, U::Rs, 0, false},
		{"jalr", Special(9), B::JumpReg, U::WdRs, 0, false},
		{"bltz", Regimm(0), B::Cond, U::Rs, 0, false},
		{"bgezal", Regimm(17), B::Cond, U::Rs, 0, false},
		{"unknown regimm", Regimm(2), B::None, U::None, 0, false},
		{"addiu", Primary(9), B::None, U::WtRs, 0, false},
		{"lui", Primary(15, 0), B::None, U::Wt, 0, false},
		{"unknown primary", Primary(19), B::None, U::WtRs, 0, false},
		{"cop2", Primary(18, 4), B::None, U::None, 0, false},
		{"sll", Special(0), B::None, U::WdRt, 0, false},
		{"srav", Special(7), B::None, U::WdRsRt, 0, false},
		{"syscall", Special(12), B::None, U::Barrier, 0, false},
		{"sync", Special(15), B::None, U::None, 0, false},
		{"mfhi", Special(16), B::None, U::WdHi, 0, false},
		{"mtlo", Special(19), B::None, U::WloRs, 0, false},
		{"divu", Special(27), B::None, U::WloWhiRsRt, 0, false},
		{"unknown special", Special(1), B::None, U::WdRsRt, 0, false},
		{"mfc0", Cop0(0), B::None, U::Wt, 0, false},
		{"ctc0", Cop0(6), B::None, U::Rt, 0, false},
		{"rfe", Cop0(16) | 0x10, B::None, U::None, 0, false},
		{"unknown cop0", Cop0(8), B::None, U::None, 0, false},
		{"lb", Primary(32), B::None, U::WtRs, 1, false},
		{"lhu", Primary(37), B::None, U::WtRs, 2, false},
		{"lwr", Primary(38), B::None, U::WtRs, 4, false},
		{"sh", Primary(41), B::None, U::RtRs, 2, true},
		{"swl", Primary(42), B::None, U::RtRs, 4, true},
		{"swc2", Primary(58), B::None, U::WtRs, 4, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const R3000OpInfo& info = r3000OpInfo(c.word);
		EXPECT_EQ(info.branch, c.branch);
		EXPECT_EQ(info.use, c.use);
		// Width and direction both come from the one mem field.
		EXPECT_EQ(r3000MemWidth(info.mem), c.width);
		EXPECT_EQ(r3000IsStore(info.mem), c.store);
	}
}

// Only the upper half counts: 0x2400 is opcode 9 with rs and rt both 0, and the immediate may be
// anything, as 0x2400FFFF shows.
TEST(R3000OpListTest, ImportMarkerIsAddiuOfZeroToZero)
{
	EXPECT_TRUE(r3000IsImportMarker(0x24000000));
	EXPECT_TRUE(r3000IsImportMarker(0x2400FFFF));
	EXPECT_FALSE(r3000IsImportMarker(0x24010000)); // addiu $at, $zero, 0
	EXPECT_FALSE(r3000IsImportMarker(0x24200000)); // addiu $zero, $at, 0
	EXPECT_FALSE(r3000IsImportMarker(0x20000000)); // addi
}
