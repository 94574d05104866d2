/*
 * Turns a failed assertion into a logged report and a question to the user. The handler walks the
 * stack, writes the report to the debug output and the console, and only then opens the box, whose
 * answer decides the return value. An Ignore sets a flag shared by the whole process, which makes
 * later calls return false before they walk or log anything, until it is reset.
 */
#include "gui/app/AppAssertion.h"

#include "gui/toolkit/MessageBoxes.h"

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"

#include <wx/stackwalk.h>

namespace
{
	// Written once (by an Ignore), read without a lock.
	bool s_ignoreAllAssertions = false;

	// Drops the first two folder names of a path (fewer when it has fewer).
	wxString ShortenSourcePath(const wxString& path)
	{
		wxString rest = path;
		for (int i = 0; i < 2; ++i)
		{
			// Steps over a leading slash so that it does not count as a folder:
			// "/home/dev/src/a.cpp" becomes "dev/src/a.cpp", then "src/a.cpp".
			const size_t slash = rest.find_first_of(L"/\\", rest.StartsWith(L"/") ? 1 : 0);
			if (slash == wxString::npos)
				break;
			rest = rest.Mid(slash + 1);
		}
		return rest;
	}

	class StackTraceDump : public wxStackWalker
	{
	public:
		explicit StackTraceDump(const char* function)
			: m_startFunction(function ? function : "")
		{
		}

		wxString GetText() const { return m_text; }

	protected:
		void OnStackFrame(const wxStackFrame& frame) override
		{
			m_text.Write(L"[%02d]", static_cast<int>(frame.GetLevel()));
			if (!frame.GetName().IsEmpty())
				m_text.Write(L" %-44s", frame.GetName().wc_str());
			else
				m_text.Write(L" 0x%-42p", frame.GetAddress());
			if (frame.HasSourceLocation())
				m_text.Write(L" %s:%d", ShortenSourcePath(frame.GetFileName()).wc_str(), static_cast<int>(frame.GetLine()));
			m_text.Write(L"\n");
		}

	private:
		FastFormatString m_text;
		wxString m_startFunction; // kept for the report's context
	};
} // namespace

wxString GetStackTrace(const char* function)
{
	StackTraceDump dump(function);
	// Walk calls OnStackFrame for each frame before it returns, so the text is complete on the
	// next line; three frames are skipped.
	dump.Walk(3, 200);
	return dump.GetText();
}

bool AppAssertionHandler(const AssertionOrigin& origin, const wxChar* msg)
{
	if (s_ignoreAllAssertions)
		return false;

	const wxString trace = GetStackTrace(origin.function);
	const wxString report = origin.ToString(msg);

	WriteToDebugOutput(report);
	Console.Error(L"%s", report.wc_str());
	Console.WriteLn(L"%s", trace.wc_str());

	// The message wins over the failed condition's text; with neither, the heading stands alone.
	const wxString text = wxString(L"Assertion failed: ") + (msg ? msg : origin.condition ? origin.condition
																						  : L"");
	switch (ShowAssertionBox(text, report + L"\nStacktrace:\n" + trace))
	{
		case wxID_YES:
			return true;
		case wxID_IGNORE:
			s_ignoreAllAssertions = true;
			return false;
		default:
			return false;
	}
}

void ResetAssertionIgnoreAll()
{
	s_ignoreAllAssertions = false;
}
