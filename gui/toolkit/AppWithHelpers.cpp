/*
 * Connects the threading library to the GUI toolkit and runs queued work on the GUI thread. Posted
 * events go through the toolkit's pending queue to the handlers bound in OnInit, while idle events
 * gather in a mutex-guarded queue of their own. The first event into that empty queue posts a
 * ping, the ping starts a one-shot timer, and whichever comes first, idle time or the timer,
 * drains the queue. Objects and ended threads are deleted through this queue, and a thread's
 * deletion can be put off to a later pass.
 */
#include "gui/toolkit/AppWithHelpers.h"

#include "gui/toolkit/BusyCursor.h"
#include "gui/toolkit/GuiThreadCalls.h"

#include <wx/thread.h>

namespace
{
	void NoSettingsSave() {}
	// Starts at a function that does nothing, and a null setting returns to it, so
	// SaveSettingsAndWait can call the pointer unchecked.
	std::atomic<FnType_Void*> s_saveSettings(&NoSettingsSave);

	bool ToolkitIsMainThread() { return wxIsMainThread(); }

	void YieldToGui()
	{
		// The argument true makes a nested call return quietly when a yield is already in
		// progress.
		if (wxTheApp)
			wxTheApp->Yield(true);
	}

	Threading::kvThread* ThreadOf(const wxEvent& evt)
	{
		// Valid only for kvEvt_DeleteThread events, which ScheduleThreadDeletion builds as command
		// events with the thread as client data.
		return static_cast<Threading::kvThread*>(static_cast<const wxCommandEvent&>(evt).GetClientData());
	}
} // namespace

void SetAppSaveSettings(FnType_Void* save) { s_saveSettings = save ? save : &NoSettingsSave; }

// --------------------------------------------------------------------------------------
//  BaseDeletableObject
// --------------------------------------------------------------------------------------
void BaseDeletableObject::DeleteSelf()
{
	// The flag is exchanged atomically, so of several threads calling this one queues the deletion
	// and the others do nothing.
	if (MarkForDeletion())
		DoDeletion();
}

void BaseDeletableObject::DoDeletion()
{
	wxAppWithHelpers* app = wxDynamicCast(wxApp::GetInstance(), wxAppWithHelpers);
	wxCHECK_RET(app, L"BaseDeletableObject needs a wxAppWithHelpers application.");
	app->DeleteObject(*this);
}

// --------------------------------------------------------------------------------------
//  wxAppWithHelpers
// --------------------------------------------------------------------------------------
wxIMPLEMENT_DYNAMIC_CLASS(wxAppWithHelpers, wxApp);

wxAppWithHelpers::wxAppWithHelpers()
{
	Threading::SetMainThreadCheck(&ToolkitIsMainThread);
	Threading::SetGuiYield(&YieldToGui);
	Threading::SetGuiWaitService(&ServeGuiThreadCalls);
	OpenGuiThreadCalls();
	Threading::SetBusyCursorHooks(&PushBusyCursor, &PopBusyCursor);
	// Events posted before OnInit binds the handlers wait in the pending queue.
	SetActionEventsApp(this);
}

wxAppWithHelpers::~wxAppWithHelpers()
{
	CloseGuiThreadCalls();
	Threading::SetGuiWaitService(nullptr);
	Threading::SetGuiYield(nullptr);
	Threading::SetBusyCursorHooks(nullptr, nullptr);
	// Another application object may have registered itself since; its registration is left alone.
	if (GetActionEventsApp() == this)
		SetActionEventsApp(nullptr);
	// The timer has this object as its event owner, so it goes first. Events still queued are then
	// freed without being dispatched.
	m_IdleEventTimer.reset();
	ScopedLock lock(m_IdleEventMutex);
	for (wxEvent* evt : m_IdleEventQueue)
		delete evt;
	m_IdleEventQueue.clear();
}

bool wxAppWithHelpers::OnInit()
{
	// Made before the bindings because the last of them needs its id, which limits that handler to
	// this timer.
	m_IdleEventTimer = std::make_unique<wxTimer>(this);
	Bind(kvEvt_SynchronousCommand, &wxAppWithHelpers::OnSynchronousCommand, this);
	Bind(kvEvt_InvokeAction, &wxAppWithHelpers::OnInvokeAction, this);
	Bind(kvEvt_StartIdleEventTimer, &wxAppWithHelpers::OnStartIdleEventTimer, this);
	Bind(kvEvt_DeleteObject, &wxAppWithHelpers::OnDeleteObject, this);
	Bind(kvEvt_DeleteThread, &wxAppWithHelpers::OnDeleteThread, this);
	Bind(wxEVT_IDLE, &wxAppWithHelpers::OnIdleEvent, this);
	Bind(wxEVT_TIMER, &wxAppWithHelpers::OnIdleEventTimeout, this, m_IdleEventTimer->GetId());
	return wxApp::OnInit();
}

