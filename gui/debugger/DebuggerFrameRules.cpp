/*
 * Works out where a step's temporary breakpoint belongs and which controls change when the machine
 * stops, runs or goes away. ComputeStepTarget needs only the values passed in, while ApplyRunState
 * and ApplyRefresh act on the window through DebuggerFrameControls. A change of run state ends in
 * a refresh, so the current tab is redrawn after the views have moved to the pc.
 */
#include "gui/debugger/DebuggerFrameRules.h"

#include "debugger/Breakpoints.h"

#include <wx/log.h>
#include <wx/textfile.h>

StepTarget ComputeStepTarget(StepKind kind, uint32_t pc, const MipsOpcodeInfo& info, uint32_t instructionSize)
{
	const uint32_t next = pc + instructionSize;
	// After the delay slot: where a branch not taken goes on.
	const StepTarget notTaken{pc + 8, true};

	if (kind == StepKind::Into)
	{
		StepTarget target{next, false};
		if (info.isBranch)
		{
			// A branch not taken at pc 0x1000 goes on at 0x1008, because 0x1004 is its delay slot.
			if (!info.isConditional || info.conditionMet)
				target.next = info.branchTarget;
			else
				target = notTaken;
		}
		if (info.isSyscall)
			target.next = info.branchTarget;
		return target;
	}

	if (!info.isBranch)
		return {next, true};
	// A call at 0x1000 has next = 0x1004, the delay slot, so the breakpoint goes to 0x1008, where
	// the call returns.
	if (!info.isConditional)
		// A call runs to completion; a plain jump is followed.
		return {info.isLinkedBranch ? next + 4 : info.branchTarget, false};
	if (info.conditionMet)
		return {info.branchTarget, false};
	return notTaken;
}

bool CanStep(bool alive, bool paused, bool eeTabCurrent) { return alive && paused && eeTabCurrent; }

void ApplyRunState(DebuggerFrameControls& controls, bool alive, bool stopped)
{
	controls.EnableCpuTabs(alive);
	if (alive)
	{
		if (stopped)
		{
			BreakpointList::ClearTemporaryBreakpoints();
			controls.SetRunLabel(L"Run");
			controls.EnableButton(DebuggerButton_StepOver, true);
			controls.EnableButton(DebuggerButton_StepInto, true);
			controls.MoveViewsToPc();
			if (breakpointTriggered)
			{
				if (controls.HasCurrentTab())
					controls.FocusCurrentDisassembly();
				// Cleared even without a current tab, so that this hit can't take the focus at a
				// later stop.
				breakpointTriggered = false;
			}
		}
		else
		{
			controls.SetRunLabel(L"Break");
			controls.EnableButton(DebuggerButton_StepInto, false);
			controls.EnableButton(DebuggerButton_StepOver, false);
			controls.EnableButton(DebuggerButton_StepOut, false);
		}
	}
	ApplyRefresh(controls);
}

void ApplyRefresh(DebuggerFrameControls& controls)
{
	const bool withTab = controls.HasCurrentTab();
	controls.EnableButton(DebuggerButton_StepOver, withTab);
	controls.EnableButton(DebuggerButton_Breakpoint, withTab);
	if (withTab)
		controls.UpdateCurrentTab();
}

wxString ReadDebuggerHelpText(const wxString& path)
{
	wxString text;
	wxTextFile file;
	// A missing file is no error worth a message.
	wxLogNull quiet;
	if (!file.Open(path))
		return text;
	for (size_t i = 0; i < file.GetLineCount(); i++)
		text << file[i] << L"\r\n";
	return text;
}
