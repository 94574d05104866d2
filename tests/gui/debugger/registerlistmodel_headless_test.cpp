// The register list's change marks, layout, status texts, keys, menu and
// value changes, without a window, over fake EE and IOP register files.
#include "gui/debugger/RegisterListModel.h"

#include "support/DebuggerTestSupport.h"
#include "support/FakeRegisterCpu.h"

#include "settings/Config.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

using namespace KvTest;

namespace
{
	// Records whether each register write found the core thread stopped.
	struct WatchedCpu : FakeRegisterCpu
	{
		using FakeRegisterCpu::FakeRegisterCpu;
		FakeRunControl* run = nullptr;
		// Gets one entry per write, so its length also tells how many writes were made.
		std::vector<bool> writesWhilePaused;
		void SetRegister(uint32_t c, uint32_t n, u128 v) override
		{
			// Noted before the write is passed on, so the entry describes the moment of the write.
			// Without a run control it is false.
			writesWhilePaused.push_back(run && run->paused);
			FakeRegisterCpu::SetRegister(c, n, v);
		}
	};

	// w0 is the lowest word, so the arguments run opposite to the printed value: Words(1, 2)
	// prints with the 2 in front of the 1.
	u128 Words(uint32_t w0, uint32_t w1 = 0, uint32_t w2 = 0, uint32_t w3 = 0)
	{
		u128 v = {};
		v.UL[0] = w0, v.UL[1] = w1, v.UL[2] = w2, v.UL[3] = w3;
		return v;
	}

	// The defaults of the "Debugger" settings: 8 pixels wide, rows 12 + 2.
	const DebuggerSettings Defaults;
	// Taken from Defaults, which has to stay above: objects in one file are initialised in the
	// order they are written.
	const int CharWidth = Defaults.FontWidth;
	const int RowHeight = Defaults.FontHeight + 2;

	struct RegisterListModelTest : ::testing::Test
	{
		WatchedCpu ee{true};
		FakeRegisterCpu iop{false};
		// Built from ee, so it must be declared after it.
		RegisterListModel list{ee, CharWidth, RowHeight};

		// Copies the four flags into a vector so that one comparison covers them all. Entry 0 is
		// the lowest word.
		std::vector<bool> Marks(int category, int number) const
		{
			const ChangedRegister& r = list.changeRecords[category][number];
			return {r.changedWords[0], r.changedWords[1], r.changedWords[2], r.changedWords[3]};
		}
		// A refresh is skipped while the pc stands still, so a test calls this before each refresh
		// that should notice something.
		void MovePc() { ee.SetPc(ee.GetPc() + 4); }
	};
} // namespace

TEST_F(RegisterListModelTest, StartStateAndValueColumns)
{
	EXPECT_EQ(8, CharWidth);
	EXPECT_EQ(14, list.rowHeight);
	ASSERT_EQ(5, list.CategoryCount());
	// (longest name + 3) x 8 + 17: "r0", "EntryLo0", "FPR10", "VF00", "VPU-STAT".
	EXPECT_EQ((std::vector<int>{57, 105, 81, 73, 105}), list.valueStart);
	// There are more rows than the 32 general registers; the pc is row 32, as the change marks
	// test uses it.
	EXPECT_EQ(35u, list.changeRecords[EECAT_GPR].size());
	EXPECT_EQ(32u, list.changeRecords[EECAT_CP0].size());
	EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0}), list.currentRows);
	// With no pc remembered, the first refresh goes ahead whatever the pc is.
	EXPECT_FALSE(list.lastPc.has_value());
	EXPECT_EQ(0, list.currentCategory);
	EXPECT_EQ(128, list.displayBits);

	const RegisterListModel iopList(iop, CharWidth, RowHeight);
	ASSERT_EQ(1, iopList.CategoryCount());
	EXPECT_EQ(57, iopList.valueStart[0]);
}

