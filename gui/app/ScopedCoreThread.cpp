#include "gui/app/ScopedCoreThread.h"

#include "gui/app/AppCoreThread.h"
#include "gui/toolkit/SysExecutor.h"

#include "pluginhost/PluginTables.h"

#include "Utilities/Console.h"

thread_local bool ThreadHoldsCoreClose = false;
thread_local bool ThreadHoldsCorePause = false;

namespace
{
	// The pause scope of this thread that the executor holds, so that a close
	// opened inside it can reach the executor (which runs nothing else meanwhile).
	thread_local BaseScopedCoreThread* t_heldPause = nullptr;
} // namespace

// --------------------------------------------------------------------------------------
//  BaseScopedCoreThread
// --------------------------------------------------------------------------------------
BaseScopedCoreThread::~BaseScopedCoreThread() = default;

bool BaseScopedCoreThread::PostToSysExec(BaseSysExecEvent_ScopedCore* command)
{
	std::unique_ptr<BaseSysExecEvent_ScopedCore> owned(command);
	if (!owned || GetSysExecutorThread().IsSelf())
		return false;
	owned->SetSyncState(syncState);
	owned->SetResumeStates(&resumeState, &resumeLock, &suspendState);
	GetSysExecutorThread().PostEvent(owned.release());
	syncState.WaitForResult();
	return true;
}

void BaseScopedCoreThread::DoResume()
{
	if (alreadyStopped)
		return;
	if (GetSysExecutorThread().IsSelf())
	{
		// A machine that ended while the scope held it (a boot that failed as
		// it started, say) stays ended: resuming it would boot a new one.
		if (VmCoreThread.IsRunning())
			VmCoreThread.Resume();
		return;
	}
	resumeState.PostResult(allowResume ? BaseSysExecEvent_ScopedCore::Scope_Resume : BaseSysExecEvent_ScopedCore::Scope_NoResume);
	// The executor holds the lock until it is done with this scope's states.
	resumeLock.Acquire();
	resumeLock.Release();
}

// --------------------------------------------------------------------------------------
//  ScopedCoreThreadClose / ScopedCoreThreadPause
// --------------------------------------------------------------------------------------
ScopedCoreThreadClose::ScopedCoreThreadClose()
{
	if (ThreadHoldsCoreClose)
	{
		alreadyScoped = true;
		return;
	}
	if (t_heldPause)
	{
		// A second command could never run: the executor waits inside this
		// thread's pause command. It suspends there instead; the pause
		// scope's end resumes the machine.
		BaseScopedCoreThread& pause = *t_heldPause;
		pause.suspendState.ClearResult();
		pause.resumeState.PostResult(BaseSysExecEvent_ScopedCore::Scope_SuspendNow);
		pause.suspendState.WaitForResult();
		alreadyStopped = true;
	}
	else if (!PostToSysExec(new SysExecEvent_CoreThreadClose))
	{
		alreadyStopped = !(VmCoreThread.IsRunning() && VmCoreThread.GetExecutionMode() > SysCoreThread::ExecMode_Suspended);
		if (!alreadyStopped)
			VmCoreThread.Suspend();
	}
	ThreadHoldsCoreClose = true;
}

ScopedCoreThreadClose::~ScopedCoreThreadClose()
{
	if (alreadyScoped)
		return;
	try
	{
		DoResume();
	}
	catch (const Exception::BaseException& ex)
	{
		Console.Error(L"Unhandled BaseException in %s (ignored!):", L"ScopedCoreThreadClose::~ScopedCoreThreadClose");
		Console.Error(ex.FormatDiagnosticMessage());
	}
	ThreadHoldsCoreClose = false;
}

ScopedCoreThreadPause::ScopedCoreThreadPause(BaseSysExecEvent_ScopedCore* command)
{
	if (ThreadHoldsCoreClose || ThreadHoldsCorePause)
	{
		// A thread that holds a close needs no pause.
		delete command;
		alreadyScoped = true;
		return;
	}
	if (PostToSysExec(command ? command : new SysExecEvent_CoreThreadPause))
		t_heldPause = this;
	else
	{
		alreadyStopped = !(VmCoreThread.IsRunning() && VmCoreThread.GetExecutionMode() >= SysCoreThread::ExecMode_Opened);
		if (!alreadyStopped)
			VmCoreThread.Pause();
	}
	ThreadHoldsCorePause = true;
}

ScopedCoreThreadPause::~ScopedCoreThreadPause()
{
	if (alreadyScoped)
		return;
	if (t_heldPause == this)
		t_heldPause = nullptr;
	try
	{
		DoResume();
	}
	catch (const Exception::BaseException& ex)
	{
		Console.Error(L"Unhandled BaseException in %s (ignored!):", L"ScopedCoreThreadPause::~ScopedCoreThreadPause");
		Console.Error(ex.FormatDiagnosticMessage());
	}
	ThreadHoldsCorePause = false;
}

ScopedCoreThreadPopup::ScopedCoreThreadPopup()
{
	if (GSopen2 != nullptr)
		m_scope.reset(new ScopedCoreThreadPause);
	else
		m_scope.reset(new ScopedCoreThreadClose);
}

bool ScopedCoreThreadPopup::IsPause() const
{
	return dynamic_cast<ScopedCoreThreadPause*>(m_scope.get()) != nullptr;
}

// --------------------------------------------------------------------------------------
//  Executor commands
// --------------------------------------------------------------------------------------
void BaseSysExecEvent_ScopedCore::WaitForScopeEnd(ICoreThreadScope& executorScope)
{
	TaskWhileStopped();
	if (m_mtx_resume)
		m_mtx_resume->Acquire();
	PostResult();
	if (m_resume)
	{
		try
		{
			for (;;)
			{
				const int decision = m_resume->WaitForResult();
				if (decision == Scope_SuspendNow)
				{
					// Ready for the final decision before the close scope goes on.
					m_resume->ClearResult();
					try
					{
						VmCoreThread.Suspend();
					}
					catch (const Exception::BaseException& ex)
					{
						m_suspend->SetException(ex);
					}
					m_suspend->PostResult();
					continue;
				}
				// The posting scope is about to disappear.
				m_sync = nullptr;
				if (decision == Scope_Resume)
					executorScope.AllowResume();
				break;
			}
		}
		catch (...)
		{
			m_sync = nullptr;
			if (m_mtx_resume)
				m_mtx_resume->Release();
			throw;
		}
	}
	if (m_mtx_resume)
		m_mtx_resume->Release();
}

void SysExecEvent_CoreThreadClose::InvokeEvent()
{
	ScopedCoreThreadClose closed;
	WaitForScopeEnd(closed);
	closed.AllowResume();
}

void SysExecEvent_CoreThreadPause::InvokeEvent()
{
	ScopedCoreThreadPause paused;
	WaitForScopeEnd(paused);
	paused.AllowResume();
}

void InstallAppCoreThreadPause()
{
	AppMakeCoreThreadPauseHook = []() -> std::unique_ptr<ICoreThreadScope> { return std::make_unique<ScopedCoreThreadPause>(); };
}
