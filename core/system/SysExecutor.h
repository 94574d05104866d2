#pragma once

// The executor: the thread "SysExecutor" that runs VM commands (SysExecEvent)
// one after another from its queue (kvEvtQueue). An event's exception is
// caught here and shown to the user with its user message. While the queue
// shuts down, events that do not run then are skipped.

#include "Utilities/Threading.h"
#include "Utilities/kvThread.h"

#include <deque>
#include <memory>
#include <wx/string.h>

class SysExecEvent
{
public:
	virtual ~SysExecEvent() = default;

	virtual wxString GetEventName() const = 0;
	// Whether the event still runs while the executor shuts down.
	virtual bool RunsDuringShutdown() const { return false; }
	// Logged as "Cancelable" or "Noncancelable".
	virtual bool IsCancelable() const { return true; }

	// Runs the event; the executor catches what it throws.
	virtual void InvokeEvent() = 0;
};

class kvEvtQueue : public Threading::kvThread
{
public:
	kvEvtQueue();
	~kvEvtQueue() override;

	// Takes ownership of the event and queues it; the thread starts on the first post.
	// After ShutdownQueue the event is dropped unless it runs during shut-down.
	void PostEvent(SysExecEvent* event);
	// Returns once every event posted so far has run (at once when called on the executor).
	void WaitUntilIdle();
	// Runs what is queued (skipping what does not run during shut-down), then ends the thread.
	void ShutdownQueue();

protected:
	void ExecuteTaskInThread() override;

private:
	void RunEvent(SysExecEvent& event);

	Threading::Mutex m_lock;        // guards the fields below
	Threading::Semaphore m_wake;    // posted for each event and for the shut-down
	Threading::Semaphore m_idle;    // posted whenever the queue drains
	std::deque<std::unique_ptr<SysExecEvent>> m_queue;
	bool m_busy = false;            // an event is running
	bool m_shuttingDown = false;
	unsigned m_idleWaiters = 0;
};

// The program's executor queue.
kvEvtQueue& GetSysExecutorThread();
