#pragma once

// The spacing of the page icons in a settings dialog's list book: the width
// shared out among the pages, and room for the icon and its label below.

#include <cstddef>

#include <wx/gdicmn.h>

class wxListbook;

// Horizontal: width / pages - 4 (unsigned, kept to 16 bits); vertical: the
// icon size + 32. Zero pages give (0, 0).
wxSize ComputeListbookIconSpacing(unsigned width, size_t pageCount, int imageSize);

// The GTK list book lays its icons out itself and offers no spacing call, so
// the spacing is computed (from the settings' icon size) and answered, but
// not applied. (0, 0) for no book or an empty one.
wxSize UpdateListbookIconSpacing(wxListbook* book, int width);
