// The main window's load-backup item follows the current slot's files, and
// selecting a slot without a GS plug-in only logs and updates the item.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/SaveSlots.h"
#include "gui/frames/MainMenuIds.h"

#include "system/ZippedSaveState.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "support/gui/TempHome.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <gtest/gtest.h>

using namespace KvTest;

TEST(SaveSlots, BackupItemFollowsTheSlotFilesAndTheBackupSetting)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		wxMenuItem* item = app.GetMainFrame()->GetMenuBar()->FindItem(ID_LOAD_BACKUP);
		ASSERT_NE(item, nullptr);
		TempDir dir;
		g_AppConfig->Folders.Savestates = wxDirName(wxString::FromUTF8(dir.path()));
		g_AppConfig->EmuSettings.BackupSavestate = false;

		ConsoleCapture console;
		States_SelectSlot(3);
		EXPECT_EQ(console.count(L" > Selected savestate slot 3"), 1);
		EXPECT_EQ(item->GetItemLabel(), L"Backup 3");
		EXPECT_FALSE(item->IsEnabled());

		// Backups off: the slot file alone does not enable it, its backup does.
		const std::string slotFile = GetSaveStateFilename(3).utf8_string();
		ASSERT_EQ(slotFile.rfind(dir.path(), 0), 0u) << slotFile;
		dir.write(slotFile.substr(dir.path().size() + 1), "state");
		States_RefreshBackupMenuItem(true);
		EXPECT_FALSE(item->IsEnabled());
		dir.write(slotFile.substr(dir.path().size() + 1) + ".backup", "old state");
		States_RefreshBackupMenuItem(false);
		EXPECT_TRUE(item->IsEnabled());

		// Backups on: a save into the occupied slot enables it at once.
		States_SelectSlot(4);
		EXPECT_FALSE(item->IsEnabled());
		const std::string slot4 = GetSaveStateFilename(4).utf8_string();
		dir.write(slot4.substr(dir.path().size() + 1), "state");
		g_AppConfig->EmuSettings.BackupSavestate = true;
		States_RefreshBackupMenuItem(true);
		EXPECT_TRUE(item->IsEnabled());
		EXPECT_EQ(item->GetItemLabel(), L"Backup 4");

		// Without a machine neither a save nor a load starts.
		console.clear();
		States_SaveCurrentSlot();
		States_LoadCurrentSlot(false);
		EXPECT_TRUE(console.saw(L"Save state: Aborting (VM is not active)."));
		EXPECT_TRUE(console.saw(L"Load state: Aborting (VM is not active)."));
		EXPECT_FALSE(SaveLoadPending.load());
		States_SelectSlot(0);
	}),
		0);
}
