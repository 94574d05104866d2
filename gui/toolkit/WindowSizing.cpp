#include "gui/toolkit/WindowSizing.h"

#include <wx/control.h>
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
	// Wide enough for the given number of zeros plus extra pixels, and for
	// what the toolkit draws around that much text: the field's frame and
	// padding, and a spin control's buttons (two of them side by side on
	// GTK3, wider than the extra allows).
	void FitWidthToText(wxWindow* win, int zeros, int extra)
	{
		if (!win)
			return;
		const int text = win->GetTextExtent(wxString(wxT('0'), zeros)).GetWidth();
		int width = text + extra;
		if (wxControl* control = dynamic_cast<wxControl*>(win))
			width = std::max(width, control->GetSizeFromTextSize(text).GetWidth());
		win->SetMinSize(wxSize(width, -1));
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
