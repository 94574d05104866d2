/*
 * Installs a wxWidgets assertion handler that writes each failure as one error line and returns,
 * so execution continues past the failed check.
 */
#include "gui/app/ToolkitAssertions.h"

#include "Utilities/Console.h"

#include <wx/debug.h>
#include <wx/string.h>

namespace
{
	void LogToolkitAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
	{
		Console.Error(L"(toolkit) Assertion failed in %s (%s:%d): %s%s%s", func.wc_str(), file.wc_str(), line, cond.wc_str(),
			msg.IsEmpty() ? L"" : L": ", msg.wc_str());
	}
} // namespace

void RouteToolkitAssertionsToLog()
{
	wxSetAssertHandler(&LogToolkitAssertion);
}
