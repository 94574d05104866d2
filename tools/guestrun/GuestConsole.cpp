#include "GuestConsole.h"

#include "Utilities/Console.h"

#include <cstdio>

namespace
{
	// The colours the EE console and the IOP console print guest text in.
	constexpr ConsoleColor EeGuestColor = ConsoleColor::Cyan;
	constexpr ConsoleColor IopGuestColor = ConsoleColor::Yellow;

	std::string untilLine;
	bool untilSeen = false;
	// Each processor's text since its last line end: a line reaches stdout
	// whole, when it ends, so the two processors' lines never mix.
	std::string partialLine[2];

	void writeUtf8(FILE* out, const wxString& text)
	{
		const wxScopedCharBuffer utf8 = text.ToUTF8();
		std::fwrite(utf8.data(), 1, utf8.length(), out);
	}

	void guestText(std::string& partial, const std::string& text)
	{
		for (char c : text)
		{
			if (c != '\n')
			{
				partial += c;
				continue;
			}
			std::fwrite(partial.data(), 1, partial.size(), stdout);
			std::fputc('\n', stdout);
			std::fflush(stdout);
			if (!untilLine.empty() && partial == untilLine)
				untilSeen = true;
			partial.clear();
		}
	}

	void doWrite(const wxString& text)
	{
		const ConsoleColor color = Console.GetColor();
		if (color != EeGuestColor && color != IopGuestColor)
		{
			writeUtf8(stderr, text);
			return;
		}
		guestText(partialLine[color == IopGuestColor ? 1 : 0], std::string(text.ToUTF8()));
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

	void FlushPartialLines()
	{
		for (std::string& partial : partialLine)
		{
			std::fwrite(partial.data(), 1, partial.size(), stdout);
			partial.clear();
		}
		std::fflush(stdout);
	}
} // namespace GuestConsole
