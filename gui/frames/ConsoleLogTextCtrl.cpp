#include "gui/frames/ConsoleLogTextCtrl.h"

#include <wx/event.h>

ConsoleLogTextCtrl::ConsoleLogTextCtrl(wxWindow* parent)
	: wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
		  wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxBORDER_THEME, wxDefaultValidator, L"text")
{
}

void ConsoleLogTextCtrl::WriteText(const wxString& text)
{
	wxEventBlocker noTextEvents(this, wxEVT_TEXT);
	wxTextCtrl::WriteText(text);
}

void ConsoleLogTextCtrl::ScrollToEnd()
{
	ShowPosition(GetLastPosition());
}
