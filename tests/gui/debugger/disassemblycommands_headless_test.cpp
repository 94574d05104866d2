// The disassembly view's commands without a window: the disassembled text
// of a selection, the copied words, the function edits and Jump to Cursor,
// over assembled code in a fake CPU and the real symbol map.
#include "gui/debugger/CpuRunControl.h"
#include "gui/debugger/DisassemblyCommands.h"

#include "support/DisassemblyFixture.h"

#include "debugger/DisassemblyLineCache.h"

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	struct DisassemblyCommandsTest : DisassemblyFixture
	{
		DisassemblyLineCache cache{&cpu};

		std::string Range(uint32_t start, uint32_t size, bool displaySymbols = true)
		{
			return DisassembleRange(cache, cpu, symbolMap, start, size, displaySymbols);
		}
	};

	// A branch over two lines to an unlabelled target, then a return.
	const char* const BranchProgram = "nop\n"                 // 00100000
									  "beq $a0, $a1, .+0xC\n" // 00100004, to 00100010
									  "nop\n"                 // 00100008
									  "nop\n"                 // 0010000C
									  "nop\n"                 // 00100010
									  "jr $ra\n"              // 00100014
									  "nop\n";                // 00100018
} // namespace

TEST_F(DisassemblyCommandsTest, DisassembleRangeHeadingsAndBranchNames)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	ASSERT_EQ(Assemble(BranchProgram), 7u);
	cpu.SetRegister32(31, Base + 0x18);
	const std::string nop = "\tnop\t\r\n";
	const std::string beq = "\tbeq\ta0,a1,pos_00100010\r\n";
	const std::string target = "pos_00100010:\r\n\r\n";

	struct Case
	{
		const char* what;
		const char* function; // a function "main" over the program
		const char* label;    // a label "here" at 0010000C
		bool displaySymbols;
		uint32_t start, size;
		std::string expected;
	} cases[] = {
		{"target outside the range: no heading", nullptr, nullptr, true, Base, 12, nop + beq + nop},
		{"target inside the range: an empty line before its heading", nullptr, nullptr, true, Base, 0x14,
			nop + beq + nop + nop + "\r\n" + target + nop},
		{"no empty line after a line under a symbol heading", nullptr, "here", true, Base, 0x14,
			nop + beq + nop + "\r\nhere:\r\n\r\n" + nop + target + nop},
		{"a labelled function's heading first", "main", nullptr, true, Base, 0x14,
			"main:\r\n\r\n" + nop + beq + nop + nop + "\r\n" + target + nop},
		{"symbols off: no symbol headings, the target still named", nullptr, "here", false, Base, 0x14,
			nop + beq + nop + nop + "\r\n" + target + nop},
		// Its target (ra's value) gets a heading, but its operand keeps its name.
		{"a jump through a register left alone", nullptr, nullptr, true, Base + 0x14, 8,
			"\tjr\t->ra\r\n\r\npos_00100018:\r\n\r\n" + nop},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		symbolMap.Clear();
		if (c.function)
			symbolMap.AddFunction(c.function, Base, 0x1C, 0);
		if (c.label)
			symbolMap.AddLabel(c.label, Base + 0xC, 0);
		symbolMap.SortSymbols();
		cache.Clear();
		const std::string text = Range(c.start, c.size, c.displaySymbols);
		EXPECT_EQ(text, c.expected);
		for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
			EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a line end without CR at " << i;
	}
}

TEST_F(DisassemblyCommandsTest, TheFirstLineAsATargetHasNoEmptyLineBefore)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	ASSERT_EQ(Assemble("nop\n nop\n bne $a0, $zero, .-8\n nop"), 4u);
	EXPECT_EQ(Range(Base, 0x10), "pos_00100000:\r\n\r\n\tnop\t\r\n\tnop\t\r\n\tbne\ta0,zero,pos_00100000\r\n\tnop\t\r\n");
}

TEST_F(DisassemblyCommandsTest, RangesEndAtTheTopOfTheAddressSpace)
{
	// Unreadable memory: failure lines, all-ones words, and no wrap to 0.
	const std::string text = Range(0xFFFFFFF8, 8);
	EXPECT_FALSE(text.empty());
	EXPECT_EQ(InstructionWordsText(cpu, 0xFFFFFFFC, 0xFFFFFFFF), "FFFFFFFF");
	EXPECT_EQ(InstructionWordsText(cpu, 0xFFFFFFF8, 0xFFFFFFFF), "FFFFFFFF\r\nFFFFFFFF");
}

TEST_F(DisassemblyCommandsTest, InstructionWordsAsHex)
{
	cpu.Store32(Base, 0x24080001);
	cpu.Store32(Base + 4, 0x00000000);
	EXPECT_EQ(InstructionWordsText(cpu, Base, Base + 4), "24080001"); // no line end after the last
	EXPECT_EQ(InstructionWordsText(cpu, Base, Base + 8), "24080001\r\n00000000");

	// A data line is copied as the words in memory, not as its text.
	cpu.Store32(Base + 0x20, 0x64636261);
	cpu.Store32(Base + 0x24, 0x00676665);
	symbolMap.AddData(Base + 0x20, 8, DATATYPE_ASCII);
	EXPECT_EQ(InstructionWordsText(cpu, Base + 0x20, Base + 0x28), "64636261\r\n00676665");
}

