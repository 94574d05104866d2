#pragma once

// The application object of the program.

#include "gui/app/AppCommandLine.h"
#include "gui/app/AppEventListeners.h"
#include "gui/app/FramerateManager.h"
#include "gui/toolkit/AppWithHelpers.h"

#include "Utilities/Threading.h"

#include <wx/frame.h>

class ConsoleLog;
#include <memory>
#include <mutex>

class AppResources;
class DebuggerFrame;
class RecentIsoList;
class RecentIsoMenuHolder;
class wxBitmap;
class wxIconBundle;
class wxImageList;
class wxMenu;

class KolvoApp : public wxAppWithHelpers
{
public:
	KolvoApp();
	~KolvoApp() override;

	bool OnInit() override;
	int OnExit() override;
	void OnInitCmdLine(wxCmdLineParser& parser) override;
	// False ends start-up.
	bool OnCmdLineParsed(wxCmdLineParser& parser) override;
	bool OnCmdLineError(wxCmdLineParser& parser) override;
	bool ParseOverrides(wxCmdLineParser& parser);
	// KolvoAppTraits: the program's message output and standard paths.
	wxAppTraits* CreateTraits() override;

	// The main window, looked up by its id each time (null once it is gone).
	wxFrame* GetMainFrame() const;
	// The debugger window, the same way (null when the debugger is off).
	DebuggerFrame* GetDebuggerFrame() const;
	// The main window and, when the debugger is enabled, the debugger window
	// beside it (shown with ShowDebuggerOnStart); nothing when it exists.
	void OpenMainFrame();

	// Main thread only: called elsewhere they do nothing (the core-thread one
	// is called by its status event, on the main thread).
	void DispatchPluginEvent(PluginStatus evt);
	void DispatchCoreThreadEvent(CoreThreadStatus evt);
	void DispatchAppStatusEvent(AppStatus evt);
	void DispatchUiSettingsEvent(IniInterface& ini);
	void DispatchVmSettingsEvent(IniInterface& ini);
	// Any thread: a stage of the plug-in set, posted to the main thread;
	// nothing without an application.
	static void PostPluginEvent(PluginStatus status);

	// Opens the GS window for the GS plug-in; false when there is none.
	bool OpenGsFrame();

	void AddListener(IEventListener_Plugins& listener) { m_evtsrc_CorePluginStatus.Add(listener); }
	void AddListener(IEventListener_CoreThread& listener) { m_evtsrc_CoreThreadStatus.Add(listener); }
	void AddListener(IEventListener_AppStatus& listener) { m_evtsrc_AppStatus.Add(listener); }
	void RemoveListener(IEventListener_Plugins& listener) { m_evtsrc_CorePluginStatus.Remove(listener); }
	void RemoveListener(IEventListener_CoreThread& listener) { m_evtsrc_CoreThreadStatus.Remove(listener); }
	void RemoveListener(IEventListener_AppStatus& listener) { m_evtsrc_AppStatus.Remove(listener); }

	// The program-log window (GUI thread): opened once, found again by its id.
	void OpenProgramLog();
	// Off the GUI thread, read it only under ProgramLogLockScope.
	ConsoleLog* GetProgramLog() const { return m_ProgramLogBox; }
	Threading::Mutex& GetProgramLogMutex() { return m_mtx_ProgramLog; }
	// Forgets the window when id is its id, and installs a writer without it.
	void OnProgramLogClosed(wxWindowID id);
	// Installs the console writer that fits: the window, the log file, both,
	// or the debugger output. Works without the application object too.
	static void SelectConsoleWriter();
	// The shared images and icons and the game database, made on first use.
	AppResources& GetResourceCache();
	// The settings-page icons (their indices in GetResourceCache().ConfigIconIds).
	wxImageList& GetConfigImageList();
	const wxBitmap& GetLogoBitmap();
	const wxIconBundle& GetIconBundle();
	// The "Iso Selector" menu and the recent-image list in it, made on first use.
	wxMenu& GetRecentIsoMenu();
	RecentIsoList& GetRecentIsoList();

	FramerateManager FpsManager;

	// What the command line asked of this run.
	StartupRequest Startup;
	CommandLineOverrides Overrides;
	// False with "--nogui".
	bool UseGui;

protected:
	// Start-up's program-log step and its end at exit: the toolkit's log
	// target, the settings the window needs, the window itself.
	void OpenProgramLogAtStartup();
	void CloseProgramLogAtExit();

	// SIGTERM and SIGINT ask the main window to close, as the user would.
	static void OnTerminateSignal(int signal);
	void RequestOrderlyExit();

	EventSource<IEventListener_Plugins> m_evtsrc_CorePluginStatus;
	EventSource<IEventListener_CoreThread> m_evtsrc_CoreThreadStatus;
	EventSource<IEventListener_AppStatus> m_evtsrc_AppStatus;

	wxWindowID m_mainFrameId;
	wxWindowID m_debuggerFrameId;

	// Writers take the mutex before they touch the window pointer.
	Threading::Mutex m_mtx_ProgramLog;
	ConsoleLog* m_ProgramLogBox;
	wxWindowID m_id_ProgramLogBox;
	RecentIsoMenuHolder& GetRecentIsoMenuHolder();
	std::mutex m_resourceMutex;
	std::unique_ptr<AppResources> m_Resources;
	std::unique_ptr<RecentIsoMenuHolder> m_RecentIsoMenuHolder;
};

wxDECLARE_APP(KolvoApp);
