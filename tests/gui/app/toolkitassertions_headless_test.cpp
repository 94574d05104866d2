// The toolkit's assertions in the program: an error line in the program
// log, and no box whose "Stop" ends the program.
#include "gui/app/ToolkitAssertions.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <wx/debug.h>
#include <wx/filename.h>

TEST(ToolkitAssertions, GoToTheLogAndTheCallerCarriesOn)
{
	KvTest::ConsoleCapture console;
	wxAssertHandler_t before = wxSetAssertHandler(nullptr);
	RouteToolkitAssertionsToLog();
	[] { wxCHECK_RET(false, "Invalid font point size"); }();
	wxSetAssertHandler(before);
	const wxString text = console.text();
	EXPECT_TRUE(text.Contains(L"(toolkit) Assertion failed in")) << text;
	EXPECT_TRUE(text.Contains(L"Invalid font point size")) << text;
	// Where the assertion is: this file.
	EXPECT_TRUE(text.Contains(wxFileName(__FILE__).GetFullName())) << text;
}