void wxAppWithHelpers::CleanUp() { wxApp::CleanUp(); }

bool wxAppWithHelpers::ProcessEvent(wxEvent& evt)
{
	wxASSERT_MSG(wxIsMainThread(), L"Application events are processed on the GUI thread only.");
	return wxApp::ProcessEvent(evt);
}

void wxAppWithHelpers::PostEvent(const wxEvent& evt)
{
	if (wxEvent* copy = evt.Clone())
		QueueEvent(copy);
}

void wxAppWithHelpers::AddIdleEvent(const wxEvent& evt)
{
	ScopedLock lock(m_IdleEventMutex);
	// Only the step from empty to non-empty needs a ping: three events added in a row post one.
	// The ping may go out before the push, as its handler takes the same mutex and so finds the
	// event in the queue.
	if (m_IdleEventQueue.empty())
		PostEvent(kvSimpleEvent(kvEvt_StartIdleEventTimer));
	m_IdleEventQueue.push_back(evt.Clone());
}

size_t wxAppWithHelpers::IdleQueueLength() const
{
	ScopedLock lock(m_IdleEventMutex);
	return m_IdleEventQueue.size();
}

void wxAppWithHelpers::PostIdleMethod(FnType_Void* method) { AddIdleEvent(kvRpcEvent(method)); }

void wxAppWithHelpers::PostAction(const kvActionEvent& evt) { PostEvent(evt); }

void wxAppWithHelpers::PostToGuiThread(FnType_Void* method) { PostEvent(kvRpcEvent(method)); }

bool wxAppWithHelpers::TryPostToGuiThread(FnType_Void* method)
{
	if (wxIsMainThread())
		return false;
	PostToGuiThread(method);
	return true;
}

// The :: reaches the free function, which the member of the same name hides.
bool wxAppWithHelpers::TryRunOnGuiThreadAndWait(FnType_Void* method) { return ::TryRunOnGuiThreadAndWait(*this, method); }

void wxAppWithHelpers::ProcessActionAndWait(kvActionEvent& evt) { ::ProcessActionAndWait(*this, evt); }

bool wxAppWithHelpers::ProcessEventAndWait(kvActionEvent& evt)
{
	// Here the event goes through the bound handlers and their answer is returned, whereas
	// ProcessActionAndWait invokes it directly. Off the GUI thread the result is true unless the
	// wait rethrows.
	if (wxIsMainThread())
		return ProcessEvent(evt);
	SynchronousActionState sync;
	evt.SetSyncState(sync);
	PostEvent(evt);
	sync.WaitForResult();
	return true;
}

void wxAppWithHelpers::SaveSettingsAndWait()
{
	// Read once, so that the function offered to the GUI thread and the one called directly are
	// the same even if the setting changes in between.
	FnType_Void* const save = s_saveSettings;
	if (!TryRunOnGuiThreadAndWait(save))
		save();
}

void wxAppWithHelpers::PingIdleQueueAndWait()
{
	if (ConLog_Threading.IsActive())
		ConLog_Threading.WriteLn(Threading::GetCurrentThreadName(), L"App Event Ping Requested.");
	SynchronousActionState sync;
	// A plain kvActionEvent has an empty action and merely releases the waiter. Placed at the
	// back, it is reached after the events ahead of it.
	AddIdleEvent(kvActionEvent(sync));
	sync.WaitForResult();
}

void wxAppWithHelpers::ScheduleThreadDeletion(Threading::kvThread* thread)
{
	if (ConLog_Threading.IsActive())
		ConLog_Threading.WriteLn(thread ? thread->GetName() : wxString(L"null"), L"Scheduling for deletion...");
	wxCommandEvent evt(kvEvt_DeleteThread);
	evt.SetClientData(thread);
	AddIdleEvent(evt);
}

void wxAppWithHelpers::DeleteObject(BaseDeletableObject* obj)
{
	wxCommandEvent evt(kvEvt_DeleteObject);
	evt.SetClientData(obj);
	// The object is queued on each call; the once-only rule is kept by the flag in DeleteSelf.
	AddIdleEvent(evt);
}

