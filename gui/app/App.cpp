#include "gui/app/App.h"
#include "gui/app/AppSettingsFiles.h"

#include "gui/app/AppApplySettings.h"
#include "settings/SettingsFolder.h"
#include "Utilities/StringHelpers.h"
#include "gui/app/AppAssertion.h"
#include "gui/app/AppExecutorQueue.h"
#include "gui/app/GameDatabaseLoaderThread.h"
#include "gui/app/Language.h"
#include "gui/app/PluginCommands.h"
#include "gui/app/RecompilerFailures.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/StaticText.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/BusyCursor.h"
#include "gui/toolkit/SysExecutor.h"
#include "system/HostMachineInfo.h"
#include "system/SysCpuProviderPack.h"
#include "system/VmHostMemory.h"
#include "x86emitter/CpuDetect.h"
#include "Utilities/HostSys.h"
#include "Utilities/Path.h"
#include "Utilities/VirtualMemory.h"

#include <wx/fileconf.h>

#include "system/AppSaveStateServices.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppErrorRecovery.h"
#include "gui/app/AppMcdSettings.h"
#include "gui/app/AppResources.h"
#include "gui/app/GlobalCommands.h"
#include "gui/app/SaveSlots.h"
#include "gui/app/UserMode.h"
#include "gui/app/RecentIsoMenuHolder.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/debugger/DebuggerFrame.h"
#include "gui/frames/MainFrame.h"
#include "gui/settings/SettingsDialogs.h"
#include "gui/frames/SystemActions.h"
#include "gui/toolkit/MessageBoxes.h"
#include "debugger/Breakpoints.h"
#include "iop/FileMcd.h"
#include "system/SysCoreThread.h"

#include "Utilities/IniInterface.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <wx/evtloop.h>

#include <atomic>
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

	// The desktop opens the file or page; the path is one argument of its
	// opener, never part of a shell command line.
	bool LaunchWithDesktop(const wxString& url)
	{
		if (url.StartsWith(L"file://"))
			return wxLaunchDefaultApplication(url.Mid(7));
		return wxLaunchDefaultBrowser(url);
	}
	BrowserLauncherFn* s_browserLauncherBefore = nullptr;

	// The savestate writers count their writes with the application's exit.
	void StartPendingSaveOnApp()
	{
		if (wxTheApp)
			wxGetApp().StartPendingSave();
	}
	void ClearPendingSaveOnApp()
	{
		if (wxTheApp)
			wxGetApp().ClearPendingSave();
	}
	int PendingSaveCountOfApp() { return wxTheApp ? wxGetApp().PendingSaveCount() : 0; }

	// The toolkit's own handlers of SIGTERM and SIGINT, which hand the signal to its loop.
	struct sigaction s_toolkitSignalAction[NSIG];
	std::atomic<int> s_terminateSignals{0};

	// The first signal asks for the orderly exit through the toolkit's loop; a
	// second one ends the process at once, as the signal's default does: the
	// first exit may be slow, or wait on a loop that no longer runs.
	void OnTerminateSignalInHandler(int signal)
	{
		if (s_terminateSignals.fetch_add(1) > 0)
		{
			std::signal(signal, SIG_DFL);
			std::raise(signal);
			return;
		}
		if (s_toolkitSignalAction[signal].sa_handler != SIG_DFL && s_toolkitSignalAction[signal].sa_handler != SIG_IGN)
			s_toolkitSignalAction[signal].sa_handler(signal);
	}

	void ChainSecondSignalToDefault(int signal)
	{
		struct sigaction action = {};
		if (sigaction(signal, nullptr, &s_toolkitSignalAction[signal]) != 0 ||
			(s_toolkitSignalAction[signal].sa_flags & SA_SIGINFO))
			return;
		action.sa_handler = &OnTerminateSignalInHandler;
		sigemptyset(&action.sa_mask);
		action.sa_flags = SA_RESTART;
		sigaction(signal, &action, nullptr);
	}

	// From the core thread, once the game's functions are in the symbol map.
	void ClearDebuggerViewsLater()
	{
		if (wxTheApp)
			wxGetApp().ClearDebuggerViews();
	}
} // namespace

wxString AddAppName(const wxString& text)
{
	wxString filled(text);
	filled.Replace(L"%s", wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(L"KOLVO"), false);
	return filled;
}

