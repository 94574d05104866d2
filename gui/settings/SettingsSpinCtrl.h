#pragma once

// The spin controls of the settings pages: window name "wxSpinCtrl", wide
// enough for seven digits, starting at 0 within the range.

class wxSpinCtrl;
class wxWindow;

wxSpinCtrl* kvNewSettingsSpinCtrl(wxWindow* parent, int minValue, int maxValue);
