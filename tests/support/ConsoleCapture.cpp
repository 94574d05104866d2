/*
 * Routes console output to static functions that append each write or colour switch to the capture
 * s_active points at. Captures nest: each one remembers its predecessor and the writers it
 * replaced, and its destructor puts them back, so they must end in reverse order of creation. One
 * mutex guards that pointer and the recorded lists, while the text queries work on a copy taken by
 * lines().
 */
#include "support/ConsoleCapture.h"

namespace KvTest
{
	namespace
	{
		// The writer's entries are plain functions: they reach the innermost live capture.
		ConsoleCapture* s_active = nullptr;

		std::mutex& Lock()
		{
			static std::mutex lock;
			return lock;
		}
	} // namespace

	ConsoleCapture::ConsoleCapture(bool devConsole)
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

	ConsoleCapture::~ConsoleCapture()
	{
		// The writers go back before s_active, so this capture stays the target until they are
		// replaced.
		Console = m_savedConsole;
		DevConsole = m_savedDevConsole;
		DevConsoleEnabled = m_savedDevEnabled;
		std::lock_guard<std::mutex> lock(Lock());
		s_active = m_previous;
	}

	std::vector<ConsoleCapture::Line> ConsoleCapture::lines() const
	{
		std::lock_guard<std::mutex> lock(Lock());
		return m_lines;
	}

	std::vector<wxString> ConsoleCapture::texts() const
	{
		std::vector<wxString> result;
		for (const Line& line : lines())
			result.push_back(line.text);
		return result;
	}

	wxString ConsoleCapture::text() const
	{
		wxString result;
		// A line "a" followed by a raw "b" gives "a\nb".
		for (const Line& line : lines())
			result += line.raw ? line.text : line.text + L"\n";
		return result;
	}

	std::vector<ConsoleColor> ConsoleCapture::colorSwitches() const
	{
		std::lock_guard<std::mutex> lock(Lock());
		return m_colors;
	}

	bool ConsoleCapture::saw(const wxString& part) const
	{
		// Each write is searched on its own, so a text split over two raw writes is not found.
		for (const Line& line : lines())
			if (line.text.Contains(part))
				return true;
		return false;
	}

	int ConsoleCapture::count(const wxString& exact, ConsoleColor color) const
	{
		int n = 0;
		// The comparison adds 0 or 1.
		for (const Line& line : lines())
			n += line.text == exact && (color == ConsoleColor::Unchanged || line.color == color);
		return n;
	}

	int ConsoleCapture::countStartingWith(const wxString& prefix) const
	{
		int n = 0;
		for (const Line& line : lines())
			n += line.text.StartsWith(prefix);
		return n;
	}

	void ConsoleCapture::clear()
	{
		std::lock_guard<std::mutex> lock(Lock());
		m_lines.clear();
		m_colors.clear();
	}

	void ConsoleCapture::Record(const wxString& text, bool raw)
	{
		// The console's own colour for this thread is the one the text goes out in.
		const ConsoleColor color = Console.GetColor();
		std::lock_guard<std::mutex> lock(Lock());
		// With no live capture the write is dropped.
		if (s_active)
			s_active->m_lines.push_back({text, color, raw});
	}

	void ConsoleCapture::RecordLine(const wxString& text) { Record(text, false); }
	void ConsoleCapture::RecordWrite(const wxString& text) { Record(text, true); }
	void ConsoleCapture::RecordNewline() { Record(L"\n", true); }
	void ConsoleCapture::IgnoreTitle(const wxString&) {}

	void ConsoleCapture::RecordColor(ConsoleColor color)
	{
		std::lock_guard<std::mutex> lock(Lock());
		if (s_active)
			s_active->m_colors.push_back(color);
	}
} // namespace KvTest
