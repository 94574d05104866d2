// The disassembly view's layout, colours, texts, arrows and cursor rules,
// over assembled code in a fake CPU, the real symbol map and the real store.
#include "gui/debugger/DisassemblyViewRules.h"

#include "support/DebuggerTestSupport.h"
#include "support/DisassemblyFixture.h"

#include "debugger/Breakpoints.h"
#include "debugger/DisassemblyLineCache.h"

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	// The defaults: 8 x 12 pixel font cells, so 14-pixel rows.
	constexpr int CharWidth = 8;
	constexpr int RowHeight = 14;

	struct DisassemblyViewRulesTest : DisassemblyFixture
	{
		DisassemblyLineCache cache{&cpu};

		void SetUp() override
		{
			DisassemblyFixture::SetUp();
			ClearBreakpointStore();
		}
		void TearDown() override
		{
			ClearBreakpointStore();
			DisassemblyFixture::TearDown();
		}

		std::string Status(uint32_t address)
		{
			DisassemblyLineInfo line{};
			cache.GetLine(address, line, true);
			return GetStatusBarText(cpu, symbolMap, line, address);
		}
	};
} // namespace

TEST_F(DisassemblyViewRulesTest, ColumnsRowsAndMark)
{
	const DisassemblyColumns columns = CalculatePixelPositions(CharWidth);
	EXPECT_EQ(columns.addressStart, 16);
	EXPECT_EQ(columns.opcodeStart, 160);
	EXPECT_EQ(columns.argumentsStart, 232);
	EXPECT_EQ(columns.arrowsStart, 472);
	EXPECT_EQ(BreakpointMarkY(28, RowHeight), 29);
	// A row shorter than the mark still keeps it in the row.
	EXPECT_EQ(BreakpointMarkY(0, 8), 0);

	DisassemblyViewCursor view(cache, RowHeight);
	view.OnClientHeight(141);
	EXPECT_EQ(view.visibleRows, 10);
}

TEST_F(DisassemblyViewRulesTest, AddressTexts)
{
	cpu.Store32(Base, 0x24080001);
	symbolMap.AddLabel("abcdefghijklmnopqrst", Base + 4, 0);
	symbolMap.AddLabel("abcdefghijklmnopq", Base + 8, 0);
	bool isLabel = false;
	EXPECT_EQ(GetAddressText(cpu, symbolMap, Base + 4, true, true, true, &isLabel), "abcdefghijklmnop+:");
	EXPECT_TRUE(isLabel);
	EXPECT_EQ(GetAddressText(cpu, symbolMap, Base + 4, true, false, true), "abcdefghijklmnopqrst:");
	EXPECT_EQ(GetAddressText(cpu, symbolMap, Base + 8, true, true, true), "abcdefghijklmnopq:");
	EXPECT_EQ(GetAddressText(cpu, symbolMap, Base, true, true, true, &isLabel), "    00100000");
	EXPECT_FALSE(isLabel);
	EXPECT_EQ(GetAddressText(cpu, symbolMap, Base, false, true, true), "00100000 24080001");
	EXPECT_EQ(GetAddressText(cpu, symbolMap, Base + 4, false, true, false, &isLabel), "00100004");
	EXPECT_FALSE(isLabel);
}

TEST_F(DisassemblyViewRulesTest, StatusTexts)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	ASSERT_EQ(Assemble("lb $t0, 1($a0)\n lw $t0, 4($a0)\n .word 0xDC880008\n lw $t0, 0($a1)\n"
					   "b .+0x100\n nop\n b .+0x200\n nop\n lh $t0, 2($a0)"),
		9u);
	cpu.SetRegister32(4, 0x00180000);
	cpu.SetRegister32(5, 0x00300000); // past the end of memory
	cpu.Store32(0x00180000, 0x00007700);
	cpu.Store32(0x00180004, 0x00170000);
	cpu.Store32(0x00180008, 0x89ABCDEF);
	cpu.Store32(0x0018000C, 0x01234567);
	symbolMap.AddLabel("value_label", 0x00170000, 0);
	symbolMap.AddLabel("target", Base + 0x110, 0);
	cache.Analyze(Base, 0x40);

	EXPECT_EQ(Status(Base), "[00180001] = 77");
	EXPECT_EQ(Status(Base + 4), "[00180004] = value_label (00170000)");
	EXPECT_EQ(Status(Base + 8), "[00180008] = 0123456789ABCDEF");
	EXPECT_EQ(Status(Base + 12), "Invalid address 00300000");
	EXPECT_EQ(Status(Base + 16), "00100110 = target");
	EXPECT_EQ(Status(Base + 24), "00100218");
	EXPECT_EQ(Status(Base + 32), "[00180002] = 0000");
}

