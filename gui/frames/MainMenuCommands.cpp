// The main window's menu commands.
#include "gui/frames/MainFrame.h"

#include "gui/app/App.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/PluginCommands.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/app/UserMode.h"
#include "gui/debugger/DebuggerFrame.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/frames/ResetAllSettings.h"
#include "gui/frames/SystemActions.h"
#include "gui/toolkit/MessageBoxes.h"

#include <wx/utils.h>

void MainFrame::BindMenuCommands()
{
	Bind(wxEVT_MENU, &MainFrame::OnExit, this, wxID_EXIT);
	Bind(wxEVT_MENU, &MainFrame::OnShutdown, this, ID_SHUTDOWN);
	Bind(wxEVT_MENU, &MainFrame::OnOpenDebugger, this, ID_DEBUG_OPEN);
	Bind(wxEVT_MENU, &MainFrame::OnDebugNoOp, this, ID_DEBUG_NOOP);
	Bind(wxEVT_MENU, &MainFrame::OnResetAllSettings, this, ID_RESET_ALL_SETTINGS);
	Bind(wxEVT_MENU, &MainFrame::OnChangeLanguage, this, ID_CHANGE_LANGUAGE);
	// The submenu holders and "Multitap" reach the handler too; it ignores them.
	Bind(wxEVT_MENU, &MainFrame::OnPluginSettings, this, ID_CONFIG_GS, ID_CONFIG_GS + 7);
	for (int index = 0; index < PluginId_Count; ++index)
		Bind(wxEVT_MENU, &MainFrame::OnPluginSettings, this, GetPluginMenuId_Settings(index));
	BindSystemCommands();
	BindOptionCommands();
	BindDialogCommands();
}

void MainFrame::OnExit(wxCommandEvent&)
{
	Close(false);
}

void MainFrame::OnShutdown(wxCommandEvent&)
{
	// Off at once: the next core-thread event brings it back only while a
	// machine or a plug-in is still up.
	DisableShutdownActions();
	VmCoreThread.ResetVmMemory();
}

void MainFrame::OnOpenDebugger(wxCommandEvent&)
{
	if (DebuggerFrame* frame = dynamic_cast<DebuggerFrame*>(wxGetApp().GetDebuggerFrame()))
		frame->Show();
}

void MainFrame::OnDebugNoOp(wxCommandEvent&) {}

void MainFrame::OnPluginSettings(wxCommandEvent& evt)
{
	const int offset = evt.GetId() - GetPluginMenuId_Settings(0);
	if (offset < 0 || offset % 16 != 0 || offset / 16 >= PluginId_Count)
		return;
	const int index = offset / 16;

	wxWindowDisabler disabled;
	// The executor keeps the plug-in's state while it is reconfigured and
	// gives it back before the machine resumes.
	ScopedCoreThreadPause paused(new SysExecEvent_SaveSinglePlugin(static_cast<PluginsEnum_t>(index)));
	VmPlugins.Configure(index);
	paused.AllowResume();
}

// The language is chosen on the wizard's first page, at the next start.
void MainFrame::OnChangeLanguage(wxCommandEvent&)
{
	ShowAlertBox(_("KOLVO Message"),
		_("Please restart KOLVO.\n\nFirst-Time-Wizard will then appear, where you can change the language.\n\n(You can "
		  "keep other settings by choosing 'Import' when prompted)"));
	ForceWizardOnNextRun();
}

void MainFrame::OnResetAllSettings(wxCommandEvent&)
{
	if (IsBeingDeleted())
		return;
	{
		ScopedCoreThreadPopup stopped;
		wxString text = _(
			"This command clears %s settings and allows you to re-run the First-Time Wizard.  You will need to manually "
			"restart %s after this operation.\n\nWARNING!!  Click OK to delete *ALL* settings for %s and force-close the "
			"app, losing any current emulation progress.  Are you absolutely sure?\n\n(note: settings for plugins are "
			"unaffected)");
		text.Replace(L"%s", AddAppName(L"%s"));
		if (!ShowOkCancelBox(_("Reset all settings?"), text))
		{
			stopped.AllowResume();
			return;
		}
	}
	ResetAllSettings();
	wxGetApp().PostExitCommand();
}
