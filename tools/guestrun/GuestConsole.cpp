#include "GuestConsole.h"

#include "Utilities/Console.h"

#include <cstdio>

namespace
{
	// The colour eeConsoleWrite prints guest text in.
	constexpr ConsoleColor GuestColor = ConsoleColor::Cyan;

	std::string untilLine;
	bool untilSeen = false;
	std::string partialLine; // guest text since the last line end

	void writeUtf8(FILE* out, const wxString& text)
	{
		const wxScopedCharBuffer utf8 = text.ToUTF8();
		std::fwrite(utf8.data(), 1, utf8.length(), out);
	}

	void noteGuestText(const std::string& text)
	{
		for (char c : text)
		{
			if (c != '\n')
			{
				partialLine += c;
				continue;
			}
			if (!untilLine.empty() && partialLine == untilLine)
				untilSeen = true;
			partialLine.clear();
		}
	}

	void doWrite(const wxString& text)
	{
		if (Console.GetColor() != GuestColor)
		{
			writeUtf8(stderr, text);
			return;
		}
		writeUtf8(stdout, text);
		std::fflush(stdout);
		noteGuestText(std::string(text.ToUTF8()));
	}

	void doWriteLn(const wxString& text)
	{
		writeUtf8(stderr, text);
		std::fputc('\n', stderr);
	}

	void doSetColor(ConsoleColor) {}
	void newline() { std::fputc('\n', stderr); }
	void setTitle(const wxString&) {}

	const ConsoleWriter RoutingWriter = {doWrite, doWriteLn, doSetColor, doWriteLn, newline, setTitle, 0};
} // namespace

namespace GuestConsole
{
	void Install() { Console_SetActiveHandler(RoutingWriter); }

	void SetUntilLine(const std::string& line)
	{
		untilLine = line;
		untilSeen = false;
	}

	bool UntilLineSeen() { return untilSeen; }
} // namespace GuestConsole