TEST_F(RegisterListModelTest, OptimalSizeFollowsDisplayBits)
{
	// Widest: CP2f's 128-bit values (or CP0's names at 32 bits); the five
	// tab names take 22 characters; 35 rows and the tab row.
	const struct
	{
		int bits;
		int width;
	} cases[] = {{128, 256 + 73 + 6 + 4}, {64, 128 + 73 + 2 + 4}, {32, 22 * 8}};
	// At 128 bits: four words of 64 pixels, three gaps of 2, the names' 73 and a margin of 4 make
	// 339. At 32 bits CP0 needs only 64 + 105 + 4 = 173, so the tab names win with 176.
	for (const auto& c : cases)
	{
		list.displayBits = c.bits;
		const RegisterListSize size = list.GetOptimalSize();
		EXPECT_EQ(c.width, size.width) << c.bits;
		EXPECT_EQ(36 * 14, size.height) << c.bits;
	}
	const RegisterListModel iopList(iop, CharWidth, RowHeight);
	// The IOP has one category of 32-bit values: one word, the name column and the margin.
	EXPECT_EQ(64 + 57 + 4, iopList.GetOptimalSize().width);
}

TEST_F(RegisterListModelTest, ChangeMarks)
{
	ee.file[EECAT_GPR][5] = Words(1);
	ee.file[EECAT_CP0][12] = Words(0x400004);
	ee.file[EECAT_CP2F][3] = Words(0, 0, 0, 0x3F800000);
	ee.SetPc(0x00100000);
	list.RefreshChangedRegisters();
	// The first refresh marks every register that is not zero.
	EXPECT_EQ((std::vector<bool>{true, false, false, false}), Marks(EECAT_GPR, 5));
	EXPECT_EQ((std::vector<bool>{false, false, false, false}), Marks(EECAT_GPR, 6));
	EXPECT_EQ((std::vector<bool>{true, false, false, false}), Marks(EECAT_CP0, 12));
	// Only word 3 differs from zero, yet all four are marked: a change marks its own word and
	// those below it.
	EXPECT_EQ((std::vector<bool>{true, true, true, true}), Marks(EECAT_CP2F, 3));
	EXPECT_EQ((std::vector<bool>{true, false, false, false}), Marks(EECAT_GPR, 32)) << "the pc";

	// While the pc stands nothing is looked at.
	ee.file[EECAT_GPR][6] = Words(0, 0, 0, 7);
	// The new value of register 6 is not lost by this skipped refresh. It is still compared with
	// the older record once the pc has moved.
	list.RefreshChangedRegisters();
	EXPECT_EQ((std::vector<bool>{false, false, false, false}), Marks(EECAT_GPR, 6));
	EXPECT_EQ((std::vector<bool>{true, false, false, false}), Marks(EECAT_GPR, 5));

	// Word 3 changed: all four words; the registers that did not change lose their marks.
	MovePc();
	list.RefreshChangedRegisters();
	EXPECT_EQ((std::vector<bool>{true, true, true, true}), Marks(EECAT_GPR, 6));
	EXPECT_EQ((std::vector<bool>{false, false, false, false}), Marks(EECAT_GPR, 5));
	EXPECT_EQ(0x00100004u, *list.lastPc);

	// Word 1 marks words 1 and 0 only.
	ee.file[EECAT_GPR][7] = Words(0, 9);
	MovePc();
	list.RefreshChangedRegisters();
	EXPECT_EQ((std::vector<bool>{true, true, false, false}), Marks(EECAT_GPR, 7));
	EXPECT_EQ((std::vector<bool>{false, false, false, false}), Marks(EECAT_GPR, 6));
}

