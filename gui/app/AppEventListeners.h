#pragma once

// The news the GUI gets from the rest of the program: the plug-in set changed,
// the core thread changed state, or the application loaded, saved or applied
// its settings or is about to exit. Each kind has an event source owned by the
// application and a listener interface; the registering bases add themselves
// to the application's source when built and remove themselves when destroyed.
// Sources are dispatched on the main thread only.

#include "Utilities/EventSource.h"

class IniInterface;

enum PluginStatus
{
	PluginStatus_Loaded,
	PluginStatus_Initialized,
	PluginStatus_Opening,
	PluginStatus_Opened,
	PluginStatus_Closing,
	PluginStatus_Closed,
	PluginStatus_Shutdown,
	PluginStatus_Unloaded,
};

enum CoreThreadStatus
{
	// A refresh request without a change of state.
	CoreStatus_Indeterminate,
	CoreStatus_Started,
	CoreStatus_Resumed,
	CoreStatus_Suspended,
	CoreStatus_Reset,
	CoreStatus_Stopped,
};

enum AppStatus
{
	AppStatus_UiSettingsLoad,
	AppStatus_UiSettingsSave,
	AppStatus_VmSettingsLoad,
	AppStatus_VmSettingsSave,
	AppStatus_SettingsApplied,
	AppStatus_Exiting,
};

// An application-status event; the settings traffic carries its ini file too.
struct AppEventInfo
{
	AppStatus evt_type;

	explicit AppEventInfo(AppStatus type)
		: evt_type(type)
	{}
	virtual ~AppEventInfo() = default;
};

// A settings load or save: listeners read or write their own keys of the same file.
struct SettingsEventRecord : AppEventInfo
{
	IniInterface& ini;

	SettingsEventRecord(IniInterface& ini, AppStatus type)
		: AppEventInfo(type)
		, ini(ini)
	{}
};

// --------------------------------------------------------------------------------------
//  Listener interfaces (the handlers do nothing unless overridden)
// --------------------------------------------------------------------------------------
class IEventListener_Plugins : public IEventDispatcher<PluginStatus>
{
public:
	~IEventListener_Plugins() override = default;
	// Routes each value to its handler; override it to see every value.
	void DispatchEvent(const PluginStatus& status) override;

protected:
	virtual void OnPluginLoaded() {}
	virtual void OnPluginInitialized() {}
	virtual void OnPluginOpening() {}
	virtual void OnPluginOpened() {}
	virtual void OnPluginClosing() {}
	virtual void OnPluginClosed() {}
	virtual void OnPluginShutdown() {}
	virtual void OnPluginUnloaded() {}
};

class IEventListener_CoreThread : public IEventDispatcher<CoreThreadStatus>
{
public:
	~IEventListener_CoreThread() override = default;
	// Routes 1-5 to their handlers; the refresh request (0) reaches only an override.
	void DispatchEvent(const CoreThreadStatus& status) override;

protected:
	virtual void OnCoreStarted() {}
	virtual void OnCoreResumed() {}
	virtual void OnCoreSuspended() {}
	virtual void OnCoreReset() {}
	virtual void OnCoreStopped() {}
};

class IEventListener_AppStatus : public IEventDispatcher<AppEventInfo>
{
public:
	~IEventListener_AppStatus() override = default;
	// The settings values reach their handler only with their ini file.
	void DispatchEvent(const AppEventInfo& evtinfo) override;

protected:
	virtual void OnUiSettingsLoadSave(const SettingsEventRecord&) {}
	virtual void OnVmSettingsLoadSave(const SettingsEventRecord&) {}
	virtual void OnSettingsApplied() {}
	virtual void OnAppExit() {}
};

// --------------------------------------------------------------------------------------
//  Registering bases
// --------------------------------------------------------------------------------------
class EventListener_Plugins : public IEventListener_Plugins
{
public:
	EventListener_Plugins();
	~EventListener_Plugins() override;
};

class EventListener_CoreThread : public IEventListener_CoreThread
{
public:
	EventListener_CoreThread();
	~EventListener_CoreThread() override;
};

class EventListener_AppStatus : public IEventListener_AppStatus
{
public:
	EventListener_AppStatus();
	~EventListener_AppStatus() override;
};

// Forwards the application-status events to an owner that cannot derive from
// the listener itself (a settings panel, a dialog).
template <typename TypeToDispatchTo>
class EventListenerHelper_AppStatus : public EventListener_AppStatus
{
public:
	explicit EventListenerHelper_AppStatus(TypeToDispatchTo& dispatchTo)
		: Owner(dispatchTo)
	{}
	explicit EventListenerHelper_AppStatus(TypeToDispatchTo* dispatchTo)
		: Owner(*dispatchTo)
	{}

protected:
	void OnSettingsApplied() override { Owner.AppStatusEvent_OnSettingsApplied(); }
	void OnUiSettingsLoadSave(const SettingsEventRecord& evt) override { Owner.AppStatusEvent_OnUiSettingsLoadSave(evt); }
	void OnVmSettingsLoadSave(const SettingsEventRecord& evt) override { Owner.AppStatusEvent_OnVmSettingsLoadSave(evt); }
	void OnAppExit() override { Owner.AppStatusEvent_OnExit(); }

	TypeToDispatchTo& Owner;
};
