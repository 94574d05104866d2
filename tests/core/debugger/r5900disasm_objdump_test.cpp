// The disassembler against an independent decoder, GNU objdump for the
// R5900: for every index of every decode table, a representative word is
// disassembled by both and the mnemonics are compared. Operands are not
// compared (objdump prints decimal offsets and "$"-prefixed registers).

#include "debugger/R5900Disassembler.h"
#include "support/MipsObjdump.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace
{
	// Where the two decoders deliberately differ: (our mnemonic, objdump's,
	// why), both after normalising.
	struct KnownDifference
	{
		const char* ours;
		const char* objdump;
		const char* reason;
	};
	const KnownDifference KnownDifferences[] = {
		{"msubw", "pmsubw", "PMSUBW prints \"msubw\", as the debugger always showed it"},
		{"callmsr", "vcallmsr", "VCALLMSR prints \"callmsr\""},
		{"vmulaq", "vmulai", "VMULAi prints \"vmulaq\" (its operand is shown as I)"},
		{"vclip", "vclipw", "VCLIP prints \"vclip\": the w broadcast shows on ft only"},
		{"cvt.w", "trunc.w", "the EE's CVT.W.S always rounds toward zero, which objdump names trunc.w.s"},
		// Encodings the EE does not have, which objdump's MIPS III base decodes.
		{"(unknown)", "jalx", "JALX (primary 29) is a MIPS16 mode switch the R5900 lacks"},
		{"(unknown)", "cfc0", "the EE's COP0 has no control registers"},
		{"(unknown)", "ctc0", "the EE's COP0 has no control registers"},
		{"(unknown)", "wait", "WAIT (C0 function 32) is no EE instruction"},
		{"(unknown)", "round.l", "the EE FPU has no 64-bit conversions"},
		{"(unknown)", "trunc.l", "the EE FPU has no 64-bit conversions"},
		{"(unknown)", "ceil.l", "the EE FPU has no 64-bit conversions"},
		{"(unknown)", "floor.l", "the EE FPU has no 64-bit conversions"},
		{"(unknown)", "cvt.l", "the EE FPU has no 64-bit conversions"},
		{"(unknown)", "round.w", "the EE FPU converts to words only by CVT.W.S"},
		{"(unknown)", "floor.w", "the EE FPU converts to words only by CVT.W.S"},
	};

	// The operand fields besides the table's own index, tried in turn until
	// objdump knows the word (instructions that need zero fields decode only
	// with some of them): rs (or the VU destination mask), rt, rd, sa.
	struct Fields
	{
		uint32_t rs, rt, rd, sa;
	};
	const Fields Patterns[] = {
		{4, 5, 6, 0},
		{0, 5, 6, 3},
		{4, 0, 0, 0},
		{0, 0, 6, 0},
		{4, 5, 0, 0},
		{0, 0, 0, 0},
		{4, 5, 31, 0},
		{15, 5, 6, 0},
		{15, 0, 0, 0},
		{0, 5, 0, 0},
		{4, 0, 6, 0},
		{14, 5, 6, 0},
		{5, 5, 0, 0},
	};

	uint32_t Encode(uint32_t op, const Fields& f, uint32_t funct)
	{
		return op << 26 | f.rs << 21 | f.rt << 16 | f.rd << 11 | f.sa << 6 | funct;
	}

	// One decode table: its name, size and the word for (index, fields).
	struct SweepTable
	{
		const char* name;
		uint32_t size;
		uint32_t (*word)(uint32_t index, Fields f);
		const R5900OpcodeRecord* records; // null for the COP2 tables
	};

	const R5900OpcodeTables& T = r5900OpcodeTables;
	const SweepTable Tables[] = {
		{"Standard", 64, [](uint32_t i, Fields f) { return Encode(i, f, 0) | (f.rd << 11) | 0x10; }, T.Standard},
		{"SPECIAL", 64, [](uint32_t i, Fields f) { return Encode(0, f, i); }, T.SPECIAL},
		{"REGIMM", 32, [](uint32_t i, Fields f) { f.rt = i; return Encode(1, f, 0) | 0x10; }, T.REGIMM},
		{"MMI", 64, [](uint32_t i, Fields f) { return Encode(28, f, i); }, T.MMI},
		{"MMI0", 32, [](uint32_t i, Fields f) { f.sa = i; return Encode(28, f, 8); }, T.MMI0},
		{"MMI1", 32, [](uint32_t i, Fields f) { f.sa = i; return Encode(28, f, 40); }, T.MMI1},
		{"MMI2", 32, [](uint32_t i, Fields f) { f.sa = i; return Encode(28, f, 9); }, T.MMI2},
		{"MMI3", 32, [](uint32_t i, Fields f) { f.sa = i; return Encode(28, f, 41); }, T.MMI3},
		{"COP0", 32, [](uint32_t i, Fields f) { f.rs = i; return Encode(16, f, 0); }, T.COP0},
		{"BC0", 4, [](uint32_t i, Fields f) { f.rs = 8; f.rt = i; return Encode(16, f, 0) | 0x10; }, T.COP0_BC0},
		{"C0", 64, [](uint32_t i, Fields f) { f.rs = 16; return Encode(16, f, i); }, T.COP0_C0},
		{"COP1", 32, [](uint32_t i, Fields f) { f.rs = i; return Encode(17, f, 0); }, T.COP1},
		{"BC1", 32, [](uint32_t i, Fields f) { f.rs = 8; f.rt = i; return Encode(17, f, 0) | 0x10; }, T.COP1_BC1},
		{"S", 64, [](uint32_t i, Fields f) { f.rs = 16; return Encode(17, f, i); }, T.COP1_S},
		{"W", 64, [](uint32_t i, Fields f) { f.rs = 20; return Encode(17, f, i); }, T.COP1_W},
		{"COP2", 32, [](uint32_t i, Fields f) { f.rs = i; return Encode(18, f, 0); }, nullptr},
		{"BC2", 4, [](uint32_t i, Fields f) { f.rs = 8; f.rt = i; return Encode(18, f, 0) | 0x10; }, nullptr},
		{"COP2 special 1", 64, [](uint32_t i, Fields f) { f.rs = 16 | (f.rs & 15); return Encode(18, f, i); }, nullptr},
		{"COP2 special 2", 128, [](uint32_t i, Fields f) { f.rs = 16 | (f.rs & 15); f.sa = i >> 2; return Encode(18, f, 60 | (i & 3)); }, nullptr},
	};

	const char* const Unknown = "(unknown)";

	bool EndsWith(const std::string& s, const std::string& tail)
	{
		return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
	}

	// The mnemonic of either decoder's text: lower case, without ".s" and
	// without a VU destination suffix; the unknown texts of both as one.
	std::string Normalise(std::string text)
	{
		const size_t end = text.find_first_of("\t ");
		std::string m = text.substr(0, end);
		if (m == "?????" || m == "MMI" || m == "COP0" || m == "FPU" || m == "COP2" || m == ".word" || m == "c0" ||
			m == "c1" || m == "c2" || m == "cop0" || m == "cop1" || m == "cop2")
			return Unknown;
		for (char& c : m)
			c = char(std::tolower((unsigned char)c));
		// PABSW and PABSH glue their first register to the mnemonic.
		if (const size_t comma = m.find(','); comma != std::string::npos)
		{
			m.erase(comma);
			for (const char* reg : disasmGprNames)
				if (EndsWith(m, reg))
				{
					m.erase(m.size() - std::string(reg).size());
					break;
				}
		}
		if (EndsWith(m, ".s"))
			m.erase(m.size() - 2);
		const size_t dot = m.rfind('.');
		if (m[0] == 'v' && dot != std::string::npos && m.find_first_not_of("xyzw", dot + 1) == std::string::npos)
			m.erase(dot);
		return m;
	}

	std::string Ours(uint32_t word)
	{
		std::string text;
		r5900DisassembleWord(text, word, 0x1000);
		return text;
	}
} // namespace

