/*
 * Checks a printf-like formatter that appends to a std::string. Integer, text and character
 * formats run through both Engine and Libc with the same arguments, and the two results must be
 * equal. Conversions that the C library lacks or writes differently come from a second table,
 * where each entry is a callable paired with its literal expected text. The remaining tests cover
 * the stored count, appending against replacing, and very long floating-point output.
 */
#include "Utilities/StdStringFormat.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{
	// Forwards its variable arguments as a va_list and starts from an empty string, so the result
	// is the engine's output alone. Arguments follow the usual variadic promotions, and the format
	// alone tells the engine what to read.
	std::string Engine(const char* fmt, ...)
	{
		std::string out;
		va_list args;
		va_start(args, fmt);
		AppendFormatToStdStringV(out, fmt, args);
		va_end(args);
		return out;
	}

	std::string Libc(const char* fmt, ...)
	{
		// vsnprintf cuts its output to fit and always ends it with a NUL. The tables stay far
		// below 255 characters, so no reference text is shortened.
		char buf[256];
		va_list args;
		va_start(args, fmt);
		vsnprintf(buf, sizeof(buf), fmt, args);
		va_end(args);
		return buf;
	}

	// Integer, string and character conversions where the engine and the C
	// library agree; the library is the reference.
	struct IntCase
	{
		const char* fmt;
		// Passed as an int whatever the conversion, so unsigned formats show its bit pattern: -1
		// under %u reads as 4294967295.
		int value;
	};
	const IntCase IntCases[] = {
		{"%d", 0},
		{"%d", 42},
		{"%d", -42},
		{"%d", INT_MIN},
		{"%d", INT_MAX},
		{"%i", -7},
		{"%5d", 42},
		{"%-5d|", 42},
		{"%05d", -42},
		{"%+d", 42},
		{"%+d", -5},
		{"% d", 42},
		{"%+ d", 3},
		{"%-+6d|", 9},
		{"%.5d", 42},
		{"%8.5d", -42},
		{"%-8.3x|", 10},
		{"%u", -1},
		{"%+u", 42},
		{"%x", 255},
		{"%X", 0xABCDEF},
		{"%#x", 255},
		{"%#10x", 255},
		{"%#-10x|", 255},
		{"%08x", 0xbeef},
		{"%o", 8},
		{"%#o", 8},
		{"%#6o", 8},
		{"%ld", -3},
		{"%lu", -1294967296},
		{"[%3d|", 7},
	};

	TEST(StdStringFormat, IntegersMatchTheCLibrary)
	{
		for (const IntCase& c : IntCases)
		{
			EXPECT_EQ(Libc(c.fmt, c.value), Engine(c.fmt, c.value)) << c.fmt << " " << c.value;
		}
	}

	TEST(StdStringFormat, StringsAndCharactersMatchTheCLibrary)
	{
		// The precision limits how many characters are taken before the width pads them: "%5.1s|"
		// with "abc" gives four spaces, then "a|".
		const char* strFormats[] = {"%s", "%5s|", "%-5s|", "%.2s", "%5.1s|", "%-6.4s|", "%.0s|", "%s%s"};
		const char* strValues[] = {"abc", "", "abcdefgh"};
		// The value is passed twice so that "%s%s" finds both its arguments; formats with a single
		// conversion ignore the extra one.
		for (const char* fmt : strFormats)
			for (const char* value : strValues)
				EXPECT_EQ(Libc(fmt, value, value), Engine(fmt, value, value)) << fmt << " '" << value << "'";

		const char* charFormats[] = {"%c", "%3c|", "%-3c|", "a%cb"};
		// %c keeps only the low byte of its int argument, so 0x1F5 must print as the single byte
		// 0xF5.
		for (const char* fmt : charFormats)
			for (int value : {int('x'), int(' '), 0x1F5})
				EXPECT_EQ(Libc(fmt, value), Engine(fmt, value)) << fmt << " " << value;
	}

	struct FixedCase
	{
		const char* what;
		// Argument types differ from case to case, so each call is wrapped in a callable and runs
		// inside the test rather than while the table is built. Where a %d follows %ld or %Ld, its
		// 6 comes out right only if the first conversion consumed an argument of the right size.
		std::function<std::string()> format;
		std::string expected;
	};

	// Addresses are passed as pointers to raw bytes, read in array order: four bytes print in
	// decimal with dots, and six print as two-digit hex with colons, so 171 becomes "ab".
	const unsigned char Ip[] = {192, 168, 0, 1};
	const unsigned char ZeroIp[] = {0, 0, 0, 0};
	const unsigned char Mac[] = {0, 1, 2, 171, 205, 239};
	// Passed to the engine by address, because a class object such as std::string can't portably
	// travel through variable arguments.
	const std::string Xyz = "xyz";

	// The engine's own behaviour, including where it differs from the C library on purpose.
	const FixedCase FixedCases[] = {
		{"special X keeps a lower-case x", [] { return Engine("%#X", 255); }, "0xFF"},
		{"special hex of zero", [] { return Engine("%#x", 0); }, "0x0"},
		{"special octal of zero", [] { return Engine("%#o", 0); }, "00"},
		{"zero padding with a precision", [] { return Engine("%05.2d", 42); }, "00042"},
		{"h changes nothing", [] { return Engine("%hd", 70000); }, "70000"},
		{"l reads 32 bits", [] { return Engine("%ld %d", -1L, 6); }, "-1 6"},
		{"L reads 64 bits", [] { return Engine("%Ld %d", -1LL, 6); }, "-1 6"},
		{"L hex", [] { return Engine("%Lx", 0x123456789ABCLL); }, "123456789abc"},
		{"L unsigned", [] { return Engine("%Lu", 18446744073709551615ULL); }, "18446744073709551615"},
		{"star width, negative", [] { return Engine("%*d|", -5, 42); }, "42   |"},
		{"star width", [] { return Engine("%*d", 4, 7); }, "   7"},
		{"star precision", [] { return Engine("%.*s", 2, "abc"); }, "ab"},
		{"negative star precision counts as 0", [] { return Engine("%.*d", -3, 7); }, "7"},
		{"p without width", [] { return Engine("%p", reinterpret_cast<void*>(0x1234)); }, "00001234"},
		{"p with width", [] { return Engine("%10p", reinterpret_cast<void*>(0x1234)); }, "      1234"},
		{"null text", [] { return Engine("%s", static_cast<const char*>(nullptr)); }, "<NULL>"},
		{"std::string", [] { return Engine("%hs", &Xyz); }, "xyz"},
		{"std::string with precision and width", [] { return Engine("%5.2hs|", &Xyz); }, "   xy|"},
		{"null std::string", [] { return Engine("%hs", static_cast<const std::string*>(nullptr)); }, "<NULL>"},
		{"IPv4 address", [] { return Engine("%a", Ip); }, "192.168.0.1"},
		{"IPv4 zeros", [] { return Engine("%a", ZeroIp); }, "0.0.0.0"},
		{"IPv4 padded", [] { return Engine("%15a|%-9a|", Ip, ZeroIp); }, "    192.168.0.1|0.0.0.0  |"},
		{"MAC address", [] { return Engine("%la", Mac); }, "00:01:02:ab:cd:ef"},
		{"MAC address, upper case", [] { return Engine("%lA", Mac); }, "00:01:02:AB:CD:EF"},
		{"unknown conversion", [] { return Engine("%k|%5k"); }, "%k|%k"},
		{"percent sign", [] { return Engine("100%%"); }, "100%"},
		{"lone percent at the end", [] { return Engine("abc%"); }, "abc%"},

		{"e", [] { return Engine("%e", 1234.5); }, "1.234500e+003"},
		{"E, negative exponent", [] { return Engine("%E", 0.000123); }, "1.230000E-004"},
		{"e of zero", [] { return Engine("%e", 0.0); }, "0.000000e+000"},
		{"e, rounding carries into a new digit", [] { return Engine("%.0e", 9.6); }, "1e+001"},
		{"e with width", [] { return Engine("%12.3e", 1.0); }, "  1.000e+000"},
		{"g of 0.5", [] { return Engine("%g", 0.5); }, "0.5"},
		{"g of 100000", [] { return Engine("%g", 100000.0); }, "100000"},
		{"g of 1000000", [] { return Engine("%g", 1000000.0); }, "1e+006"},
		{"g of 0.0001", [] { return Engine("%g", 0.0001); }, "0.0001"},
		{"g of 0.00001", [] { return Engine("%g", 0.00001); }, "1e-005"},
		{"G", [] { return Engine("%G", 1e-10); }, "1E-010"},
		{"g of zero", [] { return Engine("%g", 0.0); }, "0"},
		{"g precision 3", [] { return Engine("%.3g", 1234.5); }, "1.23e+003"},
		{"g precision 0 counts as 1", [] { return Engine("%.0g", 25.0); }, "3e+001"},
		{"g large", [] { return Engine("%g", 123456789.0); }, "1.23457e+008"},
		{"g special keeps zeros", [] { return Engine("%#g", 0.5); }, "0.500000"},
		{"f of 2.5, precision 0", [] { return Engine("%.0f", 2.5); }, "3"},
		{"f of 0.001, precision 2", [] { return Engine("%.2f", 0.001); }, "0.00"},
		{"f of 0.005, precision 2", [] { return Engine("%.2f", 0.005); }, "0.01"},
		{"f rounds half up", [] { return Engine("%+.1f", 2.25); }, "+2.3"},
		{"f of 9.5 gains a digit", [] { return Engine("%.0f", 9.5); }, "10"},
		{"f of 0.3, precision 0", [] { return Engine("%.0f", 0.3); }, "0"},
		{"f of zero", [] { return Engine("%f", 0.0); }, "0.000000"},
		{"f negative", [] { return Engine("%f", -1.5); }, "-1.500000"},
		{"f zero-padded with sign", [] { return Engine("%08.3f", -3.14159); }, "-003.142"},
		{"f left-justified", [] { return Engine("%-8.2f|", 1.5); }, "1.50    |"},
		{"f space sign", [] { return Engine("% .1f", 1.0); }, " 1.0"},
		{"f large", [] { return Engine("%f", 1e20); }, "100000000000000000000.000000"},
		{"f special adds the point", [] { return Engine("%#.0f", 3.0); }, "3."},
		{"e special adds the point before the exponent", [] { return Engine("%#.0e", 5.0); }, "5.e+000"},
		{"infinity", [] { return Engine("%f|%E", HUGE_VAL, -HUGE_VAL); }, "inf|-INF"},
		{"not a number", [] { return Engine("%05.1f", std::nan("")); }, "  nan"},
	};

	// Exponents are expected with at least three digits, so 1234.5 gives 1.234500e+003. Rounding
	// may lengthen a number: 9.6 with no decimals becomes 10 and is written 1e+001, and 9.5 under
	// %.0f becomes 10. Zero padding is not applied to a value that isn't a number, so "%05.1f"
	// pads it with spaces.
	TEST(StdStringFormat, EngineOwnConversions)
	{
		for (const FixedCase& c : FixedCases)
			EXPECT_EQ(c.expected, c.format()) << c.what;
	}

	TEST(StdStringFormat, CountStoresTheWholeLength)
	{
		std::string dest = "xy";
		int count = -1;
		// The count covers the text already in the string: 2 characters of "xy" plus 3 of "abc"
		// make 5. The "!" comes after %n and is not counted.
		AppendFormatToStdString(dest, "abc%n!", &count);
		EXPECT_EQ("xyabc!", dest);
		EXPECT_EQ(5, count);
	}

	TEST(StdStringFormat, FormatReplacesAndAppendKeeps)
	{
		std::string dest = "old text";
		// The leading space belongs to the format; appending adds no separator of its own.
		AppendFormatToStdString(dest, " %d", 1);
		EXPECT_EQ("old text 1", dest);
		FormatToStdString(dest, "new %s", "text");
		EXPECT_EQ("new text", dest);
		// The new text has only 8 characters, so this checks the room held by the string and not
		// its length.
		EXPECT_GE(dest.capacity(), 96u);
	}

	TEST(StdStringFormat, HugePrecisionStaysBounded)
	{
		// One third is 3.33...e-001, so the output has one digit, the point, 400 decimals and five
		// exponent characters, 407 in all. A fixed buffer sized for ordinary numbers would not
		// hold it.
		const std::string out = Engine("%.400e", 1.0 / 3.0);
		EXPECT_EQ(400u + 7u, out.size()); // "d." + 400 digits + "e-001"
		EXPECT_EQ("3.333", out.substr(0, 5));
		EXPECT_EQ("e-001", out.substr(out.size() - 5));

		const std::string big = Engine("%f", 1.7976931348623157e308);
		// The largest double has 309 digits before the point; the point and the six default
		// decimals add 7.
		EXPECT_EQ(309u + 7u, big.size());
	}
} // namespace
