// The main window's check items: each stores its mark in the settings and
// saves them; those the running machine must follow at once also apply them.
#include "gui/frames/MainFrame.h"

#include "gui/app/App.h"
#include "gui/app/AppApplySettings.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/MainMenuIds.h"

#include <wx/menu.h>

void MainFrame::BindOptionCommands()
{
	Bind(wxEVT_MENU, &MainFrame::OnToggleBackupStates, this, ID_BACKUP_STATES);
	Bind(wxEVT_MENU, &MainFrame::OnTogglePatches, this, ID_ENABLE_PATCHES);
	Bind(wxEVT_MENU, &MainFrame::OnToggleCheats, this, ID_ENABLE_CHEATS);
	Bind(wxEVT_MENU, &MainFrame::OnToggleWidescreen, this, ID_ENABLE_WIDESCREEN);
	Bind(wxEVT_MENU, &MainFrame::OnToggleHostFs, this, ID_ENABLE_HOSTFS);
	// The range form includes both ends, here 201 and 202.
	Bind(wxEVT_MENU, &MainFrame::OnToggleMultitap, this, ID_MULTITAP1, ID_MULTITAP2);
	Bind(wxEVT_MENU, &MainFrame::OnToggleConsoleToStdio, this, ID_CONSOLE_TO_STDIO);
	Bind(wxEVT_MENU, &MainFrame::OnToggleShowConsole, this, ID_SHOW_CONSOLE);
}

bool MainFrame::IsMenuItemChecked(int id) const
{
	// wxWidgets flips a check item before it sends the command, so a handler reads the new mark
	// here. FindItem also searches submenus; an id that is not in the menu bar gives null and
	// counts as unchecked.
	const wxMenuItem* item = m_menubar.FindItem(id);
	return item && item->IsChecked();
}

void MainFrame::OnToggleBackupStates(wxCommandEvent&)
{
	// The new value must be in g_AppConfig before the apply and the save, since neither call is
	// given it.
	g_AppConfig->EmuSettings.BackupSavestate = IsMenuItemChecked(ID_BACKUP_STATES);
	AppApplySettings();
	AppSaveSettings();
}

void MainFrame::OnTogglePatches(wxCommandEvent&)
{
	// Stored and saved without an apply call, as are the cheats, widescreen, host file system and
	// console output marks below.
	g_AppConfig->EmuSettings.EnablePatches = IsMenuItemChecked(ID_ENABLE_PATCHES);
	AppSaveSettings();
}

void MainFrame::OnToggleCheats(wxCommandEvent&)
{
	g_AppConfig->EmuSettings.EnableCheats = IsMenuItemChecked(ID_ENABLE_CHEATS);
	AppSaveSettings();
}

void MainFrame::OnToggleWidescreen(wxCommandEvent&)
{
	g_AppConfig->EmuSettings.EnableWideScreenPatches = IsMenuItemChecked(ID_ENABLE_WIDESCREEN);
	AppSaveSettings();
}

void MainFrame::OnToggleHostFs(wxCommandEvent&)
{
	g_AppConfig->EmuSettings.HostFs = IsMenuItemChecked(ID_ENABLE_HOSTFS);
	AppSaveSettings();
}

void MainFrame::OnToggleMultitap(wxCommandEvent&)
{
	// Both ports from their items, whichever was clicked.
	g_AppConfig->EmuSettings.MultitapPort0_Enabled = IsMenuItemChecked(ID_MULTITAP1);
	// With port 1 already checked, a click on the first item stores its new mark and writes true
	// here again.
	g_AppConfig->EmuSettings.MultitapPort1_Enabled = IsMenuItemChecked(ID_MULTITAP2);
	AppApplySettings();
	AppSaveSettings();
}

void MainFrame::OnToggleConsoleToStdio(wxCommandEvent&)
{
	g_AppConfig->EmuSettings.ConsoleToStdio = IsMenuItemChecked(ID_CONSOLE_TO_STDIO);
	AppSaveSettings();
}

void MainFrame::OnToggleShowConsole(wxCommandEvent& evt)
{
	// The mark comes from the event itself, so this handler needs no menu lookup.
	const bool visible = evt.IsChecked();
	// Stored before the log window is looked for, so the choice is kept even when there is none.
	// The request to the window is queued as a copy, which lets the temporary event go at once;
	// the window acts on it after this handler has returned.
	g_AppConfig->ProgramLog.Visible = visible;
	// The log shows or hides itself; hiding it unchecks the item again.
	if (wxFrame* log = FindConsoleLog())
		log->GetEventHandler()->AddPendingEvent(wxCommandEvent(wxEVT_MENU, visible ? wxID_OPEN : wxID_CLOSE));
}
