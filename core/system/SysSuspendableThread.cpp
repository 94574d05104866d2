#include "system/SysSuspendableThread.h"

#include "pluginhost/Plugins.h"

namespace
{
	const wxTimeSpan WaitSlice = wxTimeSpan::Milliseconds(50);

	bool IsParked(int mode)
	{
		return mode == SysExecutionStates::ExecMode_Suspended || mode == SysExecutionStates::ExecMode_Paused;
	}

	// A thread released without a plug-in host is one whose plug-ins are bound by hand.
	bool PluginsReady()
	{
		const SysCorePlugins* host = GetCorePlugins();
		return host == nullptr || host->AreLoaded();
	}
} // namespace

SysSuspendableThread::SysSuspendableThread(const wxString& name)
	: kvThread(name)
{
}

SysSuspendableThread::~SysSuspendableThread() = default;

// --------------------------------------------------------------------------------------
//  Thread start and end
// --------------------------------------------------------------------------------------
void SysSuspendableThread::Start()
{
	kvThread::Start();
	Threading::Sleep(1);
	m_sem_event.Post();
}

void SysSuspendableThread::OnStart()
{
	if (GetExecutionMode() == ExecMode_NoThreadYet)
	{
		m_sem_Resume.Reset();
		m_sem_ChangingExecMode.Reset();
		m_suspendAwaitsModeChange = false;
		RestartMutex(m_ExecModeMutex);
		RestartMutex(m_RunningLock);
	}
	kvThread::OnStart();
}

void SysSuspendableThread::OnStartInThread()
{
	AcquireRunningLock();
	kvThread::OnStartInThread();
	SetExecMode(ExecMode_Suspending);
}

void SysSuspendableThread::OnCleanupInThread()
{
	SetExecMode(ExecMode_NoThreadYet);
	kvThread::OnCleanupInThread();
	ReleaseRunningLock();
	// A blocking suspend waiting on this thread must not wait for ever.
	if (m_suspendAwaitsModeChange.exchange(false))
		m_sem_ChangingExecMode.Post();
}

void SysSuspendableThread::AcquireRunningLock()
{
	if (!m_runningLockHeld)
	{
		m_RunningLock.AcquireWithoutYield();
		m_runningLockHeld = true;
	}
}

void SysSuspendableThread::ReleaseRunningLock()
{
	if (m_runningLockHeld)
	{
		m_runningLockHeld = false;
		m_RunningLock.Release();
	}
}

// --------------------------------------------------------------------------------------
//  Requests of other threads
// --------------------------------------------------------------------------------------
void SysSuspendableThread::Suspend(bool isBlocking)
{
	if (IsSelf() || !IsRunning() || GetExecutionMode() == ExecMode_Suspended)
		return;
	{
		ScopedLock lock(m_ExecModeMutex);
		switch (GetExecutionMode())
		{
			case ExecMode_Suspended:
				return;

			case ExecMode_Paused:
			case ExecMode_Pausing:
				if (!isBlocking)
					throw Exception::CancelEvent(L"Cannot suspend in non-blocking fashion: Another thread is pausing the VM state.");
				m_suspendAwaitsModeChange = true;
				SetExecMode(ExecMode_Suspending);
				m_sem_Resume.Post();
				WaitForModeChange();
				break;

			case ExecMode_Opened:
				SetExecMode(ExecMode_Suspending);
				break;

			default: // Suspending already; a worker that is gone is left as it is
				break;
		}
		m_sem_event.Post();
	}
	if (isBlocking)
		WaitUntilParked();
	RethrowException();
}

void SysSuspendableThread::WaitForModeChange()
{
	while (!m_sem_ChangingExecMode.TimedWait(WaitSlice))
	{
		if (!IsRunning())
		{
			m_suspendAwaitsModeChange = false;
			return;
		}
	}
}

