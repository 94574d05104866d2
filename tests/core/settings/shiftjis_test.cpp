/*
 * Checks the Shift-JIS to Unicode conversion in two ways. Fixed texts go through ShiftJisToUnicode
 * and ShiftJisToUnicodeN, which covers terminators, limits and null input. Single codes go through
 * ShiftJisDecodeChar and are compared with what the C library's iconv gives for the same bytes.
 * Two predicates sort the byte values so that each sweep asks the reference only where it applies,
 * and kPinned overrides the reference where the results are meant to differ.
 */
#include "settings/ShiftJis.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <map>
#include <string>
#include <vector>

namespace
{
	// Turns the text into plain 16-bit numbers so that it compares with number lists and a failure
	// prints codes. The cast keeps the low 16 bits, which is enough for the values expected here.
	std::vector<uint16_t> Units(const wxString& text)
	{
		std::vector<uint16_t> units;
		for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
			units.push_back(static_cast<uint16_t>((*it).GetValue()));
		return units;
	}

	bool IsTwoByteLead(unsigned b)
	{
		// The gaps matter: 0x85 to 0x87 are one-byte codes of their own, and the half-width
		// katakana lie between 0x9F and 0xE0. So 0x82 is a lead, but 0xB1 is not.
		return (b >= 0x81 && b <= 0x84) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA);
	}

	bool IsOwnCode(unsigned b)
	{
		// These bytes decode to their own value with length 1, so the expected result is the byte
		// itself and the reference is not asked.
		return b == 0x80 || (b >= 0x85 && b <= 0x87) || b == 0xA0 || b >= 0xEB;
	}

	// Codes where the decoder deliberately differs from common mapping tables.
	const std::map<unsigned, uint16_t> kPinned = {
		{0x815C, 0x2014},
		{0x815F, 0x005C},
		{0x8160, 0x301C},
		{0x8161, 0x2016},
		{0x817C, 0x2212},
		{0x8191, 0x00A2},
		{0x8192, 0x00A3},
		{0x81CA, 0x00AC},
		{0x81AD, 0xFF07},
	};

	// The C library's own Shift-JIS converter: an independent reference.
	class GlibcShiftJis
	{
	public:
		// iconv_open takes the target first. With WCHAR_T as target, Decode can read the result
		// directly as one character value.
		GlibcShiftJis()
			: m_cd(iconv_open("WCHAR_T", "SHIFT_JIS"))
		{}
		~GlibcShiftJis()
		{
			// A failed iconv_open leaves no descriptor to close.
			if (Ok())
				iconv_close(m_cd);
		}
		bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

		// The single code that the bytes decode to, or -1 when they are not one
		// complete character.
		long Decode(const std::string& bytes)
		{
			// A call with null buffers resets the conversion state, so a rejected or incomplete
			// sequence cannot affect the next one.
			iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
			std::string in = bytes;
			// There is room for more than one character, so that bytes decoding to two are
			// recognised by the output position below.
			wchar_t out[4];
			char* inPtr = &in[0];
			size_t inLeft = in.size();
			char* outPtr = reinterpret_cast<char*>(out);
			size_t outLeft = sizeof(out);
			if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
				return -1;
			// Success alone is not enough: all input must be used and exactly one wchar_t written.
			if (inLeft != 0 || outPtr != reinterpret_cast<char*>(out + 1))
				return -1;
			return static_cast<long>(out[0]);
		}

	private:
		iconv_t m_cd;
	};
} // namespace

struct ConversionCase
{
	const char* what;
	std::string bytes; // zero terminator added by the test
	long limit;        // -1: the zero-terminated form
	std::vector<uint16_t> expected;
};

TEST(ShiftJis, ConvertsTexts)
{
	// Some literals are split because a hex escape takes in all hex digits that follow: "\xA0"
	// directly followed by B would be read as one escape, \xA0B.
	const ConversionCase cases[] = {
		{"ascii", "abc", -1, {0x61, 0x62, 0x63}},
		{"backslash position is yen", "\x5C", -1, {0x00A5}},
		{"tilde position is overline", "\x7E", -1, {0x203E}},
		{"hiragana a, two bytes", "\x82\xA0", -1, {0x3042}},
		{"half-width katakana", "\xB1", -1, {0xFF71}},
		{"0x80 is its own code", "\x80", -1, {0x0080}},
		{"0xFF is its own code", "\xFF", -1, {0x00FF}},
		{"0xA0 is its own code", "\xA0", -1, {0x00A0}},
		{"undefined trail 0x7F", "\x81\x7F", -1, {0xCDCD}},
		{"undefined trail below 0x40", "\x81\x3F", -1, {0xCDCD}},
		{"undefined trail above 0xFC", "\x88\xFD", -1, {0xCDCD}},
		{"mixed one and two byte codes", "A\x82\xA0"
										 "B\xB1",
			-1, {0x41, 0x3042, 0x42, 0xFF71}},
		{"stops at the zero", std::string("ab\0cd", 5), -1, {0x61, 0x62}},
		{"limit of three", "ABCD", 3, {0x41, 0x42, 0x43}},
		{"limit beyond the zero", "AB", 10, {0x41, 0x42}},
		{"limit zero", "AB", 0, {}},
		{"limit covers a whole two-byte code", "\x82\xA0"
											   "A",
			2, {0x3042}},
		{"empty", "", -1, {}},
	};
	for (const ConversionCase& c : cases)
	{
		// c_str() supplies the terminator. The case built with length 5 keeps "cd" behind its
		// inner zero, so a conversion that ran on would show it.
		const wxString out = c.limit < 0 ? ShiftJisToUnicode(c.bytes.c_str())
										 : ShiftJisToUnicodeN(static_cast<size_t>(c.limit), c.bytes.c_str());
		EXPECT_EQ(Units(out), c.expected) << c.what;
	}
}

