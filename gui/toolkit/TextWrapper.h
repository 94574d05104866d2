#pragma once

// Breaks text into lines that fit a pixel width. Latin text breaks at spaces,
// commas and slashes; Chinese, Japanese and Korean text may break between any
// two ideographs except before closing punctuation and small kana and after
// opening brackets. Text is measured through a function, so the wrapper also
// runs without a display.

#include <wx/string.h>

#include <functional>

class wxWindow;

// The output side: receives the finished lines.
class kvTextWrapperBase
{
public:
	// Width in pixels of a line of text.
	typedef std::function<int(const wxString&)> TextMeasure;

protected:
	bool m_eol; // a line was output; the next one starts with OnNewLine
	int m_linecount;
	wxString m_indent; // starts every line that continues a wrapped one

public:
	explicit kvTextWrapperBase(const wxString& indent = wxEmptyString);
	virtual ~kvTextWrapperBase() = default;

	// Measured in the window's font; a null window does nothing.
	kvTextWrapperBase& Wrap(const wxWindow* win, const wxString& text, int width);
	kvTextWrapperBase& Wrap(const wxWindow& win, const wxString& text, int width);
	// A negative width never wraps.
	kvTextWrapperBase& Wrap(const TextMeasure& measure, const wxString& text, int width);

	int GetLineCount() const { return m_linecount; }

	static bool IsCJK(wxUniChar ch);
	static bool NoBreakBefore(wxUniChar ch); // may not begin a line
	static bool NoBreakAfter(wxUniChar ch);  // may not end a line

protected:
	virtual void OnOutputLine(const wxString& line) { (void)line; }
	virtual void OnNewLine() {}

private:
	bool IsBreakPosition(const wxString& text, size_t pos, size_t lineStart) const;
};

// Collects the lines joined by line feeds, without a trailing one.
class kvTextWrapper : public kvTextWrapperBase
{
protected:
	wxString m_text;

public:
	explicit kvTextWrapper(const wxString& indent = wxEmptyString)
		: kvTextWrapperBase(indent)
	{
	}

	const wxString& GetResult() const { return m_text; }

protected:
	void OnOutputLine(const wxString& line) override { m_text += line; }
	void OnNewLine() override { m_text += wxT('\n'); }
};
