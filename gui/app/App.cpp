#include "gui/app/App.h"
#include "gui/app/AppSettingsFiles.h"

#include "system/AppSaveStateServices.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppErrorRecovery.h"
#include "gui/app/AppMcdSettings.h"
#include "gui/app/AppResources.h"
#include "gui/app/GlobalCommands.h"
#include "gui/app/SaveSlots.h"
#include "gui/app/RecentIsoMenuHolder.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/debugger/DebuggerFrame.h"
#include "gui/frames/MainFrame.h"
#include "gui/frames/SystemActions.h"
#include "gui/toolkit/MessageBoxes.h"
#include "debugger/Breakpoints.h"
#include "iop/FileMcd.h"
#include "system/SysCoreThread.h"

#include "Utilities/IniInterface.h"

#include <wx/cmdline.h>
#include <wx/filename.h>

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

	// A change made off the GUI thread refreshes the window on it.
	void RefreshDebuggerViews()
	{
		if (!wxTheApp)
			return;
		if (!wxIsMainThread())
		{
			wxTheApp->CallAfter([] { RefreshDebuggerViews(); });
			return;
		}
		if (DebuggerFrame* frame = dynamic_cast<DebuggerFrame*>(wxGetApp().GetDebuggerFrame()))
			frame->RefreshViews();
	}

	// From the core thread, once the game's functions are in the symbol map.
	void ClearDebuggerViewsLater()
	{
		if (wxTheApp)
			wxGetApp().ClearDebuggerViews();
	}
} // namespace

KolvoApp::KolvoApp()
	: UseGui(true)
	, m_mainFrameId(wxID_NONE)
	, m_id_GsFrame(wxID_NONE)
	, m_id_Debugger(wxID_NONE)
	, m_ProgramLogBox(nullptr)
	, m_id_ProgramLogBox(wxID_NONE)
{
	// Before the command line: its usage and titles carry the name.
	SetAppDisplayName(L"KOLVO");
	// The card plug-in reads its slots from the live settings record.
	mcdSettingsProvider = &appMcdSettings;
	FillCommandTable();
}

KolvoApp::~KolvoApp() = default;

int KolvoApp::OnExit()
{
	// The menus and images go while the toolkit is still up.
	m_RecentIsoMenuHolder.reset();
	m_Resources.reset();
	// The idle queue runs no more.
	if (AppDeleteThreadLaterHook == &DeleteThreadOnGuiThread)
		AppDeleteThreadLaterHook = nullptr;
	VmCoreThread.Cancel();
	AppMakeCoreThreadPauseHook = nullptr;
	SetCoreThread(nullptr);
	// No GUI thread takes the boxes from here on.
	if (AppShowAlertBoxHook == &SavestateAlert)
		AppShowAlertBoxHook = nullptr;
	RemoveSaveSlotHooks();
	if (mcdShowAlertBox == &CardAlert)
		mcdShowAlertBox = s_cardAlertBefore;
	RemoveSystemActionHooks();
	BreakpointList::SetChangedHook(nullptr);
	AppDebuggerSymbolsScannedHook = nullptr;
	SetRecoveryBoot(nullptr);
	RemovePerFrameWork();
	RemoveKeyCommands();
	// While the window or file writer still takes what they drain.
	m_StdoutRedirHandle.reset();
	m_StderrRedirHandle.reset();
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
	InstallSaveSlotHooks();
	s_cardAlertBefore = mcdShowAlertBox;
	mcdShowAlertBox = &CardAlert;

	InstallSettingsFiles();
	// After the BIOS question has found a BIOS, the machine boots again.
	SetRecoveryBoot([] { wxGetApp().SysExecuteCurrent(); });
	// wx runs the handler from its event loop, not inside the signal.
	SetSignalHandler(SIGTERM, &KolvoApp::OnTerminateSignal);
	SetSignalHandler(SIGINT, &KolvoApp::OnTerminateSignal);

	InstallSystemActionHooks();
	InstallPerFrameWork();
	InstallKeyCommands();
	// The main window and the program log read the settings record and the
	// log-source switches: until start-up loads the settings files, both come
	// from the UI file's defaults.
	if (!g_AppConfig)
		AppLoadUiSettings();
	// Until start-up loads every settings file, the machine's settings (the
	// debugger's among them) come from the settings folder when it has them.
	if (wxFileName::FileExists(GetVmSettingsFilename()))
		AppLoadVmSettings();
	// The breakpoint store refreshes the debugger window after each change.
	BreakpointList::SetChangedHook(&RefreshDebuggerViews);
	AppDebuggerSymbolsScannedHook = &ClearDebuggerViewsLater;
	OpenMainFrame();
	OpenProgramLogAtStartup();
	return true;
}

void KolvoApp::OpenMainFrame()
{
	if (GetMainFrame())
		return;
	MainFrame* frame = new MainFrame(nullptr, GetAppDisplayName());
	m_mainFrameId = frame->GetId();

	SetDebuggerFrameId(wxID_NONE);
	const DebuggerSettings& debugger = g_AppConfig->EmuSettings.Debugger;
	if (debugger.EnableDebugger)
	{
		DebuggerFrame* debuggerFrame = new DebuggerFrame(frame);
		SetDebuggerFrameId(debuggerFrame->GetId());
		if (debugger.ShowDebuggerOnStart)
			debuggerFrame->Show();
	}

	SetTopWindow(frame);
	frame->Show();
}

void KolvoApp::OnInitCmdLine(wxCmdLineParser& parser) { DeclareCommandLine(parser); }

bool KolvoApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
	ParseStartupRequest(parser, Startup);
	UseGui = !parser.Found(L"nogui");
	return ParseOverrides(parser);
}

bool KolvoApp::ParseOverrides(wxCmdLineParser& parser) { return ParseCommandLineOverrides(parser, Overrides, g_SettingsOverrides); }

bool KolvoApp::OnCmdLineError(wxCmdLineParser& parser)
{
	// The parser has shown the error itself; the usage follows it.
	parser.Usage();
	return false;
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
