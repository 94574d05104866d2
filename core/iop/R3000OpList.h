#pragma once

// The IOP's R3000 instruction tables as lists of (entry, mnemonic): the
// interpreter's and the recompiler's dispatch tables are both built from
// them, so the two always decode alike. Entries not listed are unknown
// instructions. COP2 is the geometry coprocessor, which only the interpreter
// decodes (the recompiler calls it for the whole instruction).

#include <array>
#include <cstddef>

// Bits 26-31; SPECIAL, REGIMM, COP0 and COP2 lead to the tables below.
// clang-format off
#define R3000_PRIMARY_OPS(X) \
	X(0, SPECIAL) X(1, REGIMM) X(2, J) X(3, JAL) X(4, BEQ) X(5, BNE) X(6, BLEZ) X(7, BGTZ) \
	X(8, ADDI) X(9, ADDIU) X(10, SLTI) X(11, SLTIU) X(12, ANDI) X(13, ORI) X(14, XORI) X(15, LUI) \
	X(16, COP0) X(18, COP2) \
	X(32, LB) X(33, LH) X(34, LWL) X(35, LW) X(36, LBU) X(37, LHU) X(38, LWR) \
	X(40, SB) X(41, SH) X(42, SWL) X(43, SW) X(46, SWR) \
	X(50, LWC2) X(58, SWC2)
// clang-format on

// SPECIAL, bits 0-5.
// clang-format off
#define R3000_SPECIAL_OPS(X) \
	X(0, SLL) X(2, SRL) X(3, SRA) X(4, SLLV) X(6, SRLV) X(7, SRAV) \
	X(8, JR) X(9, JALR) X(12, SYSCALL) X(13, BREAK) \
	X(16, MFHI) X(17, MTHI) X(18, MFLO) X(19, MTLO) \
	X(24, MULT) X(25, MULTU) X(26, DIV) X(27, DIVU) \
	X(32, ADD) X(33, ADDU) X(34, SUB) X(35, SUBU) X(36, AND) X(37, OR) X(38, XOR) X(39, NOR) \
	X(42, SLT) X(43, SLTU)
// clang-format on

// REGIMM, bits 16-20.
#define R3000_REGIMM_OPS(X) X(0, BLTZ) X(1, BGEZ) X(16, BLTZAL) X(17, BGEZAL)

// COP0, bits 21-25.
#define R3000_COP0_OPS(X) X(0, MFC0) X(2, CFC0) X(4, MTC0) X(6, CTC0) X(16, RFE)

// COP2, bits 0-5: the geometry commands; function 0 leads to the register
// moves, by bits 21-25.
// clang-format off
#define R3000_COP2_OPS(X) \
	X(1, RTPS) X(6, NCLIP) X(12, OP) \
	X(16, DPCS) X(17, INTPL) X(18, MVMVA) X(19, NCDS) X(20, CDP) X(22, NCDT) \
	X(27, NCCS) X(28, CC) X(30, NCS) X(32, NCT) \
	X(40, SQR) X(41, DCPL) X(42, DPCT) X(45, AVSZ3) X(46, AVSZ4)
// clang-format on
#define R3000_COP2_BASIC_OPS(X) X(0, MFC2) X(2, CFC2) X(4, MTC2) X(6, CTC2)

// A table of N entries, `unknown` but where `fill` puts an entry.
template <typename Op, size_t N, typename Fill>
constexpr std::array<Op, N> r3000MakeTable(Op unknown, Fill fill)
{
	std::array<Op, N> table{};
	for (Op& entry : table)
		entry = unknown;
	fill(table);
	return table;
}
