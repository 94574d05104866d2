#pragma once

// Small services of the GUI: the program's fixed-width font, its name, the
// translation of a text, the screen rectangle a window must stay in, and a
// button pressed from code.

#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

// A fixed-width font at the point size: "DejaVu Sans Mono", or whichever
// monospace face the system has.
wxFont MakeFixedFont(int pointSize, wxFontWeight weight = wxFONTWEIGHT_NORMAL);

// The application's display name ("KOLVO"); empty without an application.
wxString kvGetAppName();

// The current language catalogue's translation, or the text itself.
wxString kvGetTranslation(const wxChar* text);

// (0, 0, width, height) of the primary display.
wxRect GetScreenRect();

// Whether a strip 32 pixels high and as wide as the window, placed at pos,
// lies wholly on the primary display; false for no window.
bool kvIsVisibleOnScreen(const wxWindow* window, const wxPoint& pos);

// Has the button with this id below the window handle a click as if the user
// pressed it; false when there is no such window.
bool kvPressButton(wxWindow& window, int buttonId);
