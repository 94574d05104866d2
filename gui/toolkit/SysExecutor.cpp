/*
 * Carries commands from the threads that post them to the one thread that runs them. A post takes
 * the queue's mutex, is refused if the queue is quitting, and otherwise lands in the pending or
 * idle list; a semaphore wakes the executor, which runs commands with the mutex released.
 * Whichever way a command leaves the queue, run, skipped or discarded, its waiter is released,
 * since a poster may be blocked on it. The quitting flag is set under the same mutex, which is
 * what lets the executor know its last pass is complete.
 */
#include "gui/toolkit/SysExecutor.h"

#include "system/SysCoreThread.h"

#include "Utilities/FastFormatString.h"
#include "Utilities/HostSys.h"

#include <atomic>
#include <cstdarg>

namespace
{
	constexpr LogSourceDescriptor LD_SysEvents = {
		L"SysEvents", L"SysVM Control Events", L"Logs events as they are passed to the PS2 virtual machine."};

	// Whole milliseconds between two tick readings.
	uint32_t ElapsedMs(int64_t start, int64_t end)
	{
		// The division below needs a positive frequency, so it is set up on first use if
		// necessary.
		int64_t frequency = GetTickFrequency();
		if (frequency <= 0)
		{
			InitTickFrequency();
			frequency = GetTickFrequency();
		}
		// Multiplying first keeps the fraction of a second: 1500000 ticks at 1000000 per second
		// give 1500, where dividing first would give 1000.
		return uint32_t(uint64_t(end - start) * 1000u / uint64_t(frequency));
	}
} // namespace

SysEventsLogSource SysEventsLog(LD_SysEvents, ConsoleColor::Gray);

bool SysEventsLogSource::Write(const kvEvtQueue& queue, const SysExecEvent& evt, const wxChar* fmt, ...) const
{
	FastFormatString text;
	va_list args;
	va_start(args, fmt);
	text.WriteV(fmt, args);
	va_end(args);
	WriteLn(L"(%s:%s) %s", queue.GetName().wc_str(), evt.GetEventName().wc_str(), text.c_str());
	return false;
}

// --------------------------------------------------------------------------------------
//  kvEvtQueue
// --------------------------------------------------------------------------------------
kvEvtQueue::kvEvtQueue() = default;

kvEvtQueue::~kvEvtQueue()
{
	ScopedLock lock(m_mtx_pending);
	DiscardEvents(m_pendingEvents);
	DiscardEvents(m_idleEvents);
}

void kvEvtQueue::DiscardEvents(EventList& list)
{
	// Their waiters still wait (the result was never posted), so their records live.
	for (std::unique_ptr<SysExecEvent>& evt : list)
		evt->PostResult();
	list.clear();
}

void kvEvtQueue::ShutdownQueue()
{
	// Under the lock: once the flag is set no command enters a list, so the
	// executor's last pass sees every command that did.
	ScopedLock lock(m_mtx_pending);
	// The exchange lets only the first call through, so repeated shutdowns post a single wake-up.
	if (m_Quitting.exchange(1) != 0)
		return;
	m_wakeup.Post();
}

// Critical commands get no exemption here: the executor's last pass relies on nothing entering a
// list once the flag is set.
bool kvEvtQueue::AdmitLocked(std::unique_ptr<SysExecEvent>& owned, const wchar_t* kind)
{
	if (IsQuitting())
	{
		owned->PostResult();
		owned.reset();
		return false;
	}
	if (SysEventsLog.IsActive())
		SysEventsLog.Write(*this, *owned, L"Posting event! (pending=%d, idle=%d)%s", int(m_pendingEvents.size()),
			int(m_idleEvents.size()), kind);
	return true;
}

void kvEvtQueue::PostEvent(SysExecEvent* evt)
{
	// Owned from the first line, so the command is deleted on every early return.
	std::unique_ptr<SysExecEvent> owned(evt);
	if (!owned)
		return;
	ScopedLock lock(m_mtx_pending);
	if (!AdmitLocked(owned, L""))
		return;
	m_pendingEvents.push_back(std::move(owned));
	// The executor drains the whole list once woken: one wake-up per empty-to-one step is enough.
	if (m_pendingEvents.size() == 1)
		m_wakeup.Post();
}

void kvEvtQueue::PostIdleEvent(SysExecEvent* evt)
{
	std::unique_ptr<SysExecEvent> owned(evt);
	if (!owned)
		return;
	ScopedLock lock(m_mtx_pending);
	if (!AdmitLocked(owned, L" [idle]"))
		return;
	// With the pending list empty the command goes there and wakes the executor. Otherwise no
	// wake-up is needed: the pending commands already keep the executor busy, and it turns to the
	// idle list before it waits again.
	if (m_pendingEvents.empty())
	{
		m_pendingEvents.push_back(std::move(owned));
		m_wakeup.Post();
	}
	else
		m_idleEvents.push_back(std::move(owned));
}