KolvoApp::KolvoApp()
	: UseGui(true)
	, m_HostCpu(&HostCpuCaps)
	, m_mainFrameId(wxID_NONE)
	, m_id_GsFrame(wxID_NONE)
	, m_id_Debugger(wxID_NONE)
	, m_ProgramLogBox(nullptr)
	, m_id_ProgramLogBox(wxID_NONE)
	, m_Executor(new ExecutorThread(new AppExecutorQueue))
{
	// Before the command line: its usage and titles carry the name.
	SetAppDisplayName(L"KOLVO");
	// The card plug-in reads its slots from the live settings record.
	mcdSettingsProvider = &appMcdSettings;
	FillCommandTable();
}

KolvoApp::~KolvoApp()
{
	m_ModalDialogs.Remove();
	if (m_Executor)
		InstallSysExecutorThread(nullptr);
}

int KolvoApp::OnExit()
{
	CleanupOnExit();
	// The core thread has ended: nothing runs the recompilers any more.
	m_CpuProviders.reset();
	// The menus and images go while the toolkit is still up.
	m_RecentIsoMenuHolder.reset();
	m_Resources.reset();
	// The idle queue runs no more.
	if (AppDeleteThreadLaterHook == &DeleteThreadOnGuiThread)
		AppDeleteThreadLaterHook = nullptr;
	AppMakeCoreThreadPauseHook = nullptr;
	SetCoreThread(nullptr);
	// No GUI thread takes the boxes from here on.
	if (AppShowAlertBoxHook == &SavestateAlert)
		AppShowAlertBoxHook = nullptr;
	RemoveSaveSlotHooks();
	SetBrowserLauncher(s_browserLauncherBefore);
	if (AppStartPendingSaveHook == &StartPendingSaveOnApp)
	{
		AppStartPendingSaveHook = nullptr;
		AppClearPendingSaveHook = nullptr;
		AppPendingSaveCountHook = nullptr;
	}
	if (mcdShowAlertBox == &CardAlert)
		mcdShowAlertBox = s_cardAlertBefore;
	RemoveSystemActionHooks();
	BreakpointList::SetChangedHook(nullptr);
	AppDebuggerSymbolsScannedHook = nullptr;
	SetRecoveryBoot(nullptr);
	SetAppSettingsDialogMaker(nullptr);
	RemovePerFrameWork();
	RemoveKeyCommands();
	m_ModalDialogs.Remove();
	// While the window or file writer still takes what they drain.
	m_StdoutRedirHandle.reset();
	m_StderrRedirHandle.reset();
	CloseProgramLogAtExit();
	// The UI settings file was saved by the clean-up.
	delete wxConfigBase::Set(nullptr);
	return wxAppWithHelpers::OnExit();
}

