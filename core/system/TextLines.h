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
std::vector<wxString> SplitTextLines(const char* data, size_t size);

// The text as UTF-8; a character that is no Unicode scalar value becomes U+FFFD.
std::string ToUtf8Text(const wxString& text);

// The whole file into `out`; false when it cannot be opened or read, or is
// larger than TextFileMaxBytes.
bool ReadTextFile(const wxString& path, std::string& out);
