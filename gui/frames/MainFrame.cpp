/*
 * Builds and runs the main window: a fixed-size frame around the logo, with menus and a status
 * bar. The constructor attaches the menus, fits the frame, settles its place and the program
 * log's, then fills the menus and sets their labels and marks. Later, core thread and plug-in
 * events refresh the menus, and applied settings set the marks again. The recent-image menu and
 * its event handler are borrowed from the application, so m_holdsRecentIsoList tracks them and
 * they are given back before the window dies. Moves store the window's place and pull a docked
 * program log along.
 */
#include "gui/frames/MainFrame.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/frames/BootFileDropTarget.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/app/RecentIsoList.h"
#include "gui/app/SaveSlots.h"
#include "gui/frames/MainMenuIds.h"

#include "pluginhost/Plugins.h"
#include "system/HostMachineInfo.h"
#include "system/SysCoreThread.h"

#include "Utilities/FastFormatString.h"
#include "Utilities/StringHelpers.h"

#include <wx/image.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>

#include <vector>

namespace
{
	// The frame's own style: fixed size, no maximise box.
	const long MainFrameStyle = (wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)) | wxCLIP_CHILDREN;

	wxString AppName() { return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(L"KOLVO"); }

	// A translated text with the application's name in place of its "%s".
	wxString WithAppName(const wxChar* text)
	{
		// The name is filled in after the lookup, so one translation serves whatever the
		// application is called.
		wxString filled = GetTranslatedString(text);
		filled.Replace(L"%s", AppName());
		return filled;
	}

	wxString VersionTitle()
	{
		// Version 1.4.0 at revision 25 with the label "dev" reads "1.4.0-25dev (git)" between the
		// application's name and the build date.
		const ProgramVersion& version = GetProgramVersion();
		return FormatText(L"%s  %d.%d.%d-%lld%s (git)  %s", AppName().wc_str(), int(version.majorNumber),
			int(version.minorNumber), int(version.patchNumber), version.revision, version.label,
			wxString(version.buildDate).wc_str());
	}

	// A window built while another main window lives takes the recent-image
	// menu over: a menu can be the submenu of one item only.
	void TakeRecentIsoListFromOtherFrames()
	{
		// The window being built is in this list too, but it does not hold the menu yet, so its
		// own release returns at once.
		for (wxWindow* window : wxTopLevelWindows)
			if (MainFrame* other = dynamic_cast<MainFrame*>(window))
				other->ReleaseRecentIsoList();
	}

	// A check or radio mark on an item that exists and can carry one.
	void SetMark(wxMenuBar& bar, int id, bool checked)
	{
		// FindItem searches the menus attached to the bar, so an id that is not there is passed
		// over without an error.
		wxMenuItem* item = bar.FindItem(id);
		if (item && item->IsCheckable())
			item->Check(checked);
	}

	void SetLabelAndHelp(wxMenuBar& bar, int id, const wxChar* label, const wxChar* help)
	{
		if (wxMenuItem* item = bar.FindItem(id))
		{
			item->SetItemLabel(GetTranslatedString(label));
			item->SetHelp(GetTranslatedString(help));
		}
	}

	// The "Plugin Settings..." items of the Config menu, in the menu's order.
	struct ConfigPluginItem
	{
		int id;
		const wxChar* label;
		int plugin;
	};
	// Each plugin value also indexes m_PluginMenuPacks, where FillMenus finds the submenu to hang
	// under the label, so it must stay below PluginId_Count.
	const ConfigPluginItem ConfigPluginItems[] = {
		{ID_CONFIG_GS, L"&Video (GS)", PluginId_GS},
		{ID_CONFIG_SPU2, L"&Audio (SPU2)", PluginId_SPU2},
		{ID_CONFIG_PAD, L"&Controllers (PAD)", PluginId_PAD},
		{ID_CONFIG_DEV9, L"Dev9", PluginId_DEV9},
		{ID_CONFIG_USB, L"USB", PluginId_USB},
		{ID_CONFIG_FW, L"Firewire", PluginId_FW},
	};
} // namespace

