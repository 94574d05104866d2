#pragma once

// The application's plug-in host: the core's host with the GUI's rules on
// top. A single plug-in is loaded, unloaded, initialised and shut down on the
// GUI thread only (called elsewhere, the work is handed there and waited
// for); the whole-set operations run wherever they are called (normally the
// executor) and announce every stage as a plug-in event to the GUI; the GS
// plug-in opens together with the GS window (the core's host closes it
// with the window: the GS thread closes it as it suspends).

#include "gui/app/AppEventListeners.h"
#include "gui/toolkit/AppEvents.h"
#include "pluginhost/Plugins.h"

class AppCorePlugins : public SysCorePlugins
{
	typedef SysCorePlugins _parent;

public:
	AppCorePlugins() = default;
	~AppCorePlugins() override = default;

	// Nothing while every plug-in is loaded; else the folders are sent, the
	// set is loaded and PluginStatus_Loaded is posted.
	void Load(const wxString (&paths)[PluginId_Count]) override;
	void LoadPlugin(int id, const wxString& path) override;
	void UnloadPlugin(int id) override;
	void Unload() override;

	void InitPlugin(int id) override;
	// False when nothing needed init (nothing posted).
	bool Init() override;
	bool Shutdown() override;
	void ShutdownPlugin(int id) override;

	// On the core thread. Opening/Opened and Closing/Closed are posted only
	// when something is to open or to close.
	void Open() override;
	void Close() override;

protected:
	// Opens the GS window first (not while a single plug-in is swapped).
	bool OpenPlugin_GS() override;
};

// The program's plug-in host, constructed at static initialisation (so the
// first host, the one core reaches through GetCorePlugins).
extern AppCorePlugins VmPlugins;
AppCorePlugins& GetAppCorePlugins();

// True while a single plug-in is swapped: the GS window stays as it is.
extern bool KeepGsWindowOpen;

// The frame limiter's mode: 0 normal, 1 turbo, 2 slow motion.
extern int FrameLimitMode;

// The folders of the live settings, sent to the loaded plug-ins; always on
// the GUI thread (called elsewhere, they run there and are waited for).
void AppSendLogFolder();
void AppSendSettingsFolder();

// A stage of the plug-in set on its way to KolvoApp::DispatchPluginEvent.
class PluginStatusEvent : public kvActionEvent
{
public:
	explicit PluginStatusEvent(PluginStatus status = PluginStatus_Loaded)
		: m_status(status)
	{}
	wxEvent* Clone() const override { return new PluginStatusEvent(*this); }
	PluginStatus GetStatus() const { return m_status; }

protected:
	void DoInvoke() override;
	PluginStatus m_status;
};

// Loads one plug-in through VmPlugins on the thread that runs it.
class LoadSinglePluginEvent : public kvActionEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(LoadSinglePluginEvent);

public:
	explicit LoadSinglePluginEvent(int id = 0, const wxString& filename = wxEmptyString)
		: m_filename(filename)
		, m_pid(id)
	{}
	LoadSinglePluginEvent(const LoadSinglePluginEvent&) = default;
	wxEvent* Clone() const override { return new LoadSinglePluginEvent(*this); }

protected:
	void DoInvoke() override;
	wxString m_filename;
	int m_pid;
};

// Runs one single-plug-in operation of VmPlugins (InitPlugin, ShutdownPlugin
// or UnloadPlugin) on the thread that runs it; nothing without one.
class SinglePluginMethodEvent : public kvActionEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(SinglePluginMethodEvent);

public:
	typedef void (AppCorePlugins::*FnPtr_AppPluginMethod)(int id);

	explicit SinglePluginMethodEvent(FnPtr_AppPluginMethod method = nullptr, int id = 0)
		: m_pid(id)
		, m_method(method)
	{}
	SinglePluginMethodEvent(const SinglePluginMethodEvent&) = default;
	wxEvent* Clone() const override { return new SinglePluginMethodEvent(*this); }

protected:
	void DoInvoke() override;
	int m_pid;
	FnPtr_AppPluginMethod m_method;
};
