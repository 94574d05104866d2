#pragma once

// The VU instruction tables as lists of (entry, mnemonic, attributes). The instruction
// tables, the register-usage tables and the mnemonic tables are all built
// from these lists, so the three always agree. Entries not listed are empty;
// the entries that lead on to a second-level table are added where the
// tables are built.

#include <array>
#include <cstddef>
#include <cstdint>

// Each entry is (number, mnemonic, attributes...). The upper entries name
// what they do to the flags: `Mac` writes the MAC and status flags, `MacQ`
// also reads Q, `Clip` writes the clip flag, `None` writes no flag, `Nop` does
// nothing at all. The lower entries name their branch kind (`Imm`: a target
// in the word, `Cond`: the same on a VI test, `Reg`: the address in a VI),
// or how the EE's COP2 translation runs them (`OnePass`, `TwoPass`, `Move`,
// `OnePassQ` writing Q, `Wait` doing nothing, `None` for those not in COP2)
// and, for the FDIV and EFU operations, their row of the Q or P latency
// table.

// VuUpperTable, bits 0-5 of the upper word; 60-63 lead to the extension tables.
// clang-format off
#define VU_UPPER_OPS(X) \
	X(0, ADDx, Mac) X(1, ADDy, Mac) X(2, ADDz, Mac) X(3, ADDw, Mac) \
	X(4, SUBx, Mac) X(5, SUBy, Mac) X(6, SUBz, Mac) X(7, SUBw, Mac) \
	X(8, MADDx, Mac) X(9, MADDy, Mac) X(10, MADDz, Mac) X(11, MADDw, Mac) \
	X(12, MSUBx, Mac) X(13, MSUBy, Mac) X(14, MSUBz, Mac) X(15, MSUBw, Mac) \
	X(16, MAXx, None) X(17, MAXy, None) X(18, MAXz, None) X(19, MAXw, None) \
	X(20, MINIx, None) X(21, MINIy, None) X(22, MINIz, None) X(23, MINIw, None) \
	X(24, MULx, Mac) X(25, MULy, Mac) X(26, MULz, Mac) X(27, MULw, Mac) \
	X(28, MULq, MacQ) X(29, MAXi, None) X(30, MULi, Mac) X(31, MINIi, None) \
	X(32, ADDq, MacQ) X(33, MADDq, MacQ) X(34, ADDi, Mac) X(35, MADDi, Mac) \
	X(36, SUBq, MacQ) X(37, MSUBq, MacQ) X(38, SUBi, Mac) X(39, MSUBi, Mac) \
	X(40, ADD, Mac) X(41, MADD, Mac) X(42, MUL, Mac) X(43, MAX, None) \
	X(44, SUB, Mac) X(45, MSUB, Mac) X(46, OPMSUB, Mac) X(47, MINI, None)
// clang-format on

// The upper extension tables 60-63, bits 6-10 of the upper word.
// clang-format off
#define VU_UPPER_EXT60_OPS(X) \
	X(0, ADDAx, Mac) X(1, SUBAx, Mac) X(2, MADDAx, Mac) X(3, MSUBAx, Mac) \
	X(4, ITOF0, None) X(5, FTOI0, None) X(6, MULAx, Mac) X(7, MULAq, MacQ) \
	X(8, ADDAq, MacQ) X(9, SUBAq, MacQ) X(10, ADDA, Mac) X(11, SUBA, Mac)
#define VU_UPPER_EXT61_OPS(X) \
	X(0, ADDAy, Mac) X(1, SUBAy, Mac) X(2, MADDAy, Mac) X(3, MSUBAy, Mac) \
	X(4, ITOF4, None) X(5, FTOI4, None) X(6, MULAy, Mac) X(7, ABS, None) \
	X(8, MADDAq, MacQ) X(9, MSUBAq, MacQ) X(10, MADDA, Mac) X(11, MSUBA, Mac)
#define VU_UPPER_EXT62_OPS(X) \
	X(0, ADDAz, Mac) X(1, SUBAz, Mac) X(2, MADDAz, Mac) X(3, MSUBAz, Mac) \
	X(4, ITOF12, None) X(5, FTOI12, None) X(6, MULAz, Mac) X(7, MULAi, Mac) \
	X(8, ADDAi, Mac) X(9, SUBAi, Mac) X(10, MULA, Mac) X(11, OPMULA, Mac)
#define VU_UPPER_EXT63_OPS(X) \
	X(0, ADDAw, Mac) X(1, SUBAw, Mac) X(2, MADDAw, Mac) X(3, MSUBAw, Mac) \
	X(4, ITOF15, None) X(5, FTOI15, None) X(6, MULAw, Mac) X(7, CLIP, Clip) \
	X(8, MADDAi, Mac) X(9, MSUBAi, Mac) X(11, NOP, Nop)
