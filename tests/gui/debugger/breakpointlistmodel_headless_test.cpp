// The breakpoint list's rows, texts, keys and actions, without a window,
// over the real breakpoint store.
#include "gui/debugger/BreakpointListModel.h"

#include "support/DebuggerTestSupport.h"
#include "support/FakeDebugInterface.h"

#include "debugger/SymbolMap.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

using namespace KvTest;

namespace
{
	// Runs the breakpoint list model against the global breakpoint store. The fixture's tests put
	// entries into the store, call Reload to copy them into the model and read that copy back as
	// rows. Memory checks fill the first rows and execution breakpoints follow, so a breakpoint's
	// row number depends on how many checks were loaded. Toggling and removing write to the store
	// and leave the copy as it was, so a test reloads before it looks for the result in a row. The
	// store and the symbol map are shared by the whole program, hence both are emptied before and
	// after each test.
	struct BreakpointListModelTest : ::testing::Test
	{
		FakeDebugInterface cpu;
		BreakpointListModel list;

		void SetUp() override
		{
			ClearBreakpointStore();
			symbolMap.Clear();
		}
		void TearDown() override
		{
			ClearBreakpointStore();
			symbolMap.Clear();
		}

		// Goes through BreakpointValues because ParseInput compiles the condition text. The empty
		// size is accepted only because isMemCheck is false. A failed ASSERT leaves this helper
		// alone: Apply is skipped, but the calling test goes on.
		void AddConditionalBreakpoint(uint32_t address, const char* condition)
		{
			BreakpointValues values;
			values.isMemCheck = false;
			const std::string text = wxString::Format("0x%X", address).ToStdString();
			ASSERT_EQ(BreakpointField::None, values.ParseInput(cpu, {text, "", condition}));
			values.Apply(cpu);
		}
		// The callback takes the place of a disassembler and prints the address in decimal, so
		// 0x00100100 gives "opcode@1048832". The row number goes through unchecked, which lets a
		// test ask for rows that do not exist.
		std::vector<std::wstring> Row(int row)
		{
			std::vector<std::wstring> texts;
			for (int column = 0; column < BreakpointColumn_Count; column++)
				texts.push_back(list.GetRowText(row, column, [](uint32_t address) {
										return "opcode@" + std::to_string(address);
									})
									.ToStdWstring());
			return texts;
		}
	};

	using Texts = std::vector<std::wstring>;
} // namespace

TEST(BreakpointColumns, TitlesAndWidths)
{
	// The seven widths add up to 1000, so at that total width the columns fill the list exactly.
	const struct
	{
		const wchar_t* title;
		int width; // of 1000 pixels
	} columns[] = {{L"Type", 120}, {L"Offset", 120}, {L"Size/Label", 180}, {L"Opcode", 280}, {L"Condition", 170},
		{L"Hits", 50}, {L"Enabled", 80}};
	for (int i = 0; i < BreakpointColumn_Count; i++)
	{
		EXPECT_STREQ(columns[i].title, BreakpointColumns[i].title);
		EXPECT_EQ(columns[i].width, BreakpointColumnWidth(i, 1000)) << i;
	}
	// 280 of 1000 parts of 127 pixels is 35.56, which is cut to 35 and not rounded to 36.
	EXPECT_EQ(35, BreakpointColumnWidth(BreakpointColumn_Opcode, 127)) << "truncated";
}

