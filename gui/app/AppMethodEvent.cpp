#include "gui/app/AppMethodEvent.h"

#include "gui/app/App.h"
#include "gui/toolkit/GuiThreadCalls.h"

wxIMPLEMENT_DYNAMIC_CLASS(KolvoAppMethodEvent, kvActionEvent);

void KolvoAppMethodEvent::DoInvoke()
{
	KolvoApp* app = wxDynamicCast(wxTheApp, KolvoApp);
	if (m_method && app)
		(app->*m_method)();
}

bool KolvoApp::InvokeOnMainThread(FnPtr_KolvoAppMethod method)
{
	if (wxIsMainThread())
		return false;
	PostEvent(KolvoAppMethodEvent(method));
	return true;
}

bool KolvoApp::InvokeOnMainThreadAndWait(FnPtr_KolvoAppMethod method)
{
	if (wxIsMainThread())
		return false;
	// Served also while the GUI thread waits for another thread, which may be
	// this one. The wait holds off cancellation and rethrows the method's
	// exception. Without the service (the application ending) it is run here.
	if (!RunOnGuiThreadAndWait([this, method] { (this->*method)(); }))
		(this->*method)();
	return true;
}

void KolvoApp::PostMethod(FnPtr_KolvoAppMethod method) { AddIdleEvent(KolvoAppMethodEvent(method)); }

void KolvoApp::PostPendingMethod(FnPtr_KolvoAppMethod method) { PostEvent(KolvoAppMethodEvent(method)); }
