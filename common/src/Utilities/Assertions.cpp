/*
 * Turns a failed assertion into a multi-line text and hands it to a replaceable handler, whose
 * answer decides whether SIGTRAP is raised. The wxString overload forwards to the pointer one,
 * which tracks nesting per thread before it calls the handler.
 */
#include "Utilities/Assertions.h"

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"
#include "Utilities/kvThread.h"

#include <csignal>

AssertionHandlerFn* AssertionHandler = &AssertionFailedDefault;

static thread_local int s_assertionDepth = 0;

int GetAssertionDepth()
{
	return s_assertionDepth;
}

wxString AssertionOrigin::ToString(const wxChar* msg) const
{
	FastFormatString message;
	message.Write(L"%s(%d) : assertion failed:\n", srcfile ? srcfile : L"", line);
	if (function != nullptr)
		message.Write("    Function:  %s\n", function);
	message.Write(L"    Thread:    %s\n", Threading::GetCurrentThreadName().wc_str());
	if (condition != nullptr)
		message.Write(L"    Condition: %s\n", condition);
	if (msg != nullptr)
		message.Write(L"    Message:   %s\n", msg);
	return message;
}

bool AssertionFailedDefault(const AssertionOrigin& origin, const wxChar* msg)
{
	WriteToDebugOutput(origin.ToString(msg));
	return false;
}

void ReportAssertionFailure(const AssertionOrigin& origin, const wxChar* msg)
{
	RecursionGuard guard(s_assertionDepth);
	if (guard.Counter > 2)
		return; // a failure inside the handling of a failure inside the handling of a failure

	// A null AssertionHandler falls back to the default one, so the failure is still reported.
	AssertionHandlerFn* handler = AssertionHandler ? AssertionHandler : &AssertionFailedDefault;
	// The default handler answers false, so execution then continues past the failed assertion.
	if (handler(origin, msg))
		std::raise(SIGTRAP);
}

void ReportAssertionFailure(const AssertionOrigin& origin, const wxString& msg)
{
	ReportAssertionFailure(origin, msg.wc_str());
}
