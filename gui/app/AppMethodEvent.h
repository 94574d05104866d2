#pragma once

// A call of a KolvoApp method carried to the GUI thread as an event.

#include "gui/toolkit/AppEvents.h"

class KolvoApp;

typedef void (KolvoApp::*FnPtr_KolvoAppMethod)();

class KolvoAppMethodEvent : public kvActionEvent
{
	wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(KolvoAppMethodEvent);

public:
	explicit KolvoAppMethodEvent(FnPtr_KolvoAppMethod method = nullptr, SynchronousActionState* state = nullptr)
		: kvActionEvent(state)
		, m_method(method)
	{}
	KolvoAppMethodEvent(FnPtr_KolvoAppMethod method, SynchronousActionState& state)
		: kvActionEvent(state)
		, m_method(method)
	{}
	KolvoAppMethodEvent(const KolvoAppMethodEvent& src) = default;
	~KolvoAppMethodEvent() override = default;

	wxEvent* Clone() const override { return new KolvoAppMethodEvent(*this); }
	void SetMethod(FnPtr_KolvoAppMethod method) { m_method = method; }

protected:
	// Calls the method on the running application (nothing without one).
	void DoInvoke() override;

	FnPtr_KolvoAppMethod m_method;
};
