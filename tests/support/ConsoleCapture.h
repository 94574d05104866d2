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
		explicit ConsoleCapture(bool devConsole = false)
			: m_savedConsole(Console)
			, m_savedDevConsole(DevConsole)
			, m_savedDevEnabled(DevConsoleEnabled)
		{
			{
				std::lock_guard<std::mutex> lock(Lock());
				m_previous = s_active;
				s_active = this;
			}
			DevConsoleEnabled = devConsole;
			static const ConsoleWriter writer = {RecordWrite, RecordLine, RecordColor, RecordWrite, RecordNewline, IgnoreTitle, 0};
			Console_SetActiveHandler(writer);
		}

		~ConsoleCapture()
		{
			Console = m_savedConsole;
			DevConsole = m_savedDevConsole;
			DevConsoleEnabled = m_savedDevEnabled;
			std::lock_guard<std::mutex> lock(Lock());
			s_active = m_previous;
		}

		ConsoleCapture(const ConsoleCapture&) = delete;
		ConsoleCapture& operator=(const ConsoleCapture&) = delete;

		// Every write, lines and raw writes alike.
		std::vector<Line> lines() const
		{
			std::lock_guard<std::mutex> lock(Lock());
			return m_lines;
		}

		// The text of every write.
		std::vector<wxString> texts() const
		{
			std::vector<wxString> result;
			for (const Line& line : lines())
				result.push_back(line.text);
			return result;
		}

		// Everything as one text: lines end in a line feed, raw writes stand as written.
		wxString text() const
		{
			wxString result;
			for (const Line& line : lines())
				result += line.raw ? line.text : line.text + L"\n";
			return result;
		}

		// The colours the writer was switched to, in order.
		std::vector<ConsoleColor> colorSwitches() const
		{
			std::lock_guard<std::mutex> lock(Lock());
			return m_colors;
		}

		// True when some write contains the text.
		bool saw(const wxString& part) const
		{
			for (const Line& line : lines())
				if (line.text.Contains(part))
					return true;
			return false;
		}

		// Writes that are exactly the text, in the given colour (Unchanged: any colour).
		int count(const wxString& exact, ConsoleColor color = ConsoleColor::Unchanged) const
		{
			int n = 0;
			for (const Line& line : lines())
				n += line.text == exact && (color == ConsoleColor::Unchanged || line.color == color);
			return n;
		}

		int countStartingWith(const wxString& prefix) const
		{
			int n = 0;
			for (const Line& line : lines())
				n += line.text.StartsWith(prefix);
			return n;
		}

		void clear()
		{
			std::lock_guard<std::mutex> lock(Lock());
			m_lines.clear();
			m_colors.clear();
		}

	private:
		// The writer's entries are plain functions: they reach the innermost live capture.
		static inline ConsoleCapture* s_active = nullptr;

		static std::mutex& Lock()
		{
			static std::mutex lock;
			return lock;
		}

		static void Record(const wxString& text, bool raw)
		{
			// The console's own colour for this thread is the one the text goes out in.
			const ConsoleColor color = Console.GetColor();
			std::lock_guard<std::mutex> lock(Lock());
			if (s_active)
				s_active->m_lines.push_back({text, color, raw});
		}

		static void RecordLine(const wxString& text) { Record(text, false); }
		static void RecordWrite(const wxString& text) { Record(text, true); }
		static void RecordNewline() { Record(L"\n", true); }
		static void IgnoreTitle(const wxString&) {}

		static void RecordColor(ConsoleColor color)
		{
			std::lock_guard<std::mutex> lock(Lock());
			if (s_active)
				s_active->m_colors.push_back(color);
		}

		const ConsoleWriter m_savedConsole;
		const ConsoleWriter m_savedDevConsole;
		const bool m_savedDevEnabled;
		ConsoleCapture* m_previous = nullptr;
		std::vector<Line> m_lines;
		std::vector<ConsoleColor> m_colors;
	};
} // namespace KvTest
