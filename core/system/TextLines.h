#pragma once

// Lines of the program's text files from outside (the game database, patch
// files): read whole, with a size bound, then split.

#include <cstddef>
#include <string>
#include <vector>
#include <wx/string.h>

// Larger files are refused: nothing of this kind comes near it.
constexpr size_t TextFileMaxBytes = 64u << 20;

// A line ends at a line feed and carriage returns are dropped. A line with
// bytes above 7F is read as UTF-8; any other line (or one that is no valid
// UTF-8) takes each byte as one character.
//
// The lines one at a time, so that a large file is never held as text twice.
class TextLineReader
{
public:
	TextLineReader(const char* data, size_t size)
		: m_at(data)
		, m_end(data + size)
	{
	}
	// The next line into `line`; false at the end of the data.
	bool Next(wxString& line);

private:
	const char* m_at;
	const char* m_end;
	std::string m_bytes;
};

std::vector<wxString> SplitTextLines(const char* data, size_t size);

// The text as UTF-8; a character that is no Unicode scalar value becomes U+FFFD.
std::string ToUtf8Text(const wxString& text);

enum class TextFileRead
{
	Ok,
	CannotRead, // not opened, or a read failed
	TooLarge,   // larger than TextFileMaxBytes
};

// The whole file into `out`.
TextFileRead ReadTextFile(const wxString& path, std::string& out);