const wxChar* CdvdSourceName(CdvdSourceType source)
{
	switch (source)
	{
		case CDVDsrc_Iso: return L"Iso";
		case CDVDsrc_Plugin: return L"Plugin";
		default: return L"NoDisc";
	}
}

// Ids run from baseId + 1, so callers pass the id before their first slot: slot 0 gets the first
// slot id and slot 9 the first plus 9. A negative backupId leaves the backup item out. The menu is
// allocated here and belongs to whoever attaches it.
wxMenu* MakeStatesSubMenu(int baseId, int backupId)
{
	wxMenu* menu = new wxMenu;
	for (int slot = 0; slot < 10; ++slot)
		menu->Append(baseId + 1 + slot, FormatText(GetTranslatedString(L"Slot %d").wc_str(), slot));
	if (backupId >= 0)
	{
		menu->AppendSeparator();
		// Enabled by the save slots while the current slot has a backup file.
		menu->Append(backupId, GetTranslatedString(L"Backup"))->Enable(false);
	}
	return menu;
}

// Tests a strip 32 pixels high across the window's full width, which must lie wholly on the
// screen. For a window 800 wide on a 1920x1080 screen, x may run from 0 to 1120 and y from 0 to
// 1048; negative coordinates fail.
bool MainGuiPositionFits(const wxPoint& pos, int windowWidth, const wxSize& screen)
{
	return wxRect(wxPoint(0, 0), screen).Contains(wxRect(pos, wxSize(windowWidth, 32)));
}

// The size is clamped first because the position test uses it. The screen limit is applied last,
// so it wins over the minimum of 160 on a smaller screen. Without docking, a stored place that
// would put part of the log off the screen becomes wxDefaultPosition, which means no stored place.
// For example, a width of 3000 on a 1920 screen becomes 1920, and then only x = 0 still fits.
void FitConsoleLogGeometry(ConsoleLogOptions& options, const wxPoint& dockPoint, const wxSize& screen)
{
	options.DisplaySize.y = std::min(std::max(options.DisplaySize.y, 160), screen.y);
	options.DisplaySize.x = std::min(std::max(options.DisplaySize.x, 160), screen.x);

	if (options.AutoDock)
		options.DisplayPosition = dockPoint;
	else if (options.DisplayPosition != wxDefaultPosition &&
		!wxRect(wxPoint(0, 0), screen).Contains(wxRect(options.DisplayPosition, options.DisplaySize)))
		options.DisplayPosition = wxDefaultPosition;
}

