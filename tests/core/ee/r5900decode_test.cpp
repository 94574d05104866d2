/*
 * Checks that a 32-bit R5900 instruction word leads to the right opcode record in a tree of
 * tables. Compact expectation strings are expanded into one slot per table entry and compared with
 * the live records, and the same table names are used to build words that must reach those slots
 * through the full lookup and through the individual selectors. Other tests call the handlers of
 * unknown records, compare mnemonics with GNU objdump where it is installed, and hold the flat
 * decode against the table walk. Tests that set the global cpuRegs.code put it back to zero or to
 * its former value before they end.
 */
#include "ee/R5900.h"
#include "ee/R5900OpcodeTables.h"
#include "support/ConsoleCapture.h"
#include "support/MipsObjdump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	// What each table slot must hold, written as "index NAME [cost]" items;
	// ">NAME" marks a sub-table record. Unlisted slots are the family's
	// unknown record (cost 9).
	struct TableExpectation
	{
		const char* table;
		// Points at the live table, so lookups can be checked by the address of a record and not
		// just by its name.
		const R5900OpcodeRecord* records;
		unsigned size;
		// Cost of a listed item that gives no number of its own. It does not apply to unlisted
		// slots: in MMI a plain item costs 14 but an unknown slot 9.
		unsigned usualCost;
		const char* unknownName;
		const char* entries;
	};

	const R5900OpcodeTables& T = r5900OpcodeTables;

	// Adjacent string literals are joined into one, so each broken line has to end with a comma or
	// its last item would run into the next one. COP0_BC0 lists 32 slots because the table has
	// that many records, although a lookup reaches only the first four.
	const TableExpectation Expectations[] = {
		{"Standard", T.Standard, 64, 9, "Unknown",
			"0 >SPECIAL, 1 >REGIMM, 2 J, 3 JAL, 4 BEQ 11, 5 BNE 11, 6 BLEZ 11, 7 BGTZ 11, 8 ADDI, 9 ADDIU, "
			"10 SLTI, 11 SLTIU, 12 ANDI, 13 ORI, 14 XORI, 15 LUI, 16 >COP0, 17 >COP1, 18 COP2, 20 BEQL 11, "
			"21 BNEL 11, 22 BLEZL 11, 23 BGTZL 11, 24 DADDI, 25 DADDIU, 26 LDL 14, 27 LDR 14, 28 >MMI, "
			"30 LQ 14, 31 SQ 14, 32 LB 14, 33 LH 14, 34 LWL 14, 35 LW 14, 36 LBU 14, 37 LHU 14, 38 LWR 14, "
			"39 LWU 14, 40 SB 14, 41 SH 14, 42 SWL 14, 43 SW 14, 44 SDL 14, 45 SDR 14, 46 SWR 14, 47 CACHE, "
			"49 LWC1 14, 51 PREF, 54 LQC2 14, 55 LD 14, 57 SWC1 14, 62 SQC2 14, 63 SD 14"},
		{"SPECIAL", T.SPECIAL, 64, 9, "Unknown",
			"0 SLL, 2 SRL, 3 SRA, 4 SLLV, 6 SRLV, 7 SRAV, 8 JR, 9 JALR, 10 MOVZ, 11 MOVN, 12 SYSCALL, "
			"13 BREAK, 15 SYNC, 16 MFHI, 17 MTHI, 18 MFLO, 19 MTLO, 20 DSLLV, 22 DSRLV, 23 DSRAV, "
			"24 MULT 16, 25 MULTU 16, 26 DIV 112, 27 DIVU 112, 32 ADD, 33 ADDU, 34 SUB, 35 SUBU, 36 AND, "
			"37 OR, 38 XOR, 39 NOR, 40 MFSA, 41 MTSA, 42 SLT, 43 SLTU, 44 DADD, 45 DADDU, 46 DSUB, "
			"47 DSUBU, 48 TGE 11, 49 TGEU 11, 50 TLT 11, 51 TLTU 11, 52 TEQ 11, 54 TNE 11, 56 DSLL, "
			"58 DSRL, 59 DSRA, 60 DSLL32, 62 DSRL32, 63 DSRA32"},
		{"REGIMM", T.REGIMM, 32, 11, "Unknown",
			"0 BLTZ, 1 BGEZ, 2 BLTZL, 3 BGEZL, 8 TGEI, 9 TGEIU, 10 TLTI, 11 TLTIU, 12 TEQI, 14 TNEI, "
			"16 BLTZAL, 17 BGEZAL, 18 BLTZALL, 19 BGEZALL, 24 MTSAB 9, 25 MTSAH 9"},
		{"MMI", T.MMI, 64, 14, "MMI_Unknown",
			"0 MADD 16, 1 MADDU 16, 4 PLZCW, 8 >MMI0, 9 >MMI2, 16 MFHI1 9, 17 MTHI1 9, 18 MFLO1 9, "
			"19 MTLO1 9, 24 MULT1 16, 25 MULTU1 16, 26 DIV1 112, 27 DIVU1 112, 32 MADD1 16, 33 MADDU1 16, "
			"40 >MMI1, 41 >MMI3, 48 PMFHL, 49 PMTHL, 52 PSLLH, 54 PSRLH, 55 PSRAH, 60 PSLLW, 62 PSRLW, "
			"63 PSRAW"},
		{"MMI0", T.MMI0, 32, 14, "MMI_Unknown",
			"0 PADDW, 1 PSUBW, 2 PCGTW, 3 PMAXW, 4 PADDH, 5 PSUBH, 6 PCGTH, 7 PMAXH, 8 PADDB, 9 PSUBB, "
			"10 PCGTB, 16 PADDSW, 17 PSUBSW, 18 PEXTLW, 19 PPACW, 20 PADDSH, 21 PSUBSH, 22 PEXTLH, "
			"23 PPACH, 24 PADDSB, 25 PSUBSB, 26 PEXTLB, 27 PPACB, 30 PEXT5, 31 PPAC5"},
		{"MMI1", T.MMI1, 32, 14, "MMI_Unknown",
			"1 PABSW, 2 PCEQW, 3 PMINW, 4 PADSBH, 5 PABSH, 6 PCEQH, 7 PMINH, 10 PCEQB, 16 PADDUW, "
			"17 PSUBUW, 18 PEXTUW, 20 PADDUH, 21 PSUBUH, 22 PEXTUH, 24 PADDUB, 25 PSUBUB, 26 PEXTUB, "
			"27 QFSRV"},
		{"MMI2", T.MMI2, 32, 14, "MMI_Unknown",
			"0 PMADDW 24, 2 PSLLVW, 3 PSRLVW, 4 PMSUBW 24, 8 PMFHI 24, 9 PMFLO 24, 10 PINTH, 12 PMULTW 24, "
			"13 PDIVW 176, 14 PCPYLD, 16 PMADDH 24, 17 PHMADH 24, 18 PAND, 19 PXOR, 20 PMSUBH 24, "
			"21 PHMSBH 24, 26 PEXEH, 27 PREVH, 28 PMULTH 24, 29 PDIVBW 176, 30 PEXEW, 31 PROT3W"},
		{"MMI3", T.MMI3, 32, 14, "MMI_Unknown",
			"0 PMADDUW 24, 3 PSRAVW, 8 PMTHI, 9 PMTLO, 10 PINTEH, 12 PMULTUW 24, 13 PDIVUW 176, 14 PCPYUD, "
			"18 POR, 19 PNOR, 26 PEXCH, 27 PCPYH, 30 PEXCW"},
		{"COP0", T.COP0, 32, 7, "COP0_Unknown", "0 MFC0, 4 MTC0, 8 >COP0_BC0, 16 >COP0_C0"},
		{"COP0_BC0", T.COP0_BC0, 32, 11, "COP0_Unknown", "0 BC0F, 1 BC0T, 2 BC0FL, 3 BC0TL"},
		{"COP0_C0", T.COP0_C0, 64, 7, "COP0_Unknown", "1 TLBR, 2 TLBWI, 6 TLBWR, 8 TLBP, 24 ERET, 56 EI, 57 DI"},
		{"COP1", T.COP1, 32, 7, "COP1_Unknown",
			"0 MFC1, 2 CFC1, 4 MTC1, 6 CTC1, 8 >COP1_BC1, 16 >COP1_S, 20 >COP1_W"},
		{"COP1_BC1", T.COP1_BC1, 32, 11, "COP1_Unknown", "0 BC1F, 1 BC1T, 2 BC1FL, 3 BC1TL"},
		{"COP1_S", T.COP1_S, 64, 7, "COP1_Unknown",
			"0 ADD_S, 1 SUB_S, 2 MUL_S 32, 3 DIV_S 48, 4 SQRT_S 48, 5 ABS_S, 6 MOV_S, 7 NEG_S, "
			"22 RSQRT_S 64, 24 ADDA_S, 25 SUBA_S, 26 MULA_S 32, 28 MADD_S 32, 29 MSUB_S 32, "
			"30 MADDA_S 32, 31 MSUBA_S 32, 36 CVT_W, 40 MAX_S, 41 MIN_S, 48 C_F, 50 C_EQ, 52 C_LT, 54 C_LE"},
		{"COP1_W", T.COP1_W, 64, 7, "COP1_Unknown", "32 CVT_S"},
	};

	struct Slot
	{
		std::string name;
		unsigned cycles;
		bool isSubTable;
	};

	// Every slot of one table, unknown records filled in.
	std::vector<Slot> ExpandExpectation(const TableExpectation& e)
	{
		// Starts with every slot unknown, and the listed items then overwrite their own. A slot
		// forgotten in the list is therefore checked as unknown and is not skipped.
		std::vector<Slot> slots(e.size, Slot{e.unknownName, 9, false});
		std::stringstream items(e.entries);
		std::string item;
		while (std::getline(items, item, ','))
		{
			// Skipping whitespace before each field takes care of the blank that follows a comma.
			std::stringstream fields(item);
			unsigned index = 0;
			std::string name;
			fields >> index >> name;
			unsigned cost = e.usualCost;
			// When no cost is given the stream is already at its end after the name, so this read
			// fails before storing anything and the usual cost survives. "4 BEQ 11" yields 11,
			// while "2 J" keeps 9.
			fields >> cost;
			const bool sub = name[0] == '>';
			if (sub)
			{
				name.erase(0, 1);
				// A sub-table record only leads on to another table, so it is expected to cost
				// nothing itself.
				cost = 0;
			}
			// at() throws if the list names an index beyond the table, where operator[] would
			// write outside the vector.
			slots.at(index) = Slot{name, cost, sub};
		}
		return slots;
	}

	// A word whose decode path leads to slot `index` of the named table; the
	// other bits come from `noise`, so a selector that reads a wrong field
	// lands elsewhere.
	uint32_t WordForSlot(const std::string& table, uint32_t index, uint32_t noise)
	{
		// Masks of the instruction fields that select a record: funct in bits 0-5, sa in 6-10, rt
		// in 16-20, rs in 21-25 and the primary opcode in 26-31.
		const uint32_t funct = 0x3F, sa = 0x1F << 6, rt = 0x1F << 16, rs = 0x1F << 21, op = 0x3Fu << 26;
		// Bits inside keep come from fixed and all others from noise, so fixed must not set a bit
		// outside keep. For REGIMM 17 with all-ones noise the result is 0x07F1FFFF: opcode 1, rt
		// 17 and every other bit set.
		auto place = [&](uint32_t keep, uint32_t fixed) { return (noise & ~keep) | fixed; };
		if (table == "Standard") return place(op, index << 26);
		// SPECIAL is primary opcode 0, so the index in the funct field is all that has to be set.
		if (table == "SPECIAL") return place(op | funct, index);
		if (table == "REGIMM") return place(op | rt, 1u << 26 | index << 16);
		if (table == "MMI") return place(op | funct, 28u << 26 | index);
		// These are the funct values at which the MMI table holds its sub-table records. They must
		// match the ">MMI0" to ">MMI3" items above, and they do not run in the order of the names.
		const std::map<std::string, uint32_t> mmiSub = {{"MMI0", 8}, {"MMI1", 40}, {"MMI2", 9}, {"MMI3", 41}};
		// Three fields are fixed here: opcode 28, the funct that picks the sub-table, and the
		// index in sa. MMI2 slot 13 with zero noise becomes 0x70000349, a PDIVW.
		if (mmiSub.count(table)) return place(op | funct | sa, 28u << 26 | index << 6 | mmiSub.at(table));
		if (table == "COP0") return place(op | rs, 16u << 26 | index << 21);
		// The index fills all five bits of rt even though the lookup uses two of them, which lets
		// callers test the aliases as well.
		if (table == "COP0_BC0") return place(op | rs | rt, 16u << 26 | 8u << 21 | index << 16);
		if (table == "COP0_C0") return place(op | rs | funct, 16u << 26 | 16u << 21 | index);
		if (table == "COP1") return place(op | rs, 17u << 26 | index << 21);
		if (table == "COP1_BC1") return place(op | rs | rt, 17u << 26 | 8u << 21 | index << 16);
		if (table == "COP1_S") return place(op | rs | funct, 17u << 26 | 16u << 21 | index);
		if (table == "COP1_W") return place(op | rs | funct, 17u << 26 | 20u << 21 | index);
		// A table added to the expectations without a rule here fails the test. The returned 0 is
		// itself a valid word, SLL, so it could not signal the mistake alone.
		ADD_FAILURE() << "no word rule for " << table;
		return 0;
	}
} // namespace