TEST_F(RegisterListModelTest, StatusTexts)
{
	ee.file[EECAT_GPR][1] = Words(0x44444444, 0x33333333, 0x22222222, 0x11111111);
	// The second word is there to be ignored: the register is 32 bits wide, so its text must show
	// 0x70400004 alone.
	ee.file[EECAT_CP0][12] = Words(0x70400004, 0xFFFF);
	const float one = 1.5f;
	// Copies the bits of the float; an assignment to the integer word would convert 1.5 to 1.
	std::memcpy(&ee.file[EECAT_CP1][2].UL[0], &one, 4);
	ee.file[EECAT_CP2I][1] = Words(0x1234);

	EXPECT_EQ(L"at = 0x11111111222222223333333344444444", list.SetCurrentRow(1));
	EXPECT_EQ(1, list.CurrentRow());
	// The text follows the register's size, not the display width.
	list.displayBits = 64;
	EXPECT_EQ(L"at = 0x11111111222222223333333344444444", list.StatusText(1));
	ee.sizes[EECAT_CP2I] = 64;
	list.currentCategory = EECAT_CP2I;
	// At 64 bits the first two words are shown, the higher one in front, and the 0x5555 in the
	// third must not appear.
	ee.file[EECAT_CP2I][1] = Words(0x1234, 0xABCD, 0x5555);
	EXPECT_EQ(L"VI01 = 0x0000ABCD00001234", list.StatusText(1));
	list.currentCategory = EECAT_CP0;
	EXPECT_EQ(L"Status = 0x70400004", list.SetCurrentRow(12));
	list.currentCategory = EECAT_CP1;
	EXPECT_EQ(L"FPR2 = 1.500000", list.SetCurrentRow(2));
	// Each category remembers its own row. The last one stays at 0 although its text was asked
	// for, because StatusText does not select.
	EXPECT_EQ((std::vector<int>{1, 12, 2, 0, 0}), list.currentRows);
}

TEST_F(RegisterListModelTest, KeysAndPressesStayInRange)
{
	EXPECT_EQ(0, list.StepRow(-1)) << "Up on the first row";
	// The last of the 35 GPR rows.
	list.SetCurrentRow(34);
	EXPECT_EQ(34, list.StepRow(1)) << "Down on the last row";
	EXPECT_EQ(33, list.StepRow(-1));

	for (int i = 1; i <= 5; i++)
	{
		list.NextCategory();
		// The modulo covers the wrap: the fifth step comes back to category 0.
		EXPECT_EQ(i % 5, list.currentCategory);
	}
	RegisterListModel iopList(iop, CharWidth, RowHeight);
	iopList.NextCategory();
	EXPECT_EQ(0, iopList.currentCategory) << "the IOP keeps GPR";

	// 343 pixels: five tabs of 68, three pixels right of the last.
	const struct
	{
		// Points outside the tabs go to the nearest one: 341 is past 5 * 68 = 340 and gives the
		// last, -5 the first. In a width of 3 a fifth is less than one pixel, and the expected
		// answer is the last tab.
		int x, width, tab;
	} presses[] = {{0, 343, 0}, {67, 343, 0}, {68, 343, 1}, {339, 343, 4}, {341, 343, 4}, {-5, 343, 0}, {2, 3, 4}};
	for (const auto& p : presses)
		EXPECT_EQ(p.tab, list.TabAt(p.x, p.width)) << p.x << " of " << p.width;
	EXPECT_EQ(0, iopList.TabAt(500, 125));

	const struct
	{
		// The tab row takes the first 14 pixels, so row 0 covers y 14 to 27. Row 34 starts at 14 *
		// 35 = 490, and 504 is below it.
		int y, row;
	} rows[] = {{0, -1}, {13, -1}, {14, 0}, {27, 0}, {28, 1}, {14 * 35, 34}, {14 * 36, -1}};
	for (const auto& r : rows)
		EXPECT_EQ(r.row, list.RowAt(r.y)) << r.y;
}

