#include "gui/frames/MainFrame.h"

#include "gui/frames/MainMenuIds.h"
#include "gui/settings/AboutBoxDialog.h"
#include "gui/settings/GameDatabaseDialog.h"
#include "gui/settings/McdConfigDialog.h"
#include "gui/settings/OpenOrFocusDialog.h"

// Each dialog opens once; choosing its item again brings it forward.
void MainFrame::BindDialogCommands()
{
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenOrFocusDialog<McdConfigDialog>(this); }, ID_CONFIG_MEMCARDS);
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenOrFocusDialog<GameDatabaseDialog>(this); }, ID_CONFIG_GAMEDB);
	Bind(
		wxEVT_MENU, [this](wxCommandEvent&) { OpenOrFocusDialog<AboutBoxDialog>(this); }, wxID_ABOUT);
}
