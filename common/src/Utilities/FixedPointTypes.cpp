/*
 * Converts fixed-point numbers to decimal text and back with integer arithmetic alone.
 * TryFromString splits the text at the first dot, has ParseDigits check each side, and joins the
 * parts into Raw, which holds the value times Precision. FromString is the throwing wrapper around
 * it.
 */
#include "Utilities/FixedPointTypes.h"

#include "Utilities/Exceptions.h"
#include "Utilities/FastFormatString.h"

#include <climits>
#include <cstdlib>

wxString FixedInt::ToString() const
{
	// Sign in front of both parts, so negative values read back the same.
	const long long magnitude = Raw < 0 ? -static_cast<long long>(Raw) : Raw;
	// With a Precision of 100, Raw -5 prints as -0.05; the whole part is 0 there and could not
	// carry the sign.
	return FormatText(L"%s%d.%02d", Raw < 0 ? L"-" : L"", static_cast<int>(magnitude / Precision),
		static_cast<int>(magnitude % Precision));
}

// Plain decimal digits only (no blanks, no base prefixes); false on overflow.
static bool ParseDigits(const wxString& text, long long limit, long long& dest)
{
	if (text.IsEmpty())
		return false;
	long long value = 0;
	for (wxUniChar ch : text)
	{
		if (ch < '0' || ch > '9')
			return false;
		value = value * 10 + (ch.GetValue() - '0');
		// Tested after each digit, so value stays small enough that the next multiplication cannot
		// overflow.
		if (value > limit)
			return false;
	}
	dest = value;
	return true;
}

bool FixedInt::TryFromString(FixedInt& dest, const wxString& text)
{
	const int dot = text.Find(L'.');
	wxString wholeText = dot == wxNOT_FOUND ? text : text.Left(dot);
	// Fraction digits past the fifth are dropped unread.
	const wxString fracText = dot == wxNOT_FOUND ? wxString() : text.Mid(dot + 1, 5);

	bool negative = false;
	if (!wholeText.IsEmpty() && (wholeText[0] == L'-' || wholeText[0] == L'+'))
	{
		negative = wholeText[0] == L'-';
		wholeText.Remove(0, 1);
		if (wholeText.IsEmpty())
			return false; // a sign alone is no number
	}

	long long whole = 0;
	if (!wholeText.IsEmpty() && !ParseDigits(wholeText, INT_MAX / Precision, whole))
		return false;

	long long frac = 0;
	if (!fracText.IsEmpty())
	{
		if (!ParseDigits(fracText, 99999, frac))
			return false;
		long long scale = 1;
		for (size_t i = 0; i < fracText.length(); ++i)
			scale *= 10;
		// With a Precision of 100, "1.5" gives 5 * 100 / 10 = 50, and ".129" gives 12, cut rather
		// than rounded.
		frac = frac * Precision / scale;
	}

	const long long magnitude = whole * Precision + frac;
	// The fraction can still pass the limit: with a Precision of 100, 21474836.48 would need
	// 2147483648.
	if (magnitude > INT_MAX)
		return false;
	dest.Raw = static_cast<int>(negative ? -magnitude : magnitude);
	return true;
}

FixedInt FixedInt::FromString(const wxString& text)
{
	FixedInt result;
	if (!TryFromString(result, text))
		throw Exception::ParseError().SetDiagnosticMessage(
			FormatText(L"Parse error on FixedInt<%d>::FromString", Precision));
	return result;
}
