#pragma once

// A thread that other threads suspend and resume: it acts on a request at
// its own state checks, closes what it runs on suspend and opens it again on
// resume. The GS thread is one.

#include "system/SysExecutionStates.h"

#include "Utilities/kvThread.h"

#include <atomic>

class SysSuspendableThread : public Threading::kvThread, public SysExecutionStates
{
public:
	explicit SysSuspendableThread(const wxString& name);
	~SysSuspendableThread() override;

	// Starts the thread and wakes it; it parks in its first state check.
	void Start() override;
	// Starts the thread when there is none, waits for a pending suspend to
	// complete and lets the thread run. Does nothing on the thread itself.
	virtual void Resume();
	// Asks the thread to suspend; blocking waits until it has.
	virtual void Suspend(bool isBlocking = true);

	int GetExecutionMode() const { return m_ExecMode; }

protected:
	void OnStart() override;
	void OnStartInThread() override;
	void OnCleanupInThread() override;

	// On the thread: a pending suspend takes effect here (OnSuspendInThread),
	// the thread blocks while suspended and calls OnResumeInThread when released.
	void StateCheckInThread();

	// Acquires and at once releases a mutex the thread holds, giving up once
	// the thread has ended.
	void WaitOnThreadMutex(Threading::Mutex& mutex) const;

	// On the resuming thread, before the thread is released.
	virtual void OnResumeReady() {}
	virtual void OnSuspendInThread() = 0;
	virtual void OnResumeInThread(bool wasSuspended) = 0;

	std::atomic<int> m_ExecMode{ExecMode_NoThreadYet};
	Threading::Mutex m_ExecModeMutex;
	Semaphore m_sem_Resume;
	// Held by the thread while it is not suspended.
	Threading::Mutex m_RunningLock;

private:
	void AcquireRunningLock();
	void ReleaseRunningLock();
	bool m_runningLockHeld = false; // the thread's own
};
