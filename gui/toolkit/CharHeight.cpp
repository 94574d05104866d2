#include "gui/toolkit/CharHeight.h"

#include <wx/dcclient.h>
#include <wx/window.h>

int kvGetCharHeight(const wxWindow* window)
{
	if (!window)
		return 0;
	// Measured on a device context: windows override GetCharHeight with this.
	wxClientDC dc(const_cast<wxWindow*>(window));
	dc.SetFont(window->GetFont());
	return dc.GetFontMetrics().height + 1;
}