TEST_F(RegisterListModelTest, ValueLayout)
{
	ee.file[EECAT_GPR][2] = Words(0xA, 0xB, 0xC, 0xD);
	ee.SetPc(4);
	list.RefreshChangedRegisters();
	// The first refresh recorded the old values, so only this difference counts in the second one.
	ee.file[EECAT_GPR][2] = Words(0xA, 0xB, 0xC0, 0xD);
	MovePc();
	list.RefreshChangedRegisters(); // word 2 changed: all four red

	// Turns the result into tuples, which can be compared as a whole. 339 is the optimal width at
	// 128 bits.
	auto layout = [&](int row) {
		std::vector<std::tuple<int, std::string, bool>> out;
		for (const RegisterValueText& t : list.ValueLayout(row, 339))
			out.emplace_back(t.x, t.text.ToStdString(), t.changed);
		return out;
	};
	using Texts = std::vector<std::tuple<int, std::string, bool>>;
	// 128 bits right-aligned: 339 - 4 - 66 x 4 = 71.
	EXPECT_EQ((Texts{{71, "0000000D", true}, {137, "000000C0", true}, {203, "0000000B", true}, {269, "0000000A", true}}), layout(2));
	list.displayBits = 64;
	// The two low words keep their places. The "+" sits one character, 8 pixels, left of them and
	// stands for the changes in the words no longer shown.
	EXPECT_EQ((Texts{{195, "+", true}, {203, "0000000B", true}, {269, "0000000A", true}}), layout(2));
	EXPECT_EQ((Texts{{203, "00000000", false}, {269, "00000000", false}}), layout(3)) << "no hidden change";
	list.displayBits = 32;
	// Only word 0 is left, and the "+" moves along with it: 269 - 8 = 261.
	EXPECT_EQ((Texts{{261, "+", true}, {269, "0000000A", true}}), layout(2));
	EXPECT_EQ((Texts{{269, "00000000", false}}), layout(3));
	// Never over the names, however narrow the window.
	EXPECT_EQ(57, list.ValueLayout(2, 100)[1].x);

	// 32-bit registers at the value column; floats as their text.
	list.currentCategory = EECAT_CP0;
	EXPECT_EQ((Texts{{105, "00000000", false}}), layout(0));
	list.currentCategory = EECAT_CP1;
	EXPECT_EQ((Texts{{81, "0.000000", false}}), layout(0));

	// A 64-bit category narrowed to 32 bits shows word 0, with a "+" for word 1.
	ee.sizes[EECAT_CP2I] = 64;
	// Word 0 stays zero but is marked as well, because the change in word 1 marks the words below
	// it.
	ee.file[EECAT_CP2I][0] = Words(0, 5);
	MovePc();
	list.RefreshChangedRegisters();
	list.currentCategory = EECAT_CP2I;
	EXPECT_EQ((Texts{{97, "+", true}, {105, "00000000", true}}), layout(0));
	list.displayBits = 64;
	// Both words fit now, so the "+" is gone. They are 66 pixels apart, 64 for the text and 2 for
	// the gap: 105 + 66 = 171.
	EXPECT_EQ((Texts{{105, "00000005", true}, {171, "00000000", true}}), layout(0));
}

TEST_F(RegisterListModelTest, MenuItems)
{
	// Makes one string per item, the id, the label and a star if checked. The separator has id 0
	// and no label, which gives "0 ".
	auto labels = [&] {
		std::vector<std::wstring> out;
		for (const RegisterMenuItem& item : list.MenuItems())
			out.push_back(std::to_wstring(item.id) + L" " + item.label + (item.checked ? L" *" : L""));
		return out;
	};
	EXPECT_EQ((std::vector<std::wstring>{L"1 Display 32 bit", L"2 Display 64 bit", L"3 Display 128 bit *", L"0 ",
				  L"4 Change lower 64 bit", L"5 Change upper 64 bit"}),
		labels());
	list.currentCategory = EECAT_CP0;
	// The choice holds for all categories, while the change items follow the current one: CP0's
	// 32-bit registers get a single "Change value".
	ASSERT_TRUE(list.SetDisplayBits(RegisterMenu_Display32));
	EXPECT_EQ((std::vector<std::wstring>{L"1 Display 32 bit *", L"2 Display 64 bit", L"3 Display 128 bit", L"0 ",
				  L"6 Change value"}),
		labels());
	// An id that is no display width is refused and leaves the setting alone.
	EXPECT_FALSE(list.SetDisplayBits(RegisterMenu_ChangeValue));
	EXPECT_EQ(32, list.displayBits);

	EXPECT_EQ(RegisterPart_Low32, list.PartOfCommand(RegisterMenu_ChangeValue));
	// The same command now means another part, because the choice depends on the register size:
	// low 32 bits before, lower 64 after.
	ee.sizes[EECAT_CP0] = 64;
	EXPECT_EQ(RegisterPart_Lower64, list.PartOfCommand(RegisterMenu_ChangeValue));
	EXPECT_EQ(RegisterPart_Upper64, list.PartOfCommand(RegisterMenu_ChangeUpper64));
	EXPECT_EQ(-1, list.PartOfCommand(RegisterMenu_Display64));
	EXPECT_EQ(-1, list.PartOfCommand(99));
}