TEST_F(BreakpointListModelTest, RowTexts)
{
	BreakpointList::AddMemCheck(0x00100000, 0x00100004, MEMCHECK_READWRITE, MEMCHECK_BOTH);
	BreakpointList::AddMemCheck(0x00100010, 0x00100018, MEMCHECK_WRITE, MEMCHECK_LOG);
	// One check for each entry of types[] below and in the same order, which makes them rows 2 to
	// 7. Adding cond to the address keeps the six ranges different from each other.
	for (uint32_t cond : {0u, 4u, 5u, 6u, 7u, 1u})
		BreakpointList::AddMemCheck(0x00200000 + cond, 0x00200001 + cond, cond, MEMCHECK_BREAK);
	symbolMap.AddLabel("main_loop", 0x00100100);
	symbolMap.SortSymbols();
	AddConditionalBreakpoint(0x00100100, "a0==1");
	BreakpointList::AddBreakpoint(0x00100200);
	BreakpointList::SetBreakpointEnabled(0x00100200, false);
	list.Reload();
	// These two lines change the model's copy and not the store. The end of 0 lies below the
	// start, and row 1 must then show a size of 1 and not the wrapped difference.
	list.displayedMemChecks[0].hits = 12;
	list.displayedMemChecks[1].end = 0;
	// Eight memory checks come first, then the two execution breakpoints as rows 8 and 9.
	ASSERT_EQ(10, list.GetRowCount());

	EXPECT_EQ((Texts{L"Read/Write", L"0x00100000", L"0x00000004", L"-", L"-", L"12", L"true"}), Row(0));
	// This check only logs. The Enabled column follows the break bit alone, so it reads false.
	EXPECT_EQ((Texts{L"Write", L"0x00100010", L"0x00000001", L"-", L"-", L"0", L"false"}), Row(1));
	const wchar_t* types[] = {L"-", L"Change", L"Read/Change", L"Write Change", L"Read/Write Change", L"Read"};
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(types[i], Row(2 + i)[0]) << i;
	EXPECT_EQ((Texts{L"Execute", L"0x00100100", L"main_loop", L"opcode@1048832", L"a0==1", L"-", L"true"}), Row(8));
	EXPECT_EQ((Texts{L"Execute", L"0x00100200", L"-", L"opcode@1049088", L"-", L"-", L"false"}), Row(9));
	// Row 10 is one past the last; every column answers "Invalid".
	EXPECT_EQ(Texts(7, L"Invalid"), Row(10));
	EXPECT_EQ(Texts(7, L"Invalid"), Row(-1));
	// Column 7 is one past the last. It is turned down before the opcode callback is needed, so a
	// null one will do.
	EXPECT_EQ(L"Invalid", list.GetRowText(0, 7, nullptr));
}

TEST_F(BreakpointListModelTest, TemporaryBreakpointsAreNotRows)
{
	BreakpointList::AddBreakpoint(0x00100000, true);
	BreakpointList::AddBreakpoint(0x00100004);
	BreakpointList::AddBreakpoint(0x00100008, true);
	BreakpointList::AddBreakpoint(0x0010000C);
	BreakpointList::AddMemCheck(0x00100100, 0x00100104, MEMCHECK_READ, MEMCHECK_LOG);
	list.Reload();
	// One check and the two permanent breakpoints, which are the second and fourth in the store:
	// row numbers do not match store positions.
	ASSERT_EQ(3, list.GetRowCount());
	EXPECT_EQ(L"0x00100100", Row(0)[1]);
	EXPECT_EQ(L"0x00100004", Row(1)[1]);
	EXPECT_EQ(L"0x0010000C", Row(2)[1]);
	EXPECT_EQ(-1, list.GetRowEntry(3).index);

	// The snapshot stays until the next reload.
	BreakpointList::RemoveBreakpoint(0x00100004);
	EXPECT_EQ(3, list.GetRowCount());
	list.Reload();
	EXPECT_EQ(2, list.GetRowCount());
}

TEST_F(BreakpointListModelTest, ToggleFlipsOnlyTheBreakBit)
{
	BreakpointList::AddMemCheck(0x00100000, 0x00100004, MEMCHECK_READWRITE, MEMCHECK_BOTH);
	BreakpointList::AddBreakpoint(0x00100100);
	list.Reload();
	// The result starts as 3, log bit 1 plus break bit 2. The first flip leaves 1 and the second
	// brings back 3, while the access condition stays the same.
	for (uint32_t expected : {1u, 3u})
	{
		list.ToggleEnabled(0);
		list.Reload();
		EXPECT_EQ(expected, list.displayedMemChecks.at(0).result);
		EXPECT_EQ(MEMCHECK_READWRITE, list.displayedMemChecks.at(0).cond);
		EXPECT_EQ(expected == 1 ? L"false" : L"true", Row(0)[BreakpointColumn_Enabled]);
	}
	// Row 1 is the breakpoint, since the one memory check takes row 0.
	list.ToggleEnabled(1);
	EXPECT_FALSE(BreakpointList::IsBreakpointEnabled(0x00100100));
	list.ToggleEnabled(1); // the copy still says enabled: the same flip again
	EXPECT_FALSE(BreakpointList::IsBreakpointEnabled(0x00100100));
	list.Reload();
	list.ToggleEnabled(1);
	EXPECT_TRUE(BreakpointList::IsBreakpointEnabled(0x00100100));
	list.ToggleEnabled(5); // no such row
}

