#pragma once

// The program's main window: a fixed-size frame with the background logo, a
// two-field status line (field 1: the disc source) and the menus through
// which the user boots, pauses, saves and loads states, picks the disc source
// and reaches the settings. The menus follow the settings (ApplyConfigToMenus),
// the loaded plug-ins (the plug-in events) and the machine's state (every
// core-thread event refreshes the system menu). Built once by the application
// without a parent, which finds it again by its id.

#include "gui/app/AppEventListeners.h"
#include "gui/frames/PluginMenuSet.h"

#include "cdvd/CdvdSource.h"
#include "pluginhost/PluginApi.h"

#include <wx/frame.h>
#include <wx/gdicmn.h>

#include <memory>

class AppConfig;
struct ConsoleLogOptions;
class wxMenu;
class wxMenuBar;
class wxMenuItem;
class wxStaticBitmap;
class wxStatusBar;

// "Iso", "Plugin" or "NoDisc", untranslated (the status line, the log).
const wxChar* CdvdSourceName(CdvdSourceType source);

// A menu of the ten slots ("Slot 0".."Slot 9", ids baseId + 1 + slot) and,
// when backupId is not negative, a separator and the disabled "Backup" item.
wxMenu* MakeStatesSubMenu(int baseId, int backupId = -1);

// The strip the main window's title bar needs: as wide as the window and 32
// pixels high at pos, wholly inside the primary screen (0, 0, screen).
bool MainGuiPositionFits(const wxPoint& pos, int windowWidth, const wxSize& screen);

// The program-log window's stored geometry fitted to the screen: each side at
// least 160 pixels and at most the screen's; docked at dockPoint with
// AutoDock, else a stored position that leaves the screen becomes the default.
void FitConsoleLogGeometry(ConsoleLogOptions& options, const wxPoint& dockPoint, const wxSize& screen);

class MainFrame : public wxFrame,
				  public EventListener_Plugins,
				  public EventListener_CoreThread,
				  public EventListener_AppStatus
{
public:
	// The parent is not used: the main window has none. The title is replaced
	// by the version title at once.
	MainFrame(wxWindow* parent, const wxString& title);
	~MainFrame() override;

	// The top-level windows whose parent this is go first.
	bool Destroy() override;

	// Labels, help and enabled state of the system items from the machine's state.
	void RefreshSystemMenu();
	// Bit 0 of flags: only "Automatic Gamefixes" and the disc source.
	void ApplyConfigToMenus(const AppConfig& configToApply, int flags = 0);
	// "Automatic Gamefixes" into the live settings' EnablePatches.
	void ReadGamefixesMenuState();
	void ApplyCdvdSourceToMenu();
	void EnableCdvdPluginMenu(bool enable);
	// Nothing when the menu bar has no item with the id.
	void EnableMenuItem(int id, bool enable);
	// Takes "Iso Selector" out of the CD/VD menu; its submenu survives.
	void DetachIsoSelector();
	// Gives up the application's recent-image menu and list: "Iso Selector"
	// goes and the list leaves this window's handler chain.
	void ReleaseRecentIsoList();
	// Fits the options to the screen; with AutoDock they dock at this window's right edge.
	void ApplyConsoleLogGeometry(ConsoleLogOptions& options);

	// The listeners: every plug-in value and every core-thread value (0 too).
	void DispatchEvent(const PluginStatus& status) override;
	void DispatchEvent(const CoreThreadStatus& status) override;
	using EventListener_AppStatus::DispatchEvent;

	const PluginMenuSet& GetPluginMenuSet(int index) const { return m_PluginMenuPacks[index]; }

	// Boots the configured disc source; with source Iso an unusable image is
	// replaced through the image dialog first, and a running machine is only
	// reset when the user confirms.
	void StartCdvdBoot();
	// The ELF and image choosers: true (path stored) unless the user cancelled.
	bool SelectElfFile();
	bool SelectIsoFile(wxString& outPath);

protected:
	void DoGiveHelp(const wxString& text, bool show) override;
	void OnSettingsApplied() override;

	void OnPluginEvent(PluginStatus status);
	void OnCoreThreadStatus(CoreThreadStatus status);

	// The menu commands; each is its own handler.
	void BindMenuCommands();
	void OnExit(wxCommandEvent& evt);
	void OnShutdown(wxCommandEvent& evt);
	void OnOpenDebugger(wxCommandEvent& evt);
	void OnDebugNoOp(wxCommandEvent& evt);
	// One plug-in's own settings dialog, the machine paused around it.
	void OnPluginSettings(wxCommandEvent& evt);
	void OnChangeLanguage(wxCommandEvent& evt);
	void OnResetAllSettings(wxCommandEvent& evt);

	// Booting, pausing and the disc: MainMenuSystemCommands.cpp.
	void BindSystemCommands();
	void OnBootFull(wxCommandEvent& evt);
	void OnBootFast(wxCommandEvent& evt);
	void OnRunElf(wxCommandEvent& evt);
	void OnBrowseIso(wxCommandEvent& evt);
	void OnCdvdSourceChosen(wxCommandEvent& evt);
	void OnSuspendResume(wxCommandEvent& evt);
	void OnRestart(wxCommandEvent& evt);
	void OnLoadSlot(wxCommandEvent& evt);
	void OnSaveSlot(wxCommandEvent& evt);

	// The dialogs the Config and Misc menus open: MainMenuDialogCommands.cpp.
	void BindDialogCommands();

	// Options stored from their check marks: MainMenuOptionCommands.cpp.
	void BindOptionCommands();
	// The check mark of the item after the click; false without the item.
	bool IsMenuItemChecked(int id) const;
	void OnToggleBackupStates(wxCommandEvent& evt);
	void OnTogglePatches(wxCommandEvent& evt);
	void OnToggleCheats(wxCommandEvent& evt);
	void OnToggleWidescreen(wxCommandEvent& evt);
	void OnToggleHostFs(wxCommandEvent& evt);
	void OnToggleMultitap(wxCommandEvent& evt);
	void OnToggleConsoleToStdio(wxCommandEvent& evt);
	void OnToggleShowConsole(wxCommandEvent& evt);

	void HandleMove(wxMoveEvent& evt);
	void HandleClose(wxCloseEvent& evt);
	void HandleFocus(wxFocusEvent& evt);
	void HandleActivate(wxActivateEvent& evt);

	// The program-log window, when there is one.
	wxFrame* FindConsoleLog() const;
	void FillMenus(bool withDebugMenu);

	wxStatusBar& m_statusbar;
	wxStaticBitmap& m_background;

	wxMenuBar& m_menubar;
	wxMenu& m_menuSys;
	wxMenu& m_menuCDVD;
	wxMenu& m_menuConfig;
	wxMenu& m_menuMisc;
	wxMenu& m_menuDebug;
	bool m_debugMenuAttached;

	wxMenu& m_LoadStatesSubmenu;
	wxMenu& m_SaveStatesSubmenu;
	// The application's recent-image menu shown as "Iso Selector"; it
	// outlives its item. One main window holds it at a time.
	wxMenu& m_recentIsoMenu;
	bool m_holdsRecentIsoList;

	wxMenuItem& m_MenuItem_Console;
	std::unique_ptr<wxMenuItem> m_MenuItem_Console_Stdio;

	PluginMenuSet m_PluginMenuPacks[PluginId_Count];
};
