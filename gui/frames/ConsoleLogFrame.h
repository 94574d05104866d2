#pragma once

// The program-log window: every line the program writes to its console, in
// colour, with menus to save or clear the log, choose its font size and
// theme, and switch the console log sources. Closing it only hides it; it
// keeps its place, size and appearance in the settings' program-log options.

#include "gui/frames/ConsoleLogColorTable.h"
#include "gui/frames/ConsoleLogQueue.h"

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/timer.h>

struct ConsoleLogOptions;
class ConsoleLogTextCtrl;
class wxFile;
class wxTextCtrl;

// Posted to the window: its new title (the event's string), a flush request.
wxDECLARE_EVENT(kvEvt_LogTitle, wxCommandEvent);
wxDECLARE_EVENT(kvEvt_LogFlush, wxCommandEvent);

// The window snaps to the main frame's top-right corner when dropped within
// a 16-pixel square around it. Answers whether it snaps.
bool SnapToMainFrameCorner(const wxRect& mainFrame, const wxPoint& position);

// The top-right corner the window snaps to: (x + width, y).
wxPoint MainFrameCorner(const wxRect& mainFrame);

// Writes every line of the text with "\r\n", UTF-8, to an open file. False
// (with the error logged) at the first line not written whole.
bool SaveLogLines(const wxTextCtrl& text, wxFile& file);

class ConsoleLog : public wxFrame
{
public:
	// Menu ids of the "Appearance" and "Sources" menus.
	enum
	{
		MenuId_FontSmall = 16,
		MenuId_FontNormal = 17,
		MenuId_FontLarge = 18,
		MenuId_FontHuge = 19,
		MenuId_ThemeLight = 32,
		MenuId_ThemeDark = 33,
		MenuId_LogSource_EnableAll = 48,
		MenuId_LogSource_DisableAll = 49,
		MenuId_LogSource_Devel = 50,
		MenuId_LogSource_CDVD_Info = 51,
	};

	ConsoleLog(wxWindow* parent, const wxString& title, ConsoleLogOptions& options);
	~ConsoleLog() override;

	// Any thread (see ConsoleLogQueue).
	bool QueueText(int color, const wxString& text) { return m_queue.QueueText(color, text); }
	bool QueueNewline() { return m_queue.QueueNewline(); }
	void PostTitle(const wxString& title);

	// GUI thread.
	void FlushPending(bool pending) { m_queue.FlushPending(pending); }
	ConsoleLogTextCtrl& GetTextCtrl() const { return *m_TextCtrl; }
	const ConsoleLogColorTable& GetColorTable() const { return m_ColorTable; }

	// The dock request nobody posts is left out; a close that may be vetoed hides.
	virtual void OnWindowClose(wxCloseEvent& evt);

protected:
	// The queue's view of the window: the text control and the limiter timer.
	class QueueSink : public ConsoleLogTextSink
	{
	public:
		explicit QueueSink(ConsoleLog& owner)
			: m_owner(owner)
		{}
		long GetLastPosition() const override;
		void Remove(long from, long to) override;
		void Clear() override;
		void SetInsertionPoint(long pos) override;
		void Freeze() override;
		void Thaw() override;
		void SetColorStyle(int color) override;
		void WriteText(const wxString& text) override;
		void ScrollToEnd() override;
		void PostFlushRequest() override;
		void StartLimiterTimer() override;

	private:
		ConsoleLog& m_owner;
	};

	void BuildMenus();
	void ApplyTheme(bool dark, const wxColour& background);
	void RefreshSourceChecks();
	void SetAllSources(bool enabled);

	void OnOpenMenu(wxCommandEvent& evt);
	void OnCloseMenu(wxCommandEvent& evt);
	void OnSaveMenu(wxCommandEvent& evt);
	void OnClearMenu(wxCommandEvent& evt);
	void OnFontSizeMenu(wxCommandEvent& evt);
	void OnThemeMenu(wxCommandEvent& evt);
	void OnSourceMenu(wxCommandEvent& evt);
	void OnCdvdReadsMenu(wxCommandEvent& evt);
	void OnEnableAllSources(wxCommandEvent& evt);
	void OnDisableAllSources(wxCommandEvent& evt);
	void OnMoved(wxMoveEvent& evt);
	void OnResized(wxSizeEvent& evt);
	void OnActivated(wxActivateEvent& evt);
	void OnTitleEvent(wxCommandEvent& evt);
	void OnFlushRequest(wxCommandEvent& evt);
	void OnFlushTimer(wxTimerEvent& evt);

	// Asks for the file and opens it for appending or overwriting; -1 when
	// the user cancelled or it failed (logged).
	int OpenLogFileForSave();

	ConsoleLogOptions& m_conf;
	ConsoleLogTextCtrl* m_TextCtrl;
	wxTimer m_timer_FlushLimiter;
	ConsoleLogColorTable m_ColorTable;
	QueueSink m_sink;
	ConsoleLogQueue m_queue;
};