// Compares the tables directly, without decoding, so a failure here points at the table contents
// and not at a selector.
TEST(R5900Decode, EveryTableSlotHoldsItsRecord)
{
	for (const TableExpectation& e : Expectations)
	{
		const std::vector<Slot> slots = ExpandExpectation(e);
		for (unsigned i = 0; i < e.size; ++i)
		{
			SCOPED_TRACE(std::string(e.table) + " entry " + std::to_string(i));
			const R5900OpcodeRecord& rec = e.records[i];
			EXPECT_STREQ(rec.name, slots[i].name.c_str());
			EXPECT_EQ(rec.cycles, slots[i].cycles);
			// A record either leads to another table or can be interpreted and printed, never
			// both; the checks on interpret and disassemble tie all three pointers to the same
			// flag.
			EXPECT_EQ(rec.subTable != nullptr, slots[i].isSubTable);
			EXPECT_EQ(rec.interpret == nullptr, slots[i].isSubTable);
			EXPECT_EQ(rec.recompile, nullptr);
			// Final records print themselves; sub-table records do not.
			EXPECT_EQ(rec.disassemble == nullptr, slots[i].isSubTable);
			// Names are NUL-padded to the full field.
			const size_t len = std::strlen(rec.name);
			// Starts at the terminator itself and runs to the end of the array, so leftover
			// characters after a short name are caught.
			for (size_t k = len; k < sizeof(rec.name); ++k)
				EXPECT_EQ(rec.name[k], '\0');
		}
	}
}

