/*
 * Copies a window's rectangle from the screen into a bitmap, and writes bitmaps to PNG files.
 */
#include "gui/settings/DialogScreenshot.h"

#include "gui/toolkit/BusyCursor.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/window.h>

wxBitmap CaptureWindowFromScreen(const wxWindow& window)
{
	const wxRect rect = window.GetScreenRect();
	wxBitmap bitmap(rect.GetWidth(), rect.GetHeight());
	wxScreenDC screen;
	wxMemoryDC memory(bitmap);
	memory.Blit(0, 0, rect.GetWidth(), rect.GetHeight(), &screen, rect.GetX(), rect.GetY(), wxCOPY, false);
	// Releases the bitmap from the drawing context before it is handed to the caller.
	memory.SelectObject(wxNullBitmap);
	return bitmap;
}

bool SaveScreenshot(const wxBitmap& picture, const wxString& path)
{
	BusyCursorScope busy(2);
	// Registered once at most; wxImage takes ownership of the handler.
	if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
		wxImage::AddHandler(new wxPNGHandler);
	return picture.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
}