// clang-format on

// VuLowerTable, bits 25-31 of the lower word; 64 leads to the special table.
// clang-format off
#define VU_LOWER_OPS(X) \
	X(0, LQ, None) X(1, SQ, None) X(4, ILW, None) X(5, ISW, None) \
	X(8, IADDIU, None) X(9, ISUBIU, None) \
	X(16, FCEQ, None) X(17, FCSET, None) X(18, FCAND, None) X(19, FCOR, None) \
	X(20, FSEQ, None) X(21, FSSET, None) X(22, FSAND, None) X(23, FSOR, None) \
	X(24, FMEQ, None) X(26, FMAND, None) X(27, FMOR, None) X(28, FCGET, None) \
	X(32, B, Imm) X(33, BAL, Imm) X(36, JR, Reg) X(37, JALR, Reg) \
	X(40, IBEQ, Cond) X(41, IBNE, Cond) X(44, IBLTZ, Cond) X(45, IBGTZ, Cond) \
	X(46, IBLEZ, Cond) X(47, IBGEZ, Cond)
// clang-format on

// VuLowerSpecialTable, bits 0-5 of the lower word; 60-63 lead to the
// lower extension tables.
// clang-format off
#define VU_LOWER_SPECIAL_OPS(X) \
	X(48, IADD, TwoPass, 0) X(49, ISUB, TwoPass, 0) X(50, IADDI, TwoPass, 0) \
	X(52, IAND, TwoPass, 0) X(53, IOR, TwoPass, 0)
// clang-format on

// The lower extension tables 60-63, bits 6-10 of the lower word.
// clang-format off
#define VU_LOWER_EXT60_OPS(X) \
	X(12, MOVE, Move, 0) X(13, LQI, TwoPass, 0) X(14, DIV, OnePassQ, 0) X(15, MTIR, TwoPass, 0) \
	X(16, RNEXT, TwoPass, 0) X(25, MFP, None, 0) X(26, XTOP, None, 0) X(27, XGKICK, None, 0) \
	X(28, ESADD, None, 6) X(29, EATANxy, None, 0) X(30, ESQRT, None, 5) X(31, ESIN, None, 2)
#define VU_LOWER_EXT61_OPS(X) \
	X(12, MR32, OnePass, 0) X(13, SQI, OnePass, 0) X(14, SQRT, OnePassQ, 0) X(15, MFIR, TwoPass, 0) \
	X(16, RGET, TwoPass, 0) X(26, XITOP, None, 0) \
	X(28, ERSADD, None, 4) X(29, EATANxz, None, 0) X(30, ERSQRT, None, 4) X(31, EATAN, None, 0)
#define VU_LOWER_EXT62_OPS(X) \
	X(13, LQD, TwoPass, 0) X(14, RSQRT, OnePassQ, 1) X(15, ILWR, TwoPass, 0) X(16, RINIT, OnePass, 0) \
	X(28, ELENG, None, 4) X(29, ESUM, None, 5) X(30, ERCPR, None, 5) X(31, EEXP, None, 1)
#define VU_LOWER_EXT63_OPS(X) \
	X(13, SQD, OnePass, 0) X(14, WAITQ, Wait, 0) X(15, ISWR, OnePass, 0) X(16, RXOR, OnePass, 0) \
	X(28, ERLENG, None, 3) X(30, WAITP, None, 0)
// clang-format on

// Every instruction once, for declarations.
// clang-format off
#define VU_ALL_OPS(X) \
	VU_UPPER_OPS(X) VU_UPPER_EXT60_OPS(X) VU_UPPER_EXT61_OPS(X) VU_UPPER_EXT62_OPS(X) \
	VU_UPPER_EXT63_OPS(X) VU_LOWER_OPS(X) VU_LOWER_SPECIAL_OPS(X) VU_LOWER_EXT60_OPS(X) \
	VU_LOWER_EXT61_OPS(X) VU_LOWER_EXT62_OPS(X) VU_LOWER_EXT63_OPS(X)
// clang-format on

// Runs `set` over the four upper (lower) extension lists, with `t` naming
// the table the list at hand fills: tables[0] for 60 up to tables[3] for 63.
// clang-format off
#define VU_FOR_UPPER_EXT_OPS(tables, set) \
	{ auto& t = (tables)[0]; VU_UPPER_EXT60_OPS(set) } \
	{ auto& t = (tables)[1]; VU_UPPER_EXT61_OPS(set) } \
	{ auto& t = (tables)[2]; VU_UPPER_EXT62_OPS(set) } \
	{ auto& t = (tables)[3]; VU_UPPER_EXT63_OPS(set) }
