/*
 * Hosts the emulator's picture in a black frame, with a panel for the output and a label shown in
 * its place while output is disabled. Settings flow both ways: ReapplySettings applies the stored
 * window options, and the move, size and full-screen code writes the user's changes back. A
 * repeating timer rebuilds the title and samples CPU use; showing the frame or resuming the core
 * starts it, and hiding the frame through Show stops it. Closing the window only hides it, while a
 * plug-in shutdown destroys it.
 */
#include "gui/frames/GSFrame.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/frames/GSFrameTitle.h"
#include "gui/frames/GSPanel.h"
#include "gui/frames/GSPanelScreenSaver.h"

#include "gs/Gs.h"
#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"
#include "settings/Config.h"
#include "system/AppSaveStateServices.h"
#include "system/SysCoreThread.h"

#include <wx/stattext.h>

namespace
{
	GSWindowOptions& GsWindowSettings() { return g_AppConfig->GSWindow; }

	bool GsPluginOpen()
	{
		SysCorePlugins* plugins = GetCorePlugins();
		return plugins != nullptr && plugins->IsOpen(PluginId_GS);
	}

	wxString PluginTitleText()
	{
		// The plug-in entry point may be null, in which case the title gets no plug-in text.
		if (GSgetTitleInfo2 == nullptr)
			return wxEmptyString;
		char text[128] = {};
		GSgetTitleInfo2(text, sizeof(text));
		// Ends the text inside the buffer even if the plug-in filled all 128 bytes.
		text[sizeof(text) - 1] = '\0';
		return wxString::FromUTF8(text);
	}
} // namespace

