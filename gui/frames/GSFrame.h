#pragma once

// The GS window: a top-level frame holding the GS panel, titled with the
// frame rate, the limiter, the video mode, the slot and the CPU figures. It
// keeps its size, position and state in the GS window settings, shows a
// notice instead of the panel when GS output is disabled, and only hides when
// closed.

#include "gui/app/AppEventListeners.h"
#include "gui/frames/CpuUsageProvider.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>

class GSPanel;
class wxStaticText;

class GSFrame : public wxFrame, public EventListener_AppStatus, public EventListener_CoreThread, public EventListener_Plugins
{
public:
	// The title is rebuilt this often while the frame is shown.
	static constexpr int TitleUpdateMs = 333;

	GSFrame(wxWindow* parent, const wxString& title);
	~GSFrame() override;

	GSPanel* FindPanel() const;
	wxStaticText* FindOutputDisabledLabel() const;

	bool Show(bool show = true) override;
	void SetFocus() override;
	bool ShowFullScreen(bool show, long style = wxFULLSCREEN_ALL) override;

	// The title timer's tick; also holds the screen saver off while it should.
	void UpdateTitle();
	const wxTimer& GetTitleTimer() const { return m_timer_UpdateTitle; }

protected:
	void OnSettingsApplied() override { ReapplySettings(); }
	void OnCoreResumed() override;
	void OnCoreSuspended() override;
	void OnPluginShutdown() override;

	void ReapplySettings();
	void FocusPanel();
	void ShowPanelAndLabel();

	void HandleClose(wxCloseEvent& evt);
	void HandleMove(wxMoveEvent& evt);
	void HandleSize(wxSizeEvent& evt);
	void HandleActivate(wxActivateEvent& evt);
	void HandleTitleTimer(wxTimerEvent& evt);

	wxTimer m_timer_UpdateTitle;
	wxWindowID m_id_gspanel;
	wxWindowID m_id_OutputDisabled;
	CpuUsageProvider m_CpuUsage;
};
