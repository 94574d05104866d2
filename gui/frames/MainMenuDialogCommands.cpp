/*
 * Connects menu ids to settings dialogs through small lambdas that pass this window as the parent.
 * Most commands go straight to OpenOrFocusDialog; those that want a certain page go through a
 * helper, which first opens or focuses the emulation dialog and then sends it a page event. The
 * interface dialog is the exception: it lives on the stack and runs modally.
 */
#include "gui/frames/MainFrame.h"

#include "gui/frames/MainMenuIds.h"
#include "gui/settings/AboutBoxDialog.h"
#include "gui/settings/GameDatabaseDialog.h"
#include "gui/settings/McdConfigDialog.h"
#include "gui/settings/OpenOrFocusDialog.h"
#include "gui/settings/PagedSettingsDialog.h"
#include "gui/settings/SettingsDialogs.h"

namespace
{
	// The emulation dialog, turned to the page with this untranslated label.
	void OpenEmulationSettingsAt(wxWindow* parent, const wxString& page)
	{
		EmulationSettingsDialog* dialog = OpenOrFocusDialog<EmulationSettingsDialog>(parent);
		wxCommandEvent show(kvEvt_ShowSettingsPage);
		show.SetString(page);
		// ProcessEvent runs the dialog's handler before it returns, so the event can live on the
		// stack. The dialog must exist first, hence the open before the send.
		dialog->GetEventHandler()->ProcessEvent(show);
	}
} // namespace

// Each dialog opens once; choosing its item again brings it forward.
void MainFrame::BindDialogCommands()
{
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenOrFocusDialog<McdConfigDialog>(this); }, ID_CONFIG_MEMCARDS);
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenOrFocusDialog<GameDatabaseDialog>(this); }, ID_CONFIG_GAMEDB);
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenOrFocusDialog<AboutBoxDialog>(this); }, wxID_ABOUT);

	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenOrFocusDialog<EmulationSettingsDialog>(this); }, ID_CONFIG_EMULATION);
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenEmulationSettingsAt(this, wxT("GS Window")); }, ID_CONFIG_GSWINDOW);
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenEmulationSettingsAt(this, wxT("GS Window")); }, ID_GS_WINDOW_SETTINGS);
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenEmulationSettingsAt(this, wxT("GS")); }, ID_GS_CORE_SETTINGS);
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenOrFocusDialog<ComponentsDialog>(this); }, ID_CONFIG_COMPONENTS);
	// Modal: built, run and destroyed by the command.
	Bind(
		wxEVT_MENU,
		[this](wxCommandEvent&) {
			// ShowModal returns only after the dialog has closed, so leaving the lambda can
			// destroy it.
			InterfaceConfigDialog dialog(this);
			dialog.ShowModal();
		},
		ID_CONFIG_APPEARANCE);
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenOrFocusDialog<TraceLogSettingsDialog>(this); }, ID_DEBUG_LOGGING);
}
