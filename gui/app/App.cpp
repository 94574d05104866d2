#include "gui/app/App.h"
#include "gui/app/AppSettingsFiles.h"

#include "system/AppSaveStateServices.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppMcdSettings.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/toolkit/MessageBoxes.h"
#include "iop/FileMcd.h"
#include "system/SysCoreThread.h"

#include "Utilities/IniInterface.h"

#include <csignal>

// Defined here rather than by the program's entry, so the tests that run the
// application object in their own process have it too.
KolvoApp& wxGetApp() { return *static_cast<KolvoApp*>(wxApp::GetInstance()); }

namespace
{
	// The savestate writer threads end themselves; their objects go on the GUI thread.
	void DeleteThreadOnGuiThread(Threading::kvThread* thread) { wxGetApp().ScheduleThreadDeletion(thread); }

	// Core's alerts give the text first; the toolkit's box takes the caption first.
	void SavestateAlert(const wxString& text, const wxString& caption) { ShowAlertBox(caption, text); }
	void CardAlert(const wxString& title, const wxString& message) { ShowAlertBox(title, message); }
	void (*s_cardAlertBefore)(const wxString&, const wxString&) = nullptr;
} // namespace

KolvoApp::KolvoApp()
	: m_mainFrameId(wxID_NONE)
	, m_ProgramLogBox(nullptr)
	, m_id_ProgramLogBox(wxID_NONE)
{
	// The card plug-in reads its slots from the live settings record.
	mcdSettingsProvider = &appMcdSettings;
}

int KolvoApp::OnExit()
{
	// The idle queue runs no more.
	if (AppDeleteThreadLaterHook == &DeleteThreadOnGuiThread)
		AppDeleteThreadLaterHook = nullptr;
	VmCoreThread.Cancel();
	AppMakeCoreThreadPauseHook = nullptr;
	SetCoreThread(nullptr);
	// No GUI thread takes the boxes from here on.
	if (AppShowAlertBoxHook == &SavestateAlert)
		AppShowAlertBoxHook = nullptr;
	if (mcdShowAlertBox == &CardAlert)
		mcdShowAlertBox = s_cardAlertBefore;
	CloseProgramLogAtExit();
	return wxAppWithHelpers::OnExit();
}

bool KolvoApp::OnInit()
{
	if (!wxAppWithHelpers::OnInit())
		return false;
	AppDeleteThreadLaterHook = &DeleteThreadOnGuiThread;
	// Every state change of the machine goes through the executor from here on.
	SetCoreThread(&VmCoreThread);
	InstallAppCoreThreadPause();
	AppShowAlertBoxHook = &SavestateAlert;
	s_cardAlertBefore = mcdShowAlertBox;
	mcdShowAlertBox = &CardAlert;

	SetAppDisplayName(L"KOLVO");
	InstallSettingsFiles();
	// wx runs the handler from its event loop, not inside the signal.
	SetSignalHandler(SIGTERM, &KolvoApp::OnTerminateSignal);
	SetSignalHandler(SIGINT, &KolvoApp::OnTerminateSignal);

	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"KOLVO", wxDefaultPosition, wxSize(640, 480));
	m_mainFrameId = frame->GetId();
	SetTopWindow(frame);
	frame->Show();
	OpenProgramLogAtStartup();
	return true;
}

wxFrame* KolvoApp::GetMainFrame() const
{
	return m_mainFrameId == wxID_NONE ? nullptr : wxDynamicCast(wxWindow::FindWindowById(m_mainFrameId), wxFrame);
}

void KolvoApp::OnTerminateSignal(int)
{
	if (wxTheApp)
		wxGetApp().RequestOrderlyExit();
}

void KolvoApp::RequestOrderlyExit()
{
	if (wxFrame* frame = GetMainFrame())
		frame->Close();
	else
		ExitMainLoop();
	// The window is destroyed, and the loop ended, in the next idle pass; a signal
	// may come while nothing else would start one.
	WakeUpIdle();
}

void KolvoApp::DispatchPluginEvent(PluginStatus evt)
{
	if (!wxIsMainThread())
		return;
	m_evtsrc_CorePluginStatus.Dispatch(evt);
}

void KolvoApp::DispatchCoreThreadEvent(CoreThreadStatus evt)
{
	switch (evt)
	{
		case CoreStatus_Started:
		case CoreStatus_Reset:
		case CoreStatus_Stopped:
			FpsManager.Reset();
			break;
		default:
			break;
	}
	m_evtsrc_CoreThreadStatus.Dispatch(evt);
	// What the core thread failed with is reported here, on the main thread.
	GetCoreThread().RethrowException();
}

void KolvoApp::DispatchAppStatusEvent(AppStatus evt)
{
	if (!wxIsMainThread())
		return;
	m_evtsrc_AppStatus.Dispatch(AppEventInfo(evt));
}

void KolvoApp::DispatchUiSettingsEvent(IniInterface& ini)
{
	if (!wxIsMainThread())
		return;
	m_evtsrc_AppStatus.Dispatch(SettingsEventRecord(ini, ini.IsLoading() ? AppStatus_UiSettingsLoad : AppStatus_UiSettingsSave));
}

void KolvoApp::DispatchVmSettingsEvent(IniInterface& ini)
{
	if (!wxIsMainThread())
		return;
	m_evtsrc_AppStatus.Dispatch(SettingsEventRecord(ini, ini.IsLoading() ? AppStatus_VmSettingsLoad : AppStatus_VmSettingsSave));
}