TEST_F(DisassemblyViewRulesTest, DataLineStatusTexts)
{
	symbolMap.AddData(0x00120000, 0x40, DATATYPE_WORD);
	symbolMap.AddData(0x00130000, 0x40, DATATYPE_WORD);
	symbolMap.AddLabel("table", 0x00120000, 0);
	cache.Analyze(0x00120000, 0x20000);
	EXPECT_EQ(Status(0x00120000), "00120000 (table)");
	EXPECT_EQ(Status(cache.NextLineAddress(0x00120000, 1)), "00120000 (table) + 00000008");
	EXPECT_EQ(Status(0x00130000), "00130000");
	EXPECT_EQ(Status(cache.NextLineAddress(0x00130000, 2)), "00130000 + 00000010");
}

TEST_F(DisassemblyViewRulesTest, BranchArrows)
{
	// Rows of 14 pixels from 0x100000, ten rows, a window 141 pixels high.
	const uint32_t start = 0x00100000, end = start + 40;
	std::map<uint32_t, int> rows;
	for (int i = 0; i <= 10; ++i)
		rows[start + 4 * i] = i * RowHeight;
	const int h = 141, x = 472 + 8 * 1;
	const auto arrow = [&](uint32_t first, uint32_t second, BranchLineDirection direction, uint32_t cur = 0) {
		return GetBranchArrow({first, second, direction, 1}, rows, start, end, h, RowHeight, 472, cur);
	};

	// Both ends visible, going down: the head at the lower end (row 5, y 77).
	const BranchArrow down = arrow(start + 4, start + 20, LINE_DOWN);
	const std::vector<LineSegment> downSegments = {{x - 2, 21, x + 2, 21}, {x + 2, 21, x + 2, 77},
		{x + 2, 77, x - 4, 77}, {x, 73, x - 4, 77}, {x - 4, 77, x + 1, 82}};
	EXPECT_EQ(down.segments, downSegments);
	EXPECT_EQ(down.color, (DisasmColor{32, 48, 255}));
	// Going up: the head at the upper end.
	const std::vector<LineSegment> upSegments = {{x - 2, 77, x + 2, 77}, {x + 2, 77, x + 2, 21},
		{x + 2, 21, x - 4, 21}, {x, 17, x - 4, 21}, {x - 4, 21, x + 1, 26}};
	EXPECT_EQ(arrow(start + 4, start + 20, LINE_UP).segments, upSegments);

	// The upper end above the window: a line to the top, the head only going down.
	const std::vector<LineSegment> fromAbove = {{x - 2, 49, x + 2, 49}, {x + 2, 49, x + 2, 0}};
	EXPECT_EQ(arrow(start - 8, start + 12, LINE_UP).segments, fromAbove);
	EXPECT_EQ(arrow(start - 8, start + 12, LINE_DOWN).segments.size(), 4u);
	// The lower end below: a line to the bottom, the head only going up.
	const std::vector<LineSegment> toBelow = {{x - 2, 49, x + 2, 49}, {x + 2, 49, x + 2, h}};
	EXPECT_EQ(arrow(start + 12, end + 8, LINE_DOWN).segments, toBelow);
	EXPECT_EQ(arrow(start + 12, end + 8, LINE_UP).segments.size(), 4u);

	EXPECT_TRUE(arrow(start - 16, start - 8, LINE_DOWN).segments.empty());
	EXPECT_TRUE(arrow(end, end + 8, LINE_UP).segments.empty());

	EXPECT_EQ(arrow(start + 4, start + 20, LINE_DOWN, start + 20).color, (DisasmColor{250, 122, 37}));
	EXPECT_EQ(arrow(start + 4, start + 20, LINE_DOWN, start + 4).color, (DisasmColor{250, 122, 37}));
}

