#pragma once

// The debugger's error boxes: the text (which may hold whatever the user
// typed, however long) wrapped to fit the screen before the box shows it.

#include "gui/toolkit/TextWrapper.h"

#include <wx/string.h>

class wxWindow;

// The text in lines of at most width pixels: broken at spaces, commas and
// slashes as the program's other texts are, and a word wider than a line
// cut wherever it reaches the width.
wxString WrapMessageText(const kvTextWrapperBase::TextMeasure& measure, const wxString& text, int width);

// wxMessageBox with the text wrapped to the screen the parent (or the main
// display) is on.
void ShowDebuggerError(const wxString& text, const wxString& caption, wxWindow* parent);
