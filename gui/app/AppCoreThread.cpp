#include "gui/app/AppCoreThread.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/frames/SystemActions.h"
#include "gui/toolkit/SysExecutor.h"

#include "cdvd/Cdvd.h"
#include "cdvd/CdvdSource.h"
#include "debugger/Breakpoints.h"
#include "ee/R5900Exceptions.h"
#include "hw/Vsync.h"

#include "Utilities/Console.h"

#include <wx/app.h>

int ExecutionErrorCount = 0;

AppCoreThread VmCoreThread;

void (*AppCoreThread::ApplyCoreSettingsObserver)() = nullptr;

namespace
{
	// The application object, when this program's (not a test's plain one).
	KolvoApp* RunningKolvoApp() { return dynamic_cast<KolvoApp*>(wxApp::GetInstance()); }

	const AppConfig* s_settingsBeingApplied = nullptr;
} // namespace

AppCoreThread::AppCoreThread()
	: resetCdvd(false)
	, m_announceActiveMachine(false)
{
}

AppCoreThread::~AppCoreThread()
{
	try
	{
		m_hasActiveMachine = false;
		Threading::kvThread::Cancel(true);
	}
	catch (const Exception::BaseException&)
	{
	}
}

bool AppCoreThread::IsOnExecutor()
{
	return GetSysExecutorThread().IsSelf();
}

bool AppCoreThread::PostToExecutor(void (AppCoreThread::*method)())
{
	if (IsOnExecutor())
		return false;
	GetSysExecutorThread().PostEvent(SysExecEvent_CoreThreadMethod(method));
	return true;
}

void AppCoreThread::Suspend(bool)
{
	if (!IsRunning() || GetExecutionMode() <= ExecMode_Suspended)
		return;
	if (IsSelf())
	{
		// Only posted: the executor's blocking suspend waits for this very thread.
		if (GetSysExecutorThread().IsRunning())
		{
			SysExecEvent_MethodVoid suspend([] { VmCoreThread.Suspend(true); }, L"AppCoreThread::Suspend");
			GetSysExecutorThread().PostEvent(suspend);
		}
		return;
	}
	if (!GetSysExecutorThread().TryRunMethodAndWait([] { VmCoreThread.Suspend(true); }))
		_parent::Suspend(true);
}

void AppCoreThread::Resume()
{
	if (PostToExecutor(&AppCoreThread::Resume))
		return;
	VmPlugins.Init();
	_parent::Resume();
}

void AppCoreThread::Reset()
{
	if (PostToExecutor(&AppCoreThread::Reset))
		return;
	_parent::Reset();
	// The suspend inside the reset was announced while the machine still
	// counted as active; the menus read the state again now it is gone.
	PostCoreStatus(CoreStatus_Indeterminate);
}

void AppCoreThread::ResetVmMemory()
{
	if (PostToExecutor(&AppCoreThread::ResetVmMemory))
		return;
	_parent::ResetVmMemory();
	// No machine is left to be stopped in: the debugger window leaves its break mode.
	if (KolvoApp* app = RunningKolvoApp())
		app->OnDebuggerResume();
}

bool AppCoreThread::Cancel(bool)
{
	ExecutorThread& executor = GetSysExecutorThread();
	if (!executor.IsRunning())
		return false;
	if (executor.TryRunMethodAndWait([] { VmCoreThread.Cancel(true); }))
		return true;
	m_hasActiveMachine = false;
	return _parent::Cancel(wxTimeSpan(0, 0, 4, 0));
}

void AppCoreThread::ChangeCdvdSource()
{
	if (PostToExecutor(&AppCoreThread::ChangeCdvdSource))
		return;
	if (!g_AppConfig)
		return;
	const int configured = int(g_AppConfig->CdvdSource);
	if (configured == cdvdGetSourceKind())
		return;

	ScopedCoreThreadPause paused;
	VmPlugins.ClosePlugin(PluginId_CDVD);
	cdvdSelectSource(configured);
	paused.AllowResume();
}

void AppCoreThread::UploadStateCopy(VmStateBuffer& copy)
{
	ScopedCoreThreadPause paused;
	_parent::UploadStateCopy(copy);
	paused.AllowResume();
}

void AppCoreThread::PostCoreStatus(CoreThreadStatus status)
{
	if (wxAppConsole* app = GetActionEventsApp())
		app->AddPendingEvent(CoreThreadStatusEvent(status));
}

void AppCoreThread::ExecuteTaskInThread()
{
	PostCoreStatus(CoreStatus_Started);
	ExecutionErrorCount = 0;
	_parent::ExecuteTaskInThread();
}

void AppCoreThread::OnCleanupInThread()
{
	m_ExecMode.store(ExecMode_Suspending, std::memory_order_release);
	PostCoreStatus(CoreStatus_Stopped);
	_parent::OnCleanupInThread();
}

