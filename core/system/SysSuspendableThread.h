#pragma once

// A thread that other threads park and release at its own state checks.
// Suspend parks it and lets it close what it runs (the core thread closes the
// plug-ins, the GS thread its GS plug-in); Pause parks it and keeps
// everything open; Resume releases either. Requests from the thread itself
// do nothing, except PauseSelf.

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

	// Asks the thread to suspend; blocking waits until it has. A non-blocking
	// request while another thread has it paused throws Exception::CancelEvent.
	virtual void Suspend(bool isBlocking = true);
	// Starts the thread when there is none, waits for a pending suspend or
	// pause to complete and lets the thread run.
	virtual void Resume();
	// Asks the thread to pause and waits until it has.
	virtual void Pause();
	// On the thread: asks for a pause that its next state check takes.
	virtual void PauseSelf();

	int GetExecutionMode() const { return m_ExecMode.load(std::memory_order_acquire); }
	bool IsPaused() const { return GetExecutionMode() == ExecMode_Paused; }
	bool IsSuspended() const { return GetExecutionMode() == ExecMode_Suspended; }

protected:
	void OnStart() override;
	void OnStartInThread() override;
	void OnCleanupInThread() override;

	// On the resuming thread, under the state mutex, before the thread is released.
	virtual void OnResumeReady() {}
	// On the pausing thread once the request is posted.
	virtual void OnPause() {}

	// On the thread, between units of work: a pending request takes effect
	// here and the thread stays parked until released. False when nothing
	// was pending, true when the thread had been parked.
	virtual bool StateCheckInThread();

	virtual void OnSuspendInThread() = 0;
	virtual void OnPauseInThread() = 0;
	// wasSuspended: the thread had been suspended (also by a suspend that
	// came during a pause), not only paused.
	virtual void OnResumeInThread(bool wasSuspended) = 0;

	// Acquires and at once releases a mutex the thread holds, giving up once
	// the thread has ended.
	void WaitOnThreadMutex(Threading::Mutex& mutex) const;

	std::atomic<int> m_ExecMode{ExecMode_NoThreadYet};
	Threading::RecursiveMutex m_ExecModeMutex;
	Semaphore m_sem_Resume;
	// Posted by the thread once it took a blocking suspend that came while it was paused.
	Semaphore m_sem_ChangingExecMode;
	// Held by the thread while it is not parked.
	mutable Threading::Mutex m_RunningLock;

private:
	void SetExecMode(int mode) { m_ExecMode.store(mode, std::memory_order_release); }
	// The thread's side of the mode change: a waiting blocking suspend learns it was taken.
	void AcknowledgeSuspendRequest();
	void WaitForModeChange();
	// Returns once the thread is parked (Suspended or Paused) or gone.
	void WaitUntilParked() const;

	void AcquireRunningLock();
	void ReleaseRunningLock();
	bool m_runningLockHeld = false; // the thread's own
	// A blocking suspend waits for the thread to take it over from a pause.
	std::atomic<bool> m_suspendAwaitsModeChange{false};
};
