/*
 * Creates a range-limited spin control for a settings page and fits its width; the parent window
 * owns it.
 */
#include "gui/settings/SettingsSpinCtrl.h"

#include "gui/toolkit/WindowSizing.h"

#include <wx/spinctrl.h>

wxSpinCtrl* kvNewSettingsSpinCtrl(wxWindow* parent, int minValue, int maxValue)
{
	wxSpinCtrl* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
		wxSP_ARROW_KEYS, minValue, maxValue, 0, wxT("wxSpinCtrl"));
	kvFitSpinCtrlWidth(spin);
	return spin;
}
