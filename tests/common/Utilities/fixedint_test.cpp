/*
 * Checks the conversions between text and FixedInt, which keeps a value as a whole number of
 * hundredths in Raw. Parsing is tested in its reporting form, which returns false, and in its
 * throwing form.
 */
#include "Utilities/FixedPointTypes.h"

#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

namespace
{
	struct ParseCase
	{
		const wchar_t* text;
		bool ok;
		int raw; // when ok
	};

	class FixedIntParse : public ::testing::TestWithParam<ParseCase>
	{
	};

	TEST_P(FixedIntParse, TextToHundredths)
	{
		const ParseCase& c = GetParam();
		FixedInt value = FixedInt::FromRaw(4242); // a failure must leave this
		EXPECT_EQ(c.ok, FixedInt::TryFromString(value, c.text));
		EXPECT_EQ(c.ok ? c.raw : 4242, value.Raw);
	}

	// Fraction digits count by place, so 1.5 gives 150 but 1.05 gives 105. Empty text is zero,
	// while a lone sign is an error. The last row is just past the limit: 21474837 * 100 is
	// 2147483700, above the largest 32-bit int, 2147483647.
	INSTANTIATE_TEST_SUITE_P(Texts, FixedIntParse,
		::testing::Values(
			ParseCase{L"59.94", true, 5994},
			ParseCase{L"50", true, 5000},
			ParseCase{L"1.5", true, 150},
			ParseCase{L"1.05", true, 105},
			ParseCase{L"1.999", true, 199}, // truncated, not rounded
			ParseCase{L".5", true, 50},
			ParseCase{L"60.", true, 6000},
			ParseCase{L"", true, 0},
			ParseCase{L"0.00001", true, 0},
			ParseCase{L"2.123456789", true, 212}, // only five fraction digits count
			ParseCase{L"+3.25", true, 325},
			ParseCase{L"-1.50", true, -150},
			ParseCase{L"abc", false, 0},
			ParseCase{L"12abc", false, 0},
			ParseCase{L"1.2x", false, 0},
			ParseCase{L"1.2.3", false, 0},
			ParseCase{L"1,5", false, 0},
			ParseCase{L" 60", false, 0},
			ParseCase{L"-", false, 0},
			ParseCase{L"1.-5", false, 0},
			ParseCase{L"99999999999", false, 0}, // would overflow
			ParseCase{L"21474837", false, 0}));

	TEST(FixedInt, ToStringGivesTwoDecimals)
	{
		const struct
		{
			int raw;
			const wchar_t* text;
		} cases[] = {{5994, L"59.94"}, {100, L"1.00"}, {5000, L"50.00"}, {5, L"0.05"}, {0, L"0.00"}, {-150, L"-1.50"},
			{-5, L"-0.05"}};
		for (const auto& c : cases)
		{
			// For -5 the whole part is 0 and carries no sign, so the minus has to be written
			// separately.
			EXPECT_EQ(wxString(c.text), FixedInt::FromRaw(c.raw).ToString()) << c.raw;
			EXPECT_EQ(c.raw, FixedInt::FromString(c.text).Raw) << "round trip of " << c.text;
		}
	}

	TEST(FixedInt, FromStringThrowsOnJunk)
	{
		try
		{
			FixedInt::FromString(L"fast");
			FAIL() << "no exception";
		}
		catch (const Exception::ParseError& ex)
		{
			EXPECT_EQ(L"Parse error on FixedInt<100>::FromString", ex.DiagnosticMessage());
		}
	}
} // namespace