void kvEvtQueue::ProcessEvents(EventList& list, bool isIdle)
{
	ScopedLock synclock(m_mtx_pending);
	while (!list.empty())
	{
		// Commands posted while this one runs are taken in the same pass.
		std::unique_ptr<SysExecEvent> deleteMe(std::move(list.front()));
		list.pop_front();

		// Tested anew for each command under the lock, so a shutdown in the middle of a pass
		// already applies to the next command.
		if (!IsQuitting() || deleteMe->IsCritical())
		{
			m_qpc_Start = GetCPUTicks();
			// Released while the command runs, so that other threads can post without waiting for
			// it to finish.
			synclock.Release();

			if (SysEventsLog.IsActive())
				SysEventsLog.Write(*this, *deleteMe, L"Executing... [%s]%s",
					deleteMe->IsCancelable() ? L"Cancelable" : L"Noncancelable", isIdle ? L"(Idle)" : L"");

			if (deleteMe->IsCancelable())
				deleteMe->Process();
			else
			{
				Threading::ScopedNoCancel noCancel;
				deleteMe->Process();
			}

			// The waiter may already have resumed and destroyed its state, but the command is
			// still owned here and can be named.
			if (SysEventsLog.IsActive())
				SysEventsLog.Write(*this, *deleteMe, L"Event completed in %ums", ElapsedMs(m_qpc_Start, GetCPUTicks()));

			synclock.Acquire();
			m_qpc_Start = 0;
		}
		else
		{
			if (SysEventsLog.IsActive())
				SysEventsLog.Write(*this, *deleteMe, L"Skipping Event: %s", deleteMe->GetEventName().wc_str());
			deleteMe->PostResult();
		}
	}
}

void kvEvtQueue::SetActiveThread() { m_OwnerThreadId = pthread_self(); }

bool kvEvtQueue::IsOwnerThread() const
{
	// Zero means no executor has registered yet, in which case no caller counts as the owner.
	const pthread_t owner = m_OwnerThreadId.load();
	return owner != 0 && pthread_equal(owner, pthread_self());
}

bool kvEvtQueue::TryRunMethodAndWait(FnType_Void* method)
{
	// Waiting here for a command behind the running one would never end.
	if (IsOwnerThread())
		return false;
	// Lives on this stack while the queued copy points to it, so this function must not return
	// before the wait is over.
	SynchronousActionState sync;
	SysExecEvent_MethodVoid evt(method, nullptr, true);
	evt.SetSyncState(sync);
	PostEvent(evt);
	sync.WaitForResult();
	return true;
}

bool kvEvtQueue::TryPostSuspend()
{
	if (IsOwnerThread())
		return false;
	// Not critical, so a shutdown that gets ahead of it skips the suspend.
	PostEvent(new SysExecEvent_MethodVoid([] { GetCoreThread().Suspend(true); }, L"AppCoreThread::Suspend"));
	return true;
}

// --------------------------------------------------------------------------------------
//  ExecutorThread
// --------------------------------------------------------------------------------------
ExecutorThread::ExecutorThread(kvEvtQueue* queue)
	: m_EvtHandler(queue)
{
}

ExecutorThread::~ExecutorThread()
{
	// The thread is cancelled while the queue still exists, as members are destroyed only after
	// this body. An exception leaving a destructor would end the program, hence the catch.
	try
	{
		Cancel(true);
	}
	catch (const Exception::BaseException&)
	{
	}
}

bool ExecutorThread::IsRunning() const { return m_EvtHandler && !m_EvtHandler->IsQuitting(); }

void ExecutorThread::PostEvent(SysExecEvent* evt)
{
	if (m_EvtHandler)
		m_EvtHandler->PostEvent(evt);
	else if (evt)
	{
		evt->PostResult();
		delete evt;
	}
}

void ExecutorThread::PostEvent(const SysExecEvent& evt) { PostEvent(evt.Clone()); }

void ExecutorThread::PostIdleEvent(SysExecEvent* evt)
{
	if (m_EvtHandler)
		m_EvtHandler->PostIdleEvent(evt);
	else
		PostEvent(evt);
}

void ExecutorThread::PostIdleEvent(const SysExecEvent& evt) { PostIdleEvent(evt.Clone()); }

bool ExecutorThread::TryRunMethodAndWait(FnType_Void* method)
{
	return m_EvtHandler && m_EvtHandler->TryRunMethodAndWait(method);
}

void ExecutorThread::ShutdownQueue()
{
	if (!m_EvtHandler)
		return;
	if (!m_EvtHandler->IsQuitting())
		m_EvtHandler->ShutdownQueue();
	// Reached also when the queue was already quitting, so a later caller waits for the thread's
	// end too.
	Block();
}

void ExecutorThread::OnStart()
{
	SetName(L"SysExecutor");
	kvThread::OnStart();
}

void ExecutorThread::OnCleanupInThread() { kvThread::OnCleanupInThread(); }

void ExecutorThread::ExecuteTaskInThread()
{
	if (!m_EvtHandler)
		return;
	kvEvtQueue& queue = *m_EvtHandler;
	// Must precede the first command: a command that calls TryRunMethodAndWait has to be
	// recognised as running on this thread, or it would wait for itself.
	queue.SetActiveThread();

	for (;;)
	{
		// Idle work runs after each pass over the pending list and before each wait.
		queue.ProcessEvents(queue.m_idleEvents, true);
		queue.Idle();
		// A wake-up may find the list already drained, when its command was posted during the
		// previous pass; that round then simply does nothing.
		queue.m_wakeup.WaitWithoutYield();
		queue.ProcessEvents(queue.m_pendingEvents);
		if (queue.IsQuitting())
			break;
	}

	// A command may have entered between that pass and the flag: nothing enters
	// after it, so this pass is the last. The idle work is not run.
	queue.ProcessEvents(queue.m_pendingEvents);
	ScopedLock lock(queue.m_mtx_pending);
	queue.DiscardEvents(queue.m_idleEvents);
}

namespace
{
	std::atomic<ExecutorThread*> s_installedExecutor{nullptr};
} // namespace

void InstallSysExecutorThread(ExecutorThread* executor) { s_installedExecutor = executor; }

ExecutorThread& GetSysExecutorThread()
{
	if (ExecutorThread* installed = s_installedExecutor.load())
		return *installed;
	// Built only if nothing is installed at the time of a call. Both statics are initialised once
	// even when several threads arrive together, so the thread is started a single time.
	static ExecutorThread executor(new kvEvtQueue);
	static const bool started = (executor.Start(), true);
	(void)started;
	return executor;
}
