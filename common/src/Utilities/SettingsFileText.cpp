#include "Utilities/SettingsFileText.h"

#include <cstdint>
#include <cwctype>
#include <map>

namespace
{
	void AppendUtf8(std::string& out, uint32_t c)
	{
		if (c < 0x80)
			out += char(c);
		else if (c < 0x800)
		{
			out += char(0xC0 | (c >> 6));
			out += char(0x80 | (c & 0x3F));
		}
		else if (c < 0x10000)
		{
			out += char(0xE0 | (c >> 12));
			out += char(0x80 | ((c >> 6) & 0x3F));
			out += char(0x80 | (c & 0x3F));
		}
		else
		{
			out += char(0xF0 | (c >> 18));
			out += char(0x80 | ((c >> 12) & 0x3F));
			out += char(0x80 | ((c >> 6) & 0x3F));
			out += char(0x80 | (c & 0x3F));
		}
	}

	std::string Utf16ToUtf8(const std::string& bytes, size_t start, bool bigEndian)
	{
		const auto unit = [&](size_t i) {
			const uint8_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
			return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
		};
		const uint32_t Replacement = 0xFFFD;
		std::string out;
		out.reserve(bytes.size() / 2);
		size_t i = start;
		while (i + 1 < bytes.size())
		{
			uint32_t c = unit(i);
			i += 2;
			if (c >= 0xD800 && c < 0xDC00)
			{
				const uint32_t low = i + 1 < bytes.size() ? unit(i) : 0;
				if (low >= 0xDC00 && low < 0xE000)
				{
					c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
					i += 2;
				}
				else
					c = Replacement;
			}
			else if (c >= 0xDC00 && c < 0xE000)
				c = Replacement;
			AppendUtf8(out, c);
		}
		if (i < bytes.size())
			AppendUtf8(out, Replacement);
		return out;
	}

	// The code points of UTF-8 text; false when it is not valid UTF-8.
	bool DecodeUtf8(const std::string& s, std::u32string& out)
	{
		out.clear();
		for (size_t i = 0; i < s.size();)
		{
			const uint8_t b = uint8_t(s[i]);
			const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1
				: (b & 0xF0) == 0xE0                            ? 2
				: (b & 0xF8) == 0xF0                            ? 3
																: -1;
			if (extra < 0 || i + size_t(extra) >= s.size())
				return false;
			uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
			for (int k = 1; k <= extra; ++k)
			{
				const uint8_t next = uint8_t(s[i + k]);
				if ((next & 0xC0) != 0x80)
					return false;
				c = c << 6 | (next & 0x3F);
			}
			const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
			if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
				return false;
			out += char32_t(c);
			i += size_t(extra) + 1;
		}
		return true;
	}

	// The reader compares group and entry names without case (towlower, as
	// its own comparison does): equal names must be found equal here too.
	std::string Folded(const std::string& utf8)
	{
		std::u32string points;
		DecodeUtf8(utf8, points);
		std::string out;
		for (char32_t c : points)
			AppendUtf8(out, uint32_t(std::towlower(wint_t(c))));
		return out;
	}

	// Text that is not UTF-8 is read as Latin-1 and handed on as UTF-8, so the
	// reader and the checks here see the same characters.
	std::string AsUtf8Text(const std::string& text)
	{
		std::u32string points;
		if (DecodeUtf8(text, points))
			return text;
		std::string out;
		out.reserve(text.size() * 2);
		for (char c : text)
			AppendUtf8(out, uint8_t(c));
		return out;
	}

	// What the toolkit's reader skips around names and values: it trims with
	// isspace, so a name of vertical tabs or form feeds is as empty as one of
	// spaces.
	bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

	// The toolkit's reader ends a line at "\r\n", "\n" and a lone "\r" alike:
	// the lines here must be its lines.
	std::string WithNewlineBreaks(const std::string& text)
	{
		std::string out;
		out.reserve(text.size());
		for (size_t i = 0; i < text.size(); ++i)
		{
			if (text[i] != '\r')
				out += text[i];
			else if (i + 1 >= text.size() || text[i + 1] != '\n')
				out += '\n';
		}
		return out;
	}

