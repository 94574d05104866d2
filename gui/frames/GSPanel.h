#pragma once

// The GS window's only child: the native window the GS plug-in draws into.
// It keeps the picture's aspect ratio, zoom, stretch and offsets inside the
// frame, hides the mouse pointer while a game runs, turns a double click into
// the full-screen key and runs its own key commands.

#include "gui/app/AppEventListeners.h"
#include "gui/app/KeyCommandMap.h"

#include <wx/timer.h>
#include <wx/window.h>

#include <cstdint>
#include <memory>

class GSPanel : public wxWindow, public EventListener_AppStatus
{
public:
	// The pointer hides this long after the last reason to show it.
	static constexpr int CursorHideDelayMs = 1750;

	explicit GSPanel(wxWindow* parent);
	~GSPanel() override;

	// Places the panel in its parent's client area (nothing for an empty one).
	void DoResize();
	// Creates the key table when there is none and binds the default keys.
	void BindDefaultKeys();
	KeyCommandTable& GetKeyMap() { return *m_Accels; }

	// A key press from the GUI library or from the pad plug-in.
	void HandleKeyEvent(const wxKeyEvent& evt);
	// Runs what the panel's map binds to the combination; false when nothing.
	bool RunKeyCommand(int combination);

	// The native X window id the GS plug-in draws into (realises the window).
	uintptr_t GetNativeHandle();

	void RevealCursor();
	// The cursor timer's tick: hides the pointer while focused and running.
	void HandleCursorTimer();
	bool IsCursorShown() const { return m_CursorShown; }
	bool HasGsFocus() const { return m_HasFocus; }
	const wxTimer& GetCursorTimer() const { return m_HideMouseTimer; }

protected:
	void OnSettingsApplied() override { ReapplySettings(); }
	void ReapplySettings();
	void HideCursor();

	void HandleClose(wxCloseEvent& evt);
	void HandleSize(wxSizeEvent& evt);
	void HandleKey(wxKeyEvent& evt);
	void HandleFocusGained(wxFocusEvent& evt);
	void HandleFocusLost(wxFocusEvent& evt);
	void HandleTimer(wxTimerEvent& evt);
	void HandleMouse(wxMouseEvent& evt);
	void HandleDoubleClick(wxMouseEvent& evt);

	std::unique_ptr<KeyCommandTable> m_Accels;
	wxTimer m_HideMouseTimer;
	bool m_CursorShown;
	bool m_HasFocus;
};

// Whether the machine runs (the core thread neither paused, suspended nor
// stopping): the pointer and the screen saver follow it. The tests set their own.
extern bool (*GsMachineRunsHook)();

// The application's full-screen key, Alt+Enter.
int FullscreenKeyCombination();
