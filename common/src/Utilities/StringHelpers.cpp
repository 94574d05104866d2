/*
 * Converts wxString to and from UTF-8 text, points, sizes, rectangles, lists, assignment lines and
 * 128-bit values. The TryParse functions share ParsePair and ParseNextInt, which draw pieces from
 * one tokenizer, so its position carries over from number to number. They set dest to the full
 * result or to the default, never to a partly read value.
 */
#include "Utilities/StringHelpers.h"

#include "Utilities/FastFormatString.h"

#include <wx/intl.h>
#include <wx/tokenzr.h>

wxString StringFromUtf8(const char* src)
{
	if (src == nullptr)
		return wxString();
	return wxString::FromUTF8(src);
}

wxString StringFromUtf8(const std::string& src)
{
	// Passing c_str means the conversion ends at the first zero byte, even if src is longer.
	return wxString::FromUTF8(src.c_str());
}

wxString GetTranslatedString(const wxChar* msg)
{
	if (msg == nullptr)
		return wxString();
	// Without an active catalogue the toolkit hands the text back unchanged.
	return wxGetTranslation(msg);
}

// --------------------------------------------------------------------------------------
//  Points, sizes and rectangles
// --------------------------------------------------------------------------------------
wxString PointToString(const wxPoint& src, const wxString& separator)
{
	return wxString::Format(L"%d%s%d", src.x, separator, src.y);
}

wxString SizeToString(const wxSize& src, const wxString& separator)
{
	return wxString::Format(L"%d%s%d", src.GetWidth(), separator, src.GetHeight());
}

wxString RectToString(const wxRect& src, const wxString& separator)
{
	return wxString::Format(L"%d%s%d%s%d%s%d", src.x, separator, src.y, separator, src.width, separator,
		src.height);
}

namespace
{
	// The next piece as a whole signed 32-bit decimal number.
	bool ParseNextInt(wxStringTokenizer& parts, int& dest)
	{
		if (!parts.HasMoreTokens())
			return false;
		const wxString piece = parts.GetNextToken();
		long value = 0;
		// ToLong accepts a piece just when all of it is a number, so "12px" fails.
		if (piece.IsEmpty() || !piece.ToLong(&value))
			return false;
		// long has 64 bits on some platforms, so the range is checked before the cast can cut the
		// value.
		if (value < INT32_MIN || value > INT32_MAX)
			return false;
		dest = static_cast<int>(value);
		return true;
	}

	bool ParsePair(wxStringTokenizer& parts, int& first, int& second)
	{
		// Locals keep first and second untouched when the second number fails.
		int a, b;
		if (!ParseNextInt(parts, a) || !ParseNextInt(parts, b))
			return false;
		first = a;
		second = b;
		return true;
	}
} // namespace

bool TryParsePoint(wxPoint& dest, const wxString& src, const wxPoint& defval, const wxString& separators)
{
	wxStringTokenizer parts(src, separators);
	wxPoint result;
	// Pieces after the second are not looked at, so "1,2,3" still parses as 1 and 2.
	const bool ok = ParsePair(parts, result.x, result.y);
	dest = ok ? result : defval;
	return ok;
}

bool TryParseSize(wxSize& dest, const wxString& src, const wxSize& defval, const wxString& separators)
{
	wxStringTokenizer parts(src, separators);
	wxSize result;
	const bool ok = ParsePair(parts, result.x, result.y);
	dest = ok ? result : defval;
	return ok;
}

bool TryParseRect(wxRect& dest, const wxString& src, const wxRect& defval, const wxString& separators)
{
	wxStringTokenizer parts(src, separators);
	wxRect result;
	// The && keeps the order x, y, width, height, the same as RectToString writes.
	const bool ok = ParsePair(parts, result.x, result.y) && ParsePair(parts, result.width, result.height);
	dest = ok ? result : defval;
	return ok;
}

// --------------------------------------------------------------------------------------
//  Lists of texts
// --------------------------------------------------------------------------------------
wxString JoinStrings(const wxArrayString& src, const wxString& separator)
{
	wxString dest;
	for (const wxString& item : src)
	{
		// Skipping empty items avoids doubled separators: "a", "", "b" joined with "," give "a,b".
		if (item.IsEmpty())
			continue;
		if (!dest.IsEmpty())
			dest += separator;
		dest += item;
	}
	return dest;
}

wxString JoinTextList(const wxChar* const* src, const wxString& separator)
{
	wxString dest;
	if (src == nullptr)
		return dest;
	// The list must end with a null pointer, as nothing else stops the loop.
	for (; *src != nullptr; ++src)
	{
		if (**src == 0)
			continue;
		if (!dest.IsEmpty())
			dest += separator;
		dest += *src;
	}
	return dest;
}

void SplitString(wxArrayString& dest, const wxString& src, const wxString& delims)
{
	// Empty pieces are kept, including a last one: "a,,b," adds "a", "", "b" and "". They are
	// added behind whatever dest already holds.
	wxStringTokenizer parts(src, delims, wxTOKEN_RET_EMPTY_ALL);
	while (parts.HasMoreTokens())
		dest.Add(parts.GetNextToken());
}

// --------------------------------------------------------------------------------------
//  key = value lines
// --------------------------------------------------------------------------------------
bool ParseAssignmentLine(const wxString& src, wxString& ldest, wxString& rdest)
{
	// Tested before any trimming, so a comment marker counts only at the very start; the outputs
	// then stay as they were.
	if (src.StartsWith(L"--") || src.StartsWith(L"//") || src.StartsWith(L";"))
		return false;

	// The first '=' splits, so "a = b=c" gives "a" and "b=c". A line without one still succeeds,
	// with all of it on the left and an empty right side.
	const int eq = src.Find(L'=');
	if (eq == wxNOT_FOUND)
	{
		ldest = src;
		rdest.clear();
	}
	else
	{
		ldest = src.Left(eq);
		rdest = src.Mid(eq + 1);
	}
	ldest.Trim(true).Trim(false);
	rdest.Trim(true).Trim(false);
	return true;
}

ParsedAssignment::ParsedAssignment(const wxString& src)
	: isAssignment(false)
{
	// True for every line that is no comment, with or without an '='.
	isAssignment = ParseAssignmentLine(src, lvalue, rvalue);
}

// --------------------------------------------------------------------------------------
//  128-bit values
// --------------------------------------------------------------------------------------
wxString u128ToString(const uint32_t* words)
{
	// Reads four words and prints words[0] leftmost, each padded to eight hex digits.
	return wxString::Format(L"0x%08X.%08X.%08X.%08X", words[0], words[1], words[2], words[3]);
}

void u128ToString(const uint32_t* words, FastFormatNarrowString& dest)
{
	dest.Write("0x%08X.%08X.%08X.%08X", words[0], words[1], words[2], words[3]);
}
