/*
 * Turns one request into a suspend or a resume, deciding when the event runs rather than when it
 * was queued.
 */
#include "gui/frames/ToggleSuspendResume.h"

#include "gui/app/AppCoreThread.h"

void SysExecEvent_ToggleSuspendResume::InvokeEvent()
{
	if (VmCoreThread.IsRunning() && VmCoreThread.GetExecutionMode() > SysExecutionStates::ExecMode_Suspended)
		VmCoreThread.Suspend(false);
	else
		VmCoreThread.Resume();
}
