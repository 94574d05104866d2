/*
 * Runs actions on the GUI thread and brings their outcome back to the thread that asked. The
 * caller's SynchronousActionState stays on its stack while a queued copy of the event points to
 * it. InvokeEvent runs the action, stores a caught exception in that record and then posts its
 * semaphore, which wakes the caller to rethrow the exception or take the return value. An event
 * without a record lets the exception leave through InvokeEvent instead.
 */
#include "gui/toolkit/AppEvents.h"

#include <atomic>

#include <wx/app.h>
#include <wx/thread.h>

wxDEFINE_EVENT(kvEvt_InvokeAction, kvActionEvent);
wxDEFINE_EVENT(kvEvt_StartIdleEventTimer, kvSimpleEvent);

namespace
{
	constexpr LogSourceDescriptor LD_AppEvents = {
		L"AppEvents", L"App Events", L"Includes idle event processing and some other uncommon event usages."};
} // namespace

ConsoleLogSource AppEventsLog(LD_AppEvents, ConsoleColor::Gray);

namespace
{
	std::atomic<wxAppConsole*> s_actionEventsApp{nullptr};
} // namespace

void SetActionEventsApp(wxAppConsole* app) { s_actionEventsApp = app; }
wxAppConsole* GetActionEventsApp() { return s_actionEventsApp; }

void ProcessActionAndWait(wxAppConsole& app, kvActionEvent& evt)
{
	if (wxIsMainThread())
	{
		// No waiter attached: an exception reaches the caller straight from SetException.
		evt.InvokeEvent();
		return;
	}
	SynchronousActionState sync;
	// Attached before Clone, because the queued copy takes the pointer along and it is the copy
	// that releases the waiter.
	evt.SetSyncState(sync);
	app.QueueEvent(evt.Clone());
	sync.WaitForResult();
}

bool TryRunOnGuiThreadAndWait(wxAppConsole& app, FnType_Void* method)
{
	if (wxIsMainThread())
		return false;
	SynchronousActionState sync;
	app.QueueEvent(kvRpcEvent(method, sync).Clone());
	sync.WaitForResult();
	return true;
}

// --------------------------------------------------------------------------------------
//  SynchronousActionState
// --------------------------------------------------------------------------------------
SynchronousActionState::SynchronousActionState()
	: m_posted(false)
	, m_returnValue(0)
{
}

SynchronousActionState::~SynchronousActionState() = default;

void SynchronousActionState::SetException(Exception::BaseException* ex)
{
	std::unique_ptr<Exception::BaseException> taken(ex);
	if (!m_posted)
	{
		m_exception = std::move(taken);
		return;
	}
	// Too late for the waiter: the GUI thread reports it.
	wxAppConsole* app = wxAppConsole::GetInstance();
	if (taken && app)
	{
		// The carrier and its queued clone share the raw pointer. The carrier's destructor does
		// not delete it; the clone disposes of it in DoInvoke.
		kvExceptionEvent carrier(taken.release());
		app->QueueEvent(carrier.Clone());
	}
}

void SynchronousActionState::SetException(const Exception::BaseException& ex) { m_exception.reset(ex.Clone()); }

void SynchronousActionState::PostResult()
{
	if (m_posted)
		return;
	// Set before Post: once the semaphore is posted the waiter may return and destroy this record,
	// so nothing here may touch it afterwards.
	m_posted = true;
	m_sema.Post();
}

void SynchronousActionState::PostResult(int returnValue)
{
	// Once posted, the waiter may be reading the value: a late result must not change it.
	if (m_posted)
		return;
	// Stored before the post so that the woken thread reads it. After PostResult(5), a later
	// PostResult(7) leaves the value at 5.
	m_returnValue = returnValue;
	PostResult();
}

// The return value and the semaphore's count are left as they are, so reuse presumes that an
// earlier post has been consumed by a wait.
void SynchronousActionState::ClearResult()
{
	m_posted = false;
	m_exception.reset();
}

int SynchronousActionState::WaitForResult()
{
	// The exception may be looked at only after the wait, since until the post the GUI thread can
	// still be storing it.
	WaitForResult_NoExceptions();
	RethrowException();
	return m_returnValue;
}

int SynchronousActionState::WaitForResult_NoExceptions()
{
	// Cancelled here, this thread would leave the record on its dead stack
	// behind an event that still points to it.
	Threading::ScopedNoCancel noCancel;
	m_sema.Wait();
	return m_returnValue;
}

void SynchronousActionState::RethrowException() const
{
	if (m_exception)
		m_exception->Rethrow();
}

// --------------------------------------------------------------------------------------
//  kvActionEvent and kvRpcEvent
// --------------------------------------------------------------------------------------
wxIMPLEMENT_DYNAMIC_CLASS(kvActionEvent, wxEvent);
wxIMPLEMENT_DYNAMIC_CLASS(kvRpcEvent, kvActionEvent);
wxIMPLEMENT_DYNAMIC_CLASS(kvSimpleEvent, wxEvent);

kvActionEvent::kvActionEvent(SynchronousActionState* state)
	: wxEvent(0, kvEvt_InvokeAction)
	, m_state(state)
{
}

kvActionEvent::kvActionEvent(SynchronousActionState& state)
	: kvActionEvent(&state)
{
}

void kvActionEvent::SetException(Exception::BaseException* ex)
{
	if (!ex)
		return;
	std::unique_ptr<Exception::BaseException> taken(ex);
	// GetClassInfo is virtual, so a kvRpcEvent is prefixed with "(kvRpcEvent) ". A
	// kvExceptionEvent declares no class info of its own and appears as "(kvActionEvent) ".
	taken->SetDiagnosticMessage(
		wxString::Format(L"(%s) ", GetClassInfo()->GetClassName()) + taken->DiagnosticMessage());
	if (!m_state)
		taken->Rethrow(); // the original goes when the throw leaves
	else
		m_state->SetException(taken.release());
}

void kvActionEvent::InvokeEvent()
{
	// Whatever DoInvoke does, the waiter is released (once).
	struct ReleaseWaiter
	{
		SynchronousActionState* state;
		// Runs when InvokeEvent is left, after the catch blocks below, so an exception is already
		// in the record when the waiter wakes.
		~ReleaseWaiter()
		{
			if (state)
				state->PostResult();
		}
	} release{m_state};

	try
	{
		DoInvoke();
	}
	catch (Exception::BaseException& ex)
	{
		// The caught object ends with this handler, so SetException is given a copy that it can
		// own.
		SetException(ex.Clone());
	}
	catch (std::runtime_error& ex)
	{
		SetException(new Exception::RuntimeError(ex));
	}
}

kvRpcEvent::kvRpcEvent(FnType_Void* method, SynchronousActionState* state)
	: kvActionEvent(state)
	, m_method(method)
{
}

kvRpcEvent::kvRpcEvent(FnType_Void* method, SynchronousActionState& state)
	: kvRpcEvent(method, &state)
{
}

void kvRpcEvent::DoInvoke()
{
	if (m_method)
		m_method();
}

void kvExceptionEvent::DoInvoke()
{
	std::unique_ptr<Exception::BaseException> taken(m_except);
	// Cleared so that invoking this same copy again does nothing; the exception itself is freed as
	// Rethrow unwinds.
	m_except = nullptr;
	if (taken)
		taken->Rethrow();
}
