// The VU instruction word and its dispatch tables: every slot of every table,
// the second-level dispatch, the field decoding.

#include "vu/VuInstruction.h"
#include "vu/VuOps.h"
#include "vu/VuRegUsage.h"
#include "vu/VuTables.h"

#include "support/VuEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
	// The tables as the instruction set lists them ("" empty, ">" a second-level table).
	const char* const UpperExpected[64] = {
		"ADDx", "ADDy", "ADDz", "ADDw", "SUBx", "SUBy", "SUBz", "SUBw",
		"MADDx", "MADDy", "MADDz", "MADDw", "MSUBx", "MSUBy", "MSUBz", "MSUBw",
		"MAXx", "MAXy", "MAXz", "MAXw", "MINIx", "MINIy", "MINIz", "MINIw",
		"MULx", "MULy", "MULz", "MULw", "MULq", "MAXi", "MULi", "MINIi",
		"ADDq", "MADDq", "ADDi", "MADDi", "SUBq", "MSUBq", "SUBi", "MSUBi",
		"ADD", "MADD", "MUL", "MAX", "SUB", "MSUB", "OPMSUB", "MINI",
		"", "", "", "", "", "", "", "", "", "", "", "",
		">", ">", ">", ">"};

	// One row for each of the upper entries 60 to 63, taken from bits 0-1 of the word; the column
	// is bits 6-10. For 0x2FF that is row 3, column 11: NOP. The real tables have 32 columns, and
	// AllSlots treats those from 12 on as empty.
	const char* const UpperExtExpected[4][12] = {
		{"ADDAx", "SUBAx", "MADDAx", "MSUBAx", "ITOF0", "FTOI0", "MULAx", "MULAq", "ADDAq", "SUBAq", "ADDA", "SUBA"},
		{"ADDAy", "SUBAy", "MADDAy", "MSUBAy", "ITOF4", "FTOI4", "MULAy", "ABS", "MADDAq", "MSUBAq", "MADDA", "MSUBA"},
		{"ADDAz", "SUBAz", "MADDAz", "MSUBAz", "ITOF12", "FTOI12", "MULAz", "MULAi", "ADDAi", "SUBAi", "MULA", "OPMULA"},
		{"ADDAw", "SUBAw", "MADDAw", "MSUBAw", "ITOF15", "FTOI15", "MULAw", "CLIP", "MADDAi", "MSUBAi", "", "NOP"},
	};

	// Keyed by the top seven bits of a lower word. A number that is absent here is a slot that
	// must be empty.
	const std::map<unsigned, std::string> LowerExpected = {
		{0, "LQ"}, {1, "SQ"}, {4, "ILW"}, {5, "ISW"}, {8, "IADDIU"}, {9, "ISUBIU"},
		{16, "FCEQ"}, {17, "FCSET"}, {18, "FCAND"}, {19, "FCOR"}, {20, "FSEQ"}, {21, "FSSET"},
		{22, "FSAND"}, {23, "FSOR"}, {24, "FMEQ"}, {26, "FMAND"}, {27, "FMOR"}, {28, "FCGET"},
		{32, "B"}, {33, "BAL"}, {36, "JR"}, {37, "JALR"}, {40, "IBEQ"}, {41, "IBNE"},
		{44, "IBLTZ"}, {45, "IBGTZ"}, {46, "IBLEZ"}, {47, "IBGEZ"}, {64, ">"}};

	// Reached through lower entry 64 and keyed by the low six bits of the word.
	const std::map<unsigned, std::string> LowerSpecialExpected = {
		{48, "IADD"}, {49, "ISUB"}, {50, "IADDI"}, {52, "IAND"}, {53, "IOR"},
		{60, ">"}, {61, ">"}, {62, ">"}, {63, ">"}};

	// The array index is the special entry less 60, the key is bits 6-10 of the word.
	const std::map<unsigned, std::string> LowerExtExpected[4] = {
		{{12, "MOVE"}, {13, "LQI"}, {14, "DIV"}, {15, "MTIR"}, {16, "RNEXT"}, {25, "MFP"},
			{26, "XTOP"}, {27, "XGKICK"}, {28, "ESADD"}, {29, "EATANxy"}, {30, "ESQRT"}, {31, "ESIN"}},
		{{12, "MR32"}, {13, "SQI"}, {14, "SQRT"}, {15, "MFIR"}, {16, "RGET"}, {26, "XITOP"},
			{28, "ERSADD"}, {29, "EATANxz"}, {30, "ERSQRT"}, {31, "EATAN"}},
		{{13, "LQD"}, {14, "RSQRT"}, {15, "ILWR"}, {16, "RINIT"}, {28, "ELENG"}, {29, "ESUM"},
			{30, "ERCPR"}, {31, "EEXP"}},
		{{13, "SQD"}, {14, "WAITQ"}, {15, "ISWR"}, {16, "RXOR"}, {28, "ERLENG"}, {30, "WAITP"}},
	};

	// A missing key gives an empty string, the same mark the upper arrays use for an empty slot,
	// so the checks treat both kinds of list alike.
	std::string Lookup(const std::map<unsigned, std::string>& table, unsigned entry)
	{
		const auto it = table.find(entry);
		return it == table.end() ? std::string() : it->second;
	}

	// Empty slots have a null name, and a std::string must not be built from null; the empty
	// string then compares equal to the lists' empty mark.
	std::string NameOf(const char* name)
	{
		return name ? std::string(name) : std::string();
	}

	// One slot of one table shape: its expected name, what the tables hold.
	struct Slot
	{
		std::string where;
		std::string expected;
		const char* name;
		// Indexed by unit: 0 for VU0, 1 for VU1. The name is shared, the handlers are not.
		VuOp op[2];
		VuUsageOp usage[2];
	};

	// Flattens the five table shapes into one list of 64 + 128 + 128 + 64 + 128 = 512 slots, so
	// that one loop can apply the same checks to them. `where` records the position for failure
	// messages.
	std::vector<Slot> AllSlots()
	{
		std::vector<Slot> slots;
		for (unsigned i = 0; i < 64; ++i)
			slots.push_back({"upper " + std::to_string(i), UpperExpected[i], VuUpperNames[i],
				{VuUpperTable[0][i], VuUpperTable[1][i]}, {VuUpperUsageTable[0][i], VuUpperUsageTable[1][i]}});
		// The expected rows stop at column 11, so the index is tested before the array is read;
		// the rest of the 32 columns are checked as empty.
		for (unsigned t = 0; t < 4; ++t)
			for (unsigned i = 0; i < 32; ++i)
				slots.push_back({"upper ext " + std::to_string(60 + t) + "/" + std::to_string(i),
					i < 12 ? UpperExtExpected[t][i] : "", VuUpperExtNames[t][i],
					{VuUpperExtTable[0][t][i], VuUpperExtTable[1][t][i]},
					{VuUpperExtUsageTable[0][t][i], VuUpperExtUsageTable[1][t][i]}});
		for (unsigned i = 0; i < 128; ++i)
			slots.push_back({"lower " + std::to_string(i), Lookup(LowerExpected, i), VuLowerNames[i],
				{VuLowerTable[0][i], VuLowerTable[1][i]}, {VuLowerUsageTable[0][i], VuLowerUsageTable[1][i]}});
		for (unsigned i = 0; i < 64; ++i)
			slots.push_back({"lower special " + std::to_string(i), Lookup(LowerSpecialExpected, i),
				VuLowerSpecialNames[i], {VuLowerSpecialTable[0][i], VuLowerSpecialTable[1][i]},
				{VuLowerSpecialUsageTable[0][i], VuLowerSpecialUsageTable[1][i]}});
		for (unsigned t = 0; t < 4; ++t)
			for (unsigned i = 0; i < 32; ++i)
				slots.push_back({"lower ext " + std::to_string(60 + t) + "/" + std::to_string(i),
					Lookup(LowerExtExpected[t], i), VuLowerExtNames[t][i],
					{VuLowerExtTable[0][t][i], VuLowerExtTable[1][t][i]},
					{VuLowerExtUsageTable[0][t][i], VuLowerExtUsageTable[1][t][i]}});
		return slots;
	}
} // namespace

