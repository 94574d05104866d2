#pragma once

// The program log's text control: read-only rich text that keeps showing its
// end whenever the machine or its plug-ins change state.
//
// GTK's text view scrolls itself: dragging its scroll thumb reaches the
// toolkit as no scroll event at all, so there is no hold on the thumb to
// pause the emulation with while the user reads back.

#include "gui/app/AppEventListeners.h"

#include <wx/textctrl.h>

class ConsoleLogTextCtrl : public wxTextCtrl
{
public:
	explicit ConsoleLogTextCtrl(wxWindow* parent);

	// Writes at the insertion point without a text-changed event.
	void WriteText(const wxString& text) override;
	void ScrollToEnd();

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

	ScrollOnCoreEvents m_coreListener{*this};
	ScrollOnPluginEvents m_pluginListener{*this};
};