void AppCoreThread::OnResumeReady()
{
	{
		// The caller keeps the machine from running until this returns.
		ScopedMachineHeld held(m_machineHeldForSettings);
		ApplyCoreSettings();
	}
	if (KolvoApp* app = RunningKolvoApp())
	{
		// Posted: the save runs on the GUI thread once it is free.
		AppSaveSettings();
		// The debugger window, when open, shows the running state.
		app->OnDebuggerResume();
	}
	_parent::OnResumeReady();
}

void AppCoreThread::OnPause()
{
	// A pause asked for on the GUI thread calls this before the core thread
	// has parked: posted, the notice runs once that Pause has waited for it,
	// so the debugger window reads the pc the machine stopped at. A pause
	// that only flushes the caches for a breakpoint change is no such stop:
	// it would drop a pending Run to Cursor and move the view.
	if (KolvoApp* app = RunningKolvoApp(); app && !BreakpointList::PausingToFlush())
		app->PostPendingMethod(&KolvoApp::OnDebuggerBreak);
}

bool AppCoreThread::StateCheckInThread()
{
	return _parent::StateCheckInThread();
}

void AppCoreThread::OnSuspendInThread()
{
	_parent::OnSuspendInThread();
	PostCoreStatus(CoreStatus_Suspended);
}

void AppCoreThread::OnResumeInThread(bool wasSuspended)
{
	if (resetCdvd)
	{
		VmPlugins.ClosePlugin(PluginId_CDVD);
		cdvdSelectSource(configuredCdvdSource);
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor(1), L"Open virtual disk tray");
		cdvdOpenTray();
		resetCdvd = false;
	}
	_parent::OnResumeInThread(wasSuspended);
	PostCoreStatus(CoreStatus_Resumed);
}

void AppCoreThread::DoCpuReset()
{
	PostCoreStatus(CoreStatus_Reset);
	_parent::DoCpuReset();
}

void AppCoreThread::DoCpuExecute()
{
	// Posted: the machine is marked active as the EE starts, right after.
	EnableSystemActions();
	if (!HasActiveMachine())
		m_announceActiveMachine = true;
	try
	{
		_parent::DoCpuExecute();
	}
	catch (const BaseR5900Exception& ex)
	{
		Console.Error(ex.FormatEePc());
		if (++ExecutionErrorCount > 6)
		{
			ExecutionErrorCount = 0;
			Console.Error(L"Too many execution errors.  VM execution has been suspended!");
			// The next state check suspends the machine.
			m_ExecMode.store(ExecMode_Suspending, std::memory_order_release);
		}
	}
}

void AppCoreThread::VsyncInThread()
{
	_parent::VsyncInThread();
	if (!m_announceActiveMachine || eeFrameCount == 0)
		return;
	m_announceActiveMachine = false;
	// A refresh without a state change: the menus now read "Reboot", and the
	// debugger, seeing the machine alive, shows it running.
	PostCoreStatus(CoreStatus_Indeterminate);
	if (KolvoApp* app = RunningKolvoApp())
		app->OnDebuggerResume();
}

void AppCoreThread::GameStartingInThread()
{
	// This thread waits while the GUI thread builds the settings, which are
	// handed over directly. The state stays as it is: a pause or suspend asked
	// for meanwhile must wait for this thread, and is acted on at the next
	// state check, as is what the settings change.
	OnResumeReady();
	_parent::GameStartingInThread();
}

void KolvoApp::ApplyCoreSettings() { ::ApplyCoreSettings(); }

void ApplyCoreSettings()
{
	KolvoApp* app = RunningKolvoApp();
	if (app && app->InvokeOnMainThreadAndWait(&KolvoApp::ApplyCoreSettings))
		return;
	if (AppCoreThread::ApplyCoreSettingsObserver)
		AppCoreThread::ApplyCoreSettingsObserver();
	const AppConfig* conf = SettingsForTheMachine();
	if (!conf)
		return;
	VmCoreThread.ApplySettings(conf->EmuSettings);

	const int configured = int(conf->CdvdSource);
	const int current = cdvdGetSourceKind();
	if (configured != current || (configured == 0 && cdvdGetSourceFilename(0) != conf->CurrentIso))
		VmCoreThread.resetCdvd = true;
	VmCoreThread.configuredCdvdSource = configured;
	cdvdSetIsoFile(conf->CurrentIso);
}

const AppConfig* SettingsForTheMachine() { return s_settingsBeingApplied ? s_settingsBeingApplied : g_AppConfig; }

ScopedSettingsBeingApplied::ScopedSettingsBeingApplied(const AppConfig& before)
	: m_outer(s_settingsBeingApplied)
{
	if (!m_outer)
		s_settingsBeingApplied = &before;
}

ScopedSettingsBeingApplied::~ScopedSettingsBeingApplied() { s_settingsBeingApplied = m_outer; }

void CoreThreadStatusEvent::DoInvoke()
{
	if (KolvoApp* app = wxDynamicCast(wxTheApp, KolvoApp))
		app->DispatchCoreThreadEvent(m_status);
}

void SysExecEvent_CoreThreadMethod::InvokeEvent()
{
	if (m_method)
		(VmCoreThread.*m_method)();
}