// The parent argument is ignored: the frame is always a top-level window without a parent. The
// title passed in lasts only until the body sets the version title.
MainFrame::MainFrame(wxWindow*, const wxString& title)
	: wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, MainFrameStyle, L"frame")
	, m_statusbar(*CreateStatusBar(2, 0, wxID_ANY, L"status_line"))
	, m_background(*new wxStaticBitmap(this, wxID_ANY, wxGetApp().GetLogoBitmap(), wxDefaultPosition, wxDefaultSize, 0, L"staticBitmap"))
	, m_menubar(*new wxMenuBar)
	, m_menuSys(*new wxMenu)
	, m_menuCDVD(*new wxMenu)
	, m_menuConfig(*new wxMenu)
	, m_menuMisc(*new wxMenu)
	, m_menuDebug(*new wxMenu)
	, m_debugMenuAttached(false)
	, m_LoadStatesSubmenu(*MakeStatesSubMenu(ID_LOAD_SLOT_FIRST - 1, ID_LOAD_BACKUP))
	, m_SaveStatesSubmenu(*MakeStatesSubMenu(ID_SAVE_SLOT_FIRST - 1))
	, m_recentIsoMenu(wxGetApp().GetRecentIsoMenu())
	, m_holdsRecentIsoList(false)
	, m_MenuItem_Console(*new wxMenuItem(&m_menuMisc, ID_SHOW_CONSOLE, GetTranslatedString(L"Show Console"), wxEmptyString, wxITEM_CHECK))
	, m_MenuItem_Console_Stdio(new wxMenuItem(&m_menuMisc, ID_CONSOLE_TO_STDIO, GetTranslatedString(L"Console to Stdio"), wxEmptyString, wxITEM_CHECK))
{
	AppConfig& config = *g_AppConfig;

	// The plug-in menus are populated here, before FillMenus hangs them under the CD&VD and Config
	// menus.
	for (int i = 0; i < PluginId_Count; ++i)
		m_PluginMenuPacks[i].Populate(i);

	// Only as the window is built: turning the debugger on later adds no menu.
	const bool withDebugMenu = config.EmuSettings.Debugger.EnableDebugger;
	// The menus go onto the bar while still empty. Items added by FillMenus can then be found
	// through the bar, which is how the refresh methods reach them.
	m_menubar.Append(&m_menuSys, GetTranslatedString(L"&System"));
	m_menubar.Append(&m_menuCDVD, GetTranslatedString(L"CD&VD"));
	m_menubar.Append(&m_menuConfig, GetTranslatedString(L"&Config"));
	m_menubar.Append(&m_menuMisc, GetTranslatedString(L"&Misc"));
	if (withDebugMenu)
	{
		m_menubar.Append(&m_menuDebug, GetTranslatedString(L"&Debug"));
		m_debugMenuAttached = true;
	}
	if (GetMenuBar() != &m_menubar)
		SetMenuBar(&m_menubar);

	// A logo 400 pixels wide gives fields of 292 and 100 pixels. The second one shows the disc
	// source.
	const wxSize logo = m_background.GetSize();
	const int widths[2] = {int(logo.x * 0.73), int(logo.x * 0.25)};
	m_statusbar.SetStatusWidths(2, widths);
	m_statusbar.SetStatusText(wxEmptyString, 0);

	SetTitle(VersionTitle());
	SetIcons(wxGetApp().GetIconBundle());

	wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
	sizer->Add(&m_background, 0, 0, 0);
	// Fitting gives the frame its final size, so it must come before the position test, which
	// reads GetSize().x, and before the log is docked to the frame's right edge.
	SetSizerAndFit(sizer);

	// A stored place is taken only while the title bar would stay on the screen.
	if (config.MainGuiPosition == wxDefaultPosition ||
		!MainGuiPositionFits(config.MainGuiPosition, GetSize().x, GetScreenSize()))
		config.MainGuiPosition = GetPosition();
	else
		SetPosition(config.MainGuiPosition);

	// Runs once the frame has its place, since the docking point is taken from the frame's
	// rectangle.
	ApplyConsoleLogGeometry(config.ProgramLog);
	// The program log opens before this window: on a first start it had no
	// stored place and lay where the toolkit put it; dock it now.
	if (config.ProgramLog.AutoDock)
		if (wxFrame* log = FindConsoleLog())
			log->SetSize(wxRect(config.ProgramLog.DisplayPosition, config.ProgramLog.DisplaySize));

	// The console item is checked only after this call has put it into the Misc menu.
	FillMenus(withDebugMenu);
	m_MenuItem_Console.Check(config.ProgramLog.Visible);

	BindMenuCommands();
	Bind(wxEVT_MOVE, &MainFrame::HandleMove, this);
	Bind(wxEVT_CLOSE_WINDOW, &MainFrame::HandleClose, this);
	Bind(wxEVT_SET_FOCUS, &MainFrame::HandleFocus, this);
	Bind(wxEVT_ACTIVATE, &MainFrame::HandleActivate, this);
	SetDropTarget(new BootFileDropTarget(this));

	// The list sees the selections of its own items before the frame does.
	PushEventHandler(&wxGetApp().GetRecentIsoList());

	// Both calls need the filled menus: the first replaces the "Initializing..." labels, the
	// second sets the marks, the disc source and the status text.
	RefreshSystemMenu();
	ApplyConfigToMenus(config, 0);
}

