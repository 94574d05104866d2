#pragma once

// Pictures of a dialog for the user's documentation: what the screen shows
// of the window, frame included (a bare window where no window manager draws
// one), copied from the screen because GTK window contexts are no reliable
// source to copy from.

#include <wx/bitmap.h>
#include <wx/string.h>

class wxWindow;

wxBitmap CaptureWindowFromScreen(const wxWindow& window);

// Writes the picture as a PNG file; false when the image writer failed.
bool SaveScreenshot(const wxBitmap& picture, const wxString& path);
