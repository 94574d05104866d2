// The disassembly entries over code assembled by GNU as: how a function is
// split into runs, macros, data and gaps, the branch lanes, the data lines,
// the content hash and the instruction text splitter.

#include "debugger/DisassemblyEntry.h"

#include "support/DisassemblyFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using KvTest::DisassemblyFixture;

namespace
{
	using Lines = std::vector<std::string>;

	struct Block
	{
		// The offset counts bytes from Base. The size is in bytes too and may be 0 or run past the
		// end of the function.
		uint32_t offset, size;
		DataType type;
	};

	class DisassemblyEntries : public DisassemblyFixture
	{
	protected:
		// The function over the assembled words, with the data blocks added first.
		std::unique_ptr<DisassemblyFunctionEntry> Function(const std::string& source, const std::vector<Block>& blocks = {})
		{
			const size_t words = Assemble(source);
			EXPECT_GT(words, 0u) << source;
			for (const Block& block : blocks)
				symbolMap.AddData(Base + block.offset, block.size, block.type);
			return std::make_unique<DisassemblyFunctionEntry>(&cpu, Base, uint32_t(words * 4));
		}

		std::unique_ptr<DisassemblyDataEntry> Data(const std::string& bytes, DataType type)
		{
			StoreBytes(Base, bytes);
			return std::make_unique<DisassemblyDataEntry>(&cpu, Base, uint32_t(bytes.size()), type);
		}
	};
} // namespace

TEST_F(DisassemblyEntries, FunctionSplitIntoRunsMacrosDataAndGaps)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	// A LUI joins the next instruction into one line only when that is of a known kind and names
	// the LUI's register in both its register fields, no branch lands on it, the LUI is not in a
	// delay slot and no data block starts between them. The low half is sign-extended except for
	// ori: 0x1234 with 0x8000 gives 0x12348000 by ori but 0x12338000 by addiu.
	const struct
	{
		const char* what;
		const char* source;
		// Blocks need not lie on word boundaries. A 3-byte block at offset 4 leaves one byte at 7,
		// shown as .align 4; a block at offset 6 leaves the bytes at 4 and 5, shown as .byte
		// because code needs whole words. A block of 0x100 bytes at offset 4 of an 8-byte function
		// is cut to the 4 bytes left.
		std::vector<Block> blocks;
		Lines lines;
	} cases[] = {
		{"li from addiu", "lui $t0, 0x0010\n addiu $t0, $t0, -16\n nop", {}, {"li t0,0x000FFFF0", "nop"}},
		{"addiu into another register", "lui $t0, 0x0010\n addiu $t1, $t0, -16", {},
			{"lui t0,0x0010", "addiu t1,t0,0xFFF0"}},
		{"li from ori, unsigned", "lui $a0, 0x1234\n ori $a0, $a0, 0x8000", {}, {"li a0,0x12348000"}},
		{"li from addiu, signed", "lui $a0, 0x1234\n addiu $a0, $a0, -32768", {}, {"li a0,0x12338000"}},
		{"lw", "lui $v0, 0x0020\n lw $v0, 0x10($v0)\n nop", {}, {"lw v0,0x00200010", "nop"}},
		{"the other loads and stores", "lui $at, 0x0030\n sw $at, -4($at)\n lui $a1, 0x0030\n lbu $a1, 1($a1)\n"
									   "lui $a1, 0x0030\n sh $a1, 2($a1)\n lui $a1, 0x0030\n lhu $a1, 2($a1)\n lui $a1, 0x0030\n lb $a1, 3($a1)\n"
									   "lui $a1, 0x0030\n lh $a1, 4($a1)\n lui $a1, 0x0030\n sb $a1, 5($a1)",
			{},
			{"sw at,0x002FFFFC", "lbu a1,0x00300001", "sh a1,0x00300002", "lhu a1,0x00300002", "lb a1,0x00300003",
				"lh a1,0x00300004", "sb a1,0x00300005"}},
		{"load through another register", "lui $t0, 0x0010\n lw $t0, 0($t1)", {}, {"lui t0,0x0010", "lw t0,0x0000(t1)"}},
		{"a second instruction outside the table", "lui $t0, 0x0010\n andi $t0, $t0, 1", {},
			{"lui t0,0x0010", "andi t0,t0,0x0001"}},
		{"the second word is a branch target", "b skip\n nop\n lui $t0, 0x10\nskip: addiu $t0, $t0, 1", {},
			{"beq zero,zero,0x0010000C", "nop", "lui t0,0x0010", "addiu t0,t0,0x0001"}},
		{"the LUI in a delay slot", "b end\n lui $t0, 0x10\n addiu $t0, $t0, 1\nend: nop", {},
			{"beq zero,zero,0x0010000C", "lui t0,0x0010", "addiu t0,t0,0x0001", "nop"}},
		{"the second word starts a data block", "lui $t0, 0x10\n addiu $t0, $t0, 1", {{4, 4, DATATYPE_WORD}},
			{"lui t0,0x0010", ".word 0x25080001"}},
		{"an odd-sized block, then alignment", "nop\n .byte 1, 2, 3, 4\n nop", {{4, 3, DATATYPE_BYTE}},
			{"nop", ".byte 0x01,0x02,0x03", ".align 4", "nop"}},
		{"a block starting inside a word", "nop\n .byte 1, 2, 3, 4\n nop", {{6, 2, DATATYPE_HALFWORD}},
			{"nop", ".byte 0x01,0x02", ".half 0x0403", "nop"}},
		{"a block of no bytes", "nop\n nop", {{4, 0, DATATYPE_WORD}}, {"nop", "nop"}},
		{"a block past the function's end is cut there", "nop\n nop", {{4, 0x100, DATATYPE_WORD}},
			{"nop", ".word 0x00000000"}},
	};
	for (const auto& c : cases)
	{
		// Blocks and words of the previous case would otherwise show up in this one.
		symbolMap.Clear();
		std::fill(cpu.memory.begin(), cpu.memory.end(), 0);
		const auto function = Function(c.source, c.blocks);
		EXPECT_EQ(LinesOf(*function), c.lines) << c.what;
	}
}

