#include "gui/toolkit/SysExecEvent.h"

#include "system/AppSaveStateServices.h"

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"

#include <memory>
#include <stdexcept>

#include <wx/app.h>

void SysExecEvent::Process()
{
	try
	{
		InvokeEvent();
	}
	catch (Exception::BaseException& ex)
	{
		SetException(ex);
	}
	catch (std::runtime_error& ex)
	{
		SetException(new Exception::RuntimeError(ex));
	}

	// The result is posted after the work even when the work threw: the waiter
	// then finds the exception.
	try
	{
		CleanupEvent();
	}
	catch (Exception::BaseException& ex)
	{
		SetException(ex);
	}
	catch (std::runtime_error& ex)
	{
		SetException(new Exception::RuntimeError(ex));
	}
}

void SysExecEvent::PostResult() const
{
	if (m_sync)
		m_sync->PostResult();
}

int SysExecEvent::GetSyncResult() const { return m_sync ? m_sync->ReturnValue() : 0; }

void SysExecEvent::SetException(Exception::BaseException* ex)
{
	if (!ex)
		return;
	std::unique_ptr<Exception::BaseException> taken(ex);
	taken->SetDiagnosticMessage(taken->DiagnosticMessage() + FormatText(L"(%s) ", GetEventName().wc_str()));

	if (m_sync)
	{
		m_sync->SetException(taken.release());
		return;
	}
	if (wxAppConsole* app = GetActionEventsApp())
	{
		// The GUI thread rethrows it, and its main loop reports it.
		kvExceptionEvent carrier(taken.release());
		app->QueueEvent(carrier.Clone());
		return;
	}
	// A headless host has nobody to tell but the console.
	Console.Error(taken->FormatDiagnosticMessage());
	AppShowAlert(taken->FormatDisplayMessage(), GetEventName());
}

SysExecEvent_MethodVoid::SysExecEvent_MethodVoid(FnType_Void* method, const wxChar* traceName, bool critical)
	: m_method(method)
	, m_IsCritical(critical)
	, m_TraceName(traceName ? traceName : L"VoidMethod")
{
}

void SysExecEvent_MethodVoid::InvokeEvent()
{
	if (m_method)
		m_method();
}
