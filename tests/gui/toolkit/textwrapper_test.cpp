// Line breaking measured at one pixel per character, so the table reads as
// character counts.
#include "gui/toolkit/TextWrapper.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	int OnePixelPerChar(const wxString& line) { return static_cast<int>(line.length()); }

	wxString WrapText(const wxString& text, int width, const wxString& indent = wxEmptyString)
	{
		kvTextWrapper wrapper(indent);
		wrapper.Wrap(&OnePixelPerChar, text, width);
		return wrapper.GetResult();
	}

	wxString Chars(std::initializer_list<unsigned> codes)
	{
		wxString text;
		for (unsigned code : codes)
			text += wxUniChar(code);
		return text;
	}

	struct WrapCase
	{
		const char* what;
		wxString text;
		int width;
		wxString expected;
	};
} // namespace

TEST(TextWrapper, BreaksLatinTextAtSpacesCommasAndSlashes)
{
	const std::vector<WrapCase> cases = {
		{"two words, the space dropped", "hello world", 7, "hello\nworld"},
		{"fits whole", "hello world", 11, "hello world"},
		{"a comma starts the next line", "alpha,beta", 7, "alpha\n,beta"},
		{"a slash starts the next line", "alpha/beta", 7, "alpha\n/beta"},
		{"a long word stays whole and wider", "extraordinarily long", 5, "extraordinarily\nlong"},
		{"no break position at all", "abcdefghij", 3, "abcdefghij"},
		{"a negative width never wraps", "hello world again", -1, "hello world again"},
		{"a trailing line feed gives an empty last line", "a b\n", 10, "a b\n"},
		{"line feeds kept", "a\n\nb", 10, "a\n\nb"},
		{"several breaks in one line", "aa bb cc dd", 5, "aa bb\ncc dd"},
		{"zero width: a word per line", "a b c", 0, "a\nb\nc"},
		{"a leading comma is no break", ",abc", 1, ",abc"},
		{"empty text", "", 5, ""},
	};
	for (const WrapCase& c : cases)
		EXPECT_EQ(WrapText(c.text, c.width), c.expected) << c.what;
}

TEST(TextWrapper, IndentsContinuedLinesOnly)
{
	EXPECT_EQ(WrapText("one two\nthree four", 9, "  "), "one two\nthree\n  four");

	kvTextWrapper wrapper;
	wrapper.Wrap(&OnePixelPerChar, "a b", 1);
	EXPECT_EQ(wrapper.GetLineCount(), 2);
	// A second call continues on a new line.
	wrapper.Wrap(&OnePixelPerChar, "c", 1);
	EXPECT_EQ(wrapper.GetResult(), "a\nb\nc");
}

TEST(TextWrapper, NullWindowDoesNothing)
{
	kvTextWrapper wrapper;
	wrapper.Wrap(static_cast<const wxWindow*>(nullptr), "some text", 10);
	EXPECT_EQ(wrapper.GetResult(), "");
	EXPECT_EQ(wrapper.GetLineCount(), 0);
}

TEST(TextWrapper, BreaksBetweenIdeographs)
{
	// Hiragana a-i-u-e-o at two per line.
	const wxString kana = Chars({0x3042, 0x3044, 0x3046, 0x3048, 0x304A});
	EXPECT_EQ(WrapText(kana, 2), Chars({0x3042, 0x3044, '\n', 0x3046, 0x3048, '\n', 0x304A}));
	// Hangul and a character beyond 16 bits break as well.
	EXPECT_EQ(WrapText(Chars({0xAC00, 0x20000, 0xAC01}), 1), Chars({0xAC00, '\n', 0x20000, '\n', 0xAC01}));
	// Below the CJK ranges no break between letters.
	EXPECT_EQ(WrapText(Chars({0x2E7F, 0x2E7F, 0x2E7F}), 1), Chars({0x2E7F, 0x2E7F, 0x2E7F}));
}

TEST(TextWrapper, SmallTsuNeverStartsALine)
{
	// a, small tsu, ka at one character per line: the tsu stays with the a.
	const wxString text = Chars({0x3042, 0x3063, 0x304B});
	EXPECT_EQ(WrapText(text, 1), Chars({0x3042, 0x3063, '\n', 0x304B}));
	// The full-size tsu beside it in the code table may.
	EXPECT_EQ(WrapText(Chars({0x3042, 0x3064}), 1), Chars({0x3042, '\n', 0x3064}));
}

