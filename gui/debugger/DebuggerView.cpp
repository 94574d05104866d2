/*
 * Supplies the debugger views with their font, clipboard access and queued command events, and
 * routes each paint through a buffered context to the derived view's Render.
 */
#include "gui/debugger/DebuggerView.h"

#include "gui/debugger/DebugEvents.h"

#include "settings/Config.h"

#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>

DebuggerFontSize GetDebuggerFontSize()
{
	return {static_cast<int>(EmuConfig.Debugger.FontWidth), static_cast<int>(EmuConfig.Debugger.FontHeight)};
}

wxFont MakeDebuggerFont(const DebuggerFontSize& size, bool underlined)
{
	return wxFont(wxSize(size.width, size.height), wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
		wxFONTWEIGHT_NORMAL, underlined, L"Lucida Console");
}

bool CopyTextToClipboard(const wxString& text)
{
	if (!wxTheClipboard->Open())
		return false;
	// The clipboard takes ownership of the data object, so it isn't deleted here.
	wxTheClipboard->SetData(new wxTextDataObject(text));
	wxTheClipboard->Close();
	return true;
}

DebuggerView::DebuggerView(wxWindow* parent, long style, const wxString& name)
{
	// The paint handler fills every pixel; the style must be set before creation.
	SetBackgroundStyle(wxBG_STYLE_PAINT);
	Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, name);
	Bind(wxEVT_PAINT, &DebuggerView::OnPaint, this);
}

void DebuggerView::Redraw()
{
	// False skips erasing the background, which Render fills itself; Update then paints before
	// returning instead of waiting for the event loop.
	Refresh(false);
	Update();
}

void DebuggerView::PostEvent(wxEventType type, int value)
{
	wxCommandEvent evt(type, GetId());
	evt.SetEventObject(this);
	evt.SetInt(value);
	// The queue holds a copy of the event, so the local one may go out of scope before the event
	// is handled.
	GetEventHandler()->AddPendingEvent(evt);
}

void DebuggerView::PostStatusText(const wxString& text)
{
	wxCommandEvent evt(DebugEvent_SetStatusText, GetId());
	evt.SetEventObject(this);
	evt.SetString(text);
	GetEventHandler()->AddPendingEvent(evt);
}

void DebuggerView::OnPaint(wxPaintEvent&)
{
	wxAutoBufferedPaintDC dc(this);
	Render(dc);
}
