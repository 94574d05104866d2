#pragma once

// Where the GS panel sits in its frame's client area: the picture at the
// chosen aspect ratio, zoomed (zoom 0 fills the area, cutting the sides or the
// top and bottom off), stretched vertically and moved by the offsets.

#include <wx/gdicmn.h>

struct GSWindowOptions;

// False, with rect untouched, for a client area without width or height
// (a minimised frame).
bool ComputeGsPanelRect(const wxSize& client, const GSWindowOptions& options, wxRect& rect);
