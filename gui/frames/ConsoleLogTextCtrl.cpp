/*
 * Watches the native scroll bar through GTK signals and turns a hold on its thumb into a pause of
 * the emulation. The signal handlers call back into the control, which keeps the pause object for
 * as long as the thumb is held. While it is held, ScrollToEnd does nothing, so the text being read
 * stays in view.
 */
#include "gui/frames/ConsoleLogTextCtrl.h"

#include "gui/app/ScopedCoreThread.h"

#include <wx/event.h>

#include <gtk/gtk.h>

namespace
{
	// Only a press on the thumb itself holds it (a press on the trough pages).
	gboolean OnScrollBarPress(GtkWidget* bar, GdkEventButton* event, gpointer data)
	{
		if (event->button != 1 || event->type != GDK_BUTTON_PRESS)
			return FALSE;
		// The range is half open: with a thumb from 40 to 60, a press at 59 holds it and one at 60
		// does not.
		gint start = 0, end = 0;
		gtk_range_get_slider_range(GTK_RANGE(bar), &start, &end);
		const double along = gtk_orientable_get_orientation(GTK_ORIENTABLE(bar)) == GTK_ORIENTATION_VERTICAL ? event->y : event->x;
		if (along >= start && along < end)
			static_cast<ConsoleLogTextCtrl*>(data)->OnScrollThumbDrag();
		return FALSE; // the scroll bar still moves
	}

	gboolean OnScrollBarRelease(GtkWidget*, GdkEventButton* event, gpointer data)
	{
		if (event->button == 1)
			static_cast<ConsoleLogTextCtrl*>(data)->OnScrollThumbDrop();
		return FALSE;
	}
} // namespace

ConsoleLogTextCtrl::ConsoleLogTextCtrl(wxWindow* parent)
	: wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
		  wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxBORDER_THEME, wxDefaultValidator, L"text")
{
	ConnectScrollBar();
}

ConsoleLogTextCtrl::~ConsoleLogTextCtrl()
{
	// The handlers carry this object as their data, so they must be gone before it is.
	if (GtkWidget* bar = static_cast<GtkWidget*>(GetVerticalScrollBar()))
		g_signal_handlers_disconnect_by_data(bar, this);
	// A pause still held ends here, and lets the machine go on.
	OnScrollThumbDrop();
}

void* ConsoleLogTextCtrl::GetVerticalScrollBar() const
{
	GtkWidget* handle = static_cast<GtkWidget*>(GetHandle());
	if (!handle || !GTK_IS_SCROLLED_WINDOW(handle))
		return nullptr;
	return gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(handle));
}

void ConsoleLogTextCtrl::ConnectScrollBar()
{
	GtkWidget* bar = static_cast<GtkWidget*>(GetVerticalScrollBar());
	if (!bar)
		return;
	g_signal_connect(bar, "button-press-event", G_CALLBACK(OnScrollBarPress), this);
	g_signal_connect(bar, "button-release-event", G_CALLBACK(OnScrollBarRelease), this);
}

void ConsoleLogTextCtrl::OnScrollThumbDrag()
{
	m_IsPaused = true;
	// A repeated press keeps the pause already held instead of stacking a second one.
	if (!m_pause)
		m_pause.reset(new ScopedCoreThreadPause());
}

void ConsoleLogTextCtrl::OnScrollThumbDrop()
{
	m_IsPaused = false;
	if (m_pause)
	{
		// Must come before the reset, which destroys the pause object.
		m_pause->AllowResume();
		m_pause.reset();
	}
}

void ConsoleLogTextCtrl::WriteText(const wxString& text)
{
	// The blocker lasts until the method returns, so only this write is silent.
	wxEventBlocker noTextEvents(this, wxEVT_TEXT);
	wxTextCtrl::WriteText(text);
}

void ConsoleLogTextCtrl::ScrollToEnd()
{
	if (m_IsPaused)
		return;
	ShowPosition(GetLastPosition());
}
