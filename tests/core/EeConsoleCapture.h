#pragma once

// Collects every console line (Console and DevConsole) while it lives.

#include "Utilities/Console.h"

#include <string>
#include <vector>

namespace EeTest
{
	class ConsoleCapture
	{
		static inline std::vector<std::wstring>* s_lines = nullptr;

		static void line(const wxString& text) { s_lines->push_back(text.ToStdWstring()); }
		static void color(ConsoleColor) {}
		static void newline() {}
		static void title(const wxString&) {}

		std::vector<std::wstring> m_lines;
		bool m_devEnabled;

	public:
		explicit ConsoleCapture(bool devConsole = false)
			: m_devEnabled(DevConsoleEnabled)
		{
			static const ConsoleWriter writer = {line, line, color, line, newline, title, 0};
			s_lines = &m_lines;
			DevConsoleEnabled = devConsole;
			Console_SetActiveHandler(writer);
		}
		~ConsoleCapture()
		{
			Console_SetActiveHandler(ConsoleWriter_Debugger);
			DevConsoleEnabled = m_devEnabled;
			s_lines = nullptr;
		}
		ConsoleCapture(const ConsoleCapture&) = delete;
		ConsoleCapture& operator=(const ConsoleCapture&) = delete;

		const std::vector<std::wstring>& lines() const { return m_lines; }

		// True when some line contains the text.
		bool saw(const std::wstring& text) const
		{
			for (const std::wstring& l : m_lines)
				if (l.find(text) != std::wstring::npos)
					return true;
			return false;
		}
	};
} // namespace EeTest