TEST_F(DisassemblyViewRulesTest, Colours)
{
	EXPECT_EQ(ScaleColor({255, 224, 0, 17}, 1.05f), (DisasmColor{255, 235, 0, 17}));
	EXPECT_EQ(GetFunctionBackgroundColor(-1), (DisasmColor{255, 255, 255}));
	EXPECT_EQ(GetFunctionBackgroundColor(7), (DisasmColor{224, 224, 255}));

	struct Case
	{
		DisassemblyRowState row;
		DisasmColor background, text;
	} cases[] = {
		{{-1, true}, {255, 255, 255}, {0, 0, 0}},
		{{1, true}, {235, 235, 255}, {0, 0, 0}},
		{{1, false, true, true, true}, {34, 136, 255}, {255, 255, 255}},
		{{1, false, true, false, true}, {51, 153, 255}, {255, 255, 255}},
		{{1, false, true, true, false}, {192, 192, 192}, {0, 0, 0}},
		{{1, false, true, true, true, true}, {34, 136, 255}, {255, 0, 0}},
		{{0, false, false, false, false, true}, {255, 255, 224}, {255, 0, 0}},
	};
	for (const Case& c : cases)
	{
		const DisassemblyRowColors colors = GetRowColors(c.row);
		EXPECT_EQ(colors.background, c.background) << c.row.functionNumber << c.row.selected << c.row.focused;
		EXPECT_EQ(colors.text, c.text) << c.row.functionNumber << c.row.selected << c.row.focused;
	}
}

TEST_F(DisassemblyViewRulesTest, KeysMoveCursorAndWindow)
{
	DisassemblyViewCursor view(cache, RowHeight);
	view.OnClientHeight(141);
	EXPECT_EQ(view.curAddress, Base);
	EXPECT_EQ(view.selectRangeEnd, Base + 4);

	// Page Down on the last visible row goes a page further.
	view.SetCurAddress(Base + 36, false);
	view.OnKey(DisasmKey::PageDown, false, 0);
	EXPECT_EQ(view.curAddress, Base + 40 + 36);
	EXPECT_EQ(view.windowStart, Base + 40);
	// Page Down elsewhere goes to the last visible row first.
	view.SetCurAddress(Base + 44, false);
	view.OnKey(DisasmKey::PageDown, false, 0);
	EXPECT_EQ(view.curAddress, Base + 76);
	view.OnKey(DisasmKey::PageUp, false, 0);
	EXPECT_EQ(view.curAddress, Base + 40);

	// Shift extends the selection; Up past the top scrolls.
	view.OnKey(DisasmKey::Up, true, 0);
	EXPECT_EQ(view.curAddress, Base + 36);
	EXPECT_EQ(view.windowStart, Base + 36);
	EXPECT_EQ(view.selectRangeStart, Base + 36);
	EXPECT_EQ(view.selectRangeEnd, Base + 44);

	// Left with nothing followed goes to the pc, in the middle of the window.
	view.OnKey(DisasmKey::Left, false, 0x00110000);
	EXPECT_EQ(view.curAddress, 0x00110000u);
	EXPECT_EQ(view.windowStart, 0x00110000u - 5 * 4);
	view.jumpStack = {0x00120000, 0x00100008};
	view.OnKey(DisasmKey::Left, false, 0x00110000);
	EXPECT_EQ(view.curAddress, 0x00100008u);
	EXPECT_EQ(view.jumpStack.size(), 1u);

	// Stepping to the last visible row scrolls it up to the second last but one.
	view.windowStart = Base;
	view.ScrollStepping(Base + 36);
	EXPECT_EQ(view.windowStart, Base + 4 * 1);
	view.ScrollStepping(Base + 8);
	EXPECT_EQ(view.windowStart, Base + 4);
}