TEST(R5900DisassemblerSweep, AgreesWithGnuObjdump)
{
	if (!KvTest::MipsObjdumpAvailable())
		GTEST_SKIP() << KvTest::MipsObjdump() << " is not installed (binutils for MIPS): the sweep needs it";

	// Every table index with every field pattern, in one file.
	struct Probe
	{
		const SweepTable* table;
		uint32_t index;
		uint32_t word;
	};
	std::vector<Probe> probes;
	for (const SweepTable& table : Tables)
		for (uint32_t index = 0; index < table.size; ++index)
		{
			// Sub-table records are swept through their own tables.
			if (table.records && table.records[index].subTable)
				continue;
			for (const Fields& f : Patterns)
				probes.push_back({&table, index, table.word(index, f)});
		}

	std::vector<uint32_t> words;
	for (const Probe& p : probes)
		words.push_back(p.word);
	std::vector<std::string> theirs = KvTest::MipsObjdumpLines(words, "-M no-aliases");
	ASSERT_EQ(theirs.size(), probes.size()) << "unexpected objdump output";
	for (std::string& line : theirs)
		line = KvTest::MipsObjdumpMnemonic(line);

	// Per index, the first pattern objdump knows decides; an index it knows
	// with no pattern compares as unknown.
	std::set<std::string> usedDifferences;
	size_t compared = 0;
	for (size_t i = 0; i < probes.size();)
	{
		const Probe& first = probes[i];
		size_t pick = i;
		for (size_t j = i; j < probes.size() && probes[j].table == first.table && probes[j].index == first.index; ++j)
			if (Normalise(theirs[j]) != Unknown)
			{
				pick = j;
				break;
			}
		const std::string ours = Normalise(Ours(probes[pick].word));
		const std::string objdump = Normalise(theirs[pick]);
		++compared;
		if (ours != objdump)
		{
			bool known = false;
			for (const KnownDifference& d : KnownDifferences)
				if (ours == d.ours && objdump == d.objdump)
				{
					known = true;
					usedDifferences.insert(std::string(d.ours) + "/" + d.objdump);
				}
			EXPECT_TRUE(known) << first.table->name << " index " << first.index << std::hex << " word 0x" << probes[pick].word
							   << ": ours \"" << Ours(probes[pick].word) << "\", objdump \"" << theirs[pick] << "\"";
		}
		while (i < probes.size() && probes[i].table == first.table && probes[i].index == first.index)
			++i;
	}
	EXPECT_GT(compared, 600u);
	for (const KnownDifference& d : KnownDifferences)
		EXPECT_TRUE(usedDifferences.count(std::string(d.ours) + "/" + d.objdump)) << "stale entry " << d.ours << " / " << d.objdump;
}
