// Reading and splitting text files from outside.

#include "system/TextLines.h"

#include <wx/ffile.h>
#include <wx/log.h>

namespace
{
	wxString DecodeLine(const std::string& bytes)
	{
		bool high = false;
		for (unsigned char c : bytes)
			high |= c > 0x7F;
		if (high)
		{
			const wxString utf8 = wxString::FromUTF8(bytes.data(), bytes.size());
			if (!utf8.empty())
				return utf8;
		}
		wxString text;
		text.reserve(bytes.size());
		for (unsigned char c : bytes)
			text += (wxUniChar)(unsigned)c;
		return text;
	}
} // namespace

std::vector<wxString> SplitTextLines(const char* data, size_t size)
{
	std::vector<wxString> lines;
	std::string line;
	for (size_t i = 0; i < size; ++i)
	{
		const char c = data[i];
		if (c == '\n')
		{
			lines.push_back(DecodeLine(line));
			line.clear();
		}
		else if (c != '\r')
			line += c;
	}
	if (!line.empty())
		lines.push_back(DecodeLine(line));
	return lines;
}

bool ReadTextFile(const wxString& path, std::string& out)
{
	wxLogNull noLog;
	wxFFile file(path, "rb");
	if (!file.IsOpened())
		return false;
	const wxFileOffset length = file.Length();
	if (length < 0 || (uint64_t)length > TextFileMaxBytes)
		return false;
	out.resize((size_t)length);
	if (length && file.Read(&out[0], (size_t)length) != (size_t)length)
		return false;
	return true;
}
