#pragma once

// The carriers that hand work from any thread to the GUI thread, and the
// completion record through which a waiting thread gets the result (and the
// callee's exception, rethrown in its own thread) back.
//
// A caller that needs the result puts a SynchronousActionState on its own
// stack, attaches it to the event it posts and waits on it; the event's
// InvokeEvent releases it once, whatever the action did.

#include "settings/TraceLog.h"

#include "Utilities/Exceptions.h"
#include "Utilities/Threading.h"

#include <memory>

#include <wx/event.h>

class kvActionEvent;
class kvSimpleEvent;

// The command-event types are in AppCommandEvents.h (command events are GUI classes).
wxDECLARE_EVENT(kvEvt_InvokeAction, kvActionEvent);
wxDECLARE_EVENT(kvEvt_StartIdleEventTimer, kvSimpleEvent);

// The idle queue and other uncommon event usages.
extern ConsoleLogSource AppEventsLog;

typedef void FnType_Void();

// The program's application object, which takes the action events (and so the
// exceptions posted to it); null while there is none. A headless host has only
// the bare console application of the toolkit's start-up, which takes none.
class wxAppConsole;
void SetActionEventsApp(wxAppConsole* app);
wxAppConsole* GetActionEventsApp();

// Off the GUI thread: queue the action to app and wait until app's thread has
// run it (its exception is rethrown here). On the GUI thread it runs at once.
// The application's members of the same names use these; a headless host
// that takes action events on a console application can use them too.
void ProcessActionAndWait(wxAppConsole& app, kvActionEvent& evt);
// False on the GUI thread (the caller runs the method itself).
bool TryRunOnGuiThreadAndWait(wxAppConsole& app, FnType_Void* method);

// --------------------------------------------------------------------------------------
//  SynchronousActionState
// --------------------------------------------------------------------------------------
// Lives on the waiting thread's stack; posted events refer to it by pointer.
class SynchronousActionState
{
public:
	SynchronousActionState();
	virtual ~SynchronousActionState();

	// Takes ownership. Once the result is posted the waiter can no longer receive it:
	// then it is rethrown on the GUI thread through a kvExceptionEvent.
	void SetException(Exception::BaseException* ex);
	// Stores a copy in place of the previous one.
	void SetException(const Exception::BaseException& ex);

	Threading::Semaphore& GetSemaphore() { return m_sema; }
	const Threading::Semaphore& GetSemaphore() const { return m_sema; }

	// Releases the waiter once; later calls do nothing.
	void PostResult();
	void PostResult(int returnValue);
	void ClearResult();
	bool IsPosted() const { return m_posted; }

	// Waits (not cancellable meanwhile), then rethrows the stored exception or
	// answers the return value.
	int WaitForResult();
	int WaitForResult_NoExceptions();
	void RethrowException() const;

	int ReturnValue() const { return m_returnValue; }

private:
	bool m_posted;
	Threading::Semaphore m_sema;
	std::unique_ptr<Exception::BaseException> m_exception;
	int m_returnValue;

	SynchronousActionState(const SynchronousActionState&) = delete;
	SynchronousActionState& operator=(const SynchronousActionState&) = delete;
};

// --------------------------------------------------------------------------------------
//  kvActionEvent
// --------------------------------------------------------------------------------------
// Runs its action (DoInvoke) on the thread that processes it, normally the GUI thread.
class kvActionEvent : public wxEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(kvActionEvent);

public:
	explicit kvActionEvent(SynchronousActionState* state = nullptr);
	explicit kvActionEvent(SynchronousActionState& state);
	kvActionEvent(const kvActionEvent& src) = default;
	virtual ~kvActionEvent() = default;

	wxEvent* Clone() const override { return new kvActionEvent(*this); }

	SynchronousActionState* GetSyncState() const { return m_state; }
	void SetSyncState(SynchronousActionState* state) { m_state = state; }
	void SetSyncState(SynchronousActionState& state) { m_state = &state; }
	Threading::Semaphore* GetSemaphore() const { return m_state ? &m_state->GetSemaphore() : nullptr; }

	// Prefixes the diagnostic with "(class name) "; without a waiter it is rethrown
	// at once, else the waiter gets it.
	virtual void SetException(Exception::BaseException* ex);
	void SetException(const Exception::BaseException& ex) { SetException(ex.Clone()); }

	// Runs DoInvoke; its exception goes to SetException; the waiter is released in any case.
	virtual void InvokeEvent();

protected:
	virtual void DoInvoke() {}

	SynchronousActionState* m_state; // not owned; null when nobody waits
};

// Calls a plain function on the GUI thread.
class kvRpcEvent : public kvActionEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(kvRpcEvent);

public:
	explicit kvRpcEvent(FnType_Void* method = nullptr, SynchronousActionState* state = nullptr);
	kvRpcEvent(FnType_Void* method, SynchronousActionState& state);
	kvRpcEvent(const kvRpcEvent& src) = default;

	wxEvent* Clone() const override { return new kvRpcEvent(*this); }
	void SetMethod(FnType_Void* method) { m_method = method; }

protected:
	void DoInvoke() override;

	FnType_Void* m_method;
};

// Rethrows an exception on the GUI thread, where the main loop reports it. Copies
// share the exception: only the copy that is invoked disposes of it.
class kvExceptionEvent : public kvActionEvent
{
public:
	explicit kvExceptionEvent(Exception::BaseException* ex = nullptr)
		: m_except(ex)
	{}
	explicit kvExceptionEvent(const Exception::BaseException& ex)
		: m_except(ex.Clone())
	{}
	kvExceptionEvent(const kvExceptionEvent& src) = default;

	wxEvent* Clone() const override { return new kvExceptionEvent(*this); }

protected:
	void DoInvoke() override;

	Exception::BaseException* m_except;
};

// A bare event of a given type (the idle queue's ping).
class kvSimpleEvent : public wxEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(kvSimpleEvent);

public:
	explicit kvSimpleEvent(wxEventType type = wxEVT_NULL)
		: wxEvent(0, type)
	{}
	kvSimpleEvent(const kvSimpleEvent& src) = default;

	wxEvent* Clone() const override { return new kvSimpleEvent(*this); }
};