void MainFrame::FillMenus(bool withDebugMenu)
{
	m_menuSys.Append(ID_BOOT_FULL, GetTranslatedString(L"Initializing..."));
	m_menuSys.Append(ID_BOOT_FAST, GetTranslatedString(L"Initializing..."));
	m_menuSys.Append(ID_RUN_ELF, GetTranslatedString(L"Run ELF..."), GetTranslatedString(L"For running raw PS2 binaries directly"));
	m_menuSys.AppendSeparator();
	m_menuSys.Append(ID_SUSPEND_RESUME, GetTranslatedString(L"Initializing..."));
	m_menuSys.AppendSeparator();
	m_menuSys.Append(ID_LOAD_STATE, GetTranslatedString(L"Load state"), &m_LoadStatesSubmenu);
	// The save slots are given the backup item so that they can enable it later; the destructor
	// makes them forget it again.
	States_SetBackupMenuItem(m_LoadStatesSubmenu.FindItem(ID_LOAD_BACKUP));
	States_RefreshBackupMenuItem(false);
	m_menuSys.Append(ID_SAVE_STATE, GetTranslatedString(L"Save state"), &m_SaveStatesSubmenu);
	m_menuSys.AppendCheckItem(ID_BACKUP_STATES, GetTranslatedString(L"Backup before save"));
	m_menuSys.AppendSeparator();
	m_menuSys.AppendCheckItem(ID_ENABLE_PATCHES, GetTranslatedString(L"Automatic Gamefixes"),
		GetTranslatedString(L"Automatically applies needed Gamefixes to known problematic games"));
	m_menuSys.AppendCheckItem(ID_ENABLE_CHEATS, GetTranslatedString(L"Enable Cheats"));
	m_menuSys.AppendCheckItem(ID_ENABLE_WIDESCREEN, GetTranslatedString(L"Enable Widescreen Patches"));
	m_menuSys.AppendCheckItem(ID_ENABLE_HOSTFS, GetTranslatedString(L"Enable Host Filesystem"));
	m_menuSys.AppendSeparator();
	m_menuSys.Append(ID_SHUTDOWN, GetTranslatedString(L"Shutdown"), GetTranslatedString(L"Wipes all internal VM states and shuts down plugins."));
	m_menuSys.Append(wxID_EXIT, GetTranslatedString(L"Exit"), WithAppName(L"Closing %s may be hazardous to your health"));

	TakeRecentIsoListFromOtherFrames();
	m_menuCDVD.Append(ID_ISO_SELECTOR, GetTranslatedString(L"Iso Selector"), &m_recentIsoMenu);
	// Set once the submenu is attached, because ReleaseRecentIsoList does nothing while the flag
	// is false.
	m_holdsRecentIsoList = true;
	m_menuCDVD.Append(ID_CDVD_PLUGIN_MENU, GetTranslatedString(L"Plugin Menu"), &m_PluginMenuPacks[PluginId_CDVD].GetMenu());
	m_menuCDVD.AppendSeparator();
	// Three radio items in a row form one group, so marking one in ApplyCdvdSourceToMenu clears
	// the other two.
	m_menuCDVD.AppendRadioItem(ID_SRC_ISO, GetTranslatedString(L"Iso"), GetTranslatedString(L"Makes the specified ISO image the CDVD source."));
	m_menuCDVD.AppendRadioItem(ID_SRC_PLUGIN, GetTranslatedString(L"Plugin"), GetTranslatedString(L"Uses an external plugin as the CDVD source."));
	m_menuCDVD.AppendRadioItem(ID_SRC_NODISC, GetTranslatedString(L"No disc"), GetTranslatedString(L"Use this to boot into your virtual PS2's BIOS configuration."));

	m_menuConfig.Append(ID_CONFIG_EMULATION, GetTranslatedString(L"Emulation &Settings"));
	m_menuConfig.Append(ID_CONFIG_MEMCARDS, GetTranslatedString(L"&Memory cards"));
	m_menuConfig.Append(ID_CONFIG_COMPONENTS, GetTranslatedString(L"&Plugin/BIOS Selector"));
	m_menuConfig.AppendSeparator();
	for (const ConfigPluginItem& item : ConfigPluginItems)
		m_menuConfig.Append(item.id, GetTranslatedString(item.label), &m_PluginMenuPacks[item.plugin].GetMenu());
	m_menuConfig.AppendSeparator();
	m_menuConfig.AppendCheckItem(ID_MULTITAP1, GetTranslatedString(L"Multitap 1"));
	m_menuConfig.AppendCheckItem(ID_MULTITAP2, GetTranslatedString(L"Multitap 2"));
	m_menuConfig.AppendSeparator();
	m_menuConfig.Append(ID_RESET_ALL_SETTINGS, GetTranslatedString(L"Clear all settings..."),
		WithAppName(L"Clears all %s settings and re-runs the startup wizard."));

	m_menuMisc.Append(&m_MenuItem_Console);
	m_menuMisc.AppendSeparator();
	m_menuMisc.Append(wxID_ABOUT, GetTranslatedString(L"About..."));
	m_menuMisc.AppendSeparator();
	// Left in English: a user who cannot read the current language must find it.
	m_menuMisc.Append(ID_CHANGE_LANGUAGE, L"Change Language");

	if (withDebugMenu)
	{
		m_menuDebug.Append(ID_DEBUG_OPEN, GetTranslatedString(L"Open Debug Window..."));
		m_menuDebug.Append(ID_DEBUG_LOGGING, GetTranslatedString(L"Logging..."));
	}
}

