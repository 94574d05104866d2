// The debugger's error texts wrapped for their box: at the usual break
// points, and a word wider than a line (a long typed address) cut.

#include "gui/debugger/DebuggerMessageBox.h"

#include <gtest/gtest.h>

namespace
{
	// Ten pixels a character.
	int Measure(const wxString& text) { return int(text.length()) * 10; }
} // namespace

TEST(DebuggerMessageBox, LinesFitTheWidth)
{
	const struct
	{
		const char* what;
		wxString text;
		int width;
		wxString wrapped;
	} cases[] = {
		{"fits", L"Invalid expression \"a\".", 400, L"Invalid expression \"a\"."},
		{"breaks at a space", L"Invalid expression \"abcdef\".", 200, L"Invalid expression\n\"abcdef\"."},
		{"a long word is cut", L"Invalid \"" + wxString(25, L'q') + L"\".", 100,
			L"Invalid\n\"qqqqqqqqq\nqqqqqqqqqq\nqqqqqq\"."},
		{"its own line ends stay", L"one\ntwo", 100, L"one\ntwo"},
	};
	for (const auto& c : cases)
	{
		const wxString wrapped = WrapMessageText(Measure, c.text, c.width);
		EXPECT_EQ(wrapped, c.wrapped) << c.what;
		size_t start = 0;
		for (size_t end; (end = wrapped.find(L'\n', start)) != wxString::npos; start = end + 1)
			EXPECT_LE(Measure(wrapped.substr(start, end - start)), c.width) << c.what;
	}
}
