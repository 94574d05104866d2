// The memory view's cursor, layout, editing and copy rules, without a window.
#include "gui/debugger/MemoryViewCursor.h"

#include "support/DebuggerTestSupport.h"
#include "support/FakeDebugInterface.h"

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	// 8 x 12 pixel cells; 20 whole rows.
	constexpr int ClientHeight = 245;

	struct MemoryViewCursorTest : ::testing::Test
	{
		MemoryViewCursor cursor{8, 12};
		FakeDebugInterface cpu;
		FakeRunControl run;
		// The fake CPU's memory ends below the view's first address.
		const uint32_t base = 0x00100000;
		// A direct view of the fake CPU's memory from base on. The initialiser reads cpu and base,
		// so it has to stay declared after both.
		uint8_t* const bytes = &cpu.memory[base];

		// Moves the cursor from its default 0x00480000 to an address the fake memory has, so that
		// typed keys can be written.
		MemoryViewCursorTest() { cursor.windowStart = cursor.curAddress = base; }

		// Sends the keys one by one, as typing would. The cast keeps codes above 0x7F from turning
		// negative, and the result of TypeChar is not looked at.
		void Type(const char* keys)
		{
			for (const char* k = keys; *k; k++)
				cursor.TypeChar(static_cast<unsigned char>(*k), cpu, run, ClientHeight);
		}
	};
} // namespace

TEST_F(MemoryViewCursorTest, LayoutAndStartState)
{
	EXPECT_EQ(8, cursor.addressStart);
	EXPECT_EQ(80, cursor.hexStart);
	EXPECT_EQ(472, cursor.asciiStart);
	// Each byte takes three cells, two digits and a gap, so byte 15 starts 45 cells of 8 pixels
	// after the first.
	EXPECT_EQ(80 + 45 * 8, cursor.HexX(15, 0));
	EXPECT_EQ(472 + 15 * 10, cursor.AsciiX(15));
	// A separate cursor, because the fixture has already moved its own.
	const MemoryViewCursor fresh(8, 12);
	EXPECT_EQ(0x00480000u, fresh.windowStart);
	EXPECT_EQ(0x00480000u, fresh.curAddress);
	EXPECT_FALSE(cursor.asciiSelected);
	EXPECT_EQ(0, cursor.selectedNibble);
}

TEST_F(MemoryViewCursorTest, ClicksSelectDigitsAndCharacters)
{
	// The first digit covers x 80 to 87 and the second 88 to 95, so 85 and 89 hit the same byte. y
	// 30 is in row 2 of 12 pixels, hence 2 * 16 = 32 bytes on.
	ASSERT_TRUE(cursor.GotoPoint(85, 30));
	EXPECT_EQ(base + 32, cursor.curAddress);
	EXPECT_EQ(0, cursor.selectedNibble);

	ASSERT_TRUE(cursor.GotoPoint(89, 30));
	EXPECT_EQ(base + 32, cursor.curAddress);
	EXPECT_EQ(1, cursor.selectedNibble);

	// An address no click here leads to, so a miss that moved the cursor would show. The digit
	// stays 1 from the click before.
	cursor.curAddress = base + 5;
	EXPECT_FALSE(cursor.GotoPoint(97, 30)) << "the gap after a byte";
	EXPECT_FALSE(cursor.GotoPoint(40, 30)) << "the address column";
	EXPECT_FALSE(cursor.GotoPoint(472 + 16 * 10, 30)) << "past the last character";
	EXPECT_EQ(base + 5, cursor.curAddress);
	EXPECT_EQ(1, cursor.selectedNibble);

	// A hit in the character column also sets the digit back to 0.
	ASSERT_TRUE(cursor.GotoPoint(475, 30));
	EXPECT_EQ(base + 32, cursor.curAddress);
	EXPECT_TRUE(cursor.asciiSelected);
	EXPECT_EQ(0, cursor.selectedNibble);
	EXPECT_EQ(base, cursor.windowStart) << "a click never scrolls";
}