TEST(R5900Decode, LookupReachesEverySlotWhateverTheOtherBits)
{
	// A fixed seed gives the same words on every run, so a failing word can be reproduced.
	std::mt19937 rng(12345);
	for (const TableExpectation& e : Expectations)
	{
		const std::vector<Slot> slots = ExpandExpectation(e);
		for (unsigned i = 0; i < e.size; ++i)
		{
			// The lookup follows a sub-table record into the next table and returns a record from
			// there, so no word can end at such a slot.
			if (slots[i].isSubTable)
				continue;
			// COP0_BC0 is indexed by two bits: rt 4-31 alias entries 0-3.
			const unsigned target = std::string(e.table) == "COP0_BC0" ? (i & 3) : i;
			// Four words with different noise for each slot make it unlikely that a selector
			// reading a stray bit lands on the right record by chance.
			for (int trial = 0; trial < 4; ++trial)
			{
				const uint32_t word = WordForSlot(e.table, i, rng());
				SCOPED_TRACE(std::string(e.table) + " entry " + std::to_string(i) + " word " + std::to_string(word));
				// Compares addresses because names are not unique: many slots of a table share the
				// same unknown name.
				EXPECT_EQ(&r5900OpcodeLookup(word), &e.records[target]);
			}
		}
	}
}

