// The register-usage analysis: one case per pipe kind and per stated
// irregularity, each run through both units' tables from the top level.

#include "vu/VUmicro.h"
#include "vu/VuRegUsage.h"

#include "support/VuEncoder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	using namespace VuEnc;

	constexpr uint32_t Vf00 = VuUsageVf00, Acc = VuUsageAcc;
	// A non-zero pattern, so that a field the analysis leaves alone can be told from one it sets
	// to 0. FillWord is the same byte seen through a 32-bit field.
	constexpr uint8_t Fill = 0x5A;
	constexpr uint32_t FillWord = 0x5A5A5A5A;

	// Analyses one word as the step does: `code` first, then the top-level table.
	VuInstructionRegUsage Analyse(unsigned unit, uint32_t word, bool upper, uint8_t fill)
	{
		VuInstructionRegUsage u;
		// The handlers write just the fields that their kind defines, so the record needs known
		// contents first; what they skip comes back as `fill`.
		std::memset(&u, fill, sizeof(u));
		// A handler is passed nothing but the record and takes its operands from the unit's
		// `code`, so this must be set before the call.
		vuUnitRegs(unit).code = word;
		// An upper word is selected by its low six bits (0 to 63), a lower word by its top seven
		// (0 to 127). Entries that lead to a second-level table make the further choice from
		// `code` themselves.
		if (upper)
			VuUpperUsageTable[unit][word & 63](u);
		else
			VuLowerUsageTable[unit][word >> 25](u);
		return u;
	}

	// One instruction word and the whole record it must produce. `expected` is filled by position,
	// so a change in the order of the record's members would shift the values in the rows of the
	// table below.
	struct Case
	{
		const char* what;
		uint32_t word;
		bool upper;
		// Rows with 0 check what is written, including zeros that cannot be told from untouched
		// fields. Rows with Fill also pin down what is left alone: ADDq, for instance, must keep
		// its second source's fields and its latency.
		uint8_t fill; // what the record held before the call
		VuInstructionRegUsage expected;
	};

	// pipe, vfDest, vfDestFields, vfSrc0Fields, vfSrc1Fields, vfSrc0, vfSrc1, write, read, latency
	const Case Cases[] = {
		// Upper, FMAC kind.
		{"ADDx fd3 fs0 ft5", Upper(0, 15, 5, 0, 3), true, 0, {VuPipeFmac, 3, 15, 15, 8, 0, 5, 0, Vf00, 0}},
		{"SUBw vf0 destination", Upper(7, 6, 2, 1, 0), true, 0, {VuPipeFmac, 0, 6, 6, 1, 1, 2, 0, 0, 0}},
		{"MAXx fs0 ft0", Upper(16, 15, 0, 0, 1), true, 0, {VuPipeFmac, 1, 15, 15, 8, 0, 0, 0, 0, 0}},
		{"MINIx fs0 ft0", Upper(20, 15, 0, 0, 1), true, 0, {VuPipeFmac, 1, 15, 15, 8, 0, 0, 0, Vf00, 0}},
		{"MAXy fs0 ft4", Upper(17, 15, 4, 0, 1), true, 0, {VuPipeFmac, 1, 15, 15, 4, 0, 4, 0, Vf00, 0}},
		{"MINIz fs3 ft0", Upper(22, 15, 0, 3, 1), true, 0, {VuPipeFmac, 1, 15, 15, 2, 3, 0, 0, Vf00, 0}},
		{"MULx ft0 dest15 (rule Z)", Upper(24, 15, 0, 2, 1), true, 0, {VuPipeFmac, 1, 15, 15, 8, 0, 0, 0, 0, 0}},
		{"MULx ft0 dest14", Upper(24, 14, 0, 2, 1), true, 0, {VuPipeFmac, 1, 14, 14, 8, 2, 0, 0, 0, 0}},
		{"MULx fs0 ft0 dest14", Upper(24, 14, 0, 0, 1), true, 0, {VuPipeFmac, 1, 14, 14, 8, 0, 0, 0, Vf00, 0}},
		{"MULw ft0 dest15 keeps fs", Upper(27, 15, 0, 2, 1), true, 0, {VuPipeFmac, 1, 15, 15, 1, 2, 0, 0, 0, 0}},
		{"MADDx fs0 ft0", Upper(8, 15, 0, 0, 1), true, 0, {VuPipeFmac, 1, 15, 15, 8, 0, 0, 0, Acc, 0}},
		{"MADDx fs0 ft3", Upper(8, 15, 3, 0, 1), true, 0, {VuPipeFmac, 1, 15, 15, 8, 0, 3, 0, Acc | Vf00, 0}},
		{"MADDw fs0 ft0", Upper(11, 15, 0, 0, 1), true, 0, {VuPipeFmac, 1, 15, 15, 1, 0, 0, 0, Acc | Vf00, 0}},
		{"MSUBx ft0", Upper(12, 15, 0, 3, 1), true, 0, {VuPipeFmac, 1, 15, 15, 8, 3, 0, 0, Acc | Vf00, 0}},
		{"ADDq keeps src1 fields", Upper(32, 9, 7, 6, 5), true, Fill, {VuPipeFmac, 5, 9, 9, Fill, 6, 0, 0, VuUsageQ, FillWord}},
		{"MADDi fs0", Upper(35, 15, 7, 0, 5), true, 0, {VuPipeFmac, 5, 15, 15, 0, 0, 0, 0, Acc | VuUsageI | Vf00, 0}},
		{"MAXi", Upper(29, 3, 0, 4, 5), true, 0, {VuPipeFmac, 5, 3, 3, 0, 4, 0, 0, VuUsageI, 0}},
		{"MUL full", Upper(42, 5, 2, 1, 3), true, 0, {VuPipeFmac, 3, 5, 5, 5, 1, 2, 0, 0, 0}},
		{"MSUB ft0", Upper(45, 5, 0, 1, 3), true, 0, {VuPipeFmac, 3, 5, 5, 5, 1, 0, 0, Acc | Vf00, 0}},
		{"OPMSUB", Upper(46, 15, 2, 1, 3), true, 0, {VuPipeFmac, 3, 14, 14, 14, 1, 2, 0, Acc, 0}},
		// Into ACC.
		{"ADDAx dest15", UpperExt(60, 0, 15, 2, 1), true, 0, {VuPipeFmac, 0, 15, 15, 8, 1, 2, Acc, 0, 0}},
		{"ADDAx dest8", UpperExt(60, 0, 8, 2, 1), true, 0, {VuPipeFmac, 0, 8, 8, 8, 1, 2, Acc, Acc, 0}},
		{"MADDAx dest15", UpperExt(60, 2, 15, 2, 1), true, 0, {VuPipeFmac, 0, 15, 15, 8, 1, 2, Acc, Acc, 0}},
		{"MULAx ft0 dest15 (rule Z)", UpperExt(60, 6, 15, 0, 2), true, 0, {VuPipeFmac, 0, 15, 15, 8, 0, 0, Acc, 0, 0}},
		{"MULAw ft0 dest15", UpperExt(63, 6, 15, 0, 2), true, 0, {VuPipeFmac, 0, 15, 15, 1, 2, 0, Acc, 0, 0}},
		{"MULAq dest3", UpperExt(60, 7, 3, 9, 2), true, 0, {VuPipeFmac, 0, 3, 3, 0, 2, 0, Acc, Acc | VuUsageQ, 0}},
		{"MSUBAi dest15", UpperExt(63, 9, 15, 9, 2), true, 0, {VuPipeFmac, 0, 15, 15, 0, 2, 0, Acc, Acc | VuUsageI, 0}},
		{"MULA dest15", UpperExt(62, 10, 15, 3, 2), true, 0, {VuPipeFmac, 0, 15, 15, 15, 2, 3, Acc, 0, 0}},
		{"MSUBA dest15 fs0", UpperExt(61, 11, 15, 3, 0), true, 0, {VuPipeFmac, 0, 15, 15, 15, 0, 3, Acc, Acc | Vf00, 0}},
		{"OPMULA dest15", UpperExt(62, 11, 15, 3, 2), true, 0, {VuPipeFmac, 0, 14, 14, 14, 2, 3, Acc, Acc, 0}},
		// Conversions, clip, NOP.
		{"ITOF4 fs0 ft3", UpperExt(61, 4, 7, 3, 0), true, 0, {VuPipeFmac, 3, 7, 7, 255, 0, 0, 0, Vf00, 0}},
		{"FTOI15 fs0 ft0", UpperExt(63, 5, 7, 0, 0), true, 0, {VuPipeFmac, 0, 7, 7, 255, 0, 0, 0, 0, 0}},
		{"ABS", UpperExt(61, 7, 2, 3, 4), true, 0, {VuPipeFmac, 3, 2, 2, 255, 4, 0, 0, 0, 0}},
		{"CLIP keeps dest fields", UpperExt(63, 7, 14, 2, 1), true, Fill, {VuPipeFmac, 0, Fill, 14, 1, 1, 2, VuUsageClipFlag, VuUsageClipFlag, FillWord}},
		{"CLIP ft0", UpperExt(63, 7, 14, 0, 1), true, 0, {VuPipeFmac, 0, 0, 14, 1, 1, 0, VuUsageClipFlag, VuUsageClipFlag | Vf00, 0}},
		{"NOP", 0x000002FF, true, Fill, {VuPipeNone, 0, Fill, Fill, Fill, 0, 0, 0, 0, FillWord}},

		// Lower, FMAC kind.
		{"LQ", LowerFields(0, 15, 3, 18, 0), false, 0, {VuPipeFmac, 3, 15, 0, 0, 0, 0, 0, 1u << 2, 0}},
		{"SQ", LowerFields(1, 7, 19, 4, 0), false, 0, {VuPipeFmac, 0, 0, 7, 0, 4, 0, 0, 1u << 3, 0}},
		{"LQI", LowerExt(60, 13, 15, 3, 5), false, 0, {VuPipeFmac, 3, 15, 0, 0, 0, 0, 1u << 5, 1u << 5, 0}},
		{"SQD", LowerExt(63, 13, 15, 6, 5), false, 0, {VuPipeFmac, 0, 0, 15, 0, 5, 0, 1u << 6, 1u << 6, 0}},
		{"MOVE fs0 ft0", LowerExt(60, 12, 15, 0, 0), false, 0, {VuPipeFmac, 0, 15, 15, 255, 0, 0, 0, 0, 0}},
		{"MOVE fs0 ft4", LowerExt(60, 12, 15, 4, 0), false, 0, {VuPipeFmac, 4, 15, 15, 255, 0, 0, 0, Vf00, 0}},
		{"MR32 dest x", LowerExt(61, 12, 8, 4, 5), false, 0, {VuPipeFmac, 4, 8, 4, 255, 5, 0, 0, 0, 0}},
		{"MR32 dest w", LowerExt(61, 12, 1, 4, 5), false, 0, {VuPipeFmac, 4, 1, 8, 255, 5, 0, 0, 0, 0}},
		{"MTIR fsf z", LowerExt(60, 15, FieldSelect(2, 0), 7, 0), false, 0, {VuPipeFmac, 0, 0, 2, 0, 0, 0, 1u << 7, Vf00, 0}},
		{"MFIR", LowerExt(61, 15, 5, 6, 9), false, 0, {VuPipeFmac, 6, 5, 0, 0, 0, 0, 0, 1u << 9, 0}},
		{"FCEQ", Lower(16, 0x123456), false, 0, {VuPipeFmac, 0, 0, 0, 0, 0, 0, 1u << 1, VuUsageClipFlag, 0}},
		{"FCSET", Lower(17, 0xFFFFFF), false, 0, {VuPipeFmac, 0, 0, 0, 0, 0, 0, VuUsageClipFlag, 0, 0}},
		{"FCGET", LowerFields(28, 0, 3, 0, 0), false, 0, {VuPipeFmac, 0, 0, 0, 0, 0, 0, 1u << 3, VuUsageClipFlag, 0}},
		{"FSAND", LowerFields(22, 0, 4, 0, 0), false, 0, {VuPipeFmac, 0, 0, 0, 0, 0, 0, 1u << 4, VuUsageStatus, 0}},
		{"FSSET", Lower(21, 0xFFF), false, 0, {VuPipeFmac, 0, 0, 0, 0, 0, 0, VuUsageStatus, 0, 0}},
		{"FMOR", LowerFields(27, 0, 4, 5, 0), false, 0, {VuPipeFmac, 0, 0, 0, 0, 0, 0, 1u << 4, (1u << 5) | VuUsageMacFlag, 0}},
		{"RNEXT", LowerExt(60, 16, 8, 4, 0), false, 0, {VuPipeFmac, 4, 8, 0, 0, 0, 0, VuUsageR, VuUsageR, 0}},
		{"RGET", LowerExt(61, 16, 8, 4, 0), false, 0, {VuPipeFmac, 4, 8, 0, 0, 0, 0, 0, VuUsageR, 0}},
		{"RXOR fs0", LowerExt(63, 16, FieldSelect(3, 0), 0, 0), false, 0, {VuPipeFmac, 0, 0, 1, 0, 0, 0, VuUsageR, VuUsageR | Vf00, 0}},
		{"MFP", LowerExt(60, 25, 15, 4, 0), false, 0, {VuPipeFmac, 4, 15, 0, 0, 0, 0, 0, VuUsageP, 0}},
		// Integer kind.
		{"IADD id17 is2 it18", LowerSpecial(48, 18, 2, 17), false, Fill, {VuPipeIalu, 0, Fill, Fill, Fill, 0, 0, 1u << 1, 1u << 2, 0}},
		{"IADDIU latency 0", LowerFields(8, 0, 3, 4, 0), false, Fill, {VuPipeIalu, 0, Fill, Fill, Fill, 0, 0, 1u << 3, 1u << 4, 0}},
		{"ILW latency 3", LowerFields(4, 8, 3, 4, 0), false, Fill, {VuPipeIalu, 0, Fill, Fill, Fill, 0, 0, 1u << 3, 1u << 4, 3}},
		{"ISW keeps latency", LowerFields(5, 8, 3, 4, 0), false, Fill, {VuPipeIalu, 0, Fill, Fill, Fill, 0, 0, 0, (1u << 3) | (1u << 4), FillWord}},
		{"XTOP (VU0's does nothing, same answer)", LowerExt(60, 26, 0, 5, 0), false, 0, {VuPipeIalu, 0, 0, 0, 0, 0, 0, 1u << 5, 0, 0}},
		// Branch kind.
		{"B", Lower(32, 0x7FF), false, 0, {VuPipeBranch, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
		{"BAL", LowerFields(33, 0, 15, 0, 1), false, 0, {VuPipeBranch, 0, 0, 0, 0, 0, 0, 1u << 15, 0, 0}},
		{"JALR", LowerFields(37, 0, 15, 14, 0), false, 0, {VuPipeBranch, 0, 0, 0, 0, 0, 0, 1u << 15, 1u << 14, 0}},
		{"IBNE", LowerFields(41, 0, 2, 3, 0), false, 0, {VuPipeBranch, 0, 0, 0, 0, 0, 0, 0, (1u << 2) | (1u << 3), 0}},
		{"IBGEZ", LowerFields(47, 0, 2, 3, 0), false, 0, {VuPipeBranch, 0, 0, 0, 0, 0, 0, 0, 1u << 3, 0}},
		// Divider kind.
		{"DIV fsf y ftf w", LowerExt(60, 14, FieldSelect(1, 3), 4, 3), false, 0, {VuPipeFdiv, 0, 0, 4, 1, 3, 4, VuUsageQ, 0, 6}},
		{"SQRT", LowerExt(61, 14, FieldSelect(1, 2), 4, 3), false, Fill, {VuPipeFdiv, 0, Fill, 0, 2, 0, 4, VuUsageQ, 0, 6}},
		{"SQRT ft0", LowerExt(61, 14, 0, 0, 3), false, 0, {VuPipeFdiv, 0, 0, 0, 8, 0, 0, VuUsageQ, Vf00, 6}},
		{"RSQRT fs0", LowerExt(62, 14, 0, 4, 0), false, 0, {VuPipeFdiv, 0, 0, 8, 8, 0, 4, VuUsageQ, Vf00, 12}},
		{"WAITQ", LowerExt(63, 14, 0, 0, 0), false, Fill, {VuPipeFdiv, 0, Fill, Fill, Fill, 0, 0, 0, 0, FillWord}},
		// EFU kind.
		{"ESADD dest xyz", LowerExt(60, 28, 14, 0, 2), false, 0, {VuPipeEfu, 0, 0, 14, 0, 2, 0, VuUsageP, 0, 10}},
		{"ERLENG", LowerExt(63, 28, 15, 0, 2), false, 0, {VuPipeEfu, 0, 0, 15, 0, 2, 0, VuUsageP, 0, 23}},
		{"EATANxz fs0", LowerExt(61, 29, 15, 0, 0), false, 0, {VuPipeEfu, 0, 0, 15, 0, 0, 0, VuUsageP, Vf00, 53}},
		{"ESIN fsf z", LowerExt(60, 31, FieldSelect(2, 0), 0, 6), false, 0, {VuPipeEfu, 0, 0, 2, 0, 6, 0, VuUsageP, 0, 28}},
		{"EEXP", LowerExt(62, 31, 0, 0, 6), false, 0, {VuPipeEfu, 0, 0, 8, 0, 6, 0, VuUsageP, 0, 43}},
		{"ERSQRT", LowerExt(61, 30, 0, 0, 6), false, 0, {VuPipeEfu, 0, 0, 8, 0, 6, 0, VuUsageP, 0, 17}},
		{"WAITP", LowerExt(63, 30, 0, 0, 0), false, 0, {VuPipeEfu, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
		// XGKICK kind (VU0's does nothing when run; the answer is the same).
		{"XGKICK", LowerExt(60, 27, 0, 0, 21), false, 0, {VuPipeXgkick, 0, 0, 0, 0, 0, 0, 0, 1u << 5, 0}},
	};

	// Compares member by member rather than as raw bytes, so that a failure names the field that
	// differs.
	void ExpectRecord(const VuInstructionRegUsage& got, const VuInstructionRegUsage& want)
	{
		// The waits belong to the pipe they wait for, WAITQ to the divider and WAITP to the EFU,
		// although they name no registers. An upper NOP gets VuPipeNone.
		EXPECT_EQ(got.pipeKind, want.pipeKind);
		// 0 stands for no VF destination: an instruction that writes vf0 gives 0, and so does one
		// that writes ACC, which is reported in the write mask instead.
		EXPECT_EQ(got.vfDest, want.vfDest);
		// Field masks count x as 8, y as 4, z as 2 and w as 1. SUBw into vf0 still reports its
		// fields, 6, and OPMSUB reports 14 (xyz) even though the word encodes 15. CLIP has no
		// destination and leaves this field as it was.
		EXPECT_EQ(got.vfDestFields, want.vfDestFields);
		// Usually the destination's fields, but MR32 reads the neighbouring one: dest x (8) reads
		// y (4), and dest w (1) wraps round to x (8). Where the word selects a single field, as
		// DIV does with fsf = 1, the mask has that one bit: y, 4.
		EXPECT_EQ(got.vfSrc0Fields, want.vfSrc0Fields);
		// A broadcast instruction reads one field of its second source, so ADDx gives 8 and SUBw
		// gives 1 whatever the destination is. The one-source moves and conversions put 255 here.
		EXPECT_EQ(got.vfSrc1Fields, want.vfSrc1Fields);
		// Rule Z: MULx by vf0 with all four fields written reports no first source, so fs = 2
		// becomes 0. With dest 14, or with MULw, the same fs stays 2.
		EXPECT_EQ(got.vfSrc0, want.vfSrc0);
		EXPECT_EQ(got.vfSrc1, want.vfSrc1);
		// Bit n stands for VI register n; further bits stand for ACC, Q, P, R and the flags.
		// Register numbers drop bit 4, so IADD with id 17 sets bit 1. LQI and SQD set their
		// address register in both masks, since they also change it.
		EXPECT_EQ(got.viWriteMask, want.viWriteMask);
		// A partial write to ACC also counts as a read of it: ADDAx with dest 8 sets the bit here,
		// with dest 15 it does not. The vf0 bit is irregular, and the table holds it case by case:
		// MINIx with both sources vf0 sets it, while MAXx with the same operands does not. IADD's
		// sources 2 and 18 fold into the one bit 2.
		EXPECT_EQ(got.viReadMask, want.viReadMask);
		// The divider and EFU rows carry their own figures, such as 6 for DIV and 53 for EATANxz.
		// Among the integer rows IADDIU writes 0 and ILW 3, while ISW must leave the old value in
		// place.
		EXPECT_EQ(got.latency, want.latency);
	}
} // namespace

TEST(VuRegUsageTest, RulesOfEachKindAndTheirIrregularities)
{
	// Both units must give the same answer for a row, even for XTOP and XGKICK, which do nothing
	// when VU0 runs them.
	for (const Case& c : Cases)
		for (unsigned unit = 0; unit < 2; ++unit)
		{
			// The checks sit in a shared function, so without this trace a failure would not tell
			// which row and unit it came from.
			SCOPED_TRACE(::testing::Message() << c.what << " (unit " << unit << ")");
			ExpectRecord(Analyse(unit, c.word, c.upper, c.fill), c.expected);
		}
}

TEST(VuRegUsageTest, EmptyEntriesLeaveTheRecordUntouched)
{
	// Two empty first-level slots, 50 and 59, then three second-level ones: 0x2BF is table 63
	// entry 10, 0x3FC is table 60 entry 15 and 0x7FD is table 61 entry 31.
	const uint32_t upperWords[] = {0x00000032, 0x0000003B, 0x000002BF, 0x000003FC, 0x000007FD};
	// Empty slots at each depth: 2, 25 and 127 in the first table, 51 in the special table behind
	// entry 64, and one in each of the ext tables 62, 61 and 63.
	const uint32_t lowerWords[] = {Lower(2, 0), Lower(25, 0), Lower(127, 0x1FFFFFF), Lower(64, 51),
		LowerExt(62, 12, 15, 1, 2), LowerExt(61, 25, 15, 1, 2), LowerExt(63, 31, 0, 0, 0)};
	VuInstructionRegUsage filled;
	std::memset(&filled, Fill, sizeof(filled));
	for (unsigned unit = 0; unit < 2; ++unit)
	{
		for (uint32_t w : upperWords)
		{
			const VuInstructionRegUsage u = Analyse(unit, w, true, Fill);
			// The whole record is compared, so a handler that wrote even a single 0 into it would
			// fail here.
			EXPECT_EQ(std::memcmp(&filled, &u, sizeof(filled)), 0) << std::hex << w;
		}
		for (uint32_t w : lowerWords)
		{
			const VuInstructionRegUsage u = Analyse(unit, w, false, Fill);
			EXPECT_EQ(std::memcmp(&filled, &u, sizeof(filled)), 0) << std::hex << w;
		}
	}
}

// The analysis reads its own unit's `code`, nothing else.
TEST(VuRegUsageTest, EachUnitReadsItsOwnCode)
{
	const uint32_t iadd = LowerSpecial(48, 1, 2, 3);
	// The two units hold different words at the same time, so a handler that looked at the wrong
	// one would give a different answer.
	VU0.code = iadd;
	VU1.code = LowerFields(32, 0, 0, 0, 0); // B
	VuInstructionRegUsage u = {};
	VuLowerUsageTable[0][iadd >> 25](u);
	EXPECT_EQ(u.pipeKind, VuPipeIalu);
	EXPECT_EQ(u.viWriteMask, 1u << 3);
	// Clears what IADD left, so that the checks below see the second call alone.
	u = {};
	// Entry 64 goes on to the special table, indexed by the low six bits of `code`. In VU1's B
	// word these are 0, an empty slot; read from VU0's word they would be 48 and give IADD's
	// answer again.
	VuLowerUsageTable[1][64](u); // VU1's code is B: the special table's entry 0 is empty
	EXPECT_EQ(u.pipeKind, VuPipeNone);
	EXPECT_EQ(u.viWriteMask, 0u);
}