TEST(TextWrapper, OpeningCornerBracketNeverEndsALine)
{
	// a, opening corner bracket, ka: the bracket goes with the ka.
	EXPECT_EQ(WrapText(Chars({0x3042, 0x300C, 0x304B}), 1), Chars({0x3042, '\n', 0x300C, 0x304B}));
}

// The lists as the line-breaking rules give them. (Cross-checked against the
// Unicode line-break classes: the non-starters, closing punctuation and small
// kana for the first list, the opening punctuation for the second; the lists
// decide where the two differ, e.g. the ellipsis.)
static const std::vector<unsigned> s_noBreakBefore = {
	0x2019, 0x201D, 0x2026, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x301B,
	0x301C, 0x301E, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x309D, 0x309E,
	0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC,
	0x30FD, 0x30FE, 0xFF01, 0xFF09, 0xFF0C, 0xFF0D, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF64, 0xFF65};
static const std::vector<unsigned> s_noBreakAfter = {0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
	0x3014, 0x3016, 0x301A, 0x301D, 0xFF08, 0xFF3B, 0xFF5B};

TEST(TextWrapper, NoBreakListsExactly)
{
	ASSERT_EQ(s_noBreakBefore.size(), 56u);
	ASSERT_EQ(s_noBreakAfter.size(), 14u);
	for (unsigned code = 0x2000; code < 0x10000; ++code)
	{
		const bool before = std::find(s_noBreakBefore.begin(), s_noBreakBefore.end(), code) != s_noBreakBefore.end();
		const bool after = std::find(s_noBreakAfter.begin(), s_noBreakAfter.end(), code) != s_noBreakAfter.end();
		EXPECT_EQ(kvTextWrapperBase::NoBreakBefore(wxUniChar(code)), before) << std::hex << code;
		EXPECT_EQ(kvTextWrapperBase::NoBreakAfter(wxUniChar(code)), after) << std::hex << code;
	}
}

TEST(TextWrapper, EveryNoBreakCharacterHoldsInWrapping)
{
	const unsigned ka = 0x304B;
	for (unsigned code : s_noBreakBefore)
	{
		const wxString lines = WrapText(Chars({ka, code, ka}), 1);
		EXPECT_EQ(lines.Find(Chars({'\n', code})), wxNOT_FOUND) << std::hex << code << " starts a line";
	}
	for (unsigned code : s_noBreakAfter)
	{
		const wxString lines = WrapText(Chars({ka, code, ka}), 1);
		EXPECT_EQ(lines.Find(Chars({code, '\n'})), wxNOT_FOUND) << std::hex << code << " ends a line";
	}
}

TEST(TextWrapper, CJKRangesBounds)
{
	const std::vector<std::pair<unsigned, unsigned>> ranges = {{0x2E80, 0x2EFE}, {0x2F00, 0x2FDE}, {0x3000, 0x303E},
		{0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3190, 0x319E}, {0x31C0, 0x31EE}, {0x3400, 0x4DBE}, {0x4E00, 0x9FCE},
		{0xAC00, 0xD7AE}, {0xF900, 0xFAFE}, {0xFF00, 0xFFEE}, {0x20000, 0x2A6DE}};
	for (size_t i = 0; i < ranges.size(); ++i)
	{
		const auto& range = ranges[i];
		EXPECT_TRUE(kvTextWrapperBase::IsCJK(wxUniChar(range.first))) << std::hex << range.first;
		EXPECT_TRUE(kvTextWrapperBase::IsCJK(wxUniChar(range.second))) << std::hex << range.second;
		const bool adjoinsNext = i + 1 < ranges.size() && ranges[i + 1].first == range.second + 1;
		if (!adjoinsNext)
			EXPECT_FALSE(kvTextWrapperBase::IsCJK(wxUniChar(range.second + 1))) << std::hex << range.second + 1;
	}
	EXPECT_FALSE(kvTextWrapperBase::IsCJK(wxUniChar(0x2E7F)));
	EXPECT_FALSE(kvTextWrapperBase::IsCJK(wxUniChar('A')));
}
