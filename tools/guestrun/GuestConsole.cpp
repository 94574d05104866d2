#include "GuestConsole.h"

#include "ee/R5900Interpreter.h"

#include "Utilities/Console.h"

#include <cstdio>
#include <deque>
#include <string>

namespace
{
	// The colours the EE console and the IOP console print guest text in.
	constexpr ConsoleColor EeGuestColor = ConsoleColor::Cyan;
	constexpr ConsoleColor IopGuestColor = ConsoleColor::Yellow;

	std::string untilLine;
	bool untilSeen = false;
	// Each processor's text since its last line end: a line reaches stdout
	// whole, when it ends, so the two processors' lines never mix. A line
	// that grows to LongestLine bytes ends there (as the EE console's own
	// line does) and goes on in the next piece, so a guest that never ends
	// its line is held to that much memory.
	constexpr size_t LongestLine = 1024;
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
				if (partial.size() < LongestLine)
					continue;
			}
			std::fwrite(partial.data(), 1, partial.size(), stdout);
			std::fputc('\n', stdout);
			std::fflush(stdout);
			if (!untilLine.empty() && partial == untilLine)
			{
				untilSeen = true;
				// The run's bounds are looked at right after the instruction that printed it.
				eeInterpEndSlice();
			}
			partial.clear();
		}
	}

	// Diagnostic lines with long runs of repeats folded: a guest that faults in
	// a loop repeats one line, or a group of a few lines, without end. Once a
	// run of lines that each equal the line one group back passes FoldAfter
	// lines, the rest are counted instead of written, and one line says how
	// many when the run breaks or the output ends.
	class LineFolder
	{
	public:
		static constexpr size_t FoldAfter = 256;
		static constexpr size_t LongestGroup = 8;

		void Line(const std::string& line)
		{
			if (m_period && line == back(m_period))
			{
				push(line);
				if (++m_runLength <= FoldAfter)
					write(line);
				else
					++m_folded;
				return;
			}
			EndRun();
			push(line);
			write(line);
			for (size_t p = 1; p <= LongestGroup && p < m_history.size(); ++p)
			{
				if (line == back(p + 1))
				{
					m_period = p;
					m_runLength = 1;
					return;
				}
			}
		}

		// Says how many lines were left out, then writes the lines of an
		// unfinished group, so that nothing is lost but the whole repeats.
		void EndRun()
		{
			if (m_folded)
			{
				const size_t repeats = m_folded / m_period;
				const size_t rest = m_folded % m_period;
				if (m_period == 1)
					std::fprintf(stderr, "(the last line was repeated %zu times)\n", repeats);
				else
					std::fprintf(stderr, "(the last %zu lines were repeated %zu times)\n", m_period, repeats);
				for (size_t i = rest; i > 0; --i)
					write(back(i));
			}
			m_period = 0;
			m_runLength = 0;
			m_folded = 0;
		}

	private:
		// The line n back (1: the newest).
		const std::string& back(size_t n) const { return m_history[m_history.size() - n]; }

		void push(const std::string& line)
		{
			m_history.push_back(line);
			if (m_history.size() > LongestGroup + 1)
				m_history.pop_front();
		}

		static void write(const std::string& line)
		{
			std::fwrite(line.data(), 1, line.size(), stderr);
			std::fputc('\n', stderr);
		}

		std::deque<std::string> m_history;
		size_t m_period = 0;
		size_t m_runLength = 0;
		size_t m_folded = 0;
	};

	LineFolder diagnostics;

	void doWrite(const wxString& text)
	{
		const ConsoleColor color = Console.GetColor();
		if (color != EeGuestColor && color != IopGuestColor)
		{
			diagnostics.EndRun();
			writeUtf8(stderr, text);
			return;
		}
		guestText(partialLine[color == IopGuestColor ? 1 : 0], std::string(text.ToUTF8()));
	}

	void doWriteLn(const wxString& text) { diagnostics.Line(std::string(text.ToUTF8())); }

	void doSetColor(ConsoleColor) {}
	void newline() { diagnostics.Line(std::string()); }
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

	void Flush()
	{
		diagnostics.EndRun();
		std::fflush(stderr);
	}
} // namespace GuestConsole
