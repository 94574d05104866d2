/*
 * Runs queued events one at a time on a worker thread and turns their failures into a log line and
 * an alert. PostEvent appends under m_lock and posts m_wake; the worker then drains m_queue and
 * releases the threads counted in m_idleWaiters. The queue and its flags change only under m_lock,
 * while events run outside it, so an event may itself post more.
 */
#include "system/SysExecutor.h"

#include "system/AppSaveStateServices.h"

#include "Utilities/Console.h"

#include <stdexcept>

kvEvtQueue::kvEvtQueue()
	: kvThread(L"SysExecutor")
{
}

kvEvtQueue::~kvEvtQueue()
{
	try
	{
		// Done here because m_queue, m_lock and the semaphores are destroyed before the kvThread
		// base is.
		Cancel(true);
	}
	catch (const Exception::BaseException&)
	{
	}
}

void kvEvtQueue::PostEvent(SysExecEvent* event)
{
	// Owned from the first line, so an event refused below is deleted on return.
	std::unique_ptr<SysExecEvent> owned(event);
	if (!owned)
		return;
	{
		Threading::ScopedLock lock(m_lock);
		if (m_shuttingDown && !owned->RunsDuringShutdown())
		{
			Console.WriteLn(L"Skipping Event: %s", owned->GetEventName().wc_str());
			return;
		}
		m_queue.push_back(std::move(owned));
	}
	if (!IsRunning())
		Start();
	m_wake.Post();
}

void kvEvtQueue::WaitUntilIdle()
{
	if (IsSelf())
		return;
	for (;;)
	{
		{
			Threading::ScopedLock lock(m_lock);
			if (m_queue.empty() && !m_busy)
				return;
			if (!IsRunning())
				return; // nothing would ever run them
			// Counted under the same lock as the test above, so the worker cannot drain the queue
			// unnoticed in between.
			++m_idleWaiters;
		}
		m_idle.WaitWithoutYield();
	}
}

void kvEvtQueue::ShutdownQueue()
{
	{
		Threading::ScopedLock lock(m_lock);
		m_shuttingDown = true;
	}
	if (!IsRunning())
		return;
	m_wake.Post();
	Block();
}

void kvEvtQueue::RunEvent(SysExecEvent& event)
{
	if (DevConsoleEnabled)
		DevConsole.WriteLn(L"(SysExecutor) Executing %s event: %s", event.IsCancelable() ? L"Cancelable" : L"Noncancelable",
			event.GetEventName().wc_str());
	try
	{
		event.InvokeEvent();
	}
	catch (const Exception::BaseException& ex)
	{
		Console.Error(ex.FormatDiagnosticMessage());
		ShowAlertBox(ex.FormatDisplayMessage(), event.GetEventName());
	}
	catch (const std::exception& ex)
	{
		Console.Error(L"(SysExecutor) %s: %s", event.GetEventName().wc_str(), wxString::FromUTF8(ex.what()).wc_str());
		ShowAlertBox(wxString::FromUTF8(ex.what()), event.GetEventName());
	}
}

void kvEvtQueue::ExecuteTaskInThread()
{
	for (;;)
	{
		m_wake.WaitWithoutYield();
		for (;;)
		{
			std::unique_ptr<SysExecEvent> event;
			bool shuttingDown;
			{
				Threading::ScopedLock lock(m_lock);
				shuttingDown = m_shuttingDown;
				if (m_queue.empty())
				{
					// One post for each registered waiter; a waiter then tests the queue again, as
					// new events may have arrived.
					for (; m_idleWaiters != 0; --m_idleWaiters)
						m_idle.Post();
					if (shuttingDown)
						return;
					break;
				}
				event = std::move(m_queue.front());
				m_queue.pop_front();
				m_busy = true;
			}
			if (shuttingDown && !event->RunsDuringShutdown())
				Console.WriteLn(L"Skipping Event: %s", event->GetEventName().wc_str());
			else
				RunEvent(*event);
			// Destroyed before m_busy clears, so WaitUntilIdle also waits for the event's
			// destructor.
			event.reset();
			Threading::ScopedLock lock(m_lock);
			m_busy = false;
		}
	}
}

kvEvtQueue& GetSysExecutorThread()
{
	static kvEvtQueue queue;
	return queue;
}