// A lead byte cut off by the end gives one undefined code and nothing after
// it: the byte behind the terminator or the limit is never taken.
TEST(ShiftJis, TruncatedLeadByteStopsAtTheEnd)
{
	// If the terminator were taken as the trail byte, 0xA0 and Z would appear in the result.
	const char behindTerminator[] = {'A', '\x82', '\0', '\xA0', 'Z', '\0'};
	EXPECT_EQ(Units(ShiftJisToUnicode(behindTerminator)), (std::vector<uint16_t>{0x41, 0xCDCD}));

	// The limit of 2 falls between 0x82 and 0xA0, which together would give 0x3042.
	const char behindLimit[] = {'A', '\x82', '\xA0', 'Z', '\0'};
	EXPECT_EQ(Units(ShiftJisToUnicodeN(2, behindLimit)), (std::vector<uint16_t>{0x41, 0xCDCD}));
	EXPECT_EQ(Units(ShiftJisToUnicodeN(1, behindLimit + 1)), (std::vector<uint16_t>{0xCDCD}));
}

TEST(ShiftJis, NullTextIsEmpty)
{
	EXPECT_TRUE(ShiftJisToUnicode(nullptr).empty());
	EXPECT_TRUE(ShiftJisToUnicodeN(8, nullptr).empty());
}

TEST(ShiftJis, PinnedAndBracketPositionCodes)
{
	// Adds codes whose trail byte is 0x5B, which is '[' when it stands alone.
	std::map<unsigned, uint16_t> expected = kPinned;
	expected[0x815B] = 0x30FC;
	expected[0x835B] = 0x30BC;
	expected[0x845B] = 0x042A;
	expected[0x895B] = 0x958F;
	for (const auto& [code, unicode] : expected)
	{
		const char bytes[] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
		const ShiftJisChar ch = ShiftJisDecodeChar(bytes);
		EXPECT_EQ(ch.Code, unicode) << std::hex << code;
		EXPECT_EQ(ch.Length, 2) << std::hex << code;
	}
}

TEST(ShiftJis, SingleBytesMatchReference)
{
	GlibcShiftJis reference;
	ASSERT_TRUE(reference.Ok()) << "iconv has no SHIFT_JIS converter";
	// Zero is the terminator, so the sweep starts at 1.
	for (unsigned b = 1; b < 256; ++b)
	{
		if (IsTwoByteLead(b))
			continue;
		const char bytes[] = {static_cast<char>(b), 0};
		const ShiftJisChar ch = ShiftJisDecodeChar(bytes);
		EXPECT_EQ(ch.Length, 1) << std::hex << b;
		const long want = IsOwnCode(b) ? static_cast<long>(b) : reference.Decode(std::string(1, static_cast<char>(b)));
		EXPECT_EQ(static_cast<long>(ch.Code), want) << std::hex << b;
	}
}

// Every two-byte code against the C library's converter, except the pinned
// ones; codes it rejects must come out undefined.
TEST(ShiftJis, TwoByteTableMatchesReference)
{
	GlibcShiftJis reference;
	ASSERT_TRUE(reference.Ok()) << "iconv has no SHIFT_JIS converter";
	int defined = 0;
	int mismatches = 0;
	for (unsigned lead = 0x81; lead <= 0xEA; ++lead)
	{
		if (!IsTwoByteLead(lead))
			continue;
		for (unsigned trail = 0; trail < 256; ++trail)
		{
			const unsigned code = lead << 8 | trail;
			const char bytes[] = {static_cast<char>(lead), static_cast<char>(trail), 0};
			const ShiftJisChar ch = ShiftJisDecodeChar(bytes);
			// The length stays 2 even when the pair is undefined, zero trail included.
			EXPECT_EQ(ch.Length, 2);

			const auto pinned = kPinned.find(code);
			long want;
			if (pinned != kPinned.end())
				want = pinned->second;
			else
			{
				// The explicit length passes a zero trail byte on to iconv as well.
				want = reference.Decode(std::string(bytes, 2));
				if (want < 0)
					want = ShiftJisUndefinedCode;
			}
			// Each mismatch is counted, but only the first 20 are printed. The increment must stay
			// behind the comparison, or matching codes would count too.
			if (static_cast<long>(ch.Code) != want && ++mismatches <= 20)
				ADD_FAILURE() << std::hex << "code 0x" << code << " gives 0x" << ch.Code << ", expected 0x" << want;
			if (ch.Code != ShiftJisUndefinedCode)
				++defined;
		}
	}
	EXPECT_EQ(mismatches, 0);
	EXPECT_EQ(defined, 6879 + 1); // JIS X 0208 plus 0x81AD
}
