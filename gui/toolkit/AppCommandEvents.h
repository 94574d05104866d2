#pragma once

// The cross-thread carriers built on command events, which belong to the
// toolkit's GUI library rather than to wxBase.

#include "gui/toolkit/AppEvents.h"

class kvSynchronousCommandEvent;

wxDECLARE_EVENT(kvEvt_SynchronousCommand, kvSynchronousCommandEvent);
// Client data: the object to delete (a BaseDeletableObject).
wxDECLARE_EVENT(kvEvt_DeleteObject, wxCommandEvent);
// Client data: the Threading::kvThread to delete.
wxDECLARE_EVENT(kvEvt_DeleteThread, wxCommandEvent);
// A worker's task is done: a dialog waiting for it may close.
wxDECLARE_EVENT(kvEvt_ThreadTaskComplete, wxCommandEvent);

// A command event processed on the GUI thread under its real type, reporting
// completion to a waiter.
class kvSynchronousCommandEvent : public wxCommandEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(kvSynchronousCommandEvent);

public:
	explicit kvSynchronousCommandEvent(SynchronousActionState* state = nullptr, wxEventType realType = wxEVT_NULL);
	kvSynchronousCommandEvent(SynchronousActionState& state, const wxCommandEvent& command);
	kvSynchronousCommandEvent(const kvSynchronousCommandEvent& src) = default;

	wxEvent* Clone() const override { return new kvSynchronousCommandEvent(*this); }

	SynchronousActionState* GetSyncState() const { return m_state; }
	Threading::Semaphore* GetSemaphore() const { return m_state ? &m_state->GetSemaphore() : nullptr; }
	wxEventType GetRealEventType() const { return m_realEvent; }

	// Without a waiter rethrown at once, else handed to the waiter.
	void SetException(Exception::BaseException* ex);
	void SetException(const Exception::BaseException& ex);

protected:
	SynchronousActionState* m_state;
	wxEventType m_realEvent;
};
