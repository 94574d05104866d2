#pragma once

// The executor commands that load, unload, shut down and swap plug-ins, and
// the calls that post them.

#include "gui/app/ScopedCoreThread.h"
#include "gui/toolkit/SysExecEvent.h"

#include "pluginhost/PluginApi.h"

// Loads the whole set from the file list made when the command was built;
// nothing when every plug-in is loaded by the time it runs.
class SysExecEvent_LoadCorePlugins : public SysExecEvent
{
public:
	SysExecEvent_LoadCorePlugins();
	SysExecEvent_LoadCorePlugins* Clone() const override { return new SysExecEvent_LoadCorePlugins(*this); }
	wxString GetEventName() const override { return L"LoadCorePlugins"; }
	wxString GetEventMessage() const override;

protected:
	void InvokeEvent() override;
	wxString m_files[PluginId_Count];
};

// Cancels the core thread, then unloads every plug-in.
class SysExecEvent_UnloadPlugins : public SysExecEvent
{
public:
	SysExecEvent_UnloadPlugins* Clone() const override { return new SysExecEvent_UnloadPlugins(*this); }
	wxString GetEventName() const override { return L"UnloadPlugins"; }
	bool IsCritical() const override { return true; }
	bool IsCancelable() const override { return false; }

protected:
	void InvokeEvent() override;
};

// Cancels the core thread, then shuts every plug-in down.
class SysExecEvent_ShutdownPlugins : public SysExecEvent
{
public:
	SysExecEvent_ShutdownPlugins* Clone() const override { return new SysExecEvent_ShutdownPlugins(*this); }
	wxString GetEventName() const override { return L"ShutdownPlugins"; }
	bool IsCritical() const override { return true; }
	bool IsCancelable() const override { return false; }

protected:
	void InvokeEvent() override;
};

// Posted through a ScopedCoreThreadPause by code that reconfigures or
// exchanges one plug-in while a machine may run: with the machine paused it
// stores the plug-in's state (when a machine is active), closes the plug-in,
// lets the posting thread do its work, then hands the stored state to the
// plug-in now in place. The GS window stays open throughout.
class SysExecEvent_SaveSinglePlugin : public BaseSysExecEvent_ScopedCore
{
	typedef BaseSysExecEvent_ScopedCore _parent;

public:
	explicit SysExecEvent_SaveSinglePlugin(PluginsEnum_t pid = PluginId_GS)
		: m_pid(pid)
	{}
	SysExecEvent_SaveSinglePlugin* Clone() const override { return new SysExecEvent_SaveSinglePlugin(*this); }
	wxString GetEventName() const override { return L"SaveSinglePlugin"; }

protected:
	void InvokeEvent() override;
	// Also after a failed swap.
	void CleanupEvent() override;

	PluginsEnum_t m_pid;
};

// Posts a load of the whole set unless every plug-in is loaded; no wait.
void LoadPluginsPassive();
// Loads the whole set on the calling thread unless every plug-in is loaded.
void LoadPluginsImmediate();
void LoadPluginsImmediateChecked();
// Post the command without waiting.
void ShutdownPluginsAsync();
void UnloadPluginsAsync();
