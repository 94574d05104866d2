// The application's assertion hook: the dialog's text, Ignore silencing what
// follows, and the stack trace's frames named as the debug information names
// them.
#include "gui/app/AppAssertion.h"
#include "gui/toolkit/StaticText.h"

#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"

#include "Utilities/Console.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

using namespace KvTest;

namespace
{
	std::vector<wxString> s_logged;
	void Record(const wxString& text) { s_logged.push_back(text); }
	void Ignore(ConsoleColor) {}
	void IgnoreTitle(const wxString&) {}
	void RecordNewline() {}
	// The fields are filled by position. Functions that take text record it, while colour, newline
	// and title changes are dropped, so s_logged holds written text alone.
	const ConsoleWriter RecordingWriter = {Record, Record, Ignore, Record, RecordNewline, IgnoreTitle, 0};

	class AssertionHandlerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			s_logged.clear();
			Console_SetActiveHandler(RecordingWriter);
			AssertionHandler = &AppAssertionHandler;
		}
		void TearDown() override
		{
			AssertionHandler = &AssertionFailedDefault;
			Console_SetActiveHandler(ConsoleWriter_Debugger);
			// The Ignore answer outlives the assertion that got it. Without this reset later tests
			// would see no dialog.
			ResetAssertionIgnoreAll();
		}
	};

	wxString HeadingOf(wxDialog& dialog)
	{
		wxString found;
		FindWindowWhere(&dialog, [&](wxWindow& w) {
			auto* heading = dynamic_cast<kvStaticHeading*>(&w);
			if (heading && found.IsEmpty())
				found = heading->GetLabel();
			// Returning false keeps the search going through the whole window tree; the IsEmpty
			// check above keeps the first heading found.
			return false;
		});
		return found;
	}

	// Kept out of line so that they are frames of their own.
	__attribute__((noinline)) wxString TraceProbeInner() { return GetStackTrace(__func__); }
	__attribute__((noinline)) wxString TraceProbeOuter()
	{
		wxString trace = TraceProbeInner();
		// After a tail jump the outer function would have no frame left on the stack, and the
		// trace would lack its name.
		asm volatile("" ::
						 : "memory"); // no tail call
		return trace;
	}

	std::string RunCommand(const std::string& command)
	{
		std::string out;
		if (FILE* pipe = popen(command.c_str(), "r"))
		{
			char buffer[512];
			// Lines longer than the buffer arrive in pieces and are joined again by the appending.
			// If the command cannot be started, the result is empty.
			while (fgets(buffer, sizeof buffer, pipe))
				out += buffer;
			pclose(pipe);
		}
		return out;
	}
} // namespace

TEST_F(AssertionHandlerTest, IgnoreSilencesLaterAssertions)
{
	ModalAnswerer answerer;
	wxString heading;
	// The answer is scripted first because the dialog is modal inside the assertion; the heading
	// is read while it is open.
	answerer.Answer(L"Assertion Failure*", wxID_IGNORE, [&](wxDialog& dialog) { heading = HeadingOf(dialog); });
	kvAssertMsg(false, L"the first one");
	EXPECT_EQ(heading, L"Assertion failed: the first one");
	EXPECT_FALSE(s_logged.empty());

	// Cleared so that the check below concerns the second assertion alone, whose log output is
	// silenced along with its dialog.
	s_logged.clear();
	kvAssertMsg(false, L"the second one"); // no dialog scripted: one would fail the test
	EXPECT_TRUE(s_logged.empty());
}

TEST_F(AssertionHandlerTest, WithoutAMessageTheConditionIsShownAndStopBreaks)
{
	ModalAnswerer answerer;
	wxString heading, trace;
	answerer.Answer(L"Assertion Failure*", wxID_NO, [&](wxDialog& dialog) { heading = HeadingOf(dialog); });
	const int two = 2;
	// With no message given, the heading shows the condition's source text. The answer wxID_NO
	// lets the program run on.
	kvAssert(two + two == 5);
	EXPECT_EQ(heading, L"Assertion failed: two + two == 5");

	answerer.Answer(L"Assertion Failure*", wxID_YES);
	// The handler is called directly because its true result asks for a break, which would stop
	// the test program if it came through the macro.
	EXPECT_TRUE(AppAssertionHandler(KV_ASSERTION_ORIGIN(L"x"), L"stop?"));
	answerer.Answer(L"Assertion Failure*", wxID_NO);
	EXPECT_FALSE(AppAssertionHandler(KV_ASSERTION_ORIGIN(L"x"), L"go on?"));
}

TEST(StackTraceTest, FramesAreNamedAsTheDebugInformationNamesThem)
{
	const wxString trace = TraceProbeOuter();
	ASSERT_FALSE(trace.IsEmpty());
	wxString outerLine;
	// There is no break, so the last matching line is the one kept.
	for (const wxString& line : wxSplit(trace, L'\n'))
		if (line.Contains(L"TraceProbeOuter"))
			outerLine = line;
	ASSERT_FALSE(outerLine.IsEmpty()) << trace.ToStdString();
	EXPECT_TRUE(outerLine.StartsWith(L"[")) << outerLine.ToStdString();

	// addr2line on the function's own address names the same function and file.
	char address[32];
	snprintf(address, sizeof address, "%p", reinterpret_cast<void*>(&TraceProbeOuter));
	// The process id is written out because /proc/self would mean the addr2line process. The
	// runtime address is passed unchanged, so it matches only if the program is loaded at its
	// link-time addresses.
	const std::string reference = RunCommand(std::string("addr2line -f -C -e /proc/") + std::to_string(getpid()) + "/exe " + address);
	ASSERT_NE(reference.find("TraceProbeOuter"), std::string::npos) << reference;
	EXPECT_TRUE(outerLine.Contains(L"assertionhandler_test.cpp:")) << outerLine.ToStdString();
	EXPECT_NE(reference.find("assertionhandler_test.cpp"), std::string::npos) << reference;
}
