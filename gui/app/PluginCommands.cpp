/*
 * Carries out plug-in loading, unloading, shutdown and single-plug-in swaps as executor commands,
 * and holds the calls that post them. Unload and shutdown cancel the core thread before they touch
 * the plug-ins. The swap runs in two halves around a wait for the posting thread's scope, and a
 * local state buffer links the two. KeepGsWindowOpen is set for the length of the swap.
 */
#include "gui/app/PluginCommands.h"

#include "gui/app/AppCoreThread.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/PluginFileList.h"
#include "gui/toolkit/SysExecutor.h"

#include "pluginhost/PluginTables.h"
#include "system/SaveState.h"

#include "Utilities/Console.h"
#include "Utilities/StringHelpers.h"

#include <memory>

// --------------------------------------------------------------------------------------
//  Whole-set commands
// --------------------------------------------------------------------------------------
SysExecEvent_LoadCorePlugins::SysExecEvent_LoadCorePlugins()
{
	// The list is fixed when the command is built, so a settings change between posting and
	// running does not alter what this command loads.
	BuildPluginFileList(m_files);
}

wxString SysExecEvent_LoadCorePlugins::GetEventMessage() const
{
	return GetTranslatedString(L"Loading PS2 system plugins...");
}

void SysExecEvent_LoadCorePlugins::InvokeEvent()
{
	VmPlugins.Load(m_files);
}

void SysExecEvent_UnloadPlugins::InvokeEvent()
{
	VmCoreThread.Cancel();
	VmPlugins.Unload();
}

void SysExecEvent_ShutdownPlugins::InvokeEvent()
{
	VmCoreThread.Cancel();
	VmPlugins.Shutdown();
}

// --------------------------------------------------------------------------------------
//  Swapping one plug-in
// --------------------------------------------------------------------------------------
void SysExecEvent_SaveSinglePlugin::InvokeEvent()
{
	// Raised ahead of the pause, so it already holds for everything the pause and the close below
	// do.
	KeepGsWindowOpen = true;
	ScopedCoreThreadPause paused;

	if (VmPlugins.AreLoaded())
	{
		// Stays null when no machine is active; the second half then has nothing to restore.
		std::unique_ptr<VmStateBuffer> stored;
		const wxString name = GetPluginShortName(m_pid);
		if (VmCoreThread.HasActiveMachine())
		{
			Console.WriteLn(ConsoleColor(1), L"Suspending single plugin: %s", name.wc_str());
			stored.reset(new VmStateBuffer(L"StateCopy_SinglePlugin"));
			SaveStateWriter writer(*stored);
			VmPlugins.Freeze(m_pid, writer);
		}

		// The close must follow the freeze, which needs the plug-in still open to read its state.
		VmPlugins.ClosePlugin(m_pid);
		// The posting thread changes the plug-in now.
		WaitForScopeEnd(paused);

		if (stored)
		{
			Console.WriteLn(ConsoleColor(1), L"Recovering single plugin: %s", name.wc_str());
			SaveStateReader reader(*stored);
			VmPlugins.Freeze(m_pid, reader);
		}
	}

	// Lowered before the resume is allowed, so the flag does not outlast the swap.
	KeepGsWindowOpen = false;
	paused.AllowResume();
}

void SysExecEvent_SaveSinglePlugin::CleanupEvent()
{
	// An exception in InvokeEvent skips the reset at its end, so it is repeated here; after a
	// normal run it changes nothing.
	KeepGsWindowOpen = false;
	_parent::CleanupEvent();
}

// --------------------------------------------------------------------------------------
//  Posting
// --------------------------------------------------------------------------------------
void LoadPluginsPassive()
{
	if (VmPlugins.AreLoaded())
		return;
	// Building the command here also reads the file list on the posting thread.
	GetSysExecutorThread().PostEvent(new SysExecEvent_LoadCorePlugins);
}

void LoadPluginsImmediate()
{
	if (VmPlugins.AreLoaded())
		return;
	wxString files[PluginId_Count];
	BuildPluginFileList(files);
	VmPlugins.Load(files);
}

void LoadPluginsImmediateChecked()
{
	LoadPluginsImmediate();
}

void ShutdownPluginsAsync()
{
	GetSysExecutorThread().PostEvent(new SysExecEvent_ShutdownPlugins);
}

void UnloadPluginsAsync()
{
	GetSysExecutorThread().PostEvent(new SysExecEvent_UnloadPlugins);
}