void wxAppWithHelpers::DispatchIdleEvents(const wxString& action)
{
	ScopedLock lock(m_IdleEventMutex);
	// Kept apart from the queue until the end, since putting a postponed event straight back would
	// keep the loop below from finishing. With [D1, A, D2] and deletions not allowed, A runs and
	// the queue ends as [D1, D2]. If A throws, D1 is put back before the untouched D2, giving the
	// same order.
	std::deque<wxEvent*> postponed;
	// Also when a handler throws: what was postponed goes back, in order.
	struct RequeuePostponed
	{
		wxAppWithHelpers& app;
		ScopedLock& lock;
		std::deque<wxEvent*>& postponed;
		~RequeuePostponed()
		{
			// A throwing handler leaves the loop with the mutex released, so it is taken again
			// before the queue is changed. The guard is declared after lock and therefore
			// destroyed while lock still exists.
			if (!lock.IsLocked())
				lock.Acquire();
			app.m_IdleEventQueue.insert(app.m_IdleEventQueue.begin(), postponed.begin(), postponed.end());
		}
	} requeue{*this, lock, postponed};

	while (!m_IdleEventQueue.empty())
	{
		std::unique_ptr<wxEvent> evt(m_IdleEventQueue.front());
		m_IdleEventQueue.pop_front();
		// Handlers run without the mutex, so other threads can add events meanwhile. What is added
		// during the pass is dispatched in the same pass.
		lock.Release();

		// The thread being deleted may own the mutex or semaphore the GUI thread waits on.
		if (evt->GetEventType() == kvEvt_DeleteThread && !Threading::AllowThreadDeletions())
		{
			if (ConLog_Threading.IsActive())
			{
				Threading::kvThread* thread = ThreadOf(*evt);
				ConLog_Threading.WriteLn(thread ? thread->GetName() : wxString(L"null"),
					L"Deletion postponed due to mutex or semaphore dependency.");
			}
			postponed.push_back(evt.release());
		}
		else
		{
			if (AppEventsLog.IsActive())
				AppEventsLog.WriteLn(L"(AppIdleQueue%s) Dispatching event '%s'", action.wc_str(),
					evt->GetClassInfo()->GetClassName());
			ProcessEvent(*evt);
		}
		lock.Acquire();
	}

	if (!postponed.empty() && AppEventsLog.IsActive())
		AppEventsLog.WriteLn(L"(AppIdleQueue%s) %d events postponed due to dependencies.", action.wc_str(),
			int(postponed.size()));
}

void wxAppWithHelpers::OnSynchronousCommand(kvSynchronousCommandEvent& evt)
{
	if (AppEventsLog.IsActive())
		AppEventsLog.WriteLn(L"(App) Executing command event synchronously...");
	// Without the real type the event would come straight back to this handler.
	evt.SetEventType(evt.GetRealEventType());
	try
	{
		ProcessEvent(evt);
	}
	catch (Exception::BaseException& ex)
	{
		evt.SetException(ex);
	}
	catch (std::runtime_error& ex)
	{
		evt.SetException(new Exception::RuntimeError(ex, evt.GetClassInfo()->GetClassName()));
	}
	// Posted last, after any exception is stored, because the waiter may drop its record on
	// waking. With no waiter SetException has rethrown and this is not reached on failure.
	if (Threading::Semaphore* sema = evt.GetSemaphore())
		sema->Post();
}

void wxAppWithHelpers::OnInvokeAction(kvActionEvent& evt) { evt.InvokeEvent(); }

void wxAppWithHelpers::OnStartIdleEventTimer(kvSimpleEvent&)
{
	ScopedLock lock(m_IdleEventMutex);
	// An idle pass may have emptied the queue before the ping arrived; then no timer is needed.
	if (!m_IdleEventQueue.empty() && m_IdleEventTimer)
		m_IdleEventTimer->StartOnce(100);
}

void wxAppWithHelpers::OnDeleteObject(wxCommandEvent& evt)
{
	// DeleteObject stored a BaseDeletableObject pointer, and the cast from void must name that
	// same type; the virtual destructor then destroys the derived object.
	delete static_cast<BaseDeletableObject*>(evt.GetClientData());
}

void wxAppWithHelpers::OnDeleteThread(wxCommandEvent& evt)
{
	std::unique_ptr<Threading::kvThread> thread(ThreadOf(evt));
	if (!thread)
	{
		if (ConLog_Threading.IsActive())
			ConLog_Threading.WriteLn(L"null", L"OnDeleteThread: NULL thread object received (and ignored).");
		return;
	}
	if (ConLog_Threading.IsActive())
		ConLog_Threading.WriteLn(thread->GetName(), wxString(L"Thread object deleted successfully") + (thread->HasPendingException() ? L" [exception pending!]" : L""));
	// Reported here, on the GUI thread; the object goes either way.
	thread->RethrowException();
}

void wxAppWithHelpers::OnIdleEvent(wxIdleEvent&)
{
	// This pass does the timer's work, so a pending timeout is cancelled.
	if (m_IdleEventTimer)
		m_IdleEventTimer->Stop();
	DispatchIdleEvents();
}

void wxAppWithHelpers::OnIdleEventTimeout(wxTimerEvent&) { DispatchIdleEvents(L"[Timeout]"); }