TEST_F(DisassemblyEntries, MacroLinesCarryTheirAddressAndLabel)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	const auto function = Function("lui $t0, 0x0010\n addiu $t0, $t0, -16\n lui $v0, 0x0020\n lw $v0, 0x10($v0)\n nop");
	// Five instructions give three lines: the pairs at offsets 0 and 8 take one each, and the last
	// nop stands at 16.
	ASSERT_EQ(function->LineCount(), 3);
	EXPECT_EQ(function->LineAddress(1), Base + 8);
	EXPECT_EQ(function->LineAddress(2), Base + 16) << "the instruction after the pair starts the next run";

	DisassemblyLineInfo li{}, lw{};
	ASSERT_TRUE(function->Disassemble(Base, li, true));
	EXPECT_EQ(li.type, DISTYPE_MACRO);
	EXPECT_EQ(li.totalSize, 8u);
	EXPECT_EQ(li.info.address, Base);
	EXPECT_TRUE(li.info.hasRelevantAddress);
	EXPECT_EQ(li.info.relevantAddress, 0x000FFFF0u);
	EXPECT_FALSE(li.info.isDataAccess);

	// The label is added after the function was built and still appears, since names are looked up
	// when a line is disassembled.
	symbolMap.AddLabel("g_table", 0x00200010, 0);
	ASSERT_TRUE(function->Disassemble(Base + 8, lw, true));
	EXPECT_EQ(Text(lw), "lw v0,g_table");
	EXPECT_TRUE(lw.info.isDataAccess);
	EXPECT_EQ(lw.info.dataAddress, 0x00200010u);
	EXPECT_EQ(lw.info.dataSize, 4u);
	ASSERT_TRUE(function->Disassemble(Base + 8, lw, false));
	EXPECT_EQ(Text(lw), "lw v0,0x00200010");

	EXPECT_FALSE(function->Disassemble(Base + 4, lw, true)) << "the second word of a macro starts no line";
	// With the flag true, an address inside a macro gives that macro's line. With false it matches
	// no start and gives 0, the same as for the first line, so the result alone does not tell a
	// miss.
	EXPECT_EQ(function->LineIndexOf(Base + 12, true), 1);
	EXPECT_EQ(function->LineIndexOf(Base + 12, false), 0);
	EXPECT_EQ(function->LineIndexOf(Base + 16, false), 2);
}

