/*
 * Wraps a command event under a substitute type while remembering the real one, and routes a
 * failure either to the waiter's record or, with no waiter, straight back to the caller.
 */
#include "gui/toolkit/AppCommandEvents.h"

wxDEFINE_EVENT(kvEvt_SynchronousCommand, kvSynchronousCommandEvent);
wxDEFINE_EVENT(kvEvt_DeleteObject, wxCommandEvent);
wxDEFINE_EVENT(kvEvt_DeleteThread, wxCommandEvent);
wxDEFINE_EVENT(kvEvt_ThreadTaskComplete, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(kvSynchronousCommandEvent, wxCommandEvent);

kvSynchronousCommandEvent::kvSynchronousCommandEvent(SynchronousActionState* state, wxEventType realType)
	: wxCommandEvent(kvEvt_SynchronousCommand)
	, m_state(state)
	, m_realEvent(realType)
{
}

kvSynchronousCommandEvent::kvSynchronousCommandEvent(SynchronousActionState& state, const wxCommandEvent& command)
	: wxCommandEvent(command)
	, m_state(&state)
	, m_realEvent(command.GetEventType())
{
	// The copied base still has the command's own type; m_realEvent has already kept it, so it can
	// be replaced here.
	SetEventType(kvEvt_SynchronousCommand);
}

void kvSynchronousCommandEvent::SetException(Exception::BaseException* ex)
{
	if (!ex)
		return;
	// Held here so that the object is freed when Rethrow throws; release() hands ownership to the
	// waiter's record instead.
	std::unique_ptr<Exception::BaseException> taken(ex);
	if (!m_state)
		taken->Rethrow();
	else
		m_state->SetException(taken.release());
}

void kvSynchronousCommandEvent::SetException(const Exception::BaseException& ex)
{
	if (!m_state)
		ex.Rethrow();
	else
		m_state->SetException(ex);
}