TEST(BreakpointListKeys, SelectionAndActions)
{
	using A = BreakpointKeyAction;
	// A select of -1 means the selection is left alone. The row is the one the action applies to,
	// numbered as before the key: Delete on row 2 of 3 selects row 1 but still removes row 2.
	const struct
	{
		int key, sel, rows;
		int select;
		A action;
		int row;
	} cases[] = {
		{WXK_UP, 2, 3, 1, A::None, -1},
		{WXK_UP, 0, 3, -1, A::None, -1},
		{WXK_DOWN, -1, 3, 0, A::None, -1},
		{WXK_DOWN, 2, 3, -1, A::None, -1},
		{WXK_DOWN, -1, 0, -1, A::None, -1},
		{WXK_DELETE, 2, 3, 1, A::Remove, 2}, // the last row: the one above first
		{WXK_DELETE, 1, 3, -1, A::Remove, 1},
		{WXK_DELETE, 0, 1, -1, A::Remove, 0}, // the only row: nothing to select
		{WXK_DELETE, -1, 0, -1, A::None, -1},
		{WXK_DELETE, -1, 2, -1, A::None, -1},
		{WXK_RETURN, 1, 2, -1, A::Edit, 1},
		{WXK_RETURN, -1, 0, -1, A::None, -1},
		{WXK_SPACE, 0, 2, -1, A::Toggle, 0},
		{WXK_SPACE, -1, 0, -1, A::None, -1},
		{'A', 0, 2, -1, A::None, -1},
	};
	for (const auto& c : cases)
	{
		const BreakpointKeyResult r = BreakpointListKey(c.key, c.sel, c.rows);
		EXPECT_EQ(c.select, r.selectRow) << c.key << " " << c.sel << "/" << c.rows;
		EXPECT_EQ(c.action, r.action) << c.key << " " << c.sel << "/" << c.rows;
		EXPECT_EQ(c.row, r.row) << c.key << " " << c.sel << "/" << c.rows;
	}
}

TEST_F(BreakpointListModelTest, RemoveRows)
{
	BreakpointList::AddMemCheck(0x00100000, 0x00100004, MEMCHECK_READ, MEMCHECK_LOG);
	BreakpointList::AddBreakpoint(0x00100100);
	list.Reload();
	// There is no reload between the two removals, so both row numbers refer to the same copy.
	list.RemoveRow(1);
	EXPECT_TRUE(BreakpointList::GetBreakpoints().empty());
	list.RemoveRow(0);
	EXPECT_TRUE(BreakpointList::GetMemChecks().empty());
	list.Reload();
	EXPECT_EQ(0, list.GetRowCount());
	list.RemoveRow(0); // an empty list: nothing
}

TEST_F(BreakpointListModelTest, EditReplacesTheEntryAndCancelKeepsIt)
{
	AddConditionalBreakpoint(0x00100100, "a0==1");
	BreakpointList::AddMemCheck(0x00100000, 0x00100004, MEMCHECK_READ, MEMCHECK_LOG);
	list.Reload();

	// Keeps what the editor was handed, before the callback changes the address and cancels.
	BreakpointValues seen;
	EXPECT_FALSE(list.EditRow(
		1, [&](BreakpointValues& v) {
			seen = v;
			v.startAddress = 0x00100400;
			return false;
		},
		cpu));
	EXPECT_FALSE(seen.isMemCheck);
	EXPECT_EQ(0x00100100u, seen.startAddress);
	EXPECT_STREQ("a0==1", seen.conditionString);
	ASSERT_EQ(1u, BreakpointList::GetBreakpoints().size());
	EXPECT_EQ(0x00100100u, BreakpointList::GetBreakpoints()[0].address);

	EXPECT_TRUE(list.EditRow(
		1, [&](BreakpointValues& v) {
			v.startAddress = 0x00100400;
			return true;
		},
		cpu));
	// The callback changed only the address, so the condition must have been carried over from the
	// old entry.
	const auto breakpoints = BreakpointList::GetBreakpoints();
	ASSERT_EQ(1u, breakpoints.size());
	EXPECT_EQ(0x00100400u, breakpoints[0].address);
	EXPECT_TRUE(breakpoints[0].hasCondition);
	EXPECT_STREQ("a0==1", breakpoints[0].condition.expressionString);

	// A check gets a new size.
	EXPECT_TRUE(list.EditRow(
		0, [&](BreakpointValues& v) {
			EXPECT_TRUE(v.isMemCheck);
			v.rangeSize = 0x10;
			return true;
		},
		cpu));
	const auto checks = BreakpointList::GetMemChecks();
	ASSERT_EQ(1u, checks.size());
	// The end is the start plus the new size: 0x00100000 + 0x10.
	EXPECT_EQ(0x00100010u, checks[0].end);
	EXPECT_EQ(MEMCHECK_READ, checks[0].cond);

	// There is no row 7, so the answer is false even though this editor would accept.
	EXPECT_FALSE(list.EditRow(
		7, [](BreakpointValues&) { return true; }, cpu));
}
