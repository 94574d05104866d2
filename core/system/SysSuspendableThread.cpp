#include "system/SysSuspendableThread.h"

SysSuspendableThread::SysSuspendableThread(const wxString& name)
	: kvThread(name)
{
}

SysSuspendableThread::~SysSuspendableThread() = default;

void SysSuspendableThread::Start()
{
	kvThread::Start();
	Threading::Sleep(1);
	m_sem_event.Post();
}

void SysSuspendableThread::OnStart()
{
	m_sem_Resume.Reset();
	kvThread::OnStart();
}

void SysSuspendableThread::OnStartInThread()
{
	AcquireRunningLock();
	kvThread::OnStartInThread();
	m_ExecMode = ExecMode_Suspending;
}

void SysSuspendableThread::OnCleanupInThread()
{
	m_ExecMode = ExecMode_NoThreadYet;
	kvThread::OnCleanupInThread();
	ReleaseRunningLock();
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

void SysSuspendableThread::StateCheckInThread()
{
	if (m_ExecMode != ExecMode_Suspending && m_ExecMode != ExecMode_Suspended)
		return;

	if (m_ExecMode == ExecMode_Suspending)
	{
		OnSuspendInThread();
		{
			ScopedLock lock(m_ExecModeMutex);
			m_ExecMode = ExecMode_Suspended;
		}
		ReleaseRunningLock();
	}
	while (m_ExecMode == ExecMode_Suspended)
		m_sem_Resume.WaitWithoutYield();
	AcquireRunningLock();
	OnResumeInThread(true);
}

void SysSuspendableThread::Resume()
{
	if (IsSelf())
		return;
	if (!IsRunning())
	{
		// A thread that ended on an error reports it here: starting a new one would drop
		// the error and, for the GS thread, the requests queued for the old one.
		RethrowException();
		Start();
	}

	// A suspend on its way completes first: the thread lets go of its running lock then.
	if (m_ExecMode == ExecMode_Suspending)
	{
		WaitOnThreadMutex(m_RunningLock);
	}
	RethrowException();
	if (m_ExecMode != ExecMode_Suspended)
		return;

	OnResumeReady();
	{
		ScopedLock lock(m_ExecModeMutex);
		m_ExecMode = ExecMode_Opened;
	}
	m_sem_Resume.Post();
}

void SysSuspendableThread::Suspend(bool isBlocking)
{
	if (IsSelf() || !IsRunning())
		return;
	{
		ScopedLock lock(m_ExecModeMutex);
		if (m_ExecMode != ExecMode_Opened)
			return;
		m_ExecMode = ExecMode_Suspending;
	}
	m_sem_event.Post();
	if (!isBlocking)
		return;
	WaitOnThreadMutex(m_RunningLock);
	RethrowException();
}

void SysSuspendableThread::WaitOnThreadMutex(Threading::Mutex& mutex) const
{
	static const wxTimeSpan slice = wxTimeSpan::Milliseconds(50);
	while (!mutex.WaitWithoutYield(slice))
		if (!IsRunning())
			return;
}
