// Reading and splitting text files from outside.

#include "system/TextLines.h"

#include "Utilities/HostFiles.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace
{
	// Surrogates D800 to DFFF and values above 10FFFF are no characters of their own and have no
	// valid UTF-8 form.
	bool IsScalarValue(uint32_t c)
	{
		return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
	}

	// Decoded UTF-8 that holds only Unicode scalar values (no encoded surrogates).
	bool DecodeUtf8(const std::string& bytes, wxString& out)
	{
		// FromUTF8 gives an empty string for invalid input; DecodeLine passes at least one byte,
		// so empty here means a failed decode.
		out = wxString::FromUTF8(bytes.data(), bytes.size());
		if (out.empty())
			return false;
		for (wxUniChar c : out)
			if (!IsScalarValue((uint32_t)c.GetValue()))
				return false;
		return true;
	}

	wxString DecodeLine(const std::string& bytes)
	{
		bool high = false;
		// Read as unsigned char, because a signed char above 7F would be negative and never pass
		// the test.
		for (unsigned char c : bytes)
			high |= c > 0x7F;
		wxString utf8;
		if (high && DecodeUtf8(bytes, utf8))
			return utf8;
		// Each byte becomes the character of the same number: a lone E9 is invalid UTF-8 and turns
		// into U+00E9, the same character that C3 A9 decodes to above.
		wxString text;
		text.reserve(bytes.size());
		for (unsigned char c : bytes)
			text += (wxUniChar)(unsigned)c;
		return text;
	}
} // namespace

// "a\r\n\nb" gives "a", an empty line and "b"; "a\n" gives just "a". A carriage return is dropped
// anywhere in the line, not only before the line feed.
bool TextLineReader::Next(wxString& line)
{
	if (m_at == m_end)
		return false;
	m_bytes.clear();
	bool ended = false;
	while (m_at != m_end && !ended)
	{
		const char c = *m_at++;
		ended = c == '\n';
		if (!ended && c != '\r')
			m_bytes += c;
	}
	// What follows the last line feed is a line only when it holds something.
	if (!ended && m_bytes.empty())
		return false;
	line = DecodeLine(m_bytes);
	return true;
}

std::vector<wxString> SplitTextLines(const char* data, size_t size)
{
	std::vector<wxString> lines;
	TextLineReader reader(data, size);
	for (wxString line; reader.Next(line);)
		lines.push_back(line);
	return lines;
}

std::string ToUtf8Text(const wxString& text)
{
	std::string out;
	out.reserve(text.length());
	for (wxUniChar ch : text)
	{
		uint32_t c = (uint32_t)ch.GetValue();
		if (!IsScalarValue(c))
			c = 0xFFFD;
		// The value's size picks one to four bytes, each after the first carrying six bits. U+20AC
		// takes three: 20AC >> 12 is 2, giving E2, then 82 and AC.
		if (c < 0x80)
			out += (char)c;
		else if (c < 0x800)
		{
			out += (char)(0xC0 | c >> 6);
			out += (char)(0x80 | (c & 0x3F));
		}
		else if (c < 0x10000)
		{
			out += (char)(0xE0 | c >> 12);
			out += (char)(0x80 | ((c >> 6) & 0x3F));
			out += (char)(0x80 | (c & 0x3F));
		}
		else
		{
			out += (char)(0xF0 | c >> 18);
			out += (char)(0x80 | ((c >> 12) & 0x3F));
			out += (char)(0x80 | ((c >> 6) & 0x3F));
			out += (char)(0x80 | (c & 0x3F));
		}
	}
	return out;
}

TextFileRead ReadTextFile(const wxString& path, std::string& out)
{
	// A FIFO or device at the name would block or never end: regular files only.
	std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(HostFiles::OpenRegularFile(std::string(path.fn_str())), std::fclose);
	if (!file)
		return TextFileRead::CannotRead;
	struct stat st;
	if (::fstat(fileno(file.get()), &st) != 0)
		return TextFileRead::CannotRead;
	// Checked before the resize, so an oversized file costs no memory; one of exactly
	// TextFileMaxBytes is still read.
	if (uint64_t(st.st_size) > TextFileMaxBytes)
		return TextFileRead::TooLarge;
	out.resize(size_t(st.st_size));
	// A file that shrank since fstat reads short and fails, leaving `out` resized, so its content
	// counts only with Ok. An empty file skips the read and is Ok.
	if (!out.empty() && std::fread(&out[0], 1, out.size(), file.get()) != out.size())
		return TextFileRead::CannotRead;
	return TextFileRead::Ok;
}