TEST(R5900Decode, SelectorsIndexTheirOwnTable)
{
	struct Case
	{
		const char* table;
		// Selectors have this one signature: they take the whole instruction word, pick out their
		// own field and return the record it indexes.
		const R5900OpcodeRecord& (*select)(uint32_t);
		const R5900OpcodeRecord* records;
		unsigned size;
	};
	// COP0_BC0 is given 4 slots here, not the 32 of its table, because its selector uses two bits
	// and index 4 would return record 0 again.
	const Case cases[] = {
		{"SPECIAL", EeOpcodeSelect::SPECIAL, T.SPECIAL, 64},
		{"REGIMM", EeOpcodeSelect::REGIMM, T.REGIMM, 32},
		{"MMI", EeOpcodeSelect::MMI, T.MMI, 64},
		{"MMI0", EeOpcodeSelect::MMI0, T.MMI0, 32},
		{"MMI1", EeOpcodeSelect::MMI1, T.MMI1, 32},
		{"MMI2", EeOpcodeSelect::MMI2, T.MMI2, 32},
		{"MMI3", EeOpcodeSelect::MMI3, T.MMI3, 32},
		{"COP0", EeOpcodeSelect::COP0, T.COP0, 32},
		{"COP0_BC0", EeOpcodeSelect::COP0_BC0, T.COP0_BC0, 4},
		{"COP0_C0", EeOpcodeSelect::COP0_C0, T.COP0_C0, 64},
		{"COP1", EeOpcodeSelect::COP1, T.COP1, 32},
		{"COP1_BC1", EeOpcodeSelect::COP1_BC1, T.COP1_BC1, 32},
		{"COP1_S", EeOpcodeSelect::COP1_S, T.COP1_S, 64},
		{"COP1_W", EeOpcodeSelect::COP1_W, T.COP1_W, 64},
	};
	for (const Case& c : cases)
		for (unsigned i = 0; i < c.size; ++i)
		{
			SCOPED_TRACE(std::string(c.table) + " entry " + std::to_string(i));
			// With all other bits set, a selector whose mask is too wide gets too high an index
			// and returns another record.
			EXPECT_EQ(&c.select(WordForSlot(c.table, i, 0xFFFFFFFF)), &c.records[i]);
		}
	// The sub-table records of the tree point at these selectors.
	EXPECT_EQ(T.Standard[0].subTable, EeOpcodeSelect::SPECIAL);
	EXPECT_EQ(T.Standard[28].subTable, EeOpcodeSelect::MMI);
	// Function numbers 9 and 40 are easy to swap: 9 leads to MMI2 and 40 to MMI1.
	EXPECT_EQ(T.MMI[40].subTable, EeOpcodeSelect::MMI1);
	EXPECT_EQ(T.COP1[20].subTable, EeOpcodeSelect::COP1_W);
}