GSFrame::GSFrame(wxWindow* parent, const wxString& title)
	: wxFrame(parent, wxID_ANY, title, GsWindowSettings().WindowPos, wxDefaultSize, wxDEFAULT_FRAME_STYLE, L"frame")
	, m_timer_UpdateTitle(this)
	, m_id_gspanel(wxID_NONE)
	, m_id_OutputDisabled(wxID_NONE)
{
	SetIcons(wxGetApp().GetIconBundle());
	SetBackgroundColour(*wxBLACK);

	wxStaticText* label = new wxStaticText(this, wxID_ANY, _("GS Output is Disabled!"), wxDefaultPosition,
		wxDefaultSize, 0, L"staticText");
	label->SetFont(wxFont(20, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
	label->SetForegroundColour(*wxWHITE);
	m_id_OutputDisabled = label->GetId();

	// The label must exist by now, as this call also sets whether it shows; the panel is not
	// needed yet.
	ReapplySettings();

	GSPanel* panel = new GSPanel(this);
	panel->Show(!EmuConfig.Gs.DisableOutput);
	m_id_gspanel = panel->GetId();

	// Bound after the setup above, so events raised directly by it do not reach handlers that
	// write window settings.
	Bind(wxEVT_CLOSE_WINDOW, &GSFrame::HandleClose, this);
	Bind(wxEVT_MOVE, &GSFrame::HandleMove, this);
	Bind(wxEVT_SIZE, &GSFrame::HandleSize, this);
	Bind(wxEVT_ACTIVATE, &GSFrame::HandleActivate, this);
	Bind(wxEVT_TIMER, &GSFrame::HandleTitleTimer, this, m_timer_UpdateTitle.GetId());
}

GSFrame::~GSFrame() { m_timer_UpdateTitle.Stop(); }

GSPanel* GSFrame::FindPanel() const
{
	// Looking the child up by id gives null once it is gone, where a stored pointer would dangle.
	return m_id_gspanel == wxID_NONE ? nullptr : dynamic_cast<GSPanel*>(FindWindowById(m_id_gspanel, this));
}

wxStaticText* GSFrame::FindOutputDisabledLabel() const
{
	return m_id_OutputDisabled == wxID_NONE ? nullptr : dynamic_cast<wxStaticText*>(FindWindowById(m_id_OutputDisabled, this));
}

void GSFrame::FocusPanel()
{
	if (GSPanel* panel = FindPanel())
		panel->SetFocusFromKbd();
}

void GSFrame::ShowPanelAndLabel()
{
	const bool disabled = EmuConfig.Gs.DisableOutput;
	if (GSPanel* panel = FindPanel())
		panel->Show(!disabled);
	if (wxStaticText* label = FindOutputDisabledLabel())
		label->Show(disabled);
}

void GSFrame::ReapplySettings()
{
	if (IsBeingDeleted())
		return;
	const GSWindowOptions& options = GsWindowSettings();
	long style = wxDEFAULT_FRAME_STYLE;
	if (options.DisableResizeBorders)
		style &= ~wxRESIZE_BORDER;
	SetWindowStyle(style);
	// A full-screen or maximized window keeps its size; the stored size describes the normal
	// window.
	if (!IsFullScreen() && !IsMaximized())
		SetClientSize(options.WindowSize);
	Refresh();

	// With CloseOnEsc set, a visible frame has nothing to show once the GS plug-in is closed.
	if (options.CloseOnEsc && IsShown() && !GsPluginOpen())
		Hide();
	if (wxStaticText* label = FindOutputDisabledLabel())
		label->Show(EmuConfig.Gs.DisableOutput);
}

bool GSFrame::Show(bool show)
{
	if (show)
	{
		GSPanel* panel = FindPanel();
		// The panel can go away separately from the frame, so a missing or dying one is replaced
		// and its new id kept for later lookups.
		if (panel == nullptr || panel->IsBeingDeleted())
		{
			panel = new GSPanel(this);
			m_id_gspanel = panel->GetId();
		}
		ShowPanelAndLabel();
		panel->DoResize();
		panel->SetFocus();
		// Starting a running timer again would restart its period.
		if (!m_timer_UpdateTitle.IsRunning())
			m_timer_UpdateTitle.Start(TitleUpdateMs);
	}
	else
	{
		m_timer_UpdateTitle.Stop();
	}
	return wxFrame::Show(show);
}

void GSFrame::SetFocus()
{
	wxFrame::SetFocus();
	FocusPanel();
}

bool GSFrame::ShowFullScreen(bool show, long)
{
	GSWindowOptions& options = GsWindowSettings();
	// Settings are saved only on a real change, and from idle time rather than in the middle of
	// the switch.
	if (show != options.IsFullscreen)
	{
		options.IsFullscreen = show;
		wxGetApp().PostIdleMethod(&AppSaveSettings);
	}
	if (!IsShown())
		Show();
	// The caller's style argument is ignored, so all frame decorations are hidden in every case.
	return wxFrame::ShowFullScreen(show, wxFULLSCREEN_ALL);
}

void GSFrame::UpdateTitle()
{
	GSFrameTitleInfo info;
	info.fps = wxGetApp().FpsManager.GetFramerate();
	info.pluginText = PluginTitleText();
	info.frameLimitEnable = g_AppConfig->EmuSettings.Gs.FrameLimitEnable;
	info.frameLimitMode = FrameLimitMode;
	info.showCpuUsage = m_CpuUsage.IsImplemented();
	info.showVuUsage = EmuConfig.Cpu.Recompiler.UseZavedER1 && EmuConfig.Speedhacks.vuThread;
	if (info.showCpuUsage)
	{
		// Must come before the getters, which only return the figures this call stores.
		m_CpuUsage.UpdateStats();
		info.eeUsage = m_CpuUsage.GetEEPercent();
		info.gsUsage = m_CpuUsage.GetGSPercent();
		info.vuUsage = m_CpuUsage.GetVUPercent();
		info.uiUsage = m_CpuUsage.GetUIPercent();
	}
	info.smode2 = gsReg64(GsReg_SMODE2);
	info.slot = savestateAppConfig.CurrentSlot;
	SetTitle(FormatGSFrameTitle(info));

	const GSPanel* panel = FindPanel();
	const bool running = GsMachineRunsHook();
	// The hook may be unset; otherwise each title update is also the moment to hold off the screen
	// saver, if the guard agrees.
	if (panel != nullptr && GsResetScreenSaverHook &&
		GsScreenSaverGuardHolds(panel->HasGsFocus(), GsWindowSettings().DisableScreenSaver, running))
		GsResetScreenSaverHook();
}

void GSFrame::HandleTitleTimer(wxTimerEvent&) { UpdateTitle(); }

void GSFrame::HandleSize(wxSizeEvent&)
{
	if (IsBeingDeleted())
		return;
	// Only the size of a visible, normal window is remembered, so leaving full screen does not
	// bring back a screen-sized window.
	if (!IsFullScreen() && !IsMaximized() && IsShown())
		GsWindowSettings().WindowSize = GetClientSize();
	if (wxStaticText* label = FindOutputDisabledLabel())
		label->CentreOnParent();
	if (GSPanel* panel = FindPanel())
	{
		panel->DoResize();
		panel->SetFocus();
	}
}

void GSFrame::HandleMove(wxMoveEvent& evt)
{
	if (IsBeingDeleted())
		return;
	evt.Skip();
	GSWindowOptions& options = GsWindowSettings();
	// Recorded on each move, while the position below is kept only for a visible, normal window; a
	// maximized one therefore leaves the last normal position in place.
	options.IsMaximized = IsMaximized();
	if (!IsMaximized() && !IsFullScreen() && !IsIconized() && IsShown())
		options.WindowPos = GetPosition();
}

void GSFrame::HandleActivate(wxActivateEvent& evt)
{
	evt.Skip();
	FocusPanel();
}

void GSFrame::HandleClose(wxCloseEvent&)
{
	KolvoApp& app = wxGetApp();
	// A frame that is no longer the application's current one is just hidden, without touching the
	// core.
	if (app.GetGsFrame() == this)
	{
		VmCoreThread.Suspend(false);
		// Without the main GUI, closing this window is taken as a request to end the program.
		if (!app.UseGui)
			app.RequestOrderlyExit();
	}
	// Not passed on: the frame stays, hidden.
	Hide();
}

void GSFrame::OnCoreResumed()
{
	// Checked apart from Show, because a frame that is already visible does not go through it
	// here.
	if (!m_timer_UpdateTitle.IsRunning())
		m_timer_UpdateTitle.Start(TitleUpdateMs);
	if (!IsShown())
		Show();
}

void GSFrame::OnCoreSuspended()
{
	if (!IsBeingDeleted() && GsWindowSettings().CloseOnEsc)
		Hide();
}

void GSFrame::OnPluginShutdown()
{
	// Destroy may already be under way, and must not be asked for twice.
	if (!IsBeingDeleted())
		Destroy();
}
