#include "gui/toolkit/CharHeight.h"

#include <wx/window.h>

int kvGetCharHeight(const wxWindow* window)
{
	if (!window)
		return 0;
	return window->GetCharHeight() + 1;
}
