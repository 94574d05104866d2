#pragma once

// Tool tips wrapped by the program like its other explanatory texts.

#include <wx/string.h>

class wxWindow;

// The widest a tool tip gets on a screen this wide: 75% of it, at most 600.
int kvToolTipWrapWidth(int screenWidth);

// The text wrapped for a tool tip of the window on the primary screen (or on
// a screen of the given width); without a window the text is unchanged.
wxString kvWrapToolTipText(const wxWindow* wind, const wxString& src);
wxString kvWrapToolTipText(const wxWindow* wind, const wxString& src, int screenWidth);

// Sets the window's wrapped tool tip; nothing for a null window.
void kvSetToolTip(wxWindow* wind, const wxString& src);
