#pragma once

// Fakes shared by the thread, lock and event tests: a GUI thread that the test picks,
// a GUI yield that counts its calls, and a console writer that records its lines.

#include "Utilities/Console.h"
#include "Utilities/Threading.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include <pthread.h>

// Makes the thread that constructs it the GUI thread (with an application object) for
// its lifetime; every other thread is not the main thread.
class FakeGuiThread
{
public:
	FakeGuiThread()
	{
		s_guiThread = pthread_self();
		s_yields = 0;
		s_onYield = nullptr;
		Threading::SetMainThreadCheck(&IsFakeMainThread);
		Threading::SetGuiYield(&CountingYield);
	}

	~FakeGuiThread()
	{
		Threading::SetGuiYield(nullptr);
		Threading::SetMainThreadCheck(nullptr);
		s_onYield = nullptr;
	}

	int Yields() const { return s_yields; }

	// Runs at every yield with the yield's number (1 for the first).
	void OnYield(std::function<void(int)> action) { s_onYield = std::move(action); }

private:
	static bool IsFakeMainThread() { return pthread_equal(pthread_self(), s_guiThread); }

	static void CountingYield()
	{
		++s_yields;
		if (s_onYield)
			s_onYield(s_yields);
	}

	static inline pthread_t s_guiThread;
	static inline int s_yields = 0;
	static inline std::function<void(int)> s_onYield;
};

// Installs a console writer that records every line and colour switch, and puts the
// debugger writer back at the end.
class ConsoleCapture
{
public:
	struct Line
	{
		wxString Text;
		ConsoleColor Color;
	};

	ConsoleCapture()
	{
		{
			std::lock_guard<std::mutex> lock(s_lock);
			s_lines.clear();
			s_color = ConsoleColor::Default;
		}
		ConsoleWriter writer = ConsoleWriter_Debugger;
		writer.DoWriteLn = &RecordLine;
		writer.DoSetColor = &RecordColor;
		Console_SetActiveHandler(writer);
	}

	~ConsoleCapture() { Console_SetActiveHandler(ConsoleWriter_Debugger); }

	std::vector<Line> Lines() const
	{
		std::lock_guard<std::mutex> lock(s_lock);
		return s_lines;
	}

	bool Contains(const wxString& text) const
	{
		for (const Line& line : Lines())
			if (line.Text.Contains(text))
				return true;
		return false;
	}

private:
	static void RecordLine(const wxString& text)
	{
		std::lock_guard<std::mutex> lock(s_lock);
		s_lines.push_back({text, s_color});
	}

	static void RecordColor(ConsoleColor color)
	{
		std::lock_guard<std::mutex> lock(s_lock);
		s_color = color;
	}

	static inline std::mutex s_lock;
	static inline std::vector<Line> s_lines;
	static inline ConsoleColor s_color = ConsoleColor::Default;
};
