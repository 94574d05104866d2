/*
 * Stateless helpers over wxWidgets for fonts, application texts, screen bounds and simulated
 * clicks.
 */
#include "gui/toolkit/GuiUtilities.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/window.h>

wxFont MakeFixedFont(int pointSize, wxFontWeight weight)
{
	return wxFont(pointSize, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, weight, false, L"DejaVu Sans Mono");
}

wxString kvGetAppName() { return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(); }

wxString kvGetTranslation(const wxChar* text) { return wxGetTranslation(text); }

wxRect GetScreenRect()
{
	const wxRect geometry = wxDisplay(0u).GetGeometry();
	return wxRect(0, 0, geometry.GetWidth(), geometry.GetHeight());
}

bool kvIsVisibleOnScreen(const wxWindow* window, const wxPoint& pos)
{
	if (!window)
		return false;
	// The whole strip must fit: on a 1920 x 1080 display a window 400 wide passes at x = 1520 but
	// not at 1521, and y may be at most 1048.
	return GetScreenRect().Contains(wxRect(pos, wxSize(window->GetSize().GetWidth(), 32)));
}

bool kvPressButton(wxWindow& window, int buttonId)
{
	wxWindow* button = window.FindWindow(buttonId);
	if (!button)
		return false;
	wxCommandEvent click(wxEVT_BUTTON, buttonId);
	click.SetEventObject(button);
	// Handled before this returns; the result tells only that the button was found, not that a
	// handler took the click.
	button->GetEventHandler()->ProcessEvent(click);
	return true;
}