TEST(R5900Decode, EdgeWords)
{
	struct Case
	{
		uint32_t word;
		const char* name;
		unsigned cycles;
	};
	// In 0x41050000 the opcode is 16, rs is 8 and rt is 5, and 5 & 3 gives entry 1, BC0T. The COP1
	// counterpart 0x45050000 keeps all five bits of rt and so reaches an unlisted slot. Unknown
	// records cost 9 here even in families whose usual cost is 7 or 14.
	const Case cases[] = {
		{0x00000000, "SLL", 9},               // the all-zero word
		{0x41050000, "BC0T", 11},             // rt 5 aliases BC0T
		{0x411F0000, "BC0TL", 11},            // rt 31 aliases BC0TL
		{0x45050000, "COP1_Unknown", 9},      // BC1 is five bits wide
		{0x46800000 | 33, "COP1_Unknown", 9}, // COP1_W beyond CVT_S
		{0x42000000 | 63, "COP0_Unknown", 9},
		{0x70000000 | 8 | 11u << 6, "MMI_Unknown", 9},
		{0x0000003F, "DSRA32", 9},
		{0x0000001A, "DIV", 112},
		{0x70000000 | 9 | 13u << 6, "PDIVW", 176},
		{0x46000016, "RSQRT_S", 64},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.word);
		const R5900OpcodeRecord& rec = r5900OpcodeLookup(c.word);
		EXPECT_STREQ(rec.name, c.name);
		EXPECT_EQ(rec.cycles, c.cycles);
		// Records are fixed data: the same word finds the same entry.
		EXPECT_EQ(&r5900OpcodeLookup(c.word), &rec);
	}
	// These are exactly the eleven primary opcodes missing from the Standard list above.
	for (uint32_t op : {19u, 29u, 48u, 50u, 52u, 53u, 56u, 58u, 59u, 60u, 61u})
	{
		// The added operand bits stay below bit 26, so they cannot change the opcode but do show
		// that the record does not depend on them.
		const R5900OpcodeRecord& rec = r5900OpcodeLookup(op << 26 | 0x1234567);
		EXPECT_STREQ(rec.name, "Unknown") << "opcode " << op;
		EXPECT_EQ(rec.interpret, EeInterp::Unknown);
	}
}