TEST_F(DisassemblyEntries, BranchLinesOfAFunctionOnSixteenLanes)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	std::string overlapping;
	// Each round adds a branch and its delay slot, 8 bytes, so the label lies at 17 * 8 = 136 and
	// each of the lines reaches down to it.
	for (int i = 0; i < 17; ++i)
		overlapping += "b end\n nop\n";
	overlapping += "end: jr $ra\n nop";
	const struct
	{
		const char* what;
		std::string source;
		// A lane whose line ends exactly where the next one begins is still taken. In the nested
		// case the branch at 16 cannot use lane 0, whose line ends at 16, but can use lane 1,
		// whose line ended at 8.
		std::vector<BranchLine> lines;
	} cases[] = {
		{"seventeen overlapping: the last overlaps on lane 0", overlapping,
			[] {
				std::vector<BranchLine> lines;
				// Branches 0 to 15 get a lane each; the last finds none free and is put on lane 0.
				for (int i = 0; i < 17; ++i)
					lines.push_back({Base + 8 * uint32_t(i), Base + 136, LINE_DOWN, i < 16 ? i : 0});
				return lines;
			}()},
		{"nested lines take the next lane, a freed lane is taken again",
			"top: b out\n nop\n b top\n nop\nout: b last\n nop\n nop\nlast: nop",
			{{Base, Base + 16, LINE_DOWN, 0}, {Base, Base + 8, LINE_UP, 1}, {Base + 16, Base + 28, LINE_DOWN, 1}}},
		{"a lane is free only once its line ended below the next one",
			"b l1\n nop\nl1: b l2\n nop\nl2: nop\n nop\n b l3\n nop\nl3: nop",
			{{Base, Base + 8, LINE_DOWN, 0}, {Base + 8, Base + 16, LINE_DOWN, 1}, {Base + 24, Base + 32, LINE_DOWN, 0}}},
		{"no arrows for calls, register jumps or targets outside", "bal x\n nop\nx: jr $ra\n nop\n b .+64\n nop\n beq $a0, $a1, x\n nop",
			{{Base + 8, Base + 24, LINE_UP, 0}}},
	};
	for (const auto& c : cases)
	{
		std::fill(cpu.memory.begin(), cpu.memory.end(), 0);
		const auto function = Function(c.source);
		std::vector<BranchLine> lines;
		function->GetBranchLines(Base, 0x1000, lines);
		ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
		for (size_t i = 0; i < lines.size(); ++i)
		{
			// The first address is the lower one whichever way the branch goes, and the direction
			// tells which end is the branch: a branch at 8 back to 0 is expected as 0, 8, up.
			EXPECT_EQ(lines[i].first, c.lines[i].first) << c.what << " line " << i;
			EXPECT_EQ(lines[i].second, c.lines[i].second) << c.what << " line " << i;
			EXPECT_EQ(lines[i].direction, c.lines[i].direction) << c.what << " line " << i;
			EXPECT_EQ(lines[i].lane, c.lines[i].lane) << c.what << " line " << i;
		}
	}
}