TEST_F(DisassemblyCommandsTest, AddFunctionHere)
{
	// Inside a function: split at the cursor.
	symbolMap.AddFunction("outer", 0x1000, 0x40, 0);
	symbolMap.SortSymbols();
	FunctionEdit edit = AddFunctionHere(symbolMap, cache, 0x1010, 0x1010, 0x1014);
	EXPECT_TRUE(edit.symbolsChanged);
	EXPECT_EQ(edit.status, "");
	EXPECT_EQ(symbolMap.GetFunctionSize(0x1000), 0x10u);
	EXPECT_EQ(symbolMap.GetFunctionSize(0x1010), 0x30u);
	EXPECT_EQ(symbolMap.GetLabelText(0x1010), "u_un_00001010");
	EXPECT_EQ(symbolMap.GetFunctionStart(0x103C), 0x1010u);

	// On a function's first line: only the warning.
	edit = AddFunctionHere(symbolMap, cache, 0x1010, 0x1010, 0x1014);
	EXPECT_FALSE(edit.symbolsChanged);
	EXPECT_EQ(edit.status, "WARNING: There's already a function entry point at this adress");
	EXPECT_EQ(symbolMap.GetFunctionSize(0x1010), 0x30u);
	EXPECT_EQ(symbolMap.GetFunctionSize(0x1000), 0x10u);
}

TEST_F(DisassemblyCommandsTest, AddFunctionOutsideAnyMakesTheSelectionOneAndClearsTheCache)
{
	cache.Analyze(Base, 0x40);
	ASSERT_NE(cache.FindEntryContaining(Base + 8), nullptr);
	const FunctionEdit edit = AddFunctionHere(symbolMap, cache, Base + 8, Base + 4, Base + 0x10);
	EXPECT_TRUE(edit.symbolsChanged);
	EXPECT_EQ(symbolMap.GetFunctionStart(Base + 8), Base + 4);
	EXPECT_EQ(symbolMap.GetFunctionSize(Base + 4), 0xCu);
	EXPECT_EQ(symbolMap.GetLabelText(Base + 4), "u_un_00100004");
	// The next question files the new function's lines.
	EXPECT_EQ(cache.FindEntryContaining(Base + 8), nullptr);
}

TEST_F(DisassemblyCommandsTest, RemoveFunction)
{
	// Directly after another function: that one absorbs it.
	symbolMap.AddFunction("first", 0x1000, 0x10, 0);
	symbolMap.AddFunction("second", 0x1010, 0x20, 0);
	// Behind a gap: just removed.
	symbolMap.AddFunction("third", 0x1040, 0x10, 0);
	symbolMap.SortSymbols();
	cache.Analyze(Base, 0x40);

	FunctionEdit edit = RemoveFunctionAt(symbolMap, cache, 0x1018);
	EXPECT_TRUE(edit.symbolsChanged);
	EXPECT_EQ(symbolMap.GetFunctionSize(0x1000), 0x30u);
	EXPECT_EQ(symbolMap.GetFunctionStart(0x102C), 0x1000u);
	EXPECT_EQ(symbolMap.GetLabelText(0x1010), "");
	EXPECT_EQ(cache.FindEntryContaining(Base), nullptr);

	edit = RemoveFunctionAt(symbolMap, cache, 0x1040);
	EXPECT_TRUE(edit.symbolsChanged);
	EXPECT_EQ(symbolMap.GetFunctionStart(0x1040), SymbolMap::None);
	EXPECT_EQ(symbolMap.GetFunctionSize(0x1000), 0x30u);
	EXPECT_EQ(symbolMap.GetLabelText(0x1040), "");

	edit = RemoveFunctionAt(symbolMap, cache, 0x1040);
	EXPECT_FALSE(edit.symbolsChanged);
	EXPECT_EQ(edit.status, "WARNING: unable to find function symbol here");
	EXPECT_EQ(symbolMap.GetFunctionSize(0x1000), 0x30u);
}

TEST_F(DisassemblyCommandsTest, JumpToCursorPausesARunningCpuOnce)
{
	struct FakeRunControl : CpuRunControl
	{
		FakeDebugInterface& cpu;
		bool paused = false;
		int pauses = 0, resumes = 0;
		uint32_t pcAtResume = 0;
		explicit FakeRunControl(FakeDebugInterface& c)
			: cpu(c)
		{
		}
		bool IsCpuPaused() override { return paused; }
		void PauseCpu() override { pauses++, paused = true; }
		void ResumeCpu() override { resumes++, paused = false, pcAtResume = cpu.GetPc(); }
	} run(cpu);

	JumpToCursor(cpu, run, Base + 0x20);
	EXPECT_EQ(cpu.GetPc(), Base + 0x20);
	EXPECT_EQ(run.pauses, 1);
	EXPECT_EQ(run.resumes, 1);
	EXPECT_EQ(run.pcAtResume, Base + 0x20); // written while paused
	EXPECT_FALSE(run.paused);

	// A paused CPU stays paused.
	run.paused = true;
	JumpToCursor(cpu, run, Base + 0x30);
	EXPECT_EQ(cpu.GetPc(), Base + 0x30);
	EXPECT_EQ(run.pauses, 1);
	EXPECT_EQ(run.resumes, 1);
	EXPECT_TRUE(run.paused);
}