MainFrame::~MainFrame()
{
	// The save slots must drop the item while the submenu that owns it still exists.
	States_ForgetBackupMenuItem(m_LoadStatesSubmenu.FindItem(ID_LOAD_BACKUP));
	// The recent-image menu is not the menu bar's to delete.
	ReleaseRecentIsoList();
	// The menu bar deletes only the menus appended to it, so a debug menu that was never attached
	// has to be deleted here.
	if (!m_debugMenuAttached)
		delete &m_menuDebug;
}

bool MainFrame::Destroy()
{
	// The children are collected first, because destroying a window can change wxTopLevelWindows
	// while it is being walked.
	std::vector<wxWindow*> children;
	for (wxWindow* window : wxTopLevelWindows)
		if (window->GetParent() == this)
			children.push_back(window);
	for (wxWindow* child : children)
		child->Destroy();
	return wxFrame::Destroy();
}

void MainFrame::DoGiveHelp(const wxString& text, bool show)
{
	wxFrame::DoGiveHelp(text, show);
	// The program log repeats the help in its own status line.
	struct HelpAccess : wxFrame
	{
		using wxFrame::DoGiveHelp;
	};
	// DoGiveHelp is protected in wxFrame. The using-declaration makes its name public in
	// HelpAccess, so a member pointer can be formed here; the call through it still goes to the
	// log's own override, if it has one.
	if (wxFrame* log = FindConsoleLog())
		(log->*(&HelpAccess::DoGiveHelp))(text, show);
}

wxFrame* MainFrame::FindConsoleLog() const
{
	// Gives null when the application object is missing or of another class, and passes on a null
	// log, so callers test the result.
	KolvoApp* app = dynamic_cast<KolvoApp*>(wxTheApp);
	return app ? app->GetProgramLog() : nullptr;
}

void MainFrame::RefreshSystemMenu()
{
	SysCoreThread& core = GetCoreThread();
	const bool active = core.HasActiveMachine();
	const int mode = core.GetExecutionMode();
	// The thread must be running and its mode one of these three for the machine to count as open.
	// Open is tested before active below, so the item reads "Pause" when both hold, "Resume" for
	// an active machine that is not open, and is greyed out when neither holds.
	const bool open = core.IsRunning() &&
		(mode == SysCoreThread::ExecMode_Paused || mode == SysCoreThread::ExecMode_Opened ||
			mode == SysCoreThread::ExecMode_Pausing);

	if (wxMenuItem* item = m_menubar.FindItem(ID_SUSPEND_RESUME))
	{
		item->Enable(open || active);
		if (open)
			SetLabelAndHelp(m_menubar, ID_SUSPEND_RESUME, L"Pause", L"Safely pauses emulation and preserves the PS2 state.");
		else if (active)
			SetLabelAndHelp(m_menubar, ID_SUSPEND_RESUME, L"Resume", L"Resumes the suspended emulation state.");
		else
			SetLabelAndHelp(m_menubar, ID_SUSPEND_RESUME, L"Pause/Resume", L"No emulation state is active; cannot suspend or resume.");
	}

	if (active)
	{
		SetLabelAndHelp(m_menubar, ID_BOOT_FULL, L"Reboot CDVD (full)", L"Hard reset of the active VM.");
		SetLabelAndHelp(m_menubar, ID_BOOT_FAST, L"Reboot CDVD (fast)", L"Reboot using fast BOOT (skips splash screens)");
	}
	else
	{
		SetLabelAndHelp(m_menubar, ID_BOOT_FULL, L"Boot CDVD (full)", L"Boot the VM using the current DVD or Iso source media");
		SetLabelAndHelp(m_menubar, ID_BOOT_FAST, L"Boot CDVD (fast)", L"Use fast boot to skip PS2 startup and splash screens");
	}

	// Shutdown also stays available without a machine while some plug-in is still initialised,
	// since it shuts the plug-ins down as well.
	EnableMenuItem(ID_SHUTDOWN, active || HasAnyInitializedPlugin());
}