TEST_F(DisassemblyEntries, BranchLinesAskedForARange)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	// The plain branches stand at 0 (to 8) and at 20 (to 28). The bal at 32 is a call and the beq
	// at 40 leaves the function, so the function draws no line for either.
	const std::string source = "b a\n nop\na: nop\n nop\n nop\n b c\n nop\nc: nop\n bal c\n nop\n beq $a0, $a1, .-0x100\n nop";
	const auto function = Function(source);
	std::vector<BranchLine> lines;
	// The range 12 to 16 falls between the two lines; the next one, 8 to 20, touches the end of
	// the first and the start of the second.
	function->GetBranchLines(Base + 12, 4, lines);
	EXPECT_TRUE(lines.empty()) << "both lines lie wholly outside [start, start + size]";
	function->GetBranchLines(Base + 8, 12, lines);
	EXPECT_EQ(lines.size(), 2u) << "touching an end counts";

	// A run gives every plain branch in the asked part, any target, on lanes in order.
	DisassemblyOpcodeEntry run(&cpu, Base, 12);
	lines.clear();
	// Asking from Base + 4 leaves out the branch at 0, though its line reaches to 8: a run picks
	// by where the branch stands, the function by where the line lies. The 12 given to the run
	// counts instructions, not bytes.
	run.GetBranchLines(Base + 4, 0x1000, lines);
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0].first, Base + 20);
	EXPECT_EQ(lines[0].second, Base + 28);
	EXPECT_EQ(lines[0].lane, 0);
	EXPECT_EQ(lines[1].first, Base + 40 - 0x100);
	EXPECT_EQ(lines[1].second, Base + 40);
	EXPECT_EQ(lines[1].direction, LINE_UP);
	EXPECT_EQ(lines[1].lane, 1);
}

TEST_F(DisassemblyEntries, DataLines)
{
	const std::string words20(80, '\0');
	std::string labelled(8, '\0');
	labelled[0] = 0x40, labelled[2] = 0x10; // 0x00100040
	const struct
	{
		const char* what;
		// A text with a zero in it is built with an explicit length, because the constructor from
		// a literal alone would stop at that zero and make the block too short.
		std::string bytes;
		DataType type;
		// A zero at the very end of a text is printed as 0, one inside it as 0x00. The long text
		// breaks after 27 characters, and a byte that no longer fits moves on whole: 26 letters
		// fill one line and 0x01 opens the next.
		Lines lines;
		std::vector<uint32_t> sizes;
	} cases[] = {
		{"text, newline and the final zero", std::string("ABC\n\0", 5), DATATYPE_ASCII, {".ascii \"ABC\",0x0A,0"}, {5}},
		{"a zero inside, then a character", std::string("A\0B", 3), DATATYPE_ASCII, {".ascii \"A\",0x00\"B\""}, {3}},
		{"a long text closes its quote and reopens it", std::string(40, 'x'), DATATYPE_ASCII,
			{".ascii \"" + std::string(27, 'x') + "\"", ".ascii \"" + std::string(13, 'x') + "\""}, {27, 13}},
		{"a byte that does not fit starts the next line", std::string(26, 'a') + "\x01\x02", DATATYPE_ASCII,
			{".ascii \"" + std::string(26, 'a') + "\"", ".ascii 0x01,0x02"}, {26, 2}},
		{"bytes, six to a line", "\x01\x02\x03\x04\x05\x06\x07", DATATYPE_BYTE,
			{".byte 0x01,0x02,0x03,0x04,0x05,0x06", ".byte 0x07"}, {6, 1}},
		{"halfwords, four to a line", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", DATATYPE_HALFWORD,
			{".half 0x0201,0x0403,0x0605,0x0807", ".half 0x0A09"}, {8, 2}},
		{"a halfword block's odd tail as a byte", "\x01\x02\x03", DATATYPE_HALFWORD, {".half 0x0201,0x03"}, {3}},
		{"twenty words as lines of two", words20, DATATYPE_WORD, Lines(10, ".word 0x00000000,0x00000000"),
			std::vector<uint32_t>(10, 8)},
		{"a word with a label", labelled, DATATYPE_WORD, {".word entry,0x00000000"}, {8}},
	};
	symbolMap.AddLabel("entry", 0x00100040, 0);
	for (const auto& c : cases)
	{
		const auto data = Data(c.bytes, c.type);
		EXPECT_EQ(LinesOf(*data), c.lines) << c.what;
		std::vector<uint32_t> sizes;
		uint32_t address = Base;
		for (int i = 0; i < data->LineCount(); ++i)
		{
			// Each line must start where the sizes so far end, which rules out gaps and overlaps.
			EXPECT_EQ(data->LineAddress(i), address) << c.what;
			DisassemblyLineInfo line{};
			data->Disassemble(data->LineAddress(i), line, true);
			EXPECT_EQ(line.type, DISTYPE_DATA);
			sizes.push_back(line.totalSize);
			address += line.totalSize;
		}
		EXPECT_EQ(sizes, c.sizes) << c.what;
		EXPECT_EQ(address, Base + c.bytes.size()) << c.what << ": the lines cover the block exactly";
	}
}

