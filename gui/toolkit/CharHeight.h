#pragma once

class wxWindow;

// Height of one text line in the window's font (text metrics height plus 1);
// 0 for no window.
int kvGetCharHeight(const wxWindow* window);
