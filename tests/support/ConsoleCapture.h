#pragma once

// Collects what the console writes while it lives: every write with the colour it
// was written in, and every colour switch the writer is told of. Installs itself
// into Console and DevConsole and puts the previous writers back at the end.
// Writes from any thread are kept, in the order they arrive.

#include "Utilities/Console.h"

#include <mutex>
#include <vector>

namespace KvTest
{
	class ConsoleCapture
	{
	public:
		struct Line
		{
			wxString text;
			ConsoleColor color;
			bool raw; // written as it stands (DoWrite, DoWriteFromStdout, Newline), not as a line
		};

		// Developer output is on only when asked for, so every test starts from the same console.
		explicit ConsoleCapture(bool devConsole = false);
		~ConsoleCapture();

		ConsoleCapture(const ConsoleCapture&) = delete;
		ConsoleCapture& operator=(const ConsoleCapture&) = delete;

		// Every write, lines and raw writes alike.
		std::vector<Line> lines() const;
		// The text of every write.
		std::vector<wxString> texts() const;
		// Everything as one text: lines end in a line feed, raw writes stand as written.
		wxString text() const;
		// The colours the writer was switched to, in order.
		std::vector<ConsoleColor> colorSwitches() const;
		// True when some write contains the text.
		bool saw(const wxString& part) const;
		// Writes that are exactly the text, in the given colour (Unchanged: any colour).
		int count(const wxString& exact, ConsoleColor color = ConsoleColor::Unchanged) const;
		int countStartingWith(const wxString& prefix) const;
		void clear();

	private:
		static void Record(const wxString& text, bool raw);
		static void RecordLine(const wxString& text);
		static void RecordWrite(const wxString& text);
		static void RecordNewline();
		static void IgnoreTitle(const wxString&);
		static void RecordColor(ConsoleColor color);

		const ConsoleWriter m_savedConsole;
		const ConsoleWriter m_savedDevConsole;
		const bool m_savedDevEnabled;
		ConsoleCapture* m_previous = nullptr;
		std::vector<Line> m_lines;
		std::vector<ConsoleColor> m_colors;
	};
} // namespace KvTest
