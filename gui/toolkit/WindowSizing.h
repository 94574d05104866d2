#pragma once

// Minimum sizes of windows and of the controls of settings panels.

#include <wx/string.h>

class wxWindow;
class wxTextCtrl;

// Sets the window's minimum width (height kept) and, when it has a sizer, the
// sizer's, with the larger of the two minimum heights. The same for heights.
void kvSetMinWidth(wxWindow& window, int width);
void kvSetMinHeight(wxWindow& window, int height);

// Minimum width for this many digits (no minimum height).
void kvFitWidthToDigits(wxWindow* win, int digits);
void kvFitSpinCtrlWidth(wxWindow* win);

// An empty text control named "text" sized for the digits; style 0 or
// wxTE_RIGHT.
wxTextCtrl* kvNewNumericTextCtrl(wxWindow* parent, int digits, long flags = 0);
