/*
 * Passes break, resume and cache-clearing notices on to the debugger window. Each handler returns
 * early when InvokeOnMainThread answers true, and otherwise looks the window up by id, doing
 * nothing when there is none.
 */
#include "gui/app/DebuggerNotifications.h"

#include "gui/app/App.h"

#include <wx/window.h>

void KolvoApp::SetDebuggerFrameId(wxWindowID id) { m_id_Debugger = id; }

IDebuggerWindow* KolvoApp::GetDebuggerFrame() const
{
	if (m_id_Debugger == wxID_NONE)
		return nullptr;
	// Gives null both for an id without a window and for a window that does not implement
	// IDebuggerWindow.
	return dynamic_cast<IDebuggerWindow*>(wxWindow::FindWindowById(m_id_Debugger));
}

void KolvoApp::OnDebuggerBreak()
{
	if (InvokeOnMainThread(&KolvoApp::OnDebuggerBreak))
		return;
	if (IDebuggerWindow* debugger = GetDebuggerFrame())
		debugger->UpdateRunState(true);
}

void KolvoApp::OnDebuggerResume()
{
	if (InvokeOnMainThread(&KolvoApp::OnDebuggerResume))
		return;
	if (IDebuggerWindow* debugger = GetDebuggerFrame())
		debugger->UpdateRunState(false);
}

void KolvoApp::ClearDebuggerViews()
{
	if (InvokeOnMainThread(&KolvoApp::ClearDebuggerViews))
		return;
	if (IDebuggerWindow* debugger = GetDebuggerFrame())
		debugger->ClearDisassemblyCaches();
}