#define VU_FOR_LOWER_EXT_OPS(tables, set) \
	{ auto& t = (tables)[0]; VU_LOWER_EXT60_OPS(set) } \
	{ auto& t = (tables)[1]; VU_LOWER_EXT61_OPS(set) } \
	{ auto& t = (tables)[2]; VU_LOWER_EXT62_OPS(set) } \
	{ auto& t = (tables)[3]; VU_LOWER_EXT63_OPS(set) }
// clang-format on

// The first entry of the upper table and the lower special table that leads
// to an extension table (60-63, by bits 6-10).
constexpr unsigned VuFirstExtEntry = 60;

// The VU0 macro instructions, under the EE's COP2 primary opcode: by rs
// (bits 21-25), where 16-31 lead to the macro op table; BC2 leads to the
// branches by bits 16-17.
#define VU_COP2_RS_OPS(X) X(1, QMFC2) X(2, CFC2) X(5, QMTC2) X(6, CTC2) X(8, BC2)
#define VU_COP2_BC2_OPS(X) X(0, BC2F) X(1, BC2T) X(2, BC2FL) X(3, BC2TL)
constexpr unsigned VuCop2FirstOpRs = 16;

// The macro op table, by bits 0-5, is the upper table and the lower special
// table with the calls of a micro program added; its entries 60-63 lead to the
// macro extension table, whose entry i is entry i / 4 of extension table
// 60 + (i & 3): the upper extension entries and the lower ones up to 16.
#define VU_COP2_CALL_OPS(X) X(56, CALLMS) X(57, CALLMSR)
constexpr unsigned vuCop2ExtSlot(unsigned entry, unsigned table)
{
	return entry * 4 + table;
}
constexpr unsigned VuCop2ExtUpperSlots = 48, VuCop2ExtSlots = 68;

// The named opcodes, by table: VuUpper::ADDx, VuLower::JR, VuLowerExt60::MOVE,
// and the macro slots VuCop2Op::CALLMS, VuCop2ExtOp::MOVE.
#define VU_NAME_OP(index, name, ...) name = index,
// clang-format off
struct VuUpper { enum : uint32_t { VU_UPPER_OPS(VU_NAME_OP) }; };
struct VuUpperExt60 { enum : uint32_t { VU_UPPER_EXT60_OPS(VU_NAME_OP) }; };
struct VuUpperExt61 { enum : uint32_t { VU_UPPER_EXT61_OPS(VU_NAME_OP) }; };
struct VuUpperExt62 { enum : uint32_t { VU_UPPER_EXT62_OPS(VU_NAME_OP) }; };
struct VuUpperExt63 { enum : uint32_t { VU_UPPER_EXT63_OPS(VU_NAME_OP) }; };
struct VuLower { enum : uint32_t { VU_LOWER_OPS(VU_NAME_OP) }; };
struct VuLowerSpecial { enum : uint32_t { VU_LOWER_SPECIAL_OPS(VU_NAME_OP) }; };
struct VuLowerExt60 { enum : uint32_t { VU_LOWER_EXT60_OPS(VU_NAME_OP) }; };
struct VuLowerExt61 { enum : uint32_t { VU_LOWER_EXT61_OPS(VU_NAME_OP) }; };
struct VuLowerExt62 { enum : uint32_t { VU_LOWER_EXT62_OPS(VU_NAME_OP) }; };
struct VuLowerExt63 { enum : uint32_t { VU_LOWER_EXT63_OPS(VU_NAME_OP) }; };
struct VuCop2Rs { enum : uint32_t { VU_COP2_RS_OPS(VU_NAME_OP) }; };
struct VuCop2Bc2 { enum : uint32_t { VU_COP2_BC2_OPS(VU_NAME_OP) }; };
struct VuCop2Op { enum : uint32_t { VU_UPPER_OPS(VU_NAME_OP) VU_LOWER_SPECIAL_OPS(VU_NAME_OP) VU_COP2_CALL_OPS(VU_NAME_OP) }; };
// clang-format on
#define VU_NAME_EXT_SLOT_0(index, name, ...) name = vuCop2ExtSlot(index, 0),
#define VU_NAME_EXT_SLOT_1(index, name, ...) name = vuCop2ExtSlot(index, 1),
#define VU_NAME_EXT_SLOT_2(index, name, ...) name = vuCop2ExtSlot(index, 2),
#define VU_NAME_EXT_SLOT_3(index, name, ...) name = vuCop2ExtSlot(index, 3),
// clang-format off
struct VuCop2ExtOp
{
	enum : uint32_t
	{
		VU_UPPER_EXT60_OPS(VU_NAME_EXT_SLOT_0) VU_UPPER_EXT61_OPS(VU_NAME_EXT_SLOT_1)
		VU_UPPER_EXT62_OPS(VU_NAME_EXT_SLOT_2) VU_UPPER_EXT63_OPS(VU_NAME_EXT_SLOT_3)
		VU_LOWER_EXT60_OPS(VU_NAME_EXT_SLOT_0) VU_LOWER_EXT61_OPS(VU_NAME_EXT_SLOT_1)
		VU_LOWER_EXT62_OPS(VU_NAME_EXT_SLOT_2) VU_LOWER_EXT63_OPS(VU_NAME_EXT_SLOT_3)
	};
};
// clang-format on
#undef VU_NAME_EXT_SLOT_0
#undef VU_NAME_EXT_SLOT_1
#undef VU_NAME_EXT_SLOT_2
#undef VU_NAME_EXT_SLOT_3
#undef VU_NAME_OP