TEST(VuTablesTest, EverySlotHoldsItsInstructionOrTheUnknownEntry)
{
	// Counts the real instructions, as a check on the expected lists themselves: a name dropped
	// from both a list and its table would otherwise pass unnoticed.
	unsigned named = 0;
	for (const Slot& slot : AllSlots())
	{
		SCOPED_TRACE(slot.where);
		const bool empty = slot.expected.empty();
		// A second-level slot has no mnemonic; its name must begin with VuLower or VuUpper. rfind
		// with position 0 can match at the start alone, which makes it a prefix test.
		if (slot.expected == ">")
			EXPECT_EQ(NameOf(slot.name).rfind("VuLower", 0) == 0 || NameOf(slot.name).rfind("VuUpper", 0) == 0, true)
				<< NameOf(slot.name);
		else
			EXPECT_EQ(NameOf(slot.name), slot.expected);
		named += !empty && slot.expected != ">";
		for (unsigned unit = 0; unit < 2; ++unit)
		{
			// The equality works both ways: an empty slot must hold the shared unknown handler,
			// and a named or second-level slot must not.
			EXPECT_EQ(slot.op[unit] == &vuUnknownOp, empty) << "unit " << unit;
			EXPECT_EQ(slot.usage[unit] == &vuUnknownUsage, empty) << "unit " << unit;
		}
		if (!empty) // each unit has its own handler instances
		{
			EXPECT_NE(slot.op[0], slot.op[1]);
			EXPECT_NE(slot.usage[0], slot.usage[1]);
		}
	}
	// 48 upper, 47 upper ext, 28 lower, 5 lower special and 36 lower ext instructions.
	EXPECT_EQ(named, 164u);
}