TEST(R5900Decode, CurrentInstructionLookupUsesCpuRegsCode)
{
	// The overload without an argument decodes the word held in cpuRegs.code, so each new value
	// must change the answer without any other call.
	cpuRegs.code = 0x24420001; // addiu
	EXPECT_STREQ(r5900OpcodeLookup().name, "ADDIU");
	cpuRegs.code = 0x46020803; // div.s
	EXPECT_STREQ(r5900OpcodeLookup().name, "DIV_S");
	EXPECT_EQ(r5900OpcodeLookup().cycles, 48);
	// cpuRegs is shared by the tests of this program, so the last word is not left behind.
	cpuRegs.code = 0;
}

TEST(R5900Decode, UnknownRecordsWarnOrDoNothing)
{
	struct Case
	{
		uint32_t word;
		// Unknown records of the Standard, SPECIAL and REGIMM tables are expected to stay silent,
		// while those of MMI, COP0 and COP1 each log one line.
		const wchar_t* warning; // null: silent
	};
	const Case cases[] = {
		{0x4C000000, nullptr}, // primary opcode 19
		{0x00000001, nullptr}, // SPECIAL 1
		{0x04040000, nullptr}, // REGIMM 4
		{0x70000002, L"Unknown MMI opcode called"},
		{0x70000008 | 11u << 6, L"Unknown MMI opcode called"},
		{0x40200000, L"Unknown COP0 opcode called"},
		{0x42000003, L"Unknown COP0 opcode called"},
		{0x44200000, L"Unknown FPU/COP1 opcode called"},
		{0x45050000, L"Unknown FPU/COP1 opcode called"},
		{0x4600003F, L"Unknown FPU/COP1 opcode called"},
	};
	// Copied before the first handler runs, so the comparison at the end covers the combined
	// effect of all the cases.
	const EeRegisterFile before = cpuRegs;
	KvTest::ConsoleCapture console;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.word);
		// Lines from the previous case would otherwise count toward this one.
		console.clear();
		cpuRegs.code = c.word;
		r5900OpcodeLookup().interpret();
		if (c.warning)
		{
			// This has to be an ASSERT: with no line captured, reading texts()[0] next would go
			// out of bounds.
			ASSERT_EQ(console.lines().size(), 1u);
			EXPECT_EQ(console.texts()[0], c.warning);
		}
		else
			EXPECT_TRUE(console.lines().empty());
	}
	// No guest exception: only code changed.
	cpuRegs.code = before.code;
	EXPECT_EQ(std::memcmp(&before, &cpuRegs, sizeof(cpuRegs)), 0);
}

