/*
 * Hands calls from other threads to the GUI thread through a locked queue. The caller queues a
 * record, wakes the event loop and blocks on the record's semaphore; the GUI thread runs the call,
 * stores any exception and posts.
 */
#include "gui/toolkit/GuiThreadCalls.h"

#include "Utilities/Threading.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <deque>
#include <exception>
#include <mutex>

namespace
{
	// Lives on the waiting thread's stack; the queue only points to it.
	struct WaitingCall
	{
		const std::function<void()>* call;
		Threading::Semaphore done;
		std::exception_ptr error;
	};

	std::mutex s_lock;
	std::deque<WaitingCall*> s_waiting;
	bool s_open = false;

	WaitingCall* NextCall()
	{
		// The lock covers only the removal, so a running call can itself serve the queue.
		std::lock_guard<std::mutex> lock(s_lock);
		if (s_waiting.empty())
			return nullptr;
		WaitingCall* next = s_waiting.front();
		s_waiting.pop_front();
		return next;
	}
} // namespace

void ServeGuiThreadCalls()
{
	if (!wxIsMainThread())
		return;
	while (WaitingCall* waiting = NextCall())
	{
		try
		{
			(*waiting->call)();
		}
		catch (...)
		{
			waiting->error = std::current_exception();
		}
		// This must be the last use of the record: once posted, the waiter may return and the
		// record is gone.
		waiting->done.Post();
	}
}

bool RunOnGuiThreadAndWait(const std::function<void()>& call)
{
	if (wxIsMainThread())
		return false;
	WaitingCall waiting{&call, {}, nullptr};
	{
		std::lock_guard<std::mutex> lock(s_lock);
		// Tested under the same lock as the push, so a call is either refused or seen by the final
		// serving in CloseGuiThreadCalls.
		if (!s_open || !wxTheApp)
			return false;
		s_waiting.push_back(&waiting);
		// An idle GUI thread makes it from its event loop.
		wxTheApp->CallAfter(&ServeGuiThreadCalls);
	}
	waiting.done.WaitNoCancel();
	if (waiting.error)
		std::rethrow_exception(waiting.error);
	return true;
}

void OpenGuiThreadCalls()
{
	std::lock_guard<std::mutex> lock(s_lock);
	s_open = true;
}

void CloseGuiThreadCalls()
{
	{
		std::lock_guard<std::mutex> lock(s_lock);
		s_open = false;
	}
	ServeGuiThreadCalls();
}