TEST(VuTablesTest, WordsReachTheirEntryThroughEveryLevel)
{
	using namespace VuEnc;
	struct Case
	{
		uint32_t word;
		bool upper;
		const char* mnemonic; // null: an empty entry
	};
	// The words are raw or built from their parts. 0x8000033C, for example, has 64 in its top
	// seven bits, 60 in its low six and 12 in bits 6-10, which leads to MOVE. In the Lower(64,
	// ...) rows the shift binds tighter than the OR, so 0x1F << 6 | 62 is entry 31 of table 62.
	const Case cases[] = {
		{0x000002FF, true, "NOP"},                          // bits 0-5 = 63, bits 6-10 = 11
		{0x000002BF, true, nullptr},                        // table 63 entry 10
		{0x0000033F, true, nullptr},                        // table 63 entry 12
		{0x000007FF, true, nullptr},                        // table 63 entry 31
		{0x00000030, true, nullptr},                        // 48
		{0x0000003B, true, nullptr},                        // 59
		{0xF8000000 | Upper(40, 15, 1, 2, 3), true, "ADD"}, // the control bits do not select
		{UpperExt(61, 7, 15, 1, 2), true, "ABS"},
		{UpperExt(62, 11, 14, 1, 2), true, "OPMULA"},
		{0x8000033C, false, "MOVE"}, // 64 / special 60 / ext 12
		{Lower(64, 51), false, nullptr},
		{Lower(64, 48), false, "IADD"},
		{Lower(64, 0x1F << 6 | 62), false, "EEXP"},
		{Lower(64, 0x1F << 6 | 63), false, nullptr},
		{Lower(2, 0), false, nullptr},
		{Lower(127, 0x1FFFFFF), false, nullptr},
		{LowerExt(63, 30, 0, 0, 0), false, "WAITP"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << std::hex << c.word);
		const char* name = c.upper ? vuUpperMnemonic(c.word) : vuLowerMnemonic(c.word);
		// Both sides go through NameOf, so that a null from the lookup matches the null that marks
		// an empty entry.
		EXPECT_EQ(NameOf(name), NameOf(c.mnemonic));
	}
}

// An empty entry changes nothing, through any path of the tables, for both units.
TEST(VuTablesTest, EmptyEntriesChangeNothing)
{
	// Slots 48 and 59 of the first table, then entries 10, 12 and 31 of table 63.
	const uint32_t upperWords[] = {0x00000030, 0x0000003B, 0x000002BF, 0x0000033F, 0x000007FF};
	const uint32_t lowerWords[] = {VuEnc::Lower(2, 0x1234), VuEnc::Lower(127, 0), VuEnc::Lower(64, 51),
		VuEnc::Lower(64, 0x1F << 6 | 63), VuEnc::LowerExt(62, 12, 15, 1, 2)};
	for (unsigned unit = 0; unit < 2; ++unit)
	{
		VuRegisters& vu = vuUnitRegs(unit);
		// Gives the registers distinct non-zero values, so that a stray clear or a copy from one
		// register to another changes some byte.
		for (int i = 0; i < 32; ++i)
			vu.VF[i].UL[0] = vu.VI[i].UL = 0x1000 + i;
		auto run = [&](uint32_t word, bool upper) {
			// Set before the snapshot is taken; otherwise the new `code` would itself count as a
			// change.
			vu.code = word;
			VuRegisters before;
			// The copy and the comparison cover the unit's whole register structure, so flags,
			// countdowns and TPC are checked along with VF and VI.
			std::memcpy(&before, &vu, sizeof(vu));
			if (upper)
				VuUpperTable[unit][word & 63]();
			else
				VuLowerTable[unit][word >> 25]();
			EXPECT_EQ(std::memcmp(&before, &vu, sizeof(vu)), 0) << std::hex << word << " unit " << unit;
		};
		for (uint32_t w : upperWords)
			run(w, true);
		for (uint32_t w : lowerWords)
			run(w, false);
	}
}