	std::string Trimmed(const std::string& s)
	{
		size_t b = 0, e = s.size();
		while (b < e && IsBlank(s[b]))
			++b;
		while (e > b && IsBlank(s[e - 1]))
			--e;
		return s.substr(b, e - b);
	}

	// The position of the first unescaped stop character, or npos.
	size_t FindUnescaped(const std::string& s, size_t from, char stop)
	{
		for (size_t i = from; i < s.size(); ++i)
		{
			if (s[i] == '\\')
				++i;
			else if (s[i] == stop)
				return i;
		}
		return std::string::npos;
	}

	// The group's path as the reader resolves it: "A//B/./C/.." is "A/B".
	std::string GroupPath(const std::string& name)
	{
		std::vector<std::string> parts;
		size_t start = 0;
		while (start <= name.size())
		{
			size_t end = name.find('/', start);
			if (end == std::string::npos)
				end = name.size();
			const std::string part = name.substr(start, end - start);
			if (part == "..")
			{
				if (!parts.empty())
					parts.pop_back();
			}
			else if (!part.empty() && part != ".")
				parts.push_back(part);
			start = end + 1;
		}
		std::string path;
		for (const std::string& part : parts)
			path += (path.empty() ? "" : "/") + part;
		return path;
	}

	struct Section
	{
		std::string header; // empty for the lines before the first group
		std::vector<std::string> lines;
		std::map<std::string, size_t> keys; // key -> the line it was first given on
	};
} // namespace

std::string SettingsTextAsUtf8(const std::string& bytes)
{
	if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
		return bytes.substr(3);
	if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0)
		return Utf16ToUtf8(bytes, 2, false);
	if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0)
		return Utf16ToUtf8(bytes, 2, true);
	return bytes;
}

std::string CleanSettingsText(const std::string& given, std::vector<std::string>& warnings)
{
	const std::string text = WithNewlineBreaks(AsUtf8Text(given));
	std::vector<Section> sections(1);
	std::map<std::string, size_t> sectionOf{{std::string(), 0}};
	size_t current = 0;

	size_t lineNumber = 0;
	size_t start = 0;
	while (start < text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(start, end - start);
		start = end + 1;
		++lineNumber;
		const std::string where = "line " + std::to_string(lineNumber) + ": ";

		const std::string body = Trimmed(line);
		if (body.empty() || body[0] == ';' || body[0] == '#')
		{
			sections[current].lines.push_back(line);
			continue;
		}
		if (body[0] == '[')
		{
			const size_t close = FindUnescaped(body, 1, ']');
			if (close == std::string::npos)
			{
				warnings.push_back(where + "a group name without its closing ']'; the line is ignored.");
				continue;
			}
			const std::string name = body.substr(1, close - 1);
			const std::string path = Folded(GroupPath(name));
			const auto found = sectionOf.find(path);
			if (found != sectionOf.end())
			{
				warnings.push_back(where + "the group [" + name + "] was already given; its entries join the first one.");
				current = found->second;
				continue;
			}
			current = sections.size();
			sectionOf[path] = current;
			sections.push_back(Section{line, {}, {}});
			continue;
		}

		const size_t equals = FindUnescaped(body, 0, '=');
		if (equals == std::string::npos)
		{
			warnings.push_back(where + "'=' expected; the line is ignored.");
			continue;
		}
		const std::string name = Trimmed(body.substr(0, equals));
		const std::string key = Folded(name);
		if (key.empty())
		{
			warnings.push_back(where + "an entry without a name; the line is ignored.");
			continue;
		}
		Section& section = sections[current];
		const auto given = section.keys.find(key);
		if (given != section.keys.end())
		{
			warnings.push_back(where + "'" + name + "' was already given on line " + std::to_string(given->second) + "; the first value is used.");
			continue;
		}
		section.keys[key] = lineNumber;
		section.lines.push_back(line);
	}

	std::string out;
	out.reserve(text.size());
	for (const Section& section : sections)
	{
		if (!section.header.empty())
			out += section.header + "\n";
		for (const std::string& line : section.lines)
			out += line + "\n";
	}
	return out;
}