// ---------------------------------------------------------------------------
//  Against an independent decoder
// ---------------------------------------------------------------------------
namespace
{
	// One well-formed word per final record (every table, COP2 aside: its
	// record decodes further by itself).
	// clang-format off
	const uint32_t ObjdumpSample[] = {
		0x08220010, 0x0c220010, 0x10220010, 0x14220010, 0x18200010, 0x1c200010, 0x20220010, 0x24220010,
		0x28220010, 0x2c220010, 0x30220010, 0x34220010, 0x38220010, 0x3c020010, 0x50220010, 0x54220010,
		0x58200010, 0x5c200010, 0x60220010, 0x64220010, 0x68220010, 0x6c220010, 0x78220010, 0x7c220010,
		0x80220010, 0x84220010, 0x88220010, 0x8c220010, 0x90220010, 0x94220010, 0x98220010, 0x9c220010,
		0xa0220010, 0xa4220010, 0xa8220010, 0xac220010, 0xb0220010, 0xb4220010, 0xb8220010, 0xbc220010,
		0xc4220010, 0xcc220010, 0xd8220010, 0xdc220010, 0xe4220010, 0xf8220010, 0xfc220010, 0x00021800,
		0x00021802, 0x00021803, 0x00221804, 0x00221806, 0x00221807, 0x00200008, 0x00201809, 0x0022180a,
		0x0022180b, 0x0022180c, 0x0022180d, 0x0000000f, 0x00001810, 0x00200011, 0x00001812, 0x00200013,
		0x00221814, 0x00221816, 0x00221817, 0x00221818, 0x00221819, 0x0022001a, 0x0022001b, 0x00221820,
		0x00221821, 0x00221822, 0x00221823, 0x00221824, 0x00221825, 0x00221826, 0x00221827, 0x00001828,
		0x00200029, 0x0022182a, 0x0022182b, 0x0022182c, 0x0022182d, 0x0022182e, 0x0022182f, 0x00221830,
		0x00221831, 0x00221832, 0x00221833, 0x00221834, 0x00221836, 0x00021838, 0x0002183a, 0x0002183b,
		0x0002183c, 0x0002183e, 0x0002183f, 0x04200010, 0x04210010, 0x04220010, 0x04230010, 0x04280010,
		0x04290010, 0x042a0010, 0x042b0010, 0x042c0010, 0x042e0010, 0x04300010, 0x04310010, 0x04320010,
		0x04330010, 0x04380010, 0x04390010, 0x70221800, 0x70221801, 0x70001804, 0x70001810, 0x70200011,
		0x70001812, 0x70200013, 0x70221818, 0x70221819, 0x7022001a, 0x7022001b, 0x70221820, 0x70221821,
		0x70001830, 0x70200031, 0x70021834, 0x70021836, 0x70021837, 0x7002183c, 0x7002183e, 0x7002183f,
		0x70221808, 0x70221848, 0x70221888, 0x702218c8, 0x70221908, 0x70221948, 0x70221988, 0x702219c8,
		0x70221a08, 0x70221a48, 0x70221a88, 0x70221c08, 0x70221c48, 0x70221c88, 0x70221cc8, 0x70221d08,
		0x70221d48, 0x70221d88, 0x70221dc8, 0x70221e08, 0x70221e48, 0x70221e88, 0x70221ec8, 0x70021f88,
		0x70021fc8, 0x70021868, 0x702218a8, 0x702218e8, 0x70221928, 0x70021968, 0x702219a8, 0x702219e8,
		0x70221aa8, 0x70221c28, 0x70221c68, 0x70221ca8, 0x70221d28, 0x70221d68, 0x70221da8, 0x70221e28,
		0x70221e68, 0x70221ea8, 0x70221ee8, 0x70221809, 0x70221889, 0x702218c9, 0x70221909, 0x70001a09,
		0x70001a49, 0x70221a89, 0x70221b09, 0x70220349, 0x70221b89, 0x70221c09, 0x70221c49, 0x70221c89,
		0x70221cc9, 0x70221d09, 0x70221d49, 0x70021e89, 0x70021ec9, 0x70221f09, 0x70220749, 0x70021f89,
		0x70021fc9, 0x70221829, 0x702218e9, 0x70200229, 0x70200269, 0x70221aa9, 0x70221b29, 0x70220369,
		0x70221ba9, 0x70221ca9, 0x70221ce9, 0x70021ea9, 0x70021ee9, 0x70021fa9, 0x40026000, 0x40826000,
		0x41000010, 0x41010010, 0x41020010, 0x41030010, 0x42000001, 0x42000002, 0x42000006, 0x42000008,
		0x42000018, 0x42000038, 0x42000039, 0x44021800, 0x44421800, 0x44821800, 0x44c21800, 0x45000010,
		0x45010010, 0x45020010, 0x45030010, 0x460208c0, 0x460208c1, 0x460208c2, 0x460208c3, 0x460008c4,
		0x460008c5, 0x460008c6, 0x460008c7, 0x460208d6, 0x46020818, 0x46020819, 0x4602081a, 0x460208dc,
		0x460208dd, 0x4602081e, 0x4602081f, 0x460008e4, 0x460208e8, 0x460208e9, 0x46020830, 0x46020832,
		0x46020834, 0x46020836, 0x468008e0,
	};
	// clang-format on

