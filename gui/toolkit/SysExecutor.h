#pragma once

// The executor: the thread "SysExecutor" (ExecutorThread) takes the commands
// out of its queue (kvEvtQueue) one at a time, in the order they were posted,
// and runs them. Beside the pending list the queue keeps an idle list for work
// that runs only when no ordinary command waits. Once the queue is shut down,
// ordinary commands are skipped (their waiters released with no result) and
// only critical ones still run.

#include "gui/toolkit/SysExecEvent.h"

#include "settings/TraceLog.h"

#include "Utilities/Threading.h"
#include "Utilities/kvThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include <pthread.h>

class kvEvtQueue;

// Traces the commands as they pass the executor: each line starts with
// "(queue:command) ".
class SysEventsLogSource : public ConsoleLogSource
{
public:
	using ConsoleLogSource::ConsoleLogSource;

	bool Write(const kvEvtQueue& queue, const SysExecEvent& evt, const wxChar* fmt, ...) const;
};

extern SysEventsLogSource SysEventsLog;

class kvEvtQueue
{
	friend class ExecutorThread;

public:
	typedef std::deque<std::unique_ptr<SysExecEvent>> EventList;

	kvEvtQueue();
	virtual ~kvEvtQueue();

	virtual wxString GetName() const { return L"kvEvtQueue"; }
	// Sets the quitting flag once and wakes the executor.
	virtual void ShutdownQueue();
	// Called each time the executor is about to wait.
	virtual void Idle() {}

	// Take ownership (null is ignored); a queue that is quitting releases the
	// command's waiter and deletes it at once.
	void PostEvent(SysExecEvent* evt);
	void PostEvent(const SysExecEvent& evt) { PostEvent(evt.Clone()); }
	// Runs at once when nothing is pending, else after the pending commands
	// and whatever they post.
	void PostIdleEvent(SysExecEvent* evt);
	void PostIdleEvent(const SysExecEvent& evt) { PostIdleEvent(evt.Clone()); }

	// Records the calling thread as the executor.
	void SetActiveThread();
	bool IsQuitting() const { return m_Quitting.load() != 0; }

	// False on the executor (the caller runs the function itself); else runs the
	// function there as a critical command, waits, rethrows what it threw.
	bool TryRunMethodAndWait(FnType_Void* method);
	// False on the executor; else posts a blocking suspend of the core thread
	// without waiting for it.
	bool TryPostSuspend();

protected:
	bool IsOwnerThread() const;
	void ProcessEvents(EventList& list, bool isIdle = false);
	// Releases the waiters of the commands left in a list and deletes them.
	void DiscardEvents(EventList& list);

	EventList m_pendingEvents;
	EventList m_idleEvents;
	Threading::RecursiveMutex m_mtx_pending; // guards both lists
	Threading::Semaphore m_wakeup;
	std::atomic<pthread_t> m_OwnerThreadId{0}; // 0 until the executor runs
	std::atomic<int> m_Quitting{0};
	int64_t m_qpc_Start = 0; // the running command's start; 0 when none runs

private:
	// Under m_mtx_pending: false (the command released and dropped) once the
	// queue quits, else logs the posting and hands the command back.
	bool AdmitLocked(std::unique_ptr<SysExecEvent>& owned, const wchar_t* kind);

	kvEvtQueue(const kvEvtQueue&) = delete;
	kvEvtQueue& operator=(const kvEvtQueue&) = delete;
};

class ExecutorThread : public Threading::kvThread
{
public:
	// Takes ownership of the queue.
	explicit ExecutorThread(kvEvtQueue* queue = nullptr);
	~ExecutorThread() override;

	// Has a queue and the queue is not quitting.
	bool IsRunning() const;

	// Forward to the queue; without one the command's waiter is released and it is deleted.
	void PostEvent(SysExecEvent* evt);
	void PostEvent(const SysExecEvent& evt);
	void PostIdleEvent(SysExecEvent* evt);
	void PostIdleEvent(const SysExecEvent& evt);

	// The queue's; false without a queue.
	bool TryRunMethodAndWait(FnType_Void* method);

	// Shuts the queue down and returns once the thread has ended.
	virtual void ShutdownQueue();

protected:
	void OnStart() override;
	void OnCleanupInThread() override;
	void ExecuteTaskInThread() override;

	std::unique_ptr<kvEvtQueue> m_EvtHandler;
};

// The program's executor: the one installed, else the process-wide one of a
// headless host, started at the first call.
ExecutorThread& GetSysExecutorThread();
// The application installs its own executor (not owned; null: none again).
void InstallSysExecutorThread(ExecutorThread* executor);
