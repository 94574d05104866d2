/*
 * Converts between pixels, digits and byte addresses while keeping a window and a cursor over
 * 32-bit memory. The code here keeps windowStart a multiple of 16, by masking it or moving it by
 * whole rows. Address sums are unsigned and wrap at both ends of the address space. Typing writes
 * at the cursor and then advances through ScrollCursor, which also brings the new position into
 * view.
 */
#include "gui/debugger/MemoryViewCursor.h"

#include "debugger/DebugInterface.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

// Positions are in character columns: the address takes 1 to 8, the bytes start at 10 and use 3
// columns each, 48 in all, and the characters follow at 59.
MemoryViewCursor::MemoryViewCursor(int charWidth_, int rowHeight_)
	: rowHeight(rowHeight_)
	, charWidth(charWidth_)
	, addressStart(charWidth_)
	, hexStart(10 * charWidth_)
	, asciiStart(59 * charWidth_)
{
}

bool MemoryViewCursor::GotoPoint(int x, int y)
{
	if (rowHeight <= 0 || charWidth <= 0 || y < 0)
		return false;
	const uint32_t rowAddress = static_cast<uint32_t>(y / rowHeight) * rowSize + windowStart;

	uint32_t byte;
	if (x < asciiStart)
	{
		if (x < hexStart)
			return false;
		// Each byte has a high digit, a low digit and a gap. Column 7 is the low digit of byte 2,
		// and column 8 is the gap after it.
		const int column = (x - hexStart) / charWidth;
		byte = column / 3;
		if (byte >= static_cast<uint32_t>(rowSize) || column % 3 == 2)
			return false;
		selectedNibble = column % 3;
		asciiSelected = false;
	}
	else
	{
		// Character cells are two pixels wider than the font, matching AsciiX.
		const int column = (x - asciiStart) / (charWidth + 2);
		if (column >= rowSize)
			return false;
		byte = column;
		asciiSelected = true;
		selectedNibble = 0;
	}
	curAddress = rowAddress + byte;
	return true;
}

void MemoryViewCursor::GotoAddress(uint32_t address, int clientHeight)
{
	// With 7 rows, 112 bytes are shown: from a window at 0x480000, going to 0x48006F leaves it in
	// place, while 0x480070 becomes the top row.
	const uint32_t shown = static_cast<uint32_t>(VisibleRows(clientHeight)) * rowSize;
	curAddress = address;
	selectedNibble = 0;
	if (address < windowStart || address - windowStart >= shown)
		windowStart = address & ~0xFu;
}

void MemoryViewCursor::ScrollCursor(int delta, int clientHeight)
{
	if (!asciiSelected && (delta == 1 || delta == -1))
	{
		// Walk digits: only leaving a byte's digit pair moves the address.
		if (delta == 1)
		{
			// From the high digit the address stays and the low digit is selected. From the low
			// digit the cursor enters the next byte at its high digit.
			delta = selectedNibble == 0 ? 0 : 1;
			selectedNibble = selectedNibble == 0 ? 1 : 0;
		}
		else
		{
			delta = selectedNibble == 1 ? 0 : -1;
			selectedNibble = selectedNibble == 1 ? 0 : 1;
		}
	}
	// A negative delta becomes a large unsigned number whose addition wraps, giving the
	// subtraction.
	curAddress += static_cast<uint32_t>(delta);

	const int visibleRows = VisibleRows(clientHeight);
	// Leaving at the bottom makes the cursor's row the last visible one. With 7 rows and the
	// cursor at 0x480070, the window starts 6 rows earlier, at 0x480010. With no visible rows it
	// starts at the cursor's own row.
	const uint32_t shown = static_cast<uint32_t>(visibleRows) * rowSize;
	// Unsigned distances so that a window near the top of the address space
	// compares correctly.
	if (curAddress < windowStart)
		windowStart = curAddress & ~0xFu;
	else if (curAddress - windowStart >= shown)
		windowStart = (curAddress - static_cast<uint32_t>(visibleRows > 0 ? visibleRows - 1 : 0) * rowSize) & ~0xFu;
}

