#pragma once

// "Pause"/"Resume" of the System menu, run on the executor so that it takes
// its place among the other changes of the machine's state.

#include "gui/toolkit/SysExecEvent.h"

class SysExecEvent_ToggleSuspendResume : public SysExecEvent
{
public:
	SysExecEvent_ToggleSuspendResume* Clone() const override { return new SysExecEvent_ToggleSuspendResume(*this); }
	wxString GetEventName() const override { return L"ToggleSuspendResume"; }

protected:
	// A paused, running or stopping machine is suspended; else it resumes.
	void InvokeEvent() override;
};
