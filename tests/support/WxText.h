#pragma once

// The tests hold paths and texts as UTF-8 std::strings; the program takes wxStrings.

#include <wx/string.h>

#include <string>

namespace KvTest
{
	inline wxString Wx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
} // namespace KvTest