TEST_F(DisassemblyViewRulesTest, MouseWheelAndScrollBar)
{
	DisassemblyViewCursor view(cache, RowHeight);
	view.OnClientHeight(141);
	view.SetCurAddress(Base + 8, false);
	view.SetCurAddress(Base + 16, true);

	// A right click inside the selection keeps it; outside, only that line.
	view.OnPress(3 * RowHeight + 5, true, false);
	EXPECT_EQ(view.curAddress, Base + 12);
	EXPECT_EQ(view.selectRangeStart, Base + 8);
	EXPECT_EQ(view.selectRangeEnd, Base + 20);
	view.OnPress(6 * RowHeight, true, false);
	EXPECT_EQ(view.curAddress, Base + 24);
	EXPECT_EQ(view.selectRangeStart, Base + 24);
	EXPECT_EQ(view.selectRangeEnd, Base + 28);
	EXPECT_TRUE(view.PressHitsCursor(6 * RowHeight + 13));
	EXPECT_FALSE(view.PressHitsCursor(7 * RowHeight));

	view.OnWheel(-120);
	EXPECT_EQ(view.windowStart, Base + 12);
	view.OnWheel(120);
	EXPECT_EQ(view.windowStart, Base);
	view.OnScrollLines(view.visibleRows);
	EXPECT_EQ(view.windowStart, Base + 40);
	view.OnScrollLines(-1);
	EXPECT_EQ(view.windowStart, Base + 36);
	EXPECT_EQ(view.curAddress, Base + 24);
}

TEST_F(DisassemblyViewRulesTest, BreakpointToggles)
{
	bool enabled = false;
	// A click adds, removes an enabled one and enables a disabled one.
	ToggleBreakpointAt(Base, false);
	ASSERT_TRUE(FindExecBreakpoint(Base, &enabled));
	EXPECT_TRUE(enabled);
	ToggleBreakpointAt(Base, false);
	EXPECT_FALSE(FindExecBreakpoint(Base, nullptr));
	BreakpointList::AddBreakpoint(Base);
	BreakpointList::SetBreakpointEnabled(Base, false);
	ToggleBreakpointAt(Base, false);
	ASSERT_TRUE(FindExecBreakpoint(Base, &enabled));
	EXPECT_TRUE(enabled);

	// Ctrl+D only disables an enabled one, and enables it again.
	ToggleBreakpointAt(Base, true);
	ASSERT_TRUE(FindExecBreakpoint(Base, &enabled));
	EXPECT_FALSE(enabled);
	ToggleBreakpointAt(Base, true);
	ASSERT_TRUE(FindExecBreakpoint(Base, &enabled));
	EXPECT_TRUE(enabled);
	ToggleBreakpointAt(Base + 4, true);
	EXPECT_TRUE(FindExecBreakpoint(Base + 4, nullptr));
}

TEST_F(DisassemblyViewRulesTest, ConditionOfThePcsBranch)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	ASSERT_EQ(Assemble("beq $a0, $a1, .+0x10\n nop\n bne $a0, $a1, .+0x10\n nop\n b .+0x10\n nop"), 6u);
	cpu.SetRegister32(4, 1);
	cpu.SetRegister32(5, 2);
	const auto params = [&](uint32_t address, uint32_t pc) {
		DisassemblyLineInfo line{};
		cache.GetLine(address, line, true);
		return GetParamsText(line, address, pc).substr(line.params.size());
	};
	EXPECT_EQ(params(Base, Base), "  ; false");
	EXPECT_EQ(params(Base + 8, Base + 8), "  ; true");
	EXPECT_EQ(params(Base + 8, Base), "");
	EXPECT_EQ(params(Base + 16, Base + 16), "  ; true"); // b is beq zero, zero
}
