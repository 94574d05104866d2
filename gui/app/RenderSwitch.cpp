#include "gui/app/RenderSwitch.h"

#include "gui/app/PluginCommands.h"
#include "gui/app/ScopedCoreThread.h"

#include "gs/MTGS.h"

void ToggleRenderSwitch()
{
	// The swap keeps the GS plug-in's state and the GS window across the reopen.
	ScopedCoreThreadPause paused(new SysExecEvent_SaveSinglePlugin(PluginId_GS));
	rendererSwitch = !rendererSwitch;
	// A machine the scope found stopped stays stopped.
	paused.AllowResume();
}
