#include "gui/toolkit/BusyCursor.h"

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

namespace
{
	std::vector<int> s_levels;
	int s_defaultLevel = 0;
	BusyCursorApplyFn s_apply = &ApplyBusyCursorLevel;

	int CurrentLevel() { return s_levels.empty() ? s_defaultLevel : s_levels.back(); }
} // namespace

void ApplyBusyCursorLevel(int level)
{
	// Made on first use and kept for the life of the program.
	static wxCursor* arrowWait = nullptr;
	static wxCursor* wait = nullptr;
	switch (level)
	{
		case 0:
			// Every window shows its own cursor again (the arrow unless it set another).
			wxSetCursor(wxNullCursor);
			break;
		case 1:
			if (!arrowWait)
				arrowWait = new wxCursor(wxCURSOR_ARROWWAIT);
			wxSetCursor(*arrowWait);
			break;
		case 2:
			if (!wait)
				wait = new wxCursor(wxCURSOR_WAIT);
			wxSetCursor(*wait);
			break;
		default:
			break;
	}
}

void SetBusyCursorApply(BusyCursorApplyFn apply) { s_apply = apply ? apply : &ApplyBusyCursorLevel; }

void SetDefaultBusyCursorLevel(int level)
{
	if (level == s_defaultLevel)
		return;
	s_defaultLevel = level;
	if (s_levels.empty())
		s_apply(level);
}

int GetDefaultBusyCursorLevel() { return s_defaultLevel; }

void PushBusyCursor(int level)
{
	const int current = CurrentLevel();
	if (level > current)
		s_apply(level);
	s_levels.push_back(std::max(level, current));
}

void PopBusyCursor()
{
	if (s_levels.empty())
		return;
	const int popped = s_levels.back();
	s_levels.pop_back();
	// At the end of the program there is no cursor left to change.
	if (!wxTheApp)
		return;
	if (s_levels.empty())
		s_apply(s_defaultLevel);
	else if (s_levels.back() != popped)
		s_apply(s_levels.back());
}
