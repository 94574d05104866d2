#pragma once

// The VU instruction tables as lists of (entry, mnemonic). The instruction
// tables, the register-usage tables and the mnemonic tables are all built
// from these lists, so the three always agree. Entries not listed are empty;
// the entries that lead on to a second-level table are added where the
// tables are built.

// VuUpperTable, bits 0-5 of the upper word; 60-63 lead to the extension tables.
// clang-format off
#define VU_UPPER_OPS(X) \
	X(0, ADDx) X(1, ADDy) X(2, ADDz) X(3, ADDw) \
	X(4, SUBx) X(5, SUBy) X(6, SUBz) X(7, SUBw) \
	X(8, MADDx) X(9, MADDy) X(10, MADDz) X(11, MADDw) \
	X(12, MSUBx) X(13, MSUBy) X(14, MSUBz) X(15, MSUBw) \
	X(16, MAXx) X(17, MAXy) X(18, MAXz) X(19, MAXw) \
	X(20, MINIx) X(21, MINIy) X(22, MINIz) X(23, MINIw) \
	X(24, MULx) X(25, MULy) X(26, MULz) X(27, MULw) \
	X(28, MULq) X(29, MAXi) X(30, MULi) X(31, MINIi) \
	X(32, ADDq) X(33, MADDq) X(34, ADDi) X(35, MADDi) \
	X(36, SUBq) X(37, MSUBq) X(38, SUBi) X(39, MSUBi) \
	X(40, ADD) X(41, MADD) X(42, MUL) X(43, MAX) \
	X(44, SUB) X(45, MSUB) X(46, OPMSUB) X(47, MINI)
// clang-format on

// The upper extension tables 60-63, bits 6-10 of the upper word.
// clang-format off
#define VU_UPPER_EXT60_OPS(X) \
	X(0, ADDAx) X(1, SUBAx) X(2, MADDAx) X(3, MSUBAx) X(4, ITOF0) X(5, FTOI0) \
	X(6, MULAx) X(7, MULAq) X(8, ADDAq) X(9, SUBAq) X(10, ADDA) X(11, SUBA)
#define VU_UPPER_EXT61_OPS(X) \
	X(0, ADDAy) X(1, SUBAy) X(2, MADDAy) X(3, MSUBAy) X(4, ITOF4) X(5, FTOI4) \
	X(6, MULAy) X(7, ABS) X(8, MADDAq) X(9, MSUBAq) X(10, MADDA) X(11, MSUBA)
#define VU_UPPER_EXT62_OPS(X) \
	X(0, ADDAz) X(1, SUBAz) X(2, MADDAz) X(3, MSUBAz) X(4, ITOF12) X(5, FTOI12) \
	X(6, MULAz) X(7, MULAi) X(8, ADDAi) X(9, SUBAi) X(10, MULA) X(11, OPMULA)
#define VU_UPPER_EXT63_OPS(X) \
	X(0, ADDAw) X(1, SUBAw) X(2, MADDAw) X(3, MSUBAw) X(4, ITOF15) X(5, FTOI15) \
	X(6, MULAw) X(7, CLIP) X(8, MADDAi) X(9, MSUBAi) X(11, NOP)
// clang-format on

// VuLowerTable, bits 25-31 of the lower word; 64 leads to the special table.
// clang-format off
#define VU_LOWER_OPS(X) \
	X(0, LQ) X(1, SQ) X(4, ILW) X(5, ISW) X(8, IADDIU) X(9, ISUBIU) \
	X(16, FCEQ) X(17, FCSET) X(18, FCAND) X(19, FCOR) \
	X(20, FSEQ) X(21, FSSET) X(22, FSAND) X(23, FSOR) \
	X(24, FMEQ) X(26, FMAND) X(27, FMOR) X(28, FCGET) \
	X(32, B) X(33, BAL) X(36, JR) X(37, JALR) \
	X(40, IBEQ) X(41, IBNE) X(44, IBLTZ) X(45, IBGTZ) X(46, IBLEZ) X(47, IBGEZ)
// clang-format on

// VuLowerSpecialTable, bits 0-5 of the lower word; 60-63 lead to the
// lower extension tables.
// clang-format off
#define VU_LOWER_SPECIAL_OPS(X) \
	X(48, IADD) X(49, ISUB) X(50, IADDI) X(52, IAND) X(53, IOR)
// clang-format on

// The lower extension tables 60-63, bits 6-10 of the lower word.
// clang-format off
#define VU_LOWER_EXT60_OPS(X) \
	X(12, MOVE) X(13, LQI) X(14, DIV) X(15, MTIR) X(16, RNEXT) X(25, MFP) \
	X(26, XTOP) X(27, XGKICK) X(28, ESADD) X(29, EATANxy) X(30, ESQRT) X(31, ESIN)
#define VU_LOWER_EXT61_OPS(X) \
	X(12, MR32) X(13, SQI) X(14, SQRT) X(15, MFIR) X(16, RGET) X(26, XITOP) \
	X(28, ERSADD) X(29, EATANxz) X(30, ERSQRT) X(31, EATAN)
#define VU_LOWER_EXT62_OPS(X) \
	X(13, LQD) X(14, RSQRT) X(15, ILWR) X(16, RINIT) X(28, ELENG) X(29, ESUM) \
	X(30, ERCPR) X(31, EEXP)
#define VU_LOWER_EXT63_OPS(X) \
	X(13, SQD) X(14, WAITQ) X(15, ISWR) X(16, RXOR) X(28, ERLENG) X(30, WAITP)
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
