#pragma once

// The program log's text control: read-only rich text that keeps showing its
// end whenever the machine or its plug-ins change state, and that pauses the
// emulation while the user holds its scroll thumb to read back.
//
// GTK's text view scrolls itself: dragging its scroll thumb reaches the
// toolkit as no scroll event at all. The hold is seen on the native
// scrolled window's vertical scroll bar instead, by its button press and
// release.

#include "gui/app/AppEventListeners.h"

#include <wx/textctrl.h>

#include <memory>

class ScopedCoreThreadPause;

class ConsoleLogTextCtrl : public wxTextCtrl
{
public:
	explicit ConsoleLogTextCtrl(wxWindow* parent);
	~ConsoleLogTextCtrl() override;

	// Writes at the insertion point without a text-changed event.
	void WriteText(const wxString& text) override;
	// Nothing while the thumb is held.
	void ScrollToEnd();

	// The thumb taken: the emulation pauses until it is let go.
	void OnScrollThumbDrag();
	// The thumb let go: the emulation goes on.
	void OnScrollThumbDrop();
	bool IsPausedForReading() const { return m_IsPaused; }

	// The native vertical scroll bar whose thumb is watched (null when the
	// toolkit gives none).
	void* GetVerticalScrollBar() const;

protected:
	class ScrollOnCoreEvents : public EventListener_CoreThread
	{
	public:
		explicit ScrollOnCoreEvents(ConsoleLogTextCtrl& owner)
			: m_owner(owner)
		{}
		void DispatchEvent(const CoreThreadStatus&) override { m_owner.ScrollToEnd(); }

	private:
		ConsoleLogTextCtrl& m_owner;
	};

	class ScrollOnPluginEvents : public EventListener_Plugins
	{
	public:
		explicit ScrollOnPluginEvents(ConsoleLogTextCtrl& owner)
			: m_owner(owner)
		{}
		void DispatchEvent(const PluginStatus&) override { m_owner.ScrollToEnd(); }

	private:
		ConsoleLogTextCtrl& m_owner;
	};

	void ConnectScrollBar();

	ScrollOnCoreEvents m_coreListener{*this};
	ScrollOnPluginEvents m_pluginListener{*this};
	bool m_IsPaused = false;
	std::unique_ptr<ScopedCoreThreadPause> m_pause;
};