// Bit 0 of flags limits the update: with flags = 1 only the patch item and the disc source are
// refreshed, and the other marks stay as the user left them. With 0 everything is set. The disc
// source is read from g_AppConfig, not from configToApply.
void MainFrame::ApplyConfigToMenus(const AppConfig& configToApply, int flags)
{
	const EmuCoreSettings& emu = configToApply.EmuSettings;
	SetMark(m_menubar, ID_ENABLE_PATCHES, emu.EnablePatches);
	// While presets are on they own the patch setting.
	EnableMenuItem(ID_ENABLE_PATCHES, !configToApply.EnablePresets);

	if (!(flags & 1))
	{
		SetMark(m_menubar, ID_BACKUP_STATES, emu.BackupSavestate);
		SetMark(m_menubar, ID_ENABLE_CHEATS, emu.EnableCheats);
		SetMark(m_menubar, ID_ENABLE_WIDESCREEN, emu.EnableWideScreenPatches);
		SetMark(m_menubar, ID_ENABLE_HOSTFS, emu.HostFs);
		SetMark(m_menubar, ID_MULTITAP1, emu.MultitapPort0_Enabled);
		SetMark(m_menubar, ID_MULTITAP2, emu.MultitapPort1_Enabled);
	}

	ApplyCdvdSourceToMenu();
}

void MainFrame::ReadGamefixesMenuState()
{
	// The reverse of ApplyConfigToMenus for this one setting: the mark is read back into the
	// configuration, and a missing item counts as off.
	wxMenuItem* item = m_menubar.FindItem(ID_ENABLE_PATCHES);
	g_AppConfig->EmuSettings.EnablePatches = item && item->IsChecked();
}

void MainFrame::ApplyCdvdSourceToMenu()
{
	const CdvdSourceType source = g_AppConfig->CdvdSource;
	// Any source other than an image or a plug-in selects "No disc", matching the default case of
	// CdvdSourceName.
	const int id = source == CDVDsrc_Iso ? ID_SRC_ISO : source == CDVDsrc_Plugin ? ID_SRC_PLUGIN
																				 : ID_SRC_NODISC;
	SetMark(m_menubar, id, true);
	m_statusbar.SetStatusText(CdvdSourceName(source), 1);
	EnableCdvdPluginMenu(source == CDVDsrc_Plugin);
}

void MainFrame::EnableCdvdPluginMenu(bool enable)
{
	// From the bar the outer "Plugin Menu" is found before the CDVD menu's own 305.
	EnableMenuItem(ID_CDVD_PLUGIN_MENU, enable);
}

void MainFrame::EnableMenuItem(int id, bool enable)
{
	if (wxMenuItem* item = m_menubar.FindItem(id))
		item->Enable(enable);
}

void MainFrame::DetachIsoSelector()
{
	wxMenu* owner = nullptr;
	wxMenuItem* item = m_menuCDVD.FindItem(ID_ISO_SELECTOR, &owner);
	if (!item || !owner)
		return;
	// Remove hands the item over to this method without deleting it. A wxMenuItem deletes its
	// submenu along with itself, so the submenu is cleared first; otherwise the application's
	// recent-image menu would be destroyed here.
	owner->Remove(item);
	item->SetSubMenu(nullptr);
	delete item;
}