// The attributes of the entries above, as tables by entry.
enum class VuFlagEffect : uint8_t
{
	Mac,
	MacQ,
	Clip,
	None,
	Nop,
};

enum class VuBranch : uint8_t
{
	None,
	Imm,
	Cond,
	Reg,
};

enum class VuCop2Run : uint8_t
{
	None,
	OnePass,
	TwoPass,
	OnePassQ,
	Move,
	Wait,
};

struct VuLowerExtInfo
{
	VuCop2Run cop2;
	uint8_t latencyRow;
};

// An unlisted upper entry is taken as writing the flags, as most do.
// clang-format off
#define VU_PUT_FLAGS(index, name, effect) t[index] = VuFlagEffect::effect;
#define VU_PUT_BRANCH(index, name, branch) t[index] = VuBranch::branch;
#define VU_PUT_LOWER_EXT(index, name, cop2, row) t[index] = VuLowerExtInfo{VuCop2Run::cop2, row};
// clang-format on
template <typename T, size_t N, typename Fill>
constexpr std::array<T, N> vuMakeTable(T empty, Fill fill)
{
	std::array<T, N> t{};
	for (T& entry : t)
		entry = empty;
	fill(t);
	return t;
}
// clang-format off
inline constexpr auto vuUpperFlagEffects = vuMakeTable<VuFlagEffect, 64>(VuFlagEffect::Mac,
	[](auto& t) { VU_UPPER_OPS(VU_PUT_FLAGS) });
inline constexpr std::array<std::array<VuFlagEffect, 32>, 4> vuUpperExtFlagEffects = {
	vuMakeTable<VuFlagEffect, 32>(VuFlagEffect::Mac, [](auto& t) { VU_UPPER_EXT60_OPS(VU_PUT_FLAGS) }),
	vuMakeTable<VuFlagEffect, 32>(VuFlagEffect::Mac, [](auto& t) { VU_UPPER_EXT61_OPS(VU_PUT_FLAGS) }),
	vuMakeTable<VuFlagEffect, 32>(VuFlagEffect::Mac, [](auto& t) { VU_UPPER_EXT62_OPS(VU_PUT_FLAGS) }),
	vuMakeTable<VuFlagEffect, 32>(VuFlagEffect::Mac, [](auto& t) { VU_UPPER_EXT63_OPS(VU_PUT_FLAGS) }),
};
inline constexpr auto vuLowerBranches = vuMakeTable<VuBranch, 128>(VuBranch::None,
	[](auto& t) { VU_LOWER_OPS(VU_PUT_BRANCH) });
inline constexpr std::array<std::array<VuLowerExtInfo, 32>, 4> vuLowerExtInfo = {
	vuMakeTable<VuLowerExtInfo, 32>({}, [](auto& t) { VU_LOWER_EXT60_OPS(VU_PUT_LOWER_EXT) }),
	vuMakeTable<VuLowerExtInfo, 32>({}, [](auto& t) { VU_LOWER_EXT61_OPS(VU_PUT_LOWER_EXT) }),
	vuMakeTable<VuLowerExtInfo, 32>({}, [](auto& t) { VU_LOWER_EXT62_OPS(VU_PUT_LOWER_EXT) }),
	vuMakeTable<VuLowerExtInfo, 32>({}, [](auto& t) { VU_LOWER_EXT63_OPS(VU_PUT_LOWER_EXT) }),
};
// clang-format on
#undef VU_PUT_FLAGS
#undef VU_PUT_BRANCH
#undef VU_PUT_LOWER_EXT

// The flag effect of an upper word, through the extension tables.
constexpr VuFlagEffect vuUpperFlagEffect(uint32_t upperWord)
{
	const uint32_t op = upperWord & 63;
	if (op < VuFirstExtEntry)
		return vuUpperFlagEffects[op];
	return vuUpperExtFlagEffects[op - VuFirstExtEntry][(upperWord >> 6) & 31];
}