bool KolvoApp::OnInit()
{
	SelectConsoleWriter();
	Console.WriteLn(L"Interface is initializing.  Entering KolvoApp::OnInit!");
	InitTickFrequency();
	AssertionHandler = &AppAssertionHandler;
	OutOfMemoryHandler = &RecompilerOutOfMemory;
	delete g_AppConfig;
	g_AppConfig = new AppConfig();
	wxInitAllImageHandlers();

	Console.WriteLn(L"Applying operating system default language...");
	SetLanguage(wxLANGUAGE_DEFAULT);

	Console.WriteLn(L"Command line parsing...");
	if (!wxAppWithHelpers::OnInit())
		return false;
	Console.WriteLn(L"Command line parsed!");
	AddLanguageSearchPath();

	AppDeleteThreadLaterHook = &DeleteThreadOnGuiThread;
	// Every state change of the machine goes through the executor from here on.
	SetCoreThread(&VmCoreThread);
	InstallAppCoreThreadPause();
	AppShowAlertBoxHook = &SavestateAlert;
	s_browserLauncherBefore = SetBrowserLauncher(&LaunchWithDesktop);
	AppStartPendingSaveHook = &StartPendingSaveOnApp;
	AppClearPendingSaveHook = &ClearPendingSaveOnApp;
	AppPendingSaveCountHook = &PendingSaveCountOfApp;
	InstallSaveSlotHooks();
	s_cardAlertBefore = mcdShowAlertBox;
	mcdShowAlertBox = &CardAlert;
	InstallSettingsFiles();
	// After the BIOS question has found a BIOS, the machine boots again.
	SetRecoveryBoot([] { wxGetApp().SysExecuteCurrent(); });
	// The plug-in recovery opens the components dialog by its name.
	InstallComponentsDialogMaker();
	// A close asked for in a start-up dialog ends it first; the exit follows
	// once the main loop runs.
	m_ModalDialogs.Install();
	m_ExitRequestTimer = std::make_unique<wxTimer>(this);
	Bind(
		wxEVT_TIMER, [this](wxTimerEvent&) { RequestOrderlyExit(); }, m_ExitRequestTimer->GetId());
	// wx runs the handler from its event loop, not inside the signal.
	SetSignalHandler(SIGTERM, &KolvoApp::OnTerminateSignal);
	SetSignalHandler(SIGINT, &KolvoApp::OnTerminateSignal);
	ChainSecondSignalToDefault(SIGTERM);
	ChainSecondSignalToDefault(SIGINT);
	InstallSystemActionHooks();
	InstallPerFrameWork();
	InstallKeyCommands();
	// The breakpoint store refreshes the debugger window after each change.
	BreakpointList::SetChangedHook(&RefreshDebuggerViews);
	AppDebuggerSymbolsScannedHook = &ClearDebuggerViewsLater;
	Bind(wxEVT_DESTROY, &KolvoApp::OnCloseWindow, this);

	try
	{
		EnableDwmMmcss();
		InstallSysExecutorThread(m_Executor.get());
		m_Executor->Start();
		CheckCpuAndUserMode();

		m_ExitTimer = std::make_unique<wxTimer>(this);
		Bind(wxEVT_TIMER, &KolvoApp::OnExitTimer, this, m_ExitTimer->GetId());
		SetExitOnFrameDelete(false);

		if (Startup.consoleForced)
			g_AppConfig->ProgramLog.Visible = true;
		OpenProgramLogAtStartup();
		AllocateVmResources();
		if (UseGui)
			OpenMainFrame();
		(new GameDatabaseLoaderThread)->Start();

		if (Startup.autoBoot)
		{
			// Never stored: a boot command sets it each time.
			g_AppConfig->EmuSettings.UseFastBoot = !Startup.fullBoot;
			// Every resume selects the configured source: the booted one must be
			// it, for this run only.
			Overrides.runValues.Apply(*g_AppConfig, Startup.cdvdSource);
			if (!Startup.isoFile.IsEmpty())
				SetCurrentIsoFile(Startup.isoFile);
			SysExecute(Startup.cdvdSource, Startup.elfFile);
		}
	}
	catch (const Exception::StartupAborted& ex)
	{
		Console.Warning(ex.FormatDiagnosticMessage());
		CleanupOnExit();
		return false;
	}
	catch (const Exception::HardwareDeficiency& ex)
	{
		ShowAlertBox(GetTranslatedString(L"KOLVO Error: Hardware Deficiency"),
			ex.FormatDisplayMessage() + L"\n\n" + AddAppName(GetTranslatedString(L"Press OK to close %s.")));
		CleanupOnExit();
		return false;
	}
	catch (const Exception::RuntimeError& ex)
	{
		Console.Error(ex.FormatDiagnosticMessage());
		ShowAlertBox(AddAppName(GetTranslatedString(L"%s Critical Error")),
			ex.FormatDisplayMessage() + L"\n\n" + AddAppName(GetTranslatedString(L"Press OK to close %s.")));
		CleanupOnExit();
		return false;
	}
	return true;
}

void KolvoApp::CheckCpuAndUserMode()
{
	DetectHostCpu();
	if (!m_HostCpu->Has(CpuFeature_MMX) || !m_HostCpu->Has(CpuFeature_SSE))
	{
		Exception::HardwareDeficiency ex;
		ex.SetDiagnosticMessage(L"Critical Failure: SSE Extensions not available.");
		ex.SetUserMessage(GetTranslatedString(
			L"SSE extensions are not available.  KOLVO requires a cpu that supports the SSE instruction set."));
		throw ex;
	}
	EstablishUserMode();
	ShutdownPluginsAsync();
	UnloadPluginsAsync();
}

void KolvoApp::EstablishUserMode()
{
	::EstablishUserMode(UserModeRequest{GetProgramFolder(), Startup.portableRequested, Startup.wizardForced, &RunFirstTimeWizard});
}