TEST_F(MemoryViewCursorTest, HexDigitsWriteNibblesAndMoveOn)
{
	// The first digit goes to the high half and leaves the low one alone: 00 becomes A0. The
	// second makes it A5, and only then does the cursor go to the next byte.
	Type("A");
	EXPECT_EQ(0xA0, bytes[0]);
	EXPECT_EQ(1, cursor.selectedNibble);
	Type("5");
	EXPECT_EQ(0xA5, bytes[0]);
	EXPECT_EQ(base + 1, cursor.curAddress);
	EXPECT_EQ(0, cursor.selectedNibble);

	Type("g");
	EXPECT_EQ(0xA5, bytes[0]);
	EXPECT_EQ(0, bytes[1]) << "not a digit";
	EXPECT_EQ(base + 1, cursor.curAddress);
	EXPECT_EQ(0, cursor.selectedNibble);

	EXPECT_FALSE(cursor.TypeChar(8, cpu, run, ClientHeight)) << "control codes are swallowed";
	EXPECT_EQ(base + 1, cursor.curAddress);
}

TEST_F(MemoryViewCursorTest, CharacterColumnWritesTheCode)
{
	// Here one key fills a whole byte, so the cursor moves on at once. The same 'g' is refused in
	// the hex column.
	cursor.asciiSelected = true;
	Type("g");
	EXPECT_EQ(0x67, bytes[0]);
	EXPECT_EQ(base + 1, cursor.curAddress);
}

TEST_F(MemoryViewCursorTest, InvalidAddressOnlyMovesTheCursor)
{
	// This address is outside the fake memory. There is no byte to check, so the pause count has
	// to show that no write was tried; the digit still advances.
	cursor.GotoAddress(0x10000000, ClientHeight);
	Type("7");
	EXPECT_EQ(0, run.pauses) << "nothing is written";
	EXPECT_EQ(0x10000000u, cursor.curAddress);
	EXPECT_EQ(1, cursor.selectedNibble);
}

TEST_F(MemoryViewCursorTest, WritePausesARunningCpuOnce)
{
	Type("1");
	EXPECT_EQ(1, run.pauses);
	EXPECT_EQ(1, run.resumes);
	EXPECT_FALSE(run.paused);

	// A CPU found paused is neither paused again nor resumed, so both counts keep the 1 from the
	// first key.
	run.paused = true;
	Type("2");
	EXPECT_EQ(1, run.pauses);
	EXPECT_EQ(1, run.resumes);
	EXPECT_TRUE(run.paused);
	EXPECT_EQ(0x12, bytes[0]);
}

TEST_F(MemoryViewCursorTest, CellTexts)
{
	struct Case
	{
		bool valid;
		uint8_t value;
		const char* hex;
		char character;
	} cases[] = {
		{true, 0x7F, "7F", 0x7F},
		{true, 0x80, "80", '.'},
		{true, 0x1F, "1F", '.'},
		{true, 0x20, "20", ' '},
		{true, 0x41, "41", 'A'},
		{false, 0x41, "??", '.'},
	};
	// The cases sit on the edges: 0x20 to 0x7F show as themselves, 0x1F and 0x80 as a dot. An
	// invalid byte hides its value in both columns.
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.hex, MemoryByteHex(c.valid, c.value));
		EXPECT_EQ(c.character, MemoryByteChar(c.valid, c.value)) << c.hex;
	}
}

TEST_F(MemoryViewCursorTest, LeftOnFirstDigitScrollsOneRowUp)
{
	// One step back from the first digit lands on the second digit of the byte before. That byte
	// is in the row above, so the window follows by 16 bytes.
	cursor.ScrollCursor(-1, ClientHeight);
	EXPECT_EQ(base - 1, cursor.curAddress);
	EXPECT_EQ(1, cursor.selectedNibble);
	EXPECT_EQ(base - 16, cursor.windowStart);
}

TEST_F(MemoryViewCursorTest, DownPastTheLastRowMakesItTheLastRow)
{
	// Row 19 is the last of the 20 whole rows. Going down reaches row 20, so the window moves by
	// one row, not by a page.
	cursor.curAddress = base + 19 * 16 + 3;
	cursor.ScrollCursor(16, ClientHeight);
	EXPECT_EQ(base + 20 * 16 + 3, cursor.curAddress);
	EXPECT_EQ(base + 16, cursor.windowStart);
}

