#include "gui/app/AppMethodEvent.h"

#include "gui/app/App.h"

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
	// The wait itself holds off cancellation and rethrows the method's exception.
	SynchronousActionState sync;
	PostEvent(KolvoAppMethodEvent(method, sync));
	sync.WaitForResult();
	return true;
}

void KolvoApp::PostMethod(FnPtr_KolvoAppMethod method) { AddIdleEvent(KolvoAppMethodEvent(method)); }

void KolvoApp::PostPendingMethod(FnPtr_KolvoAppMethod method) { PostEvent(KolvoAppMethodEvent(method)); }