void SysSuspendableThread::Resume()
{
	if (IsSelf() || GetExecutionMode() == ExecMode_Opened)
		return;

	ScopedLock lock(m_ExecModeMutex);
	int mode = GetExecutionMode();
	if (mode == ExecMode_Opened)
		return;
	bool fromSuspending = !IsParked(mode);
	if (mode == ExecMode_NoThreadYet || !IsRunning())
	{
		// A new thread is released like one that was suspending, whether or not it parked yet.
		fromSuspending = true;
		// A thread that ended on an error reports it here: starting a new one would drop
		// the error and, for the GS thread, the requests queued for the old one.
		RethrowException();
		Start();
		mode = GetExecutionMode();
		if (!IsRunning() || mode == ExecMode_NoThreadYet)
			throw Exception::ThreadCreationError(this);
		if (mode == ExecMode_Opened)
			return;
	}
	if (fromSuspending)
	{
		// A suspend or pause on its way completes first.
		WaitUntilParked();
		RethrowException();
		if (!IsRunning() || !IsParked(GetExecutionMode()) || !PluginsReady())
			return;
	}

	OnResumeReady();
	SetExecMode(ExecMode_Opened);
	m_sem_Resume.Post();
}

void SysSuspendableThread::Pause()
{
	if (IsSelf() || !IsRunning() || IsParked(GetExecutionMode()))
		return;
	{
		ScopedLock lock(m_ExecModeMutex);
		if (IsParked(GetExecutionMode()))
			return;
		// A pause during a suspend lets the suspend finish.
		int running = ExecMode_Opened;
		m_ExecMode.compare_exchange_strong(running, ExecMode_Pausing, std::memory_order_acq_rel);
		OnPause();
		m_sem_event.Post();
	}
	WaitUntilParked();
	RethrowException();
}

void SysSuspendableThread::PauseSelf()
{
	if (!IsSelf() || !IsRunning())
		return;
	ScopedLock lock(m_ExecModeMutex);
	int running = ExecMode_Opened;
	m_ExecMode.compare_exchange_strong(running, ExecMode_Pausing, std::memory_order_acq_rel);
	OnPause();
	m_sem_event.Post();
}

// The running lock is free once the thread parks, but also in the moment after a
// release before the thread has taken it again: the state tells the two apart.
void SysSuspendableThread::WaitUntilParked() const
{
	for (;;)
	{
		WaitOnThreadMutex(m_RunningLock);
		if (!IsRunning() || IsParked(GetExecutionMode()))
			return;
		Threading::Sleep(1);
	}
}

void SysSuspendableThread::WaitOnThreadMutex(Threading::Mutex& mutex) const
{
	while (!mutex.Wait(WaitSlice))
		if (!IsRunning())
			return;
}

// --------------------------------------------------------------------------------------
//  The thread's state check
// --------------------------------------------------------------------------------------
void SysSuspendableThread::AcknowledgeSuspendRequest()
{
	if (m_suspendAwaitsModeChange.exchange(false))
		m_sem_ChangingExecMode.Post();
}

bool SysSuspendableThread::StateCheckInThread()
{
	switch (GetExecutionMode())
	{
		case ExecMode_Opened:
		default: // no other state occurs on a live thread
			TestCancel();
			return false;

		case ExecMode_Pausing:
		{
			OnPauseInThread();
			// A blocking suspend may have replaced the pause meanwhile: the thread then suspends.
			int pausing = ExecMode_Pausing;
			if (m_ExecMode.compare_exchange_strong(pausing, ExecMode_Paused, std::memory_order_acq_rel))
				ReleaseRunningLock();
		}
			[[fallthrough]];

		case ExecMode_Paused:
			if (GetExecutionMode() == ExecMode_Paused)
			{
				while (GetExecutionMode() == ExecMode_Paused)
					m_sem_Resume.WaitWithoutYield();
				AcquireRunningLock();
			}
			if (GetExecutionMode() != ExecMode_Suspending)
			{
				OnResumeInThread(false);
				return true;
			}
			[[fallthrough]];

		case ExecMode_Suspending:
			AcknowledgeSuspendRequest();
			OnSuspendInThread();
			SetExecMode(ExecMode_Suspended);
			ReleaseRunningLock();
			[[fallthrough]];

		case ExecMode_Suspended:
			while (GetExecutionMode() == ExecMode_Suspended)
				m_sem_Resume.WaitWithoutYield();
			AcquireRunningLock();
			OnResumeInThread(true);
			return true;
	}
}
