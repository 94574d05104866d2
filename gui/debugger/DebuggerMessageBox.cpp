/*
 * Breaks a message into lines that fit the screen before wxMessageBox shows it: kvTextWrapper
 * makes the first breaks, and a second pass cuts whatever is still too wide, character by
 * character.
 */
#include "gui/debugger/DebuggerMessageBox.h"

#include "gui/toolkit/ToolTips.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

wxString WrapMessageText(const kvTextWrapperBase::TextMeasure& measure, const wxString& text, int width)
{
	kvTextWrapper wrapper;
	wrapper.Wrap(measure, text, width);
	const wxString wrapped = wrapper.GetResult();
	wxString out, line;
	for (size_t pos = 0; pos <= wrapped.length(); ++pos)
	{
		// The loop runs one position past the end to flush the last line, which gets no line feed;
		// testing pos first keeps wrapped[pos] in range.
		if (pos == wrapped.length() || wrapped[pos] == L'\n')
		{
			out += line;
			if (pos != wrapped.length())
				out += L'\n';
			line.clear();
			continue;
		}
		// A line still too wide is one long word: it continues on the next line.
		if (!line.empty() && measure(line + wrapped[pos]) > width)
		{
			out += line + L'\n';
			line.clear();
		}
		line += wrapped[pos];
	}
	return out;
}

void ShowDebuggerError(const wxString& text, const wxString& caption, wxWindow* parent)
{
	// Without a parent, or with one on no display, display 0 gives the width.
	const int found = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
	const int screenWidth = wxDisplay(found == wxNOT_FOUND ? 0u : unsigned(found)).GetGeometry().GetWidth();
	wxWindow* measureIn = parent;
	if (!measureIn && wxTheApp)
		measureIn = wxTheApp->GetTopWindow();
	wxString shown = text;
	if (measureIn)
		shown = WrapMessageText([measureIn](const wxString& line) { return measureIn->GetTextExtent(line).GetWidth(); },
			text, kvToolTipWrapWidth(screenWidth));
	wxMessageBox(shown, caption, wxOK | wxICON_ERROR, parent);
}
