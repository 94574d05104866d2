#pragma once

// Table-driven Shift-JIS decoder for text printed by emulated software.

#include <cstddef>
#include <cstdint>
#include <wx/string.h>

// What every code that the character set leaves undefined decodes to.
constexpr uint16_t ShiftJisUndefinedCode = 0xCDCD;

struct ShiftJisChar
{
	uint16_t Code;
	int Length; // bytes used: 1 or 2
};

// Decodes the character at text. A lead byte of a two-byte code always takes
// the byte after it, so the caller must make sure that byte exists.
ShiftJisChar ShiftJisDecodeChar(const char* text);

// Converts zero-terminated Shift-JIS text. A null text gives an empty text.
wxString ShiftJisToUnicode(const char* text);

// As ShiftJisToUnicode, but consumes at most maxBytes bytes.
wxString ShiftJisToUnicodeN(size_t maxBytes, const char* text);