TEST(VuFieldTest, FieldsOfAWord)
{
	using namespace VuField;
	// ADDx vf3, vf0, vf5 (all fields): worked out by hand from the field table.
	const uint32_t addx = VuEnc::Upper(0, 15, 5, 0, 3);
	// Dest 15 at bit 21 gives 0x01E00000, ft 5 at bit 16 gives 0x00050000 and fd 3 at bit 6 gives
	// 0xC0; fs and the opcode are 0.
	EXPECT_EQ(addx, 0x01E500C0u);
	EXPECT_EQ(Dest(addx), 15u);
	EXPECT_EQ(Ft(addx), 5u);
	EXPECT_EQ(Fs(addx), 0u);
	EXPECT_EQ(Fd(addx), 3u);
	EXPECT_EQ(Bc(addx), 0u);

	struct Case
	{
		uint32_t word;
		uint32_t fd, fs, ft, dest, id, is, it, fsf, ftf, bc;
	};
	// Fields overlap, so one word has a value for all ten. The fourth row's dest of 6 is binary 01
	// 10: read as selectors, the upper two bits are ftf = 1 and the lower two are fsf = 2.
	const Case cases[] = {
		{0xFFFFFFFF, 31, 31, 31, 15, 15, 15, 15, 3, 3, 3},
		{0x00000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
		{VuEnc::Upper(3, 8, 17, 18, 19), 19, 18, 17, 8, 3, 2, 1, 0, 2, 3}, // VI numbers drop bit 4
		{VuEnc::LowerExt(60, 14, VuEnc::FieldSelect(2, 1), 7, 9), 14, 9, 7, 6, 14, 9, 7, 2, 1, 0},
		{0x01000000, 0, 0, 0, 8, 0, 0, 0, 0, 2, 0}, // dest bit 24 is x
		{0x00200000, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, // bit 21 is w
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << std::hex << c.word);
		EXPECT_EQ(Fd(c.word), c.fd);
		EXPECT_EQ(Fs(c.word), c.fs);
		EXPECT_EQ(Ft(c.word), c.ft);
		EXPECT_EQ(Dest(c.word), c.dest);
		EXPECT_EQ(Id(c.word), c.id);
		EXPECT_EQ(Is(c.word), c.is);
		EXPECT_EQ(It(c.word), c.it);
		EXPECT_EQ(Fsf(c.word), c.fsf);
		EXPECT_EQ(Ftf(c.word), c.ftf);
		EXPECT_EQ(Bc(c.word), c.bc);
	}
}

TEST(VuFieldTest, Immediates)
{
	using namespace VuField;
	struct Case
	{
		uint32_t word;
		// These two are signed: imm5 comes from bits 6-10 and imm11 from bits 0-10, with the top
		// bit of each extended. Bit 10 is the sign of both, so 0x400 gives -16 and -1024.
		int32_t imm5, imm11;
		// These are unsigned. Imm12 puts bit 21 above bits 0-10, imm15 puts bits 21-24 there, and
		// imm24 is the low 24 bits as they stand.
		uint32_t imm12, imm15, imm24;
	};
	// In the last row bits 0-10 are 0x298, or 664, and bits 6-10 are 10. Bits 21-24 are 6, which
	// adds 0x3000 to imm15, while bit 21 alone is 0 and adds nothing to imm12.
	const Case cases[] = {
		{0x00000400, -16, -1024, 0x400, 0x400, 0x400}, // imm5 = 0x10, imm11 = 0x400
		{0x000003C0, 15, 0x3C0, 0x3C0, 0x3C0, 0x3C0},  // imm5 = 15
		{0x000007FF, -1, -1, 0x7FF, 0x7FF, 0x7FF},
		{0x01E007FF, -1, -1, 0xFFF, 0x7FFF, 0xE007FF}, // bits 21-24 and 0-10 set
		{0x01C00000, 0, 0, 0, 0x7000, 0xC00000},       // bit 21 clear: imm12 takes none
		{0x00200001, 0, 1, 0x801, 0x801, 0x200001},    // bit 21 -> bit 11
		{0xFEDCBA98, 10, 664, 0x298, 0x3298, 0xDCBA98},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << std::hex << c.word);
		EXPECT_EQ(Imm5(c.word), c.imm5);
		EXPECT_EQ(Imm11(c.word), c.imm11);
		EXPECT_EQ(Imm12(c.word), c.imm12);
		EXPECT_EQ(Imm15(c.word), c.imm15);
		EXPECT_EQ(Imm24(c.word), c.imm24);
	}
}