TEST_F(MemoryViewCursorTest, PageDownMovesWindowAndCursorByWholeRows)
{
	cursor.curAddress = base + 0x23;
	// The argument counts rows: 20 rows of 16 bytes add 0x140 to both addresses, which keeps the
	// cursor at the same place in the window.
	cursor.ScrollWindow(cursor.VisibleRows(ClientHeight));
	EXPECT_EQ(base + 20 * 16, cursor.windowStart);
	EXPECT_EQ(base + 20 * 16 + 0x23, cursor.curAddress);
}

TEST_F(MemoryViewCursorTest, GotoAddressScrollsOnlyWhenOutOfView)
{
	// Set to 1 first, so that the reset by GotoAddress can be seen.
	cursor.selectedNibble = 1;
	cursor.GotoAddress(base + 0x45, ClientHeight);
	EXPECT_EQ(base, cursor.windowStart);
	EXPECT_EQ(0, cursor.selectedNibble);
	// The window starts at the row holding the address, which is rounded down to a multiple of 16.
	cursor.GotoAddress(0xFFFFFFF7, ClientHeight);
	EXPECT_EQ(0xFFFFFFF0u, cursor.windowStart);
	// Near the top of the address space the cursor still walks and wraps.
	cursor.ScrollCursor(16, ClientHeight);
	// 0xFFFFFFF7 + 16 overflows 32 bits and leaves 7.
	EXPECT_EQ(0x00000007u, cursor.curAddress);
	EXPECT_EQ(0x00000000u, cursor.windowStart);
}

TEST_F(MemoryViewCursorTest, CopyItemsFollowAlignment)
{
	struct Case
	{
		uint32_t address;
		bool bits16, bits32, bits64, bits128;
	} cases[] = {
		{0x00100002, true, false, false, false},
		{0x00100004, true, true, false, false},
		{0x00100008, true, true, true, false},
		{0x00100010, true, true, true, true},
		{0x00100003, false, false, false, false},
	};
	// An item is enabled when the address is a multiple of its size: 0x00100004 allows 16 and 32
	// bits but not 64. The byte item is enabled at each address here and the dump at none.
	for (const Case& c : cases)
	{
		EXPECT_TRUE(MemoryMenuItemEnabled(MemoryMenu_CopyValue8, c.address));
		EXPECT_EQ(c.bits16, MemoryMenuItemEnabled(MemoryMenu_CopyValue16, c.address)) << std::hex << c.address;
		EXPECT_EQ(c.bits32, MemoryMenuItemEnabled(MemoryMenu_CopyValue32, c.address)) << std::hex << c.address;
		EXPECT_EQ(c.bits64, MemoryMenuItemEnabled(MemoryMenu_CopyValue64, c.address)) << std::hex << c.address;
		EXPECT_EQ(c.bits128, MemoryMenuItemEnabled(MemoryMenu_CopyValue128, c.address)) << std::hex << c.address;
		EXPECT_FALSE(MemoryMenuItemEnabled(MemoryMenu_Dump, c.address));
	}
}

TEST_F(MemoryViewCursorTest, CopyTexts)
{
	// Every byte differs, so the texts show the order: the lowest address comes last, and bytes 10
	// 11 read as the 16-bit value 1110.
	for (int i = 0; i < 16; i++)
		bytes[i] = static_cast<uint8_t>(0x10 + i);
	EXPECT_EQ("00100000", MemoryCopyText(MemoryMenu_CopyAddress, cpu, base));
	EXPECT_EQ("10", MemoryCopyText(MemoryMenu_CopyValue8, cpu, base));
	EXPECT_EQ("1110", MemoryCopyText(MemoryMenu_CopyValue16, cpu, base));
	EXPECT_EQ("13121110", MemoryCopyText(MemoryMenu_CopyValue32, cpu, base));
	EXPECT_EQ("1716151413121110", MemoryCopyText(MemoryMenu_CopyValue64, cpu, base));
	EXPECT_EQ("1F1E1D1C1B1A19181716151413121110", MemoryCopyText(MemoryMenu_CopyValue128, cpu, base));
	EXPECT_EQ("FFFFFFFF", MemoryCopyText(MemoryMenu_CopyValue32, cpu, 0x10000000)) << "invalid reads copy as they are";
	// A command that copies nothing gives an empty text.
	EXPECT_EQ("", MemoryCopyText(MemoryMenu_GotoDisasm, cpu, base));
}