void MainFrame::ReleaseRecentIsoList()
{
	// Closing, destruction and a newer main window can each call this. The flag lets the first
	// call do the work and turns later ones into nothing, so the event handler is not removed
	// twice.
	if (!m_holdsRecentIsoList)
		return;
	m_holdsRecentIsoList = false;
	DetachIsoSelector();
	RemoveEventHandler(&wxGetApp().GetRecentIsoList());
}

void MainFrame::ApplyConsoleLogGeometry(ConsoleLogOptions& options)
{
	// The docking point is the frame's top right corner: a frame at x = 100 with a width of 400
	// docks the log at x = 500.
	const wxRect frame = GetRect();
	FitConsoleLogGeometry(options, wxPoint(frame.x + frame.width, frame.y), GetScreenSize());
}

// --------------------------------------------------------------------------------------
//  Listeners
// --------------------------------------------------------------------------------------
void MainFrame::DispatchEvent(const PluginStatus& status) { OnPluginEvent(status); }
void MainFrame::DispatchEvent(const CoreThreadStatus& status) { OnCoreThreadStatus(status); }

void MainFrame::OnPluginEvent(PluginStatus status)
{
	// Without a menu bar there are no plug-in menus to update. Statuses other than loaded and
	// unloaded are ignored.
	if (!GetMenuBar())
		return;
	if (status == PluginStatus_Loaded)
	{
		for (PluginMenuSet& set : m_PluginMenuPacks)
			set.OnLoaded();
	}
	else if (status == PluginStatus_Unloaded)
	{
		for (PluginMenuSet& set : m_PluginMenuPacks)
			set.OnUnloaded();
	}
}

void MainFrame::OnCoreThreadStatus(CoreThreadStatus)
{
	// The status itself is not used; RefreshSystemMenu asks the core thread for its present state
	// instead.
	if (GetMenuBar())
		RefreshSystemMenu();
}

void MainFrame::OnSettingsApplied() { ApplyConfigToMenus(*g_AppConfig, 0); }

// --------------------------------------------------------------------------------------
//  The frame's own events
// --------------------------------------------------------------------------------------
void MainFrame::HandleMove(wxMoveEvent& evt)
{
	// Positions reported while the window is hidden, minimised or being deleted must not replace
	// the stored one.
	if (IsBeingDeleted() || !IsShown() || IsIconized())
		return;
	g_AppConfig->MainGuiPosition = GetPosition();

	// The window system reports one move more than once.
	static wxPoint lastPosition(wxDefaultPosition);
	// A repeated position stops here, before the log is moved again. The stored place has already
	// been updated by then.
	if (evt.GetPosition() == lastPosition)
		return;
	lastPosition = evt.GetPosition();

	ConsoleLogOptions& log = g_AppConfig->ProgramLog;
	if (log.AutoDock)
	{
		const wxRect frame = GetRect();
		log.DisplayPosition = wxPoint(frame.GetRight(), frame.y);
		if (wxFrame* console = FindConsoleLog())
			console->SetPosition(log.DisplayPosition);
	}
	evt.Skip();
}

// The program log would be stacked right behind this window; no window manager
// is assumed here, so the stacking is left to it.
void MainFrame::HandleActivate(wxActivateEvent& evt) { evt.Skip(); }
void MainFrame::HandleFocus(wxFocusEvent& evt) { evt.Skip(); }

void MainFrame::HandleClose(wxCloseEvent& evt)
{
	if (IsBeingDeleted())
		return;
	// The core thread is suspended first. The borrowed menu and event handler are then given back
	// while the window still exists, Skip lets the default handling close it, and the exit work is
	// posted rather than run inside this handler.
	VmCoreThread.Suspend(false);
	ReleaseRecentIsoList();
	evt.Skip();
	wxGetApp().PostMethod(&KolvoApp::PrepareForExit);
}
