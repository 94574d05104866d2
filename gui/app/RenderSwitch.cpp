#include "gui/app/RenderSwitch.h"

#include "gui/app/PluginCommands.h"
#include "gui/app/ScopedCoreThread.h"

#include "gs/MTGS.h"

void ToggleRenderSwitch()
{
	// The executor stores the GS plug-in's state and closes it while the
	// pause holds; the resume reopens it with the other renderer, in the
	// same GS window.
	ScopedCoreThreadPause paused(new SysExecEvent_SaveSinglePlugin(PluginId_GS));
	rendererSwitch = !rendererSwitch;
	// A machine the scope found stopped stays stopped.
	paused.AllowResume();
}