void KolvoApp::WarnIfNoSse2()
{
	static bool checked = false;
	if (checked)
		return;
	checked = true;
	if (m_HostCpu->Has(CpuFeature_SSE2))
		return;
	wxDialogWithHelpers dialog(nullptr, GetTranslatedString(L"KOLVO - SSE2 Recommended"));
	dialog.GetSizer()->Add(dialog.NewHeading(GetTranslatedString(
							   L"Warning: Your computer does not support SSE2, which is required by many KOLVO "
							   L"recompilers and plugins. Your options will be limited and emulation will be *very* slow.")),
		wxSizerFlags().Expand());
	ShowDialogWithDisabler(dialog, MsgButtons(MsgButtons::OK), L"Error.Startup.NoSSE2");
	RecompilerSettings& rec = g_AppConfig->EmuSettings.Cpu.Recompiler;
	rec.EnableEE = false;
	rec.EnableVU0 = false;
	rec.EnableVU1 = false;
}

void KolvoApp::AllocateVmResources()
{
	WarnIfNoSse2();
	LogHostMachineInfo();
	AppApplySettings();
	GetVmReserve().MapHostMemory();
	if (!m_CpuProviders)
	{
		m_CpuProviders = std::make_unique<SysCpuProviderPack>();
		RecompilerSettings& options = g_AppConfig->EmuSettings.Cpu.Recompiler;
		// A recompiler that cannot reserve its memory stops nothing: it is switched off.
		if (m_CpuProviders->HasFailures(options))
			ShowRecompilerFailures(DisableFailedRecompilers(*m_CpuProviders, options));
	}
	LoadPluginsPassive();
}

void KolvoApp::SetHostCpuCaps(const HostCpuCapabilities* caps) { m_HostCpu = caps ? caps : &HostCpuCaps; }

