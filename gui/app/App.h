#pragma once

// The application object of the program.

#include "gui/app/AppCommandLine.h"
#include "gui/app/AppEventListeners.h"
#include "gui/app/AppMethodEvent.h"
#include "gui/app/FramerateManager.h"
#include "gui/app/ManagedVsync.h"
#include "gui/app/ModalDialogStack.h"
#include "gui/app/PadKeyTranslation.h"
#include "gui/frames/PipeRedirection.h"
#include "gui/toolkit/AppWithHelpers.h"

#include "Utilities/Threading.h"

#include <wx/frame.h>
#include <wx/timer.h>

class ConsoleLog;
#include <atomic>
#include <memory>
#include <mutex>

class AppResources;
class ExecutorThread;
class HostCpuCapabilities;
class GSFrame;
class GameDatabase;
class IDebuggerWindow;
class RecentIsoList;
class RecentIsoMenuHolder;
class SysCpuProviderPack;
class wxBitmap;
class wxIconBundle;
class wxImageList;
class wxKeyEvent;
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
	// Shows the usage and ends start-up, as an error does, but marks the
	// request as answered (the program then exits with 0).
	bool OnCmdLineHelp(wxCmdLineParser& parser) override;
	bool ParseOverrides(wxCmdLineParser& parser);
	// KolvoAppTraits: the program's message output and standard paths.
	wxAppTraits* CreateTraits() override;

	// Every event handler of the GUI thread runs inside the error recovery's
	// handler list (AppErrorRecovery.cpp), bound with Bind or not; what is
	// outside the program's exception tree is only rethrown.
	void HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const override;
	void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
	bool OnExceptionInMainLoop() override;
	void OnUnhandledException() override;

	// The main window, looked up by its id each time (null once it is gone).
	wxFrame* GetMainFrame() const;
	// The main window and, when the debugger is enabled, the debugger window
	// beside it (shown with ShowDebuggerOnStart); nothing when it exists.
	void OpenMainFrame();

	// The GS window, looked up by its id each time (null while there is none).
	GSFrame* GetGsFrame() const;
	// Opens (or refreshes) the GS window when the GS plug-in opens and hands
	// the plug-in its panel's X window id; any thread (waits for the GUI thread).
	// Answers the full-screen switch's result (false when nothing changed).
	bool OpenGsFrame();

	// Once per emulated frame: the frame rate, the FMV renderer switch, the
	// managed vsync and the pad plug-in's keys. Any thread (posts itself).
	void LogicalVsync();
	// One key report of the pad plug-in: to the GS panel, else to OnPadKeyDown.
	void DispatchPadKey(const PluginKeyEvent& report);
	// Key presses with PadKeyEventId: the global accelerators.
	void OnPadKeyDown(wxKeyEvent& evt);
	static constexpr int PadKeyEventId = 8030;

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
	// The game database of the resource cache, read from "GameIndex.dbf" in
	// the data folder on first use; null when no application runs.
	GameDatabase* GetGameDatabase();
	// The settings-page icons (their indices in GetResourceCache().ConfigIconIds).
	wxImageList& GetConfigImageList();
	const wxBitmap& GetLogoBitmap();
	const wxIconBundle& GetIconBundle();
	// The "Iso Selector" menu and the recent-image list in it, made on first use.
	wxMenu& GetRecentIsoMenu();
	RecentIsoList& GetRecentIsoList();

	// Boots through the executor's "SysExecute" and returns at once: with the
	// given disc source (a cdvdSelectSource kind) and ELF (empty: the disc's
	// own program), or with the configured source.
	void SysExecute(int32_t sourceType, const wxString& elfOverride = wxEmptyString);
	void SysExecuteCurrent();

	// Method calls carried to the GUI thread. The two "Invoke" calls answer
	// false on the GUI thread, where the caller runs the method itself.
	bool InvokeOnMainThread(FnPtr_KolvoAppMethod method);
	// Waits for the method and rethrows its exception. The GUI thread makes
	// the call also while it is itself waiting for another thread.
	bool InvokeOnMainThreadAndWait(FnPtr_KolvoAppMethod method);
	// The machine's settings from the application's (::ApplyCoreSettings), on the GUI thread.
	void ApplyCoreSettings();
	// Runs after the idle events already queued.
	void PostMethod(FnPtr_KolvoAppMethod method);
	// Posted from any thread, never waited for.
	void PostPendingMethod(FnPtr_KolvoAppMethod method);

	// The debugger window is told of a stopped or running machine, or to drop
	// its disassembly caches; nothing while it does not exist.
	void OnDebuggerBreak();
	void OnDebuggerResume();
	void ClearDebuggerViews();
	void SetDebuggerFrameId(wxWindowID id);
	IDebuggerWindow* GetDebuggerFrame() const;

	FramerateManager FpsManager;

	// Closes the main window, which ends the program, or ends the loop without one.
	// Asked before the main loop runs or inside a dialog's loop, it first ends
	// the dialogs as their Cancel would and asks again once the main loop runs.
	void RequestOrderlyExit();

	// The first phase of the exit: announces it, stops the core thread and the
	// executor and starts the exit timer. Runs once; later calls do nothing.
	// Outside the main loop's own level it is put off as RequestOrderlyExit is.
	void PrepareForExit();
	bool IsExitScheduled() const { return m_ScheduledTermination; }
	// Savestate writes still running postpone the exit (by at most 20 ticks).
	// The two calls run on the main thread (posted from others); the last
	// write to end while the exit waits ends the main loop at once.
	void StartPendingSave();
	void ClearPendingSave();
	bool HasPendingSaves() const { return m_PendingSaves > 0; }
	int PendingSaveCount() const { return m_PendingSaves; }

	// The Exit menu command to the main window: at once on the main thread,
	// posted from others; nothing without a main window.
	void PostExitCommand();
	// Forget the window when id is the main window's; the GS window's close
	// suspends the machine, and without GUI ends the program.
	void OnMainFrameClosed(wxWindowID id);
	void OnGsFrameClosed(wxWindowID id);
	// The second phase: settings saved, threads stopped, resources freed.
	// Also the clean-up of a failed start-up; it may run more than once.
	void CleanupOnExit();
	// Stops the machine and the executor, runs the idle queue once and saves
	// the settings; it may run more than once.
	void Cleanup();
	// The language objects, the game database once loaded and the resources.
	void CleanupResources();

	// The image start-up boots and the main window's CDVD menu show.
	void SetCurrentIsoFile(const wxString& iso);

	// The host CPU the start-up tests look at: the detected one unless a test
	// gave another (null: the detected one again).
	void SetHostCpuCaps(const HostCpuCapabilities* caps);

	// What the command line asked of this run.
	StartupRequest Startup;
	CommandLineOverrides Overrides;
	// False with "--nogui".
	bool UseGui;