void MemoryViewCursor::ScrollWindow(int rows)
{
	const uint32_t bytes = static_cast<uint32_t>(rows) * static_cast<uint32_t>(rowSize);
	windowStart += bytes;
	curAddress += bytes;
}

bool MemoryViewCursor::TypeChar(int code, DebugInterface& cpu, CpuRunControl& run, int clientHeight)
{
	if (code < 32)
		return false;
	// Over unreadable memory a key writes nothing but still advances, so typing can pass across
	// it.
	if (!cpu.IsValidAddress(curAddress))
	{
		ScrollCursor(1, clientHeight);
		return true;
	}

	// Lives until the function returns, so the read and write of a digit edit happen under one
	// pause.
	const ScopedCpuPause pause(run);
	if (asciiSelected)
	{
		cpu.Write8(curAddress, static_cast<uint8_t>(code));
		ScrollCursor(1, clientHeight);
	}
	else
	{
		// tolower is defined only for unsigned char values and EOF, so larger key codes must not
		// reach it.
		const int lower = code < 128 ? std::tolower(code) : code;
		int digit = -1;
		if (lower >= '0' && lower <= '9')
			digit = lower - '0';
		else if (lower >= 'a' && lower <= 'f')
			digit = lower - 'a' + 10;
		if (digit >= 0)
		{
			const int shift = selectedNibble == 0 ? 4 : 0;
			// Only half the byte is replaced, so the other digit has to be read first: typing A on
			// the high digit of 3C writes AC.
			const uint32_t old = cpu.Read8(curAddress);
			cpu.Write8(curAddress, static_cast<uint8_t>((old & ~(0xFu << shift)) | (static_cast<uint32_t>(digit) << shift)));
			ScrollCursor(1, clientHeight);
		}
	}
	// Reached for non-hexadecimal characters too, which change neither memory nor cursor.
	return true;
}

std::string MemoryByteHex(bool valid, uint8_t value)
{
	if (!valid)
		return "??";
	char text[3];
	std::snprintf(text, sizeof(text), "%02X", value);
	return text;
}

char MemoryByteChar(bool valid, uint8_t value)
{
	return valid && value >= 0x20 && value <= 0x7F ? static_cast<char>(value) : '.';
}

bool MemoryMenuItemEnabled(int id, uint32_t address)
{
	switch (id)
	{
		case MemoryMenu_CopyValue16: return address % 2 == 0;
		case MemoryMenu_CopyValue32: return address % 4 == 0;
		case MemoryMenu_CopyValue64: return address % 8 == 0;
		case MemoryMenu_CopyValue128: return address % 16 == 0;
		case MemoryMenu_Dump: return false;
		default: return true;
	}
}

std::string MemoryCopyText(int id, DebugInterface& cpu, uint32_t address)
{
	// The longest text is the 128 bit value, 32 digits and a terminator.
	char text[40] = {};
	switch (id)
	{
		case MemoryMenu_CopyAddress: std::snprintf(text, sizeof(text), "%08X", address); break;
		case MemoryMenu_CopyValue8: std::snprintf(text, sizeof(text), "%02X", cpu.Read8(address)); break;
		case MemoryMenu_CopyValue16: std::snprintf(text, sizeof(text), "%04X", cpu.Read16(address)); break;
		case MemoryMenu_CopyValue32: std::snprintf(text, sizeof(text), "%08X", cpu.Read32(address)); break;
		case MemoryMenu_CopyValue64: std::snprintf(text, sizeof(text), "%016" PRIX64, cpu.Read64(address)); break;
		case MemoryMenu_CopyValue128:
		{
			const u128 value = cpu.Read128(address);
			// UD[1] is the upper half and is printed first.
			std::snprintf(text, sizeof(text), "%016" PRIX64 "%016" PRIX64, value.UD[1], value.UD[0]);
			break;
		}
		default: break;
	}
	return text;
}
