// Text printed by emulated EE software: system calls and the debug-output
// register SIO_TXFIFO.

#include "hw/Hw.h"
#include "settings/ShiftJis.h"
#include "settings/TraceLog.h"

#include "Utilities/Console.h"

namespace
{
	// The guest's text is data: it is never used as a format and stays in here.
	constexpr size_t SioLineCapacity = 1024;

	char sioLine[SioLineCapacity];
	uint32_t sioLineLength = 0;    // 0-1023
	bool sioLastWasReturn = false; // a line feed right after a carriage return is dropped

	void eeSioFlushLine()
	{
		sioLine[sioLineLength] = 0;
		if (ConsoleLogs.EEout.IsActive())
			eeConsoleWrite(ShiftJisToUnicode(sioLine));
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
	if (byte == '\r')
	{
		sioLine[sioLineLength++] = '\n';
		sioLastWasReturn = true;
	}
	else if (byte == '\n' && sioLastWasReturn)
		return;
	else
	{
		sioLastWasReturn = false;
		sioLine[sioLineLength++] = (char)byte;
	}
	if (sioLineLength == SioLineCapacity - 1 || sioLine[sioLineLength - 1] == '\n')
		eeSioFlushLine();
}
