#include "settings/ShiftJis.h"

#include <cstring>

namespace
{
#include "settings/ShiftJisTable.inc"

	enum LeadKind : uint8_t
	{
		LeadSelf = 0,       // the byte is its own code
		LeadSingleByte = 1, // one byte through the single-byte table
		LeadTwoByte = 2,    // first byte of a two-byte code
	};

	wxString DecodeBounded(const uint8_t* text, size_t limit)
	{
		wxString out;
		if (!text)
			return out;

		const size_t length = strnlen(reinterpret_cast<const char*>(text), limit);
		out.reserve(length);

		size_t pos = 0;
		while (pos < length)
		{
			// A lead byte cut off by the terminator or the limit would make the
			// decoder read past the end: emit it as undefined and stop.
			if (kShiftJisLeadKind[text[pos]] == LeadTwoByte && pos + 1 >= length)
			{
				out += static_cast<wchar_t>(ShiftJisUndefinedCode);
				break;
			}
			const ShiftJisChar ch = ShiftJisDecodeChar(reinterpret_cast<const char*>(text + pos));
			out += static_cast<wchar_t>(ch.Code);
			pos += ch.Length;
		}
		return out;
	}
} // namespace

ShiftJisChar ShiftJisDecodeChar(const char* text)
{
	const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
	const uint8_t first = bytes[0];
	switch (kShiftJisLeadKind[first])
	{
		case LeadSingleByte:
			return {kShiftJisSingleByte[first], 1};
		case LeadTwoByte:
			return {kShiftJisRows[kShiftJisRowOfLead[first]][bytes[1]], 2};
		default:
			return {first, 1};
	}
}

wxString ShiftJisToUnicode(const char* text)
{
	return DecodeBounded(reinterpret_cast<const uint8_t*>(text), SIZE_MAX);
}

wxString ShiftJisToUnicodeN(size_t maxBytes, const char* text)
{
	return DecodeBounded(reinterpret_cast<const uint8_t*>(text), maxBytes);
}
