#include "gui/app/AppCorePlugins.h"

#include "gui/app/App.h"
#include "gui/app/AppSettingsFiles.h"

#include "gs/MTGS.h"
#include "settings/SettingsFolder.h"

#include "Utilities/Threading.h"

#include <wx/app.h>
#include <wx/thread.h>

AppCorePlugins VmPlugins;
bool KeepGsWindowOpen = false;
int FrameLimitMode = 0;

AppCorePlugins& GetAppCorePlugins() { return VmPlugins; }

namespace
{
	// The application that runs handed-over work on the GUI thread: null on
	// the GUI thread itself, and when nobody takes action events (then the
	// work runs on the caller, as it would with no GUI at all).
	wxAppConsole* GuiThreadTaker()
	{
		return wxIsMainThread() ? nullptr : GetActionEventsApp();
	}

	// False when the caller is to run the method itself.
	bool HandMethodToGuiThread(FnType_Void* method)
	{
		wxAppConsole* app = GuiThreadTaker();
		return app != nullptr && TryRunOnGuiThreadAndWait(*app, method);
	}

	// False when the caller is to do the work itself.
	bool HandEventToGuiThread(kvActionEvent& evt)
	{
		wxAppConsole* app = GuiThreadTaker();
		if (app == nullptr)
			return false;
		ProcessActionAndWait(*app, evt);
		return true;
	}

	void OpenGsFrameOnGuiThread()
	{
		if (HandMethodToGuiThread(&OpenGsFrameOnGuiThread))
			return;
		if (KolvoApp* app = wxDynamicCast(wxTheApp, KolvoApp))
			app->OpenGsFrame();
	}

	// The four folder steps that come before a load or an init.
	void SendFolders(SysCorePlugins& host)
	{
		AppSendLogFolder();
		host.SendLogFolder();
		AppSendSettingsFolder();
		host.SendSettingsFolder();
	}
} // namespace

void KolvoApp::PostPluginEvent(PluginStatus status)
{
	if (wxAppConsole* app = GetActionEventsApp())
		app->QueueEvent(PluginStatusEvent(status).Clone());
}

void AppSendLogFolder()
{
	if (HandMethodToGuiThread(&AppSendLogFolder))
		return;
	VmPlugins.SetLogFolder(GetLogFolder().ToString());
}

void AppSendSettingsFolder()
{
	if (HandMethodToGuiThread(&AppSendSettingsFolder))
		return;
	VmPlugins.SetSettingsFolder(GetSettingsFolder());
}

// --------------------------------------------------------------------------------------
//  Single plug-ins: on the GUI thread
// --------------------------------------------------------------------------------------
// The short sleeps around a hand-over let a cancelled loader thread stop
// between two libraries.
void AppCorePlugins::LoadPlugin(int id, const wxString& path)
{
	if (GuiThreadTaker())
	{
		Threading::Sleep(5);
		LoadSinglePluginEvent evt(id, path);
		if (HandEventToGuiThread(evt))
			return;
	}
	_parent::LoadPlugin(id, path);
}

void AppCorePlugins::UnloadPlugin(int id)
{
	if (GuiThreadTaker())
	{
		Threading::Sleep(5);
		SinglePluginMethodEvent evt(&AppCorePlugins::UnloadPlugin, id);
		if (HandEventToGuiThread(evt))
			return;
	}
	_parent::UnloadPlugin(id);
}

void AppCorePlugins::InitPlugin(int id)
{
	if (!wxTheApp)
		return;
	SinglePluginMethodEvent evt(&AppCorePlugins::InitPlugin, id);
	if (HandEventToGuiThread(evt))
	{
		Threading::Sleep(5);
		return;
	}
	_parent::InitPlugin(id);
}

void AppCorePlugins::ShutdownPlugin(int id)
{
	SinglePluginMethodEvent evt(&AppCorePlugins::ShutdownPlugin, id);
	if (wxTheApp && HandEventToGuiThread(evt))
	{
		Threading::Sleep(5);
		return;
	}
	_parent::ShutdownPlugin(id);
}

// --------------------------------------------------------------------------------------
//  The whole set: wherever called, each stage posted
// --------------------------------------------------------------------------------------
void AppCorePlugins::Load(const wxString (&paths)[PluginId_Count])
{
	if (AreLoaded())
		return;
	SendFolders(*this);
	_parent::Load(paths);
	KolvoApp::PostPluginEvent(PluginStatus_Loaded);
}

void AppCorePlugins::Unload()
{
	_parent::Unload();
	KolvoApp::PostPluginEvent(PluginStatus_Unloaded);
}

bool AppCorePlugins::Init()
{
	if (!NeedsInit())
		return false;
	SendFolders(*this);
	if (!_parent::Init())
		return false;
	KolvoApp::PostPluginEvent(PluginStatus_Initialized);
	return true;
}

bool AppCorePlugins::Shutdown()
{
	const bool wasInitialized = _parent::Shutdown();
	if (wasInitialized)
		KolvoApp::PostPluginEvent(PluginStatus_Shutdown);
	return wasInitialized;
}

void AppCorePlugins::Open()
{
	// Open runs on the core thread, which sets the folders itself.
	SetLogFolder(GetLogFolder().ToString());
	SetSettingsFolder(GetSettingsFolder());

	if (!NeedsOpen())
		return;
	KolvoApp::PostPluginEvent(PluginStatus_Opening);
	_parent::Open();
	KolvoApp::PostPluginEvent(PluginStatus_Opened);
}

void AppCorePlugins::Close()
{
	if (!AreAnyOpen())
		return;
	KolvoApp::PostPluginEvent(PluginStatus_Closing);
	_parent::Close();
	KolvoApp::PostPluginEvent(PluginStatus_Closed);
}

// --------------------------------------------------------------------------------------
//  The GS plug-in, with its window
// --------------------------------------------------------------------------------------
bool AppCorePlugins::OpenPlugin_GS()
{
	if (GSopen2 != nullptr && !KeepGsWindowOpen)
		OpenGsFrameOnGuiThread();

	// The GS thread opens the plug-in on itself as it resumes.
	GetMtgs().Resume();

	if (FrameLimitMode == 1 && GSsetVsync != nullptr)
		GSsetVsync(0);
	return true;
}

// --------------------------------------------------------------------------------------
//  Events
// --------------------------------------------------------------------------------------
wxIMPLEMENT_DYNAMIC_CLASS(LoadSinglePluginEvent, kvActionEvent);
wxIMPLEMENT_DYNAMIC_CLASS(SinglePluginMethodEvent, kvActionEvent);

void PluginStatusEvent::DoInvoke()
{
	if (KolvoApp* app = wxDynamicCast(wxTheApp, KolvoApp))
		app->DispatchPluginEvent(m_status);
}

void LoadSinglePluginEvent::DoInvoke() { VmPlugins.LoadPlugin(m_pid, m_filename); }

void SinglePluginMethodEvent::DoInvoke()
{
	if (m_method)
		(VmPlugins.*m_method)(m_pid);
}