protected:
	// The core thread's vsync hook and the pad-key handler; removed at exit.
	void InstallPerFrameWork();
	void RemovePerFrameWork();
	// The global accelerators, the GS window's default keys and the settings
	// its commands apply; removed at exit.
	void InstallKeyCommands();
	void RemoveKeyCommands();

	// Start-up's program-log step and its end at exit: the toolkit's log
	// target, the settings the window needs, the window itself.
	void OpenProgramLogAtStartup();
	void CloseProgramLogAtExit();

	// SIGTERM and SIGINT ask the main window to close, as the user would.
	static void OnTerminateSignal(int signal);

	// Start-up steps: the host CPU test and the user mode, then the plug-ins a
	// first-run wizard may have loaded shut down and unloaded.
	void CheckCpuAndUserMode();
	// Once per run: hosts without SSE2 get the advice and the EE and VU
	// recompilers off.
	void WarnIfNoSse2();
	// The host report, the settings applied, the VM memory reserved, the CPU
	// providers built (failed recompilers reported and switched off) and the
	// plug-ins' load posted.
	void AllocateVmResources();
	void EstablishUserMode();
	void OnExitTimer(wxTimerEvent& evt);
	// Whether the GUI thread runs the main loop itself: no dialog's loop, no
	// scope of the core thread held, start-up over.
	bool MainLoopIsFree() const;
	// Ends the innermost dialog and asks for the exit again shortly.
	void PutOffExitRequest();
	void CleanUp() override;
	// Any window destroyed: the program log, the main and the GS window are forgotten.
	void OnCloseWindow(wxWindowDestroyEvent& evt);
	// The desktop compositor's multimedia scheduling: there is none on Linux.
	static void EnableDwmMmcss() {}

	bool m_ScheduledTermination = false;
	std::atomic<int> m_PendingSaves{0};
	const HostCpuCapabilities* m_HostCpu;
	std::unique_ptr<wxTimer> m_ExitTimer;
	// An exit asked for while it could not begin is asked for again on its ticks.
	std::unique_ptr<wxTimer> m_ExitRequestTimer;
	ModalDialogStack m_ModalDialogs;

	EventSource<IEventListener_Plugins> m_evtsrc_CorePluginStatus;
	EventSource<IEventListener_CoreThread> m_evtsrc_CoreThreadStatus;
	EventSource<IEventListener_AppStatus> m_evtsrc_AppStatus;

	wxWindowID m_mainFrameId;
	wxWindowID m_id_GsFrame;

	ManagedVsync m_ManagedVsync;
	// The pad plug-in's keys build this up, modifiers first.
	PadKeyState m_PadKeys;
	wxWindowID m_id_Debugger;

	// Writers take the mutex before they touch the window pointer.
	Threading::Mutex m_mtx_ProgramLog;
	ConsoleLog* m_ProgramLogBox;
	wxWindowID m_id_ProgramLogBox;
	RecentIsoMenuHolder& GetRecentIsoMenuHolder();
	std::mutex m_resourceMutex;
	std::mutex m_mtx_LoadingGameDB;
	std::unique_ptr<AppResources> m_Resources;
	std::unique_ptr<RecentIsoMenuHolder> m_RecentIsoMenuHolder;
	// Standard output and error into the program log, while a window or file
	// writer takes the console.
	std::unique_ptr<StreamRedirection> m_StdoutRedirHandle;
	std::unique_ptr<StreamRedirection> m_StderrRedirHandle;
	// Made once by start-up, kept until the exit.
	std::unique_ptr<SysCpuProviderPack> m_CpuProviders;
	// The program's executor over an AppExecutorQueue, started by start-up.
	std::unique_ptr<ExecutorThread> m_Executor;
};

wxDECLARE_APP(KolvoApp);

// The first "%s" of a title or message filled with the program's name.
wxString AddAppName(const wxString& text);
