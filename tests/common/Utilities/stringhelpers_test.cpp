/*
 * Checks the string helpers: UTF-8 decoding, numbers to text and back, joining and splitting
 * lists, assignment lines and 128-bit values in hex. Parsers run over tables of parameters, and
 * each case checks both the returned flag and what the output variables hold afterwards. Outputs
 * start with marker values, so a test can tell a result that was written from one left alone.
 */
#include "Utilities/StringHelpers.h"

#include "Utilities/FastFormatString.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	TEST(StringFromUtf8, DecodesAndRejects)
	{
		EXPECT_EQ(std::wstring(L"caf\u00E9 \u20AC"), StringFromUtf8("caf\xC3\xA9 \xE2\x82\xAC").ToStdWstring());
		// The cast gives the null a definite type, so the const char* form is the one called.
		EXPECT_TRUE(StringFromUtf8(static_cast<const char*>(nullptr)).IsEmpty());
		// 0xC3 announces a two-byte character, but "(" is no continuation byte. One bad sequence
		// empties the whole result, including the valid "bad " before it.
		EXPECT_TRUE(StringFromUtf8("bad \xC3(").IsEmpty());
		EXPECT_TRUE(StringFromUtf8("").IsEmpty());
	}

	TEST(GetTranslatedString, WithoutCatalogueReturnsTheText)
	{
		EXPECT_EQ(L"Path: ", GetTranslatedString(L"Path: "));
		EXPECT_TRUE(GetTranslatedString(nullptr).IsEmpty());
	}

	TEST(ToString, PointSizeRect)
	{
		EXPECT_EQ(L"3,-4", PointToString(wxPoint(3, -4)));
		EXPECT_EQ(L"640x480", SizeToString(wxSize(640, 480), L"x"));
		// The smallest int is written as a subtraction because 2147483648 doesn't fit an int, and
		// the minus sign is applied only after the literal is read.
		EXPECT_EQ(L"-1,0,2147483647,-2147483648", RectToString(wxRect(-1, 0, 2147483647, -2147483647 - 1)));
	}

	struct PointCase
	{
		const wchar_t* text;
		bool ok;
		// Looked at only when ok is true; failing cases carry zeros as filler.
		int x, y;
	};

	class TryParsePointTest : public ::testing::TestWithParam<PointCase>
	{
	};

	TEST_P(TryParsePointTest, ParsesOrKeepsTheDefault)
	{
		const PointCase& c = GetParam();
		const wxPoint def(77, 88);
		// Starts different from the default, so a failed parse has to store the default and can't
		// pass by leaving the point alone. Text after a complete second number is accepted only
		// from a further comma on: "1,2,3" gives 1,2 while "5,6x" fails.
		wxPoint point(1, 1);
		EXPECT_EQ(c.ok, TryParsePoint(point, c.text, def)) << c.text;
		EXPECT_EQ(c.ok ? wxPoint(c.x, c.y) : def, point) << c.text;

		// Sizes read the same way.
		wxSize size(1, 1);
		EXPECT_EQ(c.ok, TryParseSize(size, c.text, wxSize(77, 88))) << c.text;
		EXPECT_EQ(c.ok ? wxSize(c.x, c.y) : wxSize(77, 88), size) << c.text;
	}

	INSTANTIATE_TEST_SUITE_P(Texts, TryParsePointTest,
		::testing::Values(PointCase{L"3,-4", true, 3, -4},
			PointCase{L"1,2,3", true, 1, 2},
			PointCase{L" 5, 6", true, 5, 6},
			PointCase{L"5", false, 0, 0},
			PointCase{L"", false, 0, 0},
			PointCase{L",5", false, 0, 0},
			PointCase{L"5,", false, 0, 0},
			PointCase{L"5,x", false, 0, 0},
			PointCase{L"5,6x", false, 0, 0},
			PointCase{L"2147483647,-2147483648", true, 2147483647, -2147483647 - 1},
			PointCase{L"2147483648,0", false, 0, 0},
			PointCase{L"+7,0", true, 7, 0}));

	TEST(TryParseRect, NeedsAllFourNumbers)
	{
		const wxRect def(9, 9, 9, 9);
		wxRect rect;
		EXPECT_TRUE(TryParseRect(rect, L"1,2,30,40", def));
		EXPECT_EQ(wxRect(1, 2, 30, 40), rect);
		// The rectangle still holds 1,2,30,40 from the success above, so the check below proves
		// that a failure overwrites it.
		EXPECT_FALSE(TryParseRect(rect, L"1,2,30", def));
		EXPECT_EQ(def, rect);
		EXPECT_FALSE(TryParseRect(rect, L"1,2,x,40", def));
		EXPECT_EQ(def, rect);
		// Feeds the writer's output back to the parser, so the two must agree on order and
		// separator.
		EXPECT_TRUE(TryParseRect(rect, RectToString(wxRect(-5, 6, 7, 8)), def));
		EXPECT_EQ(wxRect(-5, 6, 7, 8), rect);
	}

	TEST(JoinStrings, SkipsEmptyTexts)
	{
		wxArrayString list;
		for (const wchar_t* s : {L"", L"a", L"", L"b", L""})
			list.Add(s);
		EXPECT_EQ(L"a;b", JoinStrings(list, L";"));
		EXPECT_EQ(L"", JoinStrings(wxArrayString(), L";"));

		// The null pointer ends the list; the empty text in the middle doesn't, and is skipped
		// without leaving a double space.
		const wxChar* exts[] = {L"iso", L"mdf", L"", L"nrg", L"bin", L"img", nullptr};
		EXPECT_EQ(L"iso mdf nrg bin img", JoinTextList(exts, L" "));
	}

	struct SplitCase
	{
		const wchar_t* text;
		// A set of single characters, not one separator text: ",;" splits "a;b,c" at both marks.
		const wchar_t* delims;
		std::vector<std::wstring> pieces;
	};

	class SplitStringTest : public ::testing::TestWithParam<SplitCase>
	{
	};

	TEST_P(SplitStringTest, KeepsEmptyPieces)
	{
		wxArrayString out;
		out.Add(L"existing");
		SplitString(out, GetParam().text, GetParam().delims);
		// One more than the pieces, because SplitString appends and the entry added beforehand
		// stays first. Stopping here on a mismatch also protects the indexing below.
		ASSERT_EQ(GetParam().pieces.size() + 1, out.size());
		EXPECT_EQ(L"existing", out[0]);
		for (size_t i = 0; i < GetParam().pieces.size(); ++i)
			EXPECT_EQ(GetParam().pieces[i], out[i + 1].ToStdWstring()) << "piece " << i;
	}

	INSTANTIATE_TEST_SUITE_P(Texts, SplitStringTest,
		::testing::Values(SplitCase{L"a,,b,", L",", {L"a", L"", L"b", L""}},
			SplitCase{L",a", L",", {L"", L"a"}},
			SplitCase{L"a;b,c", L",;", {L"a", L"b", L"c"}},
			SplitCase{L"abc", L",", {L"abc"}}));

	struct AssignmentCase
	{
		const wchar_t* line;
		bool result;
		const wchar_t* left;
		const wchar_t* right;
	};

	class ParseAssignmentLineTest : public ::testing::TestWithParam<AssignmentCase>
	{
	};

	TEST_P(ParseAssignmentLineTest, SplitsAtTheFirstEquals)
	{
		const AssignmentCase& c = GetParam();
		// For a comment line both sides must keep this marker, while "novalue" must replace the
		// right side with an empty text. Comment marks count only at the very start, so " ;key=1"
		// is an assignment to ";key".
		wxString left = L"untouched", right = L"untouched";
		EXPECT_EQ(c.result, ParseAssignmentLine(c.line, left, right));
		EXPECT_EQ(c.left, left);
		EXPECT_EQ(c.right, right);

		// The object form starts with empty sides, so a comment line leaves them empty rather than
		// marked.
		ParsedAssignment parsed(c.line);
		EXPECT_EQ(c.result, parsed.isAssignment);
		EXPECT_EQ(c.result ? wxString(c.left) : wxString(), parsed.lvalue);
		EXPECT_EQ(c.result ? wxString(c.right) : wxString(), parsed.rvalue);
	}

	INSTANTIATE_TEST_SUITE_P(Lines, ParseAssignmentLineTest,
		::testing::Values(AssignmentCase{L"  key \t=  value  ", true, L"key", L"value"},
			AssignmentCase{L";key=1", false, L"untouched", L"untouched"},
			AssignmentCase{L"--key=1", false, L"untouched", L"untouched"},
			AssignmentCase{L"//key=1", false, L"untouched", L"untouched"},
			AssignmentCase{L" ;key=1", true, L";key", L"1"},
			AssignmentCase{L"-key=1", true, L"-key", L"1"},
			AssignmentCase{L"a=b=c", true, L"a", L"b=c"},
			AssignmentCase{L"novalue", true, L"novalue", L""},
			AssignmentCase{L"key=\r\n", true, L"key", L""},
			AssignmentCase{L"   ", true, L"", L""},
			AssignmentCase{L"", true, L"", L""}));

	TEST(u128ToString, LowestWordFirst)
	{
		const uint32_t words[4] = {1, 2, 3, 0xDEADBEEF};
		EXPECT_EQ(L"0x00000001.00000002.00000003.DEADBEEF", u128ToString(words));

		struct Reg
		{
			// In memory on a little-endian host the low half of lo comes first, so these two
			// values hold the words 1, 2, 3, 4 in that order.
			uint64_t lo, hi;
		} reg = {0x0000000200000001ull, 0x0000000400000003ull};
		EXPECT_EQ(L"0x00000001.00000002.00000003.00000004", u128ToString(reg));

		FastFormatNarrowString narrow;
		narrow.Write("r=");
		// Appends to the buffer, so the "r=" written before stays in front.
		u128ToString(reg, narrow);
		EXPECT_STREQ("r=0x00000001.00000002.00000003.00000004", narrow.c_str());
	}
} // namespace