TEST_F(RegisterListModelTest, ChangeValueWritesOnePartWithTheCpuPaused)
{
	const u128 start = Words(0x11111111, 0x22222222, 0x33333333, 0x44444444);
	const struct
	{
		int category;
		int part;
		const wchar_t* initial;
		// The whole register after the write, so each case also shows that the words outside the
		// part keep their values.
		u128 written;
	} cases[] = {
		{EECAT_GPR, RegisterPart_Lower64, L"0x2222222211111111", Words(0xBBBBBBBB, 0xAAAAAAAA, 0x33333333, 0x44444444)},
		{EECAT_GPR, RegisterPart_Upper64, L"0x4444444433333333", Words(0x11111111, 0x22222222, 0xBBBBBBBB, 0xAAAAAAAA)},
		{EECAT_CP0, RegisterPart_Low32, L"0x11111111", Words(0xBBBBBBBB, 0x22222222, 0x33333333, 0x44444444)},
	};
	for (const auto& c : cases)
	{
		// Made anew for each case, so the counts start at zero.
		FakeRunControl run; // a running core thread
		ee.run = &run;
		ee.writesWhilePaused.clear();
		list.currentCategory = c.category;
		// ChangeValue takes no row; it works on the current row of the current category.
		list.SetCurrentRow(8);
		// Set again in each pass, since two cases write to the same GPR register.
		ee.file[c.category][8] = start;
		wxString shown;
		ASSERT_TRUE(list.ChangeValue(
			c.part,
			[&](const wxString& initial, uint64_t& result) {
				shown = initial;
				// The low half goes to the lower word of the part. For the 32-bit part only
				// BBBBBBBB is used and the upper half is dropped.
				result = 0xAAAAAAAABBBBBBBBull;
				return true;
			},
			run));
		EXPECT_EQ(c.initial, shown);
		EXPECT_EQ(0, std::memcmp(&c.written, &ee.file[c.category][8], sizeof(u128))) << c.part;
		EXPECT_EQ(1, run.pauses);
		EXPECT_EQ(1, run.resumes);
		// One entry that is true: the value was written once, between the pause and the resume.
		EXPECT_EQ(std::vector<bool>{true}, ee.writesWhilePaused);
	}

	// Cancelled (or left empty): nothing written, the CPU left running.
	FakeRunControl run;
	ee.writesWhilePaused.clear();
	ee.file[EECAT_GPR][8] = start;
	list.currentCategory = EECAT_GPR;
	EXPECT_FALSE(list.ChangeValue(
		RegisterPart_Lower64, [](const wxString&, uint64_t&) { return false; }, run));
	EXPECT_EQ(0, std::memcmp(&start, &ee.file[EECAT_GPR][8], sizeof(u128)));
	EXPECT_EQ(0, run.pauses);
	EXPECT_TRUE(ee.writesWhilePaused.empty());

	// A paused CPU stays paused; the words kept are those at the write, not
	// those the prompt showed.
	run.paused = true;
	ASSERT_TRUE(list.ChangeValue(
		RegisterPart_Lower64,
		[&](const wxString&, uint64_t& result) {
			// Changes word 3 while the prompt is open, as a running program could. The expected
			// 0x99 shows that the register is read again after the answer.
			ee.file[EECAT_GPR][8].UL[3] = 0x99;
			result = 5;
			return true;
		},
		run));
	// Neither call was made, as the CPU was already paused when the command came.
	EXPECT_EQ(0, run.pauses + run.resumes);
	EXPECT_TRUE(run.paused);
	const u128 expected = Words(5, 0, 0x33333333, 0x99);
	EXPECT_EQ(0, std::memcmp(&expected, &ee.file[EECAT_GPR][8], sizeof(u128)));
}