	// The mnemonic the GNU disassembler prints for a record name.
	std::string GnuMnemonic(const std::string& name)
	{
		// Holds only names the general rule below would get wrong: CVT_W, for instance, would
		// become "cvt.w". ADD_S needs no entry, since lower case with a dot for the underscore
		// already gives "add.s".
		static const std::map<std::string, std::string> renamed = {
			{"CVT_W", "trunc.w.s"}, // the R5900 conversion truncates
			{"CVT_S", "cvt.s.w"},
			{"C_F", "c.f.s"},
			{"C_EQ", "c.eq.s"},
			{"C_LT", "c.lt.s"},
			{"C_LE", "c.le.s"},
			{"PMFHL", "pmfhl.lw"}, // the sa field picks the format
			{"PMTHL", "pmthl.lw"},
		};
		auto it = renamed.find(name);
		if (it != renamed.end())
			return it->second;
		std::string m = name;
		// The cast to unsigned char matters because tolower is undefined for negative values,
		// which a plain char may hold.
		for (char& ch : m)
			ch = ch == '_' ? '.' : (char)std::tolower((unsigned char)ch);
		return m;
	}
} // namespace

TEST(R5900Decode, AgreesWithGnuObjdump)
{
	// objdump is an optional tool, so its absence skips the test and does not fail it.
	if (!KvTest::MipsObjdumpAvailable())
		GTEST_SKIP() << KvTest::MipsObjdump() << " is not installed; the cross-check needs binutils for MIPS";

	const size_t count = sizeof(ObjdumpSample) / sizeof(ObjdumpSample[0]);
	const std::vector<std::string> lines = KvTest::MipsObjdumpLines(std::vector<uint32_t>(ObjdumpSample, ObjdumpSample + count));
	// Words and output lines are paired by position. One missing or extra line would shift all
	// later pairs, so the test stops here if the counts differ.
	ASSERT_EQ(lines.size(), count) << "unexpected objdump output";
	for (size_t i = 0; i < count; ++i)
	{
		const R5900OpcodeRecord& rec = r5900OpcodeLookup(ObjdumpSample[i]);
		// Only the mnemonics are compared; operands in the objdump line play no part.
		EXPECT_EQ(GnuMnemonic(rec.name), KvTest::MipsObjdumpMnemonic(lines[i])) << std::hex << "word 0x" << ObjdumpSample[i];
	}
}

// The flat decode built at start-up gives the walk's record for every word:
// every primary opcode is served by it, and random words over all bits agree.
TEST(R5900Decode, FlatDecodeAgreesWithTheWalk)
{
	// A null records pointer means that this opcode is left to the slower walk, which would still
	// decode correctly, so only this check notices the loss.
	for (uint32_t op = 0; op < 64; ++op)
		EXPECT_NE(r5900DecodeSteps[op].records, nullptr) << "primary " << op << " keeps the walk";
	std::mt19937 rng(20261221);
	// Two million words spread over 64 primary opcodes give about 31,000 for each, enough to reach
	// the nested tables many times.
	for (int i = 0; i < 2000000; ++i)
	{
		const uint32_t code = rng();
		const R5900OpcodeRecord& flat = r5900OpcodeDecode(code);
		const R5900OpcodeRecord& walk = r5900OpcodeWalk(code);
		// The records must be the same object. Equal names would not do, since unknown slots share
		// theirs.
		if (&flat != &walk)
		{
			ADD_FAILURE() << std::hex << "word " << code << ": " << flat.name << " instead of " << walk.name;
			// One mismatch is enough; a broken table could otherwise flood the log with failures.
			break;
		}
	}
	// A COP2 word, primary opcode 18, goes through the public lookup as well, which the loop above
	// does not call.
	EXPECT_EQ(&r5900OpcodeLookup(0x4A000038u), &r5900OpcodeWalk(0x4A000038u));
}