TEST_F(DisassemblyEntries, DataLineIndexAndStarts)
{
	const auto data = Data(std::string(13, 'b'), DATATYPE_BYTE); // lines at +0, +6, +12
	DisassemblyLineInfo line{};
	EXPECT_EQ(data->LineIndexOf(Base - 1, true), 0);
	EXPECT_EQ(data->LineIndexOf(Base + 7, false), 1);
	EXPECT_EQ(data->LineIndexOf(Base + 12, true), 2);
	EXPECT_FALSE(data->Disassemble(Base + 7, line, true)) << "inside a line, not at its start";
	EXPECT_TRUE(data->Disassemble(Base + 6, line, true));

	DisassemblyDataEntry unknown(&cpu, Base, 4, DATATYPE_NONE);
	EXPECT_EQ(unknown.LineCount(), 1);
	EXPECT_FALSE(unknown.Disassemble(Base, line, true)) << "a block of no known type has no directive";
}

TEST_F(DisassemblyEntries, RecheckRebuildsOnlyWhenTheHashChanged)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	const auto function = Function("lui $t0, 0x0010\n addiu $t0, $t0, 1\n nop");
	ASSERT_EQ(LinesOf(*function), (Lines{"li t0,0x00100001", "nop"}));

	// Swapped words keep the word sum: nothing is rebuilt, the old lines stay.
	const uint32_t lui = cpu.Read32(Base), addiu = cpu.Read32(Base + 4);
	cpu.Store32(Base, addiu);
	cpu.Store32(Base + 4, lui);
	function->Recheck();
	EXPECT_EQ(LinesOf(*function), (Lines{"li t0,0x00100001", "nop"}));

	cpu.Store32(Base, lui);
	// Bit 16 starts the target register field, so adding 1 there turns t0 (8) into t1 (9). The sum
	// changes, the lines are rebuilt, and the pair no longer names a single register, so it
	// splits.
	cpu.Store32(Base + 4, addiu + (1 << 16)); // addiu t1, t0, 1
	function->Recheck();
	EXPECT_EQ(LinesOf(*function), (Lines{"lui t0,0x0010", "addiu t1,t0,0x0001", "nop"}));

	const auto data = Data("ABCD", DATATYPE_ASCII);
	// Only memory changes here; the entry learns of it in Recheck, where the word 0x44434241 has
	// become 0x0A434241.
	cpu.memory[Base + 3] = '\n';
	data->Recheck();
	EXPECT_EQ(LinesOf(*data), (Lines{".ascii \"ABC\",0x0A"}));
}

