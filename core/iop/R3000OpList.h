#pragma once

// The IOP's R3000 instruction tables as lists of (entry, mnemonic): the
// interpreter's and the recompiler's dispatch tables are both built from
// them, so the two always decode alike. Entries not listed are unknown
// instructions. COP2 is the geometry coprocessor, which only the interpreter
// decodes (the recompiler calls it for the whole instruction).

#include <array>
#include <cstddef>
#include <cstdint>

// Each entry is (number, mnemonic, branch kind, register use, memory access):
// the attributes the recompiler's block scan and usage analysis read.
// Register use names the writes, then the reads, in the order the usage
// analysis notes them (`WdRsRt`: writes rd, reads rs then rt). It is what
// the analysis has always noted, not every effect: the links of BLTZAL and
// BGEZAL are left out, and LWC2 and SWC2 count as writing rt.

// Bits 26-31; SPECIAL, REGIMM, COP0 and COP2 lead to the tables below.
// clang-format off
#define R3000_PRIMARY_OPS(X) \
	X(0, SPECIAL, None, None, None) X(1, REGIMM, None, None, None) \
	X(2, J, Jump, None, None) X(3, JAL, Jump, Wra, None) \
	X(4, BEQ, Cond, RsRt, None) X(5, BNE, Cond, RsRt, None) \
	X(6, BLEZ, Cond, Rs, None) X(7, BGTZ, Cond, Rs, None) \
	X(8, ADDI, None, WtRs, None) X(9, ADDIU, None, WtRs, None) \
	X(10, SLTI, None, WtRs, None) X(11, SLTIU, None, WtRs, None) \
	X(12, ANDI, None, WtRs, None) X(13, ORI, None, WtRs, None) \
	X(14, XORI, None, WtRs, None) X(15, LUI, None, Wt, None) \
	X(16, COP0, None, None, None) X(18, COP2, None, None, None) \
	X(32, LB, None, WtRs, Load1) X(33, LH, None, WtRs, Load2) X(34, LWL, None, WtRs, Load4) \
	X(35, LW, None, WtRs, Load4) X(36, LBU, None, WtRs, Load1) X(37, LHU, None, WtRs, Load2) \
	X(38, LWR, None, WtRs, Load4) \
	X(40, SB, None, RtRs, Store1) X(41, SH, None, RtRs, Store2) X(42, SWL, None, RtRs, Store4) \
	X(43, SW, None, RtRs, Store4) X(46, SWR, None, RtRs, Store4) \
	X(50, LWC2, None, WtRs, Load4) X(58, SWC2, None, WtRs, Store4)
// clang-format on

// SPECIAL, bits 0-5.
// clang-format off
#define R3000_SPECIAL_OPS(X) \
	X(0, SLL, None, WdRt, None) X(2, SRL, None, WdRt, None) X(3, SRA, None, WdRt, None) \
	X(4, SLLV, None, WdRsRt, None) X(6, SRLV, None, WdRsRt, None) X(7, SRAV, None, WdRsRt, None) \
	X(8, JR, JumpReg, Rs, None) X(9, JALR, JumpReg, WdRs, None) \
	X(12, SYSCALL, None, Barrier, None) X(13, BREAK, None, Barrier, None) \
	X(16, MFHI, None, WdHi, None) X(17, MTHI, None, WhiRs, None) \
	X(18, MFLO, None, WdLo, None) X(19, MTLO, None, WloRs, None) \
	X(24, MULT, None, WloWhiRsRt, None) X(25, MULTU, None, WloWhiRsRt, None) \
	X(26, DIV, None, WloWhiRsRt, None) X(27, DIVU, None, WloWhiRsRt, None) \
	X(32, ADD, None, WdRsRt, None) X(33, ADDU, None, WdRsRt, None) \
	X(34, SUB, None, WdRsRt, None) X(35, SUBU, None, WdRsRt, None) \
	X(36, AND, None, WdRsRt, None) X(37, OR, None, WdRsRt, None) \
	X(38, XOR, None, WdRsRt, None) X(39, NOR, None, WdRsRt, None) \
	X(42, SLT, None, WdRsRt, None) X(43, SLTU, None, WdRsRt, None)
// clang-format on

// SPECIAL entries the decode tables leave unknown but the usage analysis
// knows: SYNC touches no register.
#define R3000_SPECIAL_UNDECODED_OPS(X) X(15, SYNC, None, None, None)

// REGIMM, bits 16-20.
// clang-format off
#define R3000_REGIMM_OPS(X) \
	X(0, BLTZ, Cond, Rs, None) X(1, BGEZ, Cond, Rs, None) \
	X(16, BLTZAL, Cond, Rs, None) X(17, BGEZAL, Cond, Rs, None)
// clang-format on