void KolvoApp::SetCurrentIsoFile(const wxString& iso)
{
	g_AppConfig->CurrentIso = iso;
	if (MainFrame* frame = dynamic_cast<MainFrame*>(GetMainFrame()))
		frame->ApplyCdvdSourceToMenu();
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

bool KolvoApp::OnCmdLineHelp(wxCmdLineParser& parser)
{
	Startup.helpShown = true;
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
	if (m_ScheduledTermination)
		return;
	if (!MainLoopIsFree())
	{
		PutOffExitRequest();
		return;
	}
	// A window already closing has asked for the exit's first phase itself,
	// which may have been put off since.
	wxFrame* frame = GetMainFrame();
	if (frame && !frame->IsBeingDeleted())
		frame->Close();
	else
		PrepareForExit();
	// The window is destroyed in the next idle pass; a signal may come while
	// nothing else would start one.
	WakeUpIdle();
}

bool KolvoApp::MainLoopIsFree() const
{
	const wxEventLoopBase* main = GetMainLoop();
	return main && main->IsRunning() && wxEventLoopBase::GetActive() == main && !m_ModalDialogs.HasOpenDialog() &&
		!ThreadHoldsCoreClose && !ThreadHoldsCorePause;
}

// Inside a dialog the cancel of the core thread would wait on an executor
// that waits for this thread's scope, and the exit timer would end the
// dialog's loop in place of the main loop; before the main loop there is no
// loop to end. The dialogs go first, as their Cancel would.
void KolvoApp::PutOffExitRequest()
{
	m_ModalDialogs.EndInnermostDialog();
	if (m_ExitRequestTimer && !m_ExitRequestTimer->IsRunning())
		m_ExitRequestTimer->StartOnce(50);
}

void KolvoApp::PrepareForExit()
{
	if (m_ScheduledTermination)
		return;
	if (!MainLoopIsFree() && m_ExitRequestTimer)
	{
		PutOffExitRequest();
		return;
	}
	m_ScheduledTermination = true;
	DispatchAppStatusEvent(AppStatus_Exiting);
	VmCoreThread.Cancel();
	GetSysExecutorThread().ShutdownQueue();
	if (m_ExitTimer)
		m_ExitTimer->Start(500);
	else
		ExitMainLoop();
}

void KolvoApp::StartPendingSave()
{
	// Counted at once, from whichever thread starts the write: posted, the
	// count lagged behind the writer, and in that gap a second save was let
	// through and an exit would not have waited.
	++m_PendingSaves;
}

void KolvoApp::ClearPendingSave()
{
	if (InvokeOnMainThread(&KolvoApp::ClearPendingSave))
		return;
	// Inside a dialog the exit timer ends the dialog first and then the loop.
	if (m_PendingSaves > 0 && --m_PendingSaves == 0 && m_ScheduledTermination && MainLoopIsFree())
	{
		Console.WriteLn(L"App: All pending saves completed; exiting!");
		if (m_ExitTimer)
			m_ExitTimer->Stop();
		ExitMainLoop();
	}
}

void KolvoApp::PostExitCommand()
{
	if (InvokeOnMainThread(&KolvoApp::PostExitCommand))
		return;
	if (wxFrame* frame = GetMainFrame())
	{
		wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
		exit.SetEventObject(frame);
		frame->GetEventHandler()->ProcessEvent(exit);
	}
}

void KolvoApp::OnMainFrameClosed(wxWindowID id)
{
	if (id != wxID_NONE && id == m_mainFrameId)
		m_mainFrameId = wxID_NONE;
}

void KolvoApp::OnGsFrameClosed(wxWindowID id)
{
	// The GS window goes with the exit too: that changes nothing any more.
	if (id == wxID_NONE || id != m_id_GsFrame || m_ScheduledTermination)
		return;
	VmCoreThread.Suspend(false);
	if (!UseGui)
		PrepareForExit();
}

void KolvoApp::OnCloseWindow(wxWindowDestroyEvent& evt)
{
	const wxWindowID id = evt.GetId();
	OnProgramLogClosed(id);
	OnMainFrameClosed(id);
	OnGsFrameClosed(id);
	evt.Skip();
}

void KolvoApp::OnExitTimer(wxTimerEvent&)
{
	static int exitAttempts = 20;
	if (!m_ScheduledTermination)
	{
		m_ExitTimer->Stop();
		return;
	}
	// A dialog opened since (a savestate writer's alert, say) ends first: its
	// loop would be the one to end.
	if (!MainLoopIsFree())
	{
		m_ModalDialogs.EndInnermostDialog();
		return;
	}
	// Ended compress threads lower the count as their objects go.
	DispatchIdleEvents(L"ExitTimer");
	if (HasPendingSaves())
	{
		if (--exitAttempts > 0)
		{
			Console.WriteLn(L"(App) %d saves are still pending; exit postponed...", PendingSaveCount());
			return;
		}
		Console.Error(L"(App) %d pending saves have exceeded the exit threshold, and are being terminated early!",
			PendingSaveCount());
	}
	m_ExitTimer->Stop();
	ExitMainLoop();
}

void KolvoApp::Cleanup()
{
	VmCoreThread.Cancel();
	GetSysExecutorThread().ShutdownQueue();
	DispatchIdleEvents(L"Cleanup");
	if (g_AppConfig)
		AppSaveSettings();
}

void KolvoApp::CleanupResources()
{
	BusyCursorScope busy(2);
	// A load still running finishes first.
	{
		std::lock_guard<std::mutex> loading(m_mtx_LoadingGameDB);
	}
	std::lock_guard<std::mutex> lock(m_resourceMutex);
	m_Resources.reset();
}

// The recent-image menu goes with OnExit: windows still pending deletion here
// (a test's main window) hold on to it.
void KolvoApp::CleanUp()
{
	CleanupResources();
	wxAppWithHelpers::CleanUp();
}

void KolvoApp::CleanupOnExit()
{
	try
	{
		Cleanup();
		CleanupResources();
	}
	catch (const Exception::CancelEvent&)
	{
		throw;
	}
	catch (const Exception::RuntimeError& ex)
	{
		Console.Error(L"Runtime exception handled during CleanupOnExit:\n");
		Console.Indent().Error(ex.FormatDiagnosticMessage());
	}
	AssertionHandler = &AssertionFailedDefault;
	Console_SetActiveHandler(ConsoleWriter_Debugger);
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
	// A modifier held when the machine stopped or started has most likely
	// been let go while the pad plug-in was not reporting: it must not reach
	// the next key.
	m_PadKeys.control = false;
	m_PadKeys.shift = false;
	m_PadKeys.alt = false;
	m_evtsrc_CoreThreadStatus.Dispatch(evt);
	SetDefaultBusyCursorLevel(0);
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
