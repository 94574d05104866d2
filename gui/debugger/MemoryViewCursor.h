#pragma once

// The memory view without a window: where its columns sit, which byte and
// digit the cursor is on, which rows the window shows, what a typed key
// writes, and the texts of cells and copies. The view feeds it client
// heights, clicks and keys and draws what it says.

#include "gui/debugger/CpuRunControl.h"

#include <cstdint>
#include <string>

class DebugInterface;

// The context menu's commands.
enum MemoryViewMenuId : int
{
	MemoryMenu_GotoDisasm = 1,
	MemoryMenu_CopyAddress = 2,
	MemoryMenu_CopyValue8 = 3,
	MemoryMenu_CopyValue16 = 4,
	MemoryMenu_CopyValue32 = 5,
	MemoryMenu_CopyValue64 = 6,
	MemoryMenu_CopyValue128 = 7,
	MemoryMenu_Dump = 8,
};

class MemoryViewCursor
{
public:
	static constexpr uint32_t InitialAddress = 0x00480000;

	MemoryViewCursor(int charWidth, int rowHeight);

	const int rowHeight;
	const int charWidth;
	uint32_t windowStart = InitialAddress;
	uint32_t curAddress = InitialAddress;
	const int rowSize = 16;
	const int addressStart;
	const int hexStart;
	const int asciiStart;
	bool asciiSelected = false;
	int selectedNibble = 0;

	int VisibleRows(int clientHeight) const { return rowHeight > 0 ? clientHeight / rowHeight : 0; }
	// x of a digit (0 high, 1 low) of byte j of a row, and of its character.
	int HexX(int byte, int nibble) const { return hexStart + (3 * byte + nibble) * charWidth; }
	int AsciiX(int byte) const { return asciiStart + byte * (charWidth + 2); }

	// A click: false when it hit nothing (left of the bytes, a gap, past the row).
	bool GotoPoint(int x, int y);
	void GotoAddress(uint32_t address, int clientHeight);
	// Moves the cursor by bytes (by digits for +1 and -1 in the hexadecimal
	// column) and scrolls it into view.
	void ScrollCursor(int delta, int clientHeight);
	// Moves window and cursor together.
	void ScrollWindow(int rows);

	// A character typed: false when swallowed (a control code). A write
	// pauses a running CPU and resumes it after.
	bool TypeChar(int code, DebugInterface& cpu, CpuRunControl& run, int clientHeight);
};

// "??" and "." for a byte the CPU cannot read; "." for one outside 0x20-0x7F.
std::string MemoryByteHex(bool valid, uint8_t value);
char MemoryByteChar(bool valid, uint8_t value);

// The copy items of widths 16-128 bits need an address aligned to their size.
bool MemoryMenuItemEnabled(int id, uint32_t address);
// The clipboard text of a copy command; empty for the others.
std::string MemoryCopyText(int id, DebugInterface& cpu, uint32_t address);
