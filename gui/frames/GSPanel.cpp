/*
 * Runs the native child window that the GS picture is drawn into. Size events and new settings
 * lead to DoResize, which asks ComputeGsPanelRect for the place. Unless the pointer is set to stay
 * hidden, focus changes, mouse movement and new settings go through RevealCursor, which shows it
 * and restarts a one-shot timer; the tick hides it if the panel has the focus and the machine
 * runs. Key presses and double clicks end in RunKeyCommand, which looks the combination up in the
 * panel's own table.
 */
#include "gui/frames/GSPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/frames/GSPanelGeometry.h"

#include "pluginhost/PluginTables.h"
#include "settings/Config.h"
#include "system/SysCoreThread.h"

#include "Utilities/Exceptions.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace
{
	bool CoreThreadRuns() { return GetCoreThread().GetExecutionMode() == SysExecutionStates::ExecMode_Opened; }
} // namespace

bool (*GsMachineRunsHook)() = &CoreThreadRuns;

int FullscreenKeyCombination() { return KeyCombinationCode(WXK_RETURN, true, false, false); }

namespace
{
	const GSWindowOptions& GsWindowSettings() { return g_AppConfig->GSWindow; }
} // namespace

GSPanel::GSPanel(wxWindow* parent)
	: m_HideMouseTimer(this)
	, m_CursorShown(true)
	, m_HasFocus(false)
{
	if (!Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"panel"))
	{
		Exception::RuntimeError error;
		error.SetBothMessages(L"GSPanel constructor explode!!");
		throw error;
	}
	SetName(L"GSPanel");

	BindDefaultKeys();
	if (GsWindowSettings().AlwaysHideMouse)
		HideCursor();

	Bind(wxEVT_CLOSE_WINDOW, &GSPanel::HandleClose, this);
	Bind(wxEVT_SIZE, &GSPanel::HandleSize, this);
	// A release runs no command.
	Bind(wxEVT_KEY_DOWN, &GSPanel::HandleKey, this);
	Bind(wxEVT_SET_FOCUS, &GSPanel::HandleFocusGained, this);
	Bind(wxEVT_KILL_FOCUS, &GSPanel::HandleFocusLost, this);
	Bind(wxEVT_TIMER, &GSPanel::HandleTimer, this, m_HideMouseTimer.GetId());
	for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_RIGHT_DOWN,
			 wxEVT_RIGHT_UP, wxEVT_MOTION, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DCLICK, wxEVT_MOUSEWHEEL})
		Bind(type, &GSPanel::HandleMouse, this);
	// Bound last, so it is consulted first.
	Bind(wxEVT_LEFT_DCLICK, &GSPanel::HandleDoubleClick, this);
}

GSPanel::~GSPanel() { m_HideMouseTimer.Stop(); }

void GSPanel::DoResize()
{
	wxWindow* parent = GetParent();
	if (parent == nullptr)
		return;
	wxRect rect;
	if (!ComputeGsPanelRect(parent->GetClientSize(), GsWindowSettings(), rect))
		return;
	SetSize(rect);
}

void GSPanel::BindDefaultKeys()
{
	if (!m_Accels)
		m_Accels = std::make_unique<KeyCommandTable>();
	if (GsPanelDefaultKeysHook)
		GsPanelDefaultKeysHook(*m_Accels);
}

void GSPanel::HandleKeyEvent(const wxKeyEvent& evt)
{
	RunKeyCommand(KeyCombinationCode(evt.GetKeyCode(), evt.AltDown(), evt.ControlDown(), evt.ShiftDown()));
}

bool GSPanel::RunKeyCommand(int combination)
{
	if (!m_Accels)
		return false;
	// The bound command runs first; the settings hook follows only for a command marked
	// applyToGui, so it sees what the command changed.
	const KeyCommand* command = RunBoundKeyCommand(*m_Accels, combination);
	if (command != nullptr && command->applyToGui && KeyCommandApplySettingsHook)
		KeyCommandApplySettingsHook();
	return command != nullptr;
}

uintptr_t GSPanel::GetNativeHandle()
{
	GtkWidget* widget = static_cast<GtkWidget*>(GetHandle());
	if (widget == nullptr)
		return 0;
	// The widget has no GdkWindow until it is realised. Zero is returned when there is no handle
	// or window, or when the window is not an X11 one.
	gtk_widget_realize(widget);
	GdkWindow* window = GTKGetDrawingWindow();
	if (window == nullptr)
		window = gtk_widget_get_window(widget);
	if (window == nullptr || !GDK_IS_X11_WINDOW(window))
		return 0;
	return static_cast<uintptr_t>(gdk_x11_window_get_xid(window));
}

void GSPanel::HideCursor()
{
	SetCursor(wxCursor(wxCURSOR_BLANK));
	m_CursorShown = false;
}

void GSPanel::RevealCursor()
{
	// With AlwaysHideMouse the pointer stays hidden and no timer starts.
	if (GsWindowSettings().AlwaysHideMouse)
		return;
	if (!m_CursorShown)
	{
		SetCursor(wxCursor(wxCURSOR_DEFAULT));
		m_CursorShown = true;
	}
	// Starting a running timer restarts it, so the 1750 ms count from the last call.
	m_HideMouseTimer.StartOnce(CursorHideDelayMs);
}

void GSPanel::HandleCursorTimer()
{
	// The timer fires once, so a pointer left visible here stays so until the next RevealCursor.
	if (IsBeingDeleted() || !m_HasFocus || !GsMachineRunsHook())
		return;
	HideCursor();
}

void GSPanel::HandleTimer(wxTimerEvent&) { HandleCursorTimer(); }

void GSPanel::HandleMouse(wxMouseEvent& evt)
{
	if (IsBeingDeleted())
		return;
	// Left-button events stop here without Skip, so they neither reach the default handling nor
	// bring the pointer back.
	const wxEventType type = evt.GetEventType();
	if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK)
		return;
	evt.Skip();
	RevealCursor();
}

void GSPanel::HandleDoubleClick(wxMouseEvent& evt)
{
	if (GsWindowSettings().IsToggleFullscreenOnDoubleClick)
		RunKeyCommand(FullscreenKeyCombination());
	// Keeps HandleMouse, bound earlier for the same event, from seeing it too.
	evt.Skip(false);
}

void GSPanel::HandleKey(wxKeyEvent& evt)
{
	// While the pad plug-in runs, it reports the keys itself (LogicalVsync).
	if (PADopen != nullptr && GetCoreThread().IsRunning() &&
		GetCoreThread().GetExecutionMode() > SysExecutionStates::ExecMode_Suspended)
		return;
	HandleKeyEvent(evt);
}

void GSPanel::HandleFocusGained(wxFocusEvent& evt)
{
	evt.Skip();
	m_HasFocus = true;
	if (GsWindowSettings().AlwaysHideMouse)
		HideCursor();
	else
		RevealCursor();
}

void GSPanel::HandleFocusLost(wxFocusEvent& evt)
{
	evt.Skip();
	m_HasFocus = false;
	// Losing the focus shows the pointer again; the timer still starts, but its tick does nothing
	// without the focus.
	RevealCursor();
}

void GSPanel::HandleSize(wxSizeEvent&)
{
	if (!IsBeingDeleted())
		DoResize();
}

void GSPanel::HandleClose(wxCloseEvent& evt)
{
	// The core thread is suspended before Skip lets the close go on.
	VmCoreThread.Suspend(false);
	evt.Skip();
}

void GSPanel::ReapplySettings()
{
	if (IsBeingDeleted())
		return;
	DoResize();
	RevealCursor();
	Show(!EmuConfig.Gs.DisableOutput);
}
