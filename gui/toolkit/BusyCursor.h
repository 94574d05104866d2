#pragma once

// The application-wide busy cursor: a stack of busy levels (0 not busy, 1 the
// arrow with an hourglass, 2 the wait cursor). A nested scope never lowers the
// cursor while an outer one asks for more. The application installs the push
// and the pop as the foundation's busy-cursor hooks, so blocking waits of the
// GUI thread show it too. GUI thread only.

// Makes the level's cursor the application's; other values do nothing.
void ApplyBusyCursorLevel(int level);

// What shows a level; null puts ApplyBusyCursorLevel back.
typedef void (*BusyCursorApplyFn)(int level);
void SetBusyCursorApply(BusyCursorApplyFn apply);

// The level shown while no scope is active (0 at start). Changing it shows
// it at once when no scope is active.
void SetDefaultBusyCursorLevel(int level);
int GetDefaultBusyCursorLevel();

void PushBusyCursor(int level);
// Shows the level below again; a pop without a push does nothing.
void PopBusyCursor();

class BusyCursorScope
{
public:
	explicit BusyCursorScope(int level) { PushBusyCursor(level); }
	~BusyCursorScope() { PopBusyCursor(); }

	BusyCursorScope(const BusyCursorScope&) = delete;
	BusyCursorScope& operator=(const BusyCursorScope&) = delete;
};
