#include "gui/app/RenderSwitch.h"

#include "gui/app/ScopedCoreThread.h"

#include "gs/MTGS.h"
#include "pluginhost/Plugins.h"

#include <vector>

namespace
{
	// Closes and reopens the open GS plug-in, its state carried across.
	void ReopenGsPlugin(SysCorePlugins& plugins)
	{
		std::vector<uint8_t> state;
		const int32_t size = plugins.GetFreezeSize(PluginId_GS);
		if (size > 0)
		{
			state.resize(static_cast<size_t>(size));
			plugins.FreezeToBuffer(PluginId_GS, state.data(), state.size());
		}
		plugins.ClosePlugin(PluginId_GS);
		plugins.OpenPlugin(PluginId_GS);
		if (!state.empty())
		{
			FreezeData data = {static_cast<int32_t>(state.size()), state.data()};
			plugins.DoFreeze(PluginId_GS, FreezeMode_Load, &data);
		}
	}
} // namespace

void ToggleRenderSwitch()
{
	ScopedCoreThreadPause paused;
	rendererSwitch = !rendererSwitch;
	SysCorePlugins* plugins = GetCorePlugins();
	if (plugins != nullptr && plugins->IsOpen(PluginId_GS))
		ReopenGsPlugin(*plugins);
	// A machine the scope found stopped stays stopped.
	paused.AllowResume();
}
