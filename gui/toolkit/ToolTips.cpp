/*
 * Breaks tooltip text to a pixel width, measured in the target window's font, before handing it to
 * the window.
 */
#include "gui/toolkit/ToolTips.h"

#include "gui/toolkit/TextWrapper.h"

#include <wx/display.h>
#include <wx/window.h>

#include <algorithm>

int kvToolTipWrapWidth(int screenWidth)
{
	// A screen 640 wide gives 480; from 800 upwards the limit of 600 applies.
	return std::min(static_cast<int>(screenWidth * 0.75), 600);
}

wxString kvWrapToolTipText(const wxWindow* wind, const wxString& src, int screenWidth)
{
	if (!wind)
		return src;
	kvTextWrapper wrapper;
	wrapper.Wrap(*wind, src, kvToolTipWrapWidth(screenWidth));
	return wrapper.GetResult();
}

wxString kvWrapToolTipText(const wxWindow* wind, const wxString& src)
{
	return kvWrapToolTipText(wind, src, wxDisplay(0u).GetGeometry().GetWidth());
}

void kvSetToolTip(wxWindow* wind, const wxString& src)
{
	if (!wind)
		return;
	wind->SetToolTip(kvWrapToolTipText(wind, src));
}
