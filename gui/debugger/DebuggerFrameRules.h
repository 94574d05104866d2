#pragma once

// The debugger frame without a window: where Step Into and Step Over place
// their temporary breakpoint, when stepping is allowed at all, what the
// buttons and tabs show for a stopped, running or absent machine, and the
// help text read from its file. The frame feeds it the machine's state and
// the instruction analysis and applies what it says.

#include "debugger/MipsAnalysis.h"

#include <wx/string.h>

#include <cstdint>

enum class StepKind
{
	Into,
	Over,
};

struct StepTarget
{
	uint32_t next;       // where the temporary breakpoint goes
	bool scrollStepping; // the disassembly scrolls to next as a step
};

// The target of a step at pc, from the instruction's analysis and the size
// of its disassembly line (8 for a macro line of two words).
StepTarget ComputeStepTarget(StepKind kind, uint32_t pc, const MipsOpcodeInfo& info, uint32_t instructionSize);

// Stepping is for a live, paused EE only.
bool CanStep(bool alive, bool paused, bool eeTabCurrent);

enum DebuggerButton
{
	DebuggerButton_Run,
	DebuggerButton_StepInto,
	DebuggerButton_StepOver,
	DebuggerButton_StepOut,
	DebuggerButton_Breakpoint,
};

// What the run-state rules change on the frame.
class DebuggerFrameControls
{
public:
	virtual ~DebuggerFrameControls() = default;
	virtual void EnableCpuTabs(bool enable) = 0;
	virtual void SetRunLabel(const wxString& label) = 0;
	virtual void EnableButton(DebuggerButton button, bool enable) = 0;
	virtual bool HasCurrentTab() = 0;
	// Both tabs' disassembly views to their CPU's pc.
	virtual void MoveViewsToPc() = 0;
	virtual void FocusCurrentDisassembly() = 0;
	// The current tab's breakpoint list reloaded and the tab redrawn.
	virtual void UpdateCurrentTab() = 0;
};

// The frame after the machine stopped (stopped) or is about to run; alive:
// a core thread exists and has counted a frame. A stop drops every
// temporary breakpoint, and after a breakpoint hit (breakpointTriggered,
// cleared here) gives the keyboard focus to the current disassembly.
void ApplyRunState(DebuggerFrameControls& controls, bool alive, bool stopped);
// Step Over and Breakpoint follow the current tab; the tab is updated.
void ApplyRefresh(DebuggerFrameControls& controls);

// The help file's lines, each followed by CR LF; empty when the file cannot
// be opened.
wxString ReadDebuggerHelpText(const wxString& path);
