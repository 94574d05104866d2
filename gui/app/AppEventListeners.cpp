/*
 * Routes status events to the virtual handlers of the listener interfaces and ties the registering
 * bases to the application's event sources. A dispatched value goes through a switch to one
 * handler, which does nothing unless overridden. Joining happens in the constructor and leaving in
 * the destructor, so a listener is registered just as long as it lives.
 */
#include "gui/app/AppEventListeners.h"

#include "gui/app/App.h"

void IEventListener_Plugins::DispatchEvent(const PluginStatus& status)
{
	switch (status)
	{
		case PluginStatus_Loaded: OnPluginLoaded(); break;
		case PluginStatus_Initialized: OnPluginInitialized(); break;
		case PluginStatus_Opening: OnPluginOpening(); break;
		case PluginStatus_Opened: OnPluginOpened(); break;
		case PluginStatus_Closing: OnPluginClosing(); break;
		case PluginStatus_Closed: OnPluginClosed(); break;
		case PluginStatus_Shutdown: OnPluginShutdown(); break;
		case PluginStatus_Unloaded: OnPluginUnloaded(); break;
	}
}

void IEventListener_CoreThread::DispatchEvent(const CoreThreadStatus& status)
{
	switch (status)
	{
		// A refresh request has no handler of its own; a listener that wants it overrides
		// DispatchEvent.
		case CoreStatus_Indeterminate: break;
		case CoreStatus_Started: OnCoreStarted(); break;
		case CoreStatus_Resumed: OnCoreResumed(); break;
		case CoreStatus_Suspended: OnCoreSuspended(); break;
		case CoreStatus_Reset: OnCoreReset(); break;
		case CoreStatus_Stopped: OnCoreStopped(); break;
	}
}

void IEventListener_AppStatus::DispatchEvent(const AppEventInfo& evtinfo)
{
	// Null for a plain AppEventInfo, so a settings value sent without its record is dropped below.
	const SettingsEventRecord* settings = dynamic_cast<const SettingsEventRecord*>(&evtinfo);
	switch (evtinfo.evt_type)
	{
		case AppStatus_UiSettingsLoad:
		case AppStatus_UiSettingsSave:
			// Load and save share one handler, which can tell them apart by the record's evt_type.
			if (settings)
				OnUiSettingsLoadSave(*settings);
			break;
		case AppStatus_VmSettingsLoad:
		case AppStatus_VmSettingsSave:
			if (settings)
				OnVmSettingsLoadSave(*settings);
			break;
		case AppStatus_SettingsApplied: OnSettingsApplied(); break;
		case AppStatus_Exiting: OnAppExit(); break;
	}
}

namespace
{
	// Without the application object there is no source to join or leave.
	template <typename Listener>
	void JoinAppSource(Listener& listener)
	{
		if (wxTheApp)
			wxGetApp().AddListener(listener);
	}

	template <typename Listener>
	void LeaveAppSource(Listener& listener)
	{
		// A listener destroyed after the application object has nothing left to leave.
		if (wxTheApp)
			wxGetApp().RemoveListener(listener);
	}
} // namespace

// The interface is named explicitly so that joining and leaving pass the same type, not the
// registering class.
EventListener_Plugins::EventListener_Plugins() { JoinAppSource<IEventListener_Plugins>(*this); }
EventListener_Plugins::~EventListener_Plugins() { LeaveAppSource<IEventListener_Plugins>(*this); }

EventListener_CoreThread::EventListener_CoreThread() { JoinAppSource<IEventListener_CoreThread>(*this); }
EventListener_CoreThread::~EventListener_CoreThread() { LeaveAppSource<IEventListener_CoreThread>(*this); }

EventListener_AppStatus::EventListener_AppStatus() { JoinAppSource<IEventListener_AppStatus>(*this); }
EventListener_AppStatus::~EventListener_AppStatus() { LeaveAppSource<IEventListener_AppStatus>(*this); }
