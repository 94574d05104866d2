#pragma once

// A signed count of hundredths: the settings files' form for frame rates and
// speed scalars ("59.94"), exact where a float would not be.

#include <wx/string.h>

class FixedInt
{
public:
	static const int Precision = 100;

	int Raw; // the value times Precision

	FixedInt()
		: Raw(0)
	{
	}

	static FixedInt FromRaw(int raw)
	{
		FixedInt result;
		result.Raw = raw;
		return result;
	}

	double ToDouble() const { return static_cast<double>(Raw) / Precision; }
	float ToFloat() const { return static_cast<float>(Raw) / Precision; }

	// "%d.%02d": 5994 gives "59.94", 100 gives "1.00".
	wxString ToString() const;

	// Parses "59.94", "60", "60.", ".5", "" (0). The fraction counts up to five
	// digits and is truncated to hundredths (1.999 gives 1.99). dest changes
	// only on success.
	static bool TryFromString(FixedInt& dest, const wxString& text);

	// Throws Exception::ParseError on a bad text.
	static FixedInt FromString(const wxString& text);

	bool operator==(const FixedInt& right) const { return Raw == right.Raw; }
	bool operator!=(const FixedInt& right) const { return Raw != right.Raw; }
	bool operator<(const FixedInt& right) const { return Raw < right.Raw; }
	bool operator>(const FixedInt& right) const { return Raw > right.Raw; }
	bool operator<=(const FixedInt& right) const { return Raw <= right.Raw; }
	bool operator>=(const FixedInt& right) const { return Raw >= right.Raw; }
};
