#pragma once

// Small text utilities shared by the whole program: UTF-8 decoding, catalogue
// look-ups, point/size/rectangle texts for the settings files, list
// splitting and joining, key=value line parsing, 128-bit register texts.

#include <cstdint>
#include <cstring>
#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class FastFormatNarrowString;

// Decodes UTF-8; empty for null or for invalid UTF-8.
wxString StringFromUtf8(const char* src);
wxString StringFromUtf8(const std::string& src);

// The text's translation in the current language catalogue, or the text
// itself; empty for null.
wxString GetTranslatedString(const wxChar* msg);

// "x<sep>y", "w<sep>h", "x<sep>y<sep>w<sep>h" in plain decimal.
wxString PointToString(const wxPoint& src, const wxString& separator = L",");
wxString SizeToString(const wxSize& src, const wxString& separator = L",");
wxString RectToString(const wxRect& src, const wxString& separator = L",");

// Parse the texts above. dest gets the parsed value, or defval when any
// needed piece fails to convert; the result tells which. Extra pieces are
// ignored.
bool TryParsePoint(wxPoint& dest, const wxString& src, const wxPoint& defval = wxDefaultPosition,
	const wxString& separators = L",");
bool TryParseSize(wxSize& dest, const wxString& src, const wxSize& defval = wxDefaultSize,
	const wxString& separators = L",");
bool TryParseRect(wxRect& dest, const wxString& src, const wxRect& defval = wxRect(),
	const wxString& separators = L",");

// Joins the non-empty texts with the separator (no doubled separators).
wxString JoinStrings(const wxArrayString& src, const wxString& separator);
// The same over a null-terminated list of C texts.
wxString JoinTextList(const wxChar* const* src, const wxString& separator);

// Appends every piece, empty ones included, to dest: "a,,b," gives a, "", b, "".
void SplitString(wxArrayString& dest, const wxString& src, const wxString& delims);

// One line of a key=value data file. Lines starting with "--", "//" or ";"
// (at the very first character) are comments: false, outputs untouched.
// Otherwise both sides of the first "=" are trimmed into ldest/rdest (rdest
// empty without "=") and the result is true.
bool ParseAssignmentLine(const wxString& src, wxString& ldest, wxString& rdest);

struct ParsedAssignment
{
	wxString lvalue;   // text before the first "=", trimmed
	wxString rvalue;   // text after it, trimmed; empty without "="
	bool isAssignment; // false for a comment line

	explicit ParsedAssignment(const wxString& src);
};

// "0x%08X.%08X.%08X.%08X", lowest-addressed word first.
wxString u128ToString(const uint32_t* words);
void u128ToString(const uint32_t* words, FastFormatNarrowString& dest);

// Any 16-byte value (a register union) in the same form.
template <typename T>
wxString u128ToString(const T& value)
{
	static_assert(sizeof(T) == 16, "u128ToString takes a 128-bit value");
	uint32_t words[4];
	std::memcpy(words, &value, sizeof(words));
	return u128ToString(static_cast<const uint32_t*>(words));
}

template <typename T>
void u128ToString(const T& value, FastFormatNarrowString& dest)
{
	static_assert(sizeof(T) == 16, "u128ToString takes a 128-bit value");
	uint32_t words[4];
	std::memcpy(words, &value, sizeof(words));
	u128ToString(static_cast<const uint32_t*>(words), dest);
}
