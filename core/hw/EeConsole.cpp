// Text printed by emulated EE software: system calls and the debug-output
// register SIO_TXFIFO.

#include "hw/Hw.h"
#include "settings/ShiftJis.h"
#include "settings/TraceLog.h"

#include "Utilities/Console.h"

namespace
{
	// Long enough for any sane line; a longer one is printed in pieces.
	constexpr size_t SioLineCapacity = 2048;

	char sioLine[SioLineCapacity + 1];
	size_t sioLineLength = 0;

	void eeSioFlushLine()
	{
		sioLine[sioLineLength] = 0;
		if (ConsoleLogs.EEout.IsActive())
			eeConsoleWrite(ShiftJisToUnicodeN(sioLineLength, sioLine));
		sioLineLength = 0;
	}
} // namespace

void eeConsoleWrite(const wxString& text)
{
	const ConsoleColor old = Console.GetColor();
	Console.SetColor(ConsoleColor::Cyan);
	Console.DoWrite(text);
	Console.SetColor(old);
}

void eeConsoleWrite(const wxChar* text)
{
	eeConsoleWrite(text ? wxString(text) : wxString());
}

void eeSioTxByte(uint8_t byte)
{
	sioLine[sioLineLength++] = (char)byte;
	if (byte == '\n' || sioLineLength == SioLineCapacity)
		eeSioFlushLine();
}

void eeSioResetLine()
{
	sioLineLength = 0;
}
