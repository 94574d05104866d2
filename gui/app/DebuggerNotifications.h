#pragma once

// What the application object tells the debugger window. The window
// implements it and registers its id with KolvoApp::SetDebuggerFrameId; the
// application finds it again by that id each time.

class IDebuggerWindow
{
public:
	// Refreshes the views for a stopped (true) or running (false) machine.
	virtual void UpdateRunState(bool stopped) = 0;
	// Empties the disassembly line caches of both CPU views.
	virtual void ClearDisassemblyCaches() = 0;

protected:
	~IDebuggerWindow() = default;
};
