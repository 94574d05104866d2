/*
 * Builds each line one character at a time and remembers the last place it could be broken. When
 * the line measures too wide, it is output up to that place and the scan goes back there, so the
 * characters after it are added again to the next line. Finished lines and the breaks between them
 * go to two virtual methods. The end-of-line flag and the line count outlast a call, so a second
 * Wrap on the same object continues the output on a new line.
 */
#include "gui/toolkit/TextWrapper.h"

#include <wx/window.h>

#include <algorithm>
#include <iterator>

namespace
{
	struct CodeRange
	{
		unsigned first, last; // bounds included
	};

	const CodeRange s_cjkRanges[] = {
		{0x2E80, 0x2EFE}, {0x2F00, 0x2FDE}, {0x3000, 0x303E}, {0x3040, 0x309F},
		{0x30A0, 0x30FF}, {0x3190, 0x319E}, {0x31C0, 0x31EE}, {0x3400, 0x4DBE},
		{0x4E00, 0x9FCE}, {0xAC00, 0xD7AE}, {0xF900, 0xFAFE}, {0xFF00, 0xFFEE},
		{0x20000, 0x2A6DE}};

	// Closing quotes and brackets, the ideographic comma and full stop, the
	// iteration marks, small kana, the middle dot and prolonged sound mark,
	// and full-width closing punctuation. Sorted.
	const unsigned s_noBreakBefore[] = {
		0x2019, 0x201D, 0x2026, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F,
		0x3011, 0x3015, 0x3017, 0x301B, 0x301C, 0x301E, 0x3041, 0x3043, 0x3045, 0x3047,
		0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x309D, 0x309E, 0x30A1, 0x30A3,
		0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6,
		0x30FB, 0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF09, 0xFF0C, 0xFF0D, 0xFF0E, 0xFF1A,
		0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF64, 0xFF65};

	// Opening quotes and brackets. Sorted.
	const unsigned s_noBreakAfter[] = {
		0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
		0x3014, 0x3016, 0x301A, 0x301D, 0xFF08, 0xFF3B, 0xFF5B};

	// The search is binary: an entry added out of order could make it miss characters.
	template <size_t N>
	bool InSortedList(const unsigned (&list)[N], wxUniChar ch)
	{
		return std::binary_search(std::begin(list), std::end(list), static_cast<unsigned>(ch.GetValue()));
	}
} // namespace

kvTextWrapperBase::kvTextWrapperBase(const wxString& indent)
	: m_eol(false)
	, m_linecount(0)
	, m_indent(indent)
{
}

bool kvTextWrapperBase::IsCJK(wxUniChar ch)
{
	// The first range starts at this bound, so most Latin text skips the loop; a lower range would
	// need the bound lowered as well.
	const unsigned code = ch.GetValue();
	if (code < 0x2E80)
		return false;
	for (const CodeRange& range : s_cjkRanges)
		if (code >= range.first && code <= range.last)
			return true;
	return false;
}

bool kvTextWrapperBase::NoBreakBefore(wxUniChar ch) { return InSortedList(s_noBreakBefore, ch); }

bool kvTextWrapperBase::NoBreakAfter(wxUniChar ch) { return InSortedList(s_noBreakAfter, ch); }

bool kvTextWrapperBase::IsBreakPosition(const wxString& text, size_t pos, size_t lineStart) const
{
	const wxUniChar ch = text[pos];
	// The break falls before the character at pos, so both neighbours matter: this one must be
	// allowed to begin a line and the previous one to end it. The lineStart test also keeps pos -
	// 1 from reaching before the text.
	if (IsCJK(ch))
		return !NoBreakBefore(ch) && (pos == lineStart || !NoBreakAfter(text[pos - 1]));
	return ch == wxT(' ') || ch == wxT(',') || ch == wxT('/');
}

kvTextWrapperBase& kvTextWrapperBase::Wrap(const wxWindow* win, const wxString& text, int width)
{
	if (win)
		Wrap(*win, text, width);
	return *this;
}

kvTextWrapperBase& kvTextWrapperBase::Wrap(const wxWindow& win, const wxString& text, int width)
{
	return Wrap([&win](const wxString& line) { return win.GetTextExtent(line).GetWidth(); }, text, width);
}

kvTextWrapperBase& kvTextWrapperBase::Wrap(const TextMeasure& measure, const wxString& text, int width)
{
	if (text.IsEmpty())
		return *this;

	const size_t length = text.length();
	wxString curline;
	size_t prefixLength = 0; // the indent at the front of curline
	size_t lineStart = 0;
	bool hasBreak = false;
	size_t breakPos = 0;
	bool wasWrapped = false;

	size_t pos = 0;
	for (;;)
	{
		if (m_eol)
		{
			OnNewLine();
			m_eol = false;
			// Only the continuation of a wrapped line is indented; after a line feed in the text
			// the line starts bare.
			curline = wasWrapped ? m_indent : wxString();
			prefixLength = curline.length();
			hasBreak = false;
			lineStart = pos;
		}

		if (pos == length || text[pos] == wxT('\n'))
		{
			wasWrapped = false;
			OnOutputLine(curline);
			++m_linecount;
			m_eol = true;
			if (pos == length)
				break;
			++pos;
			continue;
		}

		// A break at the line's own start would cut off an empty line and
		// come back to the same place, so it never counts.
		if (pos > lineStart && IsBreakPosition(text, pos, lineStart))
		{
			hasBreak = true;
			breakPos = pos;
		}

		curline += text[pos];

		// At one pixel per character and width 6, "aaa bbb" is too wide at its last letter, so
		// "aaa" is output and the scan resumes at the first "b". A word without a break position
		// is never cut: it overflows until the next one turns up.
		if (width >= 0 && hasBreak && measure(curline) > width)
		{
			wasWrapped = true;
			// breakPos counts in the text while curline also holds the indent, so the indent's
			// length is added back.
			OnOutputLine(curline.Left(prefixLength + (breakPos - lineStart)));
			++m_linecount;
			m_eol = true;
			pos = breakPos;
			if (text[pos] == wxT(' '))
				++pos;
			continue;
		}
		++pos;
	}
	return *this;
}
