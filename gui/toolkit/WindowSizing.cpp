#include "gui/toolkit/WindowSizing.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

void kvSetMinWidth(wxWindow& window, int width)
{
	window.SetMinSize(wxSize(width, window.GetMinHeight()));
	if (wxSizer* sizer = window.GetSizer())
		sizer->SetMinSize(wxSize(width, std::max(window.GetMinHeight(), sizer->GetMinSize().GetHeight())));
}

void kvSetMinHeight(wxWindow& window, int height)
{
	window.SetMinSize(wxSize(window.GetMinWidth(), height));
	if (wxSizer* sizer = window.GetSizer())
		sizer->SetMinSize(wxSize(std::max(window.GetMinWidth(), sizer->GetMinSize().GetWidth()), height));
}

namespace
{
	void FitWidthToText(wxWindow* win, int zeros, int extra)
	{
		if (!win)
			return;
		win->SetMinSize(wxSize(win->GetTextExtent(wxString(wxT('0'), zeros)).GetWidth() + extra, -1));
	}
} // namespace

void kvFitWidthToDigits(wxWindow* win, int digits) { FitWidthToText(win, digits + 1, 10); }

void kvFitSpinCtrlWidth(wxWindow* win) { FitWidthToText(win, 7, 28); }

wxTextCtrl* kvNewNumericTextCtrl(wxWindow* parent, int digits, long flags)
{
	wxTextCtrl* ctrl = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, flags,
		wxDefaultValidator, wxT("text"));
	kvFitWidthToDigits(ctrl, digits);
	return ctrl;
}