TEST_F(DisassemblyEntries, MemoryHash)
{
	constexpr uint32_t Seed = 0xBACD7814;
	cpu.Store32(Base, 1);
	cpu.Store32(Base + 4, 2);
	cpu.Store32(Base + 8, 0xFFFFFFFF);
	cpu.Store32(Base + 12, 0x45328800);
	const struct
	{
		// The hash is the seed plus the words read, in 32 bits. A size of 5 takes the words at 0
		// and 4. With 0xFFFFFFFF and 0x45328800 the sum wraps round to 0x00000013. From Base + 2
		// the bytes are 0, 0, 2, 0, which is 0x00020000.
		uint32_t start, size, hash;
	} cases[] = {
		{Base, 0, Seed},
		{Base, 8, Seed + 3},
		{Base, 5, Seed + 3},                           // the word at start + 4 is still below the end
		{Base + 8, 8, Seed + 0xFFFFFFFF + 0x45328800}, // 32-bit wrap
		{0x10, 8, Seed + 2 * 0xFFFFFFFFu},             // invalid: all ones
		{Base + 2, 4, Seed + 0x00020000},              // unaligned: the bytes at start .. start + 3
		{0xFFFFFFFC, 16, Seed + 0xFFFFFFFF},           // the top: no wrap to address 0
	};
	for (const auto& c : cases)
		EXPECT_EQ(ComputeMemoryHash(&cpu, c.start, c.size), c.hash) << std::hex << c.start << " " << c.size;
}

TEST_F(DisassemblyEntries, SplitInstructionText)
{
	symbolMap.AddLabel("loop", 0x00100010, 0);
	const struct
	{
		// The tab ends the mnemonic, so padding before it stays, as in psllh. A leading part in
		// parentheses is dropped, and without its closing one both results are empty. Spaces in
		// the operands go. Only the first ->$ is turned into a label or a plain address; ->ra has
		// no $ and stays.
		const char* text;
		bool symbols;
		const char* mnemonic;
		const char* operands;
	} cases[] = {
		{"nop", true, "nop", ""},
		{"addiu\tsp, sp, 0xFFF0", true, "addiu", "sp,sp,0xFFF0"},
		{"beq\tzero, zero, ->$0x00100010", false, "beq", "zero,zero,0x00100010"},
		{"beq\tzero, zero, ->$0x00100010", true, "beq", "zero,zero,loop"},
		{"bne\ta0, a1, ->$0x00100014", true, "bne", "a0,a1,0x00100014"},
		{"j\t->$0x00100010 ->$0x00100010", true, "j", "loop->$0x00100010"},
		{"jr\t->ra", true, "jr", "->ra"},
		{"(cop2) vadd.xyz\tvf1, vf2", true, " vadd.xyz", "vf1,vf2"},
		{"(unclosed", true, "", ""},
		{"psllh   \tv0, v1, 0x02", true, "psllh   ", "v0,v1,0x02"},
	};
	for (const auto& c : cases)
	{
		// The old contents must be replaced even when the result is empty, as with the operands of
		// nop.
		std::string mnemonic = "old", operands = "old";
		SplitInstructionText(c.text, c.symbols, mnemonic, operands);
		EXPECT_EQ(mnemonic, c.mnemonic) << c.text;
		EXPECT_EQ(operands, c.operands) << c.text;
	}
}

TEST_F(DisassemblyEntries, ReadsPastTheEndOfMemoryCountAsAllOnes)
{
	constexpr uint32_t End = KvTest::FakeDebugInterface::MemorySize;
	// Words from an unaligned start across the end of memory: the bytes
	// before it, then the all-ones value of invalid ones.
	DisassemblyDataEntry words(&cpu, End - 3, 8, DATATYPE_WORD);
	// The first word has three zero bytes from memory and a fourth past the end that reads as
	// 0xFF; being the highest byte, it gives 0xFF000000.
	EXPECT_EQ(LinesOf(words), (Lines{".word 0xFF000000,0xFFFFFFFF"}));
	EXPECT_EQ(ComputeMemoryHash(&cpu, End - 3, 8), 0xBACD7814u + 0xFF000000u + 0xFFFFFFFFu);

	// Two words lie before the end of memory and two after it. Each still gets a line, and the one
	// at End is the first invalid word.
	DisassemblyFunctionEntry function(&cpu, End - 8, 16);
	EXPECT_EQ(function.LineCount(), 4);
	DisassemblyLineInfo line{};
	ASSERT_TRUE(function.Disassemble(End, line, true));
	EXPECT_EQ(line.info.cpu, nullptr) << "an invalid word has no analysis";
}