// COP0, bits 21-25.
// clang-format off
#define R3000_COP0_OPS(X) \
	X(0, MFC0, None, Wt, None) X(2, CFC0, None, Wt, None) X(4, MTC0, None, Rt, None) \
	X(6, CTC0, None, Rt, None) X(16, RFE, None, None, None)
// clang-format on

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

// The attributes of the entries above.
enum class R3000Branch : uint8_t
{
	None,
	Cond,    // a 16-bit offset from the delay slot
	Jump,    // a 26-bit target in the delay slot's 256 MB region
	JumpReg, // the address in a register
};

enum class R3000Use : uint8_t
{
	None,
	Barrier, // ends what the analysis knows of every register
	Rs,
	Rt,
	RsRt,
	RtRs,
	Wt,
	Wra,
	WtRs,
	WdRt,
	WdRs,
	WdRsRt,
	WdHi,
	WdLo,
	WhiRs,
	WloRs,
	WloWhiRsRt,
};

enum class R3000Mem : uint8_t
{
	None,
	Load1,
	Load2,
	Load4,
	Store1,
	Store2,
	Store4,
};

struct R3000OpInfo
{
	R3000Branch branch;
	R3000Use use;
	R3000Mem mem;
};

constexpr unsigned r3000MemWidth(R3000Mem mem)
{
	switch (mem)
	{
		case R3000Mem::Load1:
		case R3000Mem::Store1:
			return 1;
		case R3000Mem::Load2:
		case R3000Mem::Store2:
			return 2;
		case R3000Mem::Load4:
		case R3000Mem::Store4:
			return 4;
		default:
			return 0;
	}
}

constexpr bool r3000IsStore(R3000Mem mem)
{
	return mem == R3000Mem::Store1 || mem == R3000Mem::Store2 || mem == R3000Mem::Store4;
}

// The named opcodes, by table: R3000Primary::ADDIU, R3000Special::JR, ...
#define R3000_NAME_OP(index, name, ...) name = index,
struct R3000Primary
{
	enum : uint32_t
	{
		R3000_PRIMARY_OPS(R3000_NAME_OP)
	};
};
struct R3000Special
{
	enum : uint32_t
	{
		R3000_SPECIAL_OPS(R3000_NAME_OP) R3000_SPECIAL_UNDECODED_OPS(R3000_NAME_OP)
	};
};
struct R3000Regimm
{
	enum : uint32_t
	{
		R3000_REGIMM_OPS(R3000_NAME_OP)
	};
};
struct R3000Cop0
{
	enum : uint32_t
	{
		R3000_COP0_OPS(R3000_NAME_OP)
	};
};
#undef R3000_NAME_OP

// `addiu $zero, $zero, n` in a jump's delay slot marks an IOP module's import
// stub: n is the export's number.
constexpr bool r3000IsImportMarker(uint32_t word)
{
	return (word >> 16) == (R3000Primary::ADDIU << 10);
}

// The attribute tables. An entry no list names is an unknown instruction,
// which the usage analysis takes as the table's common form: rt from rs for
// the primary table, rd from rs and rt for SPECIAL, no register elsewhere.
#define R3000_PUT_INFO(index, name, branch, use, mem) \
	table[index] = R3000OpInfo{R3000Branch::branch, R3000Use::use, R3000Mem::mem};
// clang-format off
inline constexpr auto r3000PrimaryInfo = r3000MakeTable<R3000OpInfo, 64>(
	R3000OpInfo{R3000Branch::None, R3000Use::WtRs, R3000Mem::None},
	[](auto& table) { R3000_PRIMARY_OPS(R3000_PUT_INFO) });
inline constexpr auto r3000SpecialInfo = r3000MakeTable<R3000OpInfo, 64>(
	R3000OpInfo{R3000Branch::None, R3000Use::WdRsRt, R3000Mem::None},
	[](auto& table) { R3000_SPECIAL_OPS(R3000_PUT_INFO) R3000_SPECIAL_UNDECODED_OPS(R3000_PUT_INFO) });
inline constexpr auto r3000RegimmInfo = r3000MakeTable<R3000OpInfo, 32>(
	R3000OpInfo{}, [](auto& table) { R3000_REGIMM_OPS(R3000_PUT_INFO) });
inline constexpr auto r3000Cop0Info = r3000MakeTable<R3000OpInfo, 32>(
	R3000OpInfo{}, [](auto& table) { R3000_COP0_OPS(R3000_PUT_INFO) });
// clang-format on
#undef R3000_PUT_INFO

// The attributes of one instruction word.
constexpr const R3000OpInfo& r3000OpInfo(uint32_t word)
{
	switch (word >> 26)
	{
		case R3000Primary::SPECIAL:
			return r3000SpecialInfo[word & 63];
		case R3000Primary::REGIMM:
			return r3000RegimmInfo[(word >> 16) & 31];
		case R3000Primary::COP0:
			return r3000Cop0Info[(word >> 21) & 31];
		default:
			return r3000PrimaryInfo[word >> 26];
	}
}
