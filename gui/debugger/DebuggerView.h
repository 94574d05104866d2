#pragma once

// What every debugger view shares: the font of the views, the command
// events it sends to the debugger frame, and the drawing layer. A view
// paints only in its paint handler, into a buffered context over a
// background it fills itself; redrawing after an input invalidates the
// window and repaints at once, so nothing flickers and nothing draws
// outside a paint event.

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/window.h>

// The "Debugger" settings FontWidth x FontHeight, in pixels.
struct DebuggerFontSize
{
	int width;
	int height;
};
DebuggerFontSize GetDebuggerFontSize();

// "Lucida Console" at that pixel size; asked as a teletype face so that a
// system without it falls back to a monospace one.
wxFont MakeDebuggerFont(const DebuggerFontSize& size, bool underlined = false);

// Puts the text on the clipboard; false when the clipboard cannot be opened.
bool CopyTextToClipboard(const wxString& text);

class DebuggerView : public wxWindow
{
public:
	DebuggerView(wxWindow* parent, long style, const wxString& name);

	// Repaints now.
	void Redraw();
	// Queues a debugger command event on this view for the debugger frame.
	void PostEvent(wxEventType type, int value);
	void PostStatusText(const wxString& text);

	// Draws the whole view into dc (the paint handler's, or a test's bitmap).
	virtual void Render(wxDC& dc) = 0;

private:
	void OnPaint(wxPaintEvent& evt);
};
