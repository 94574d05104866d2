// The game-database editor as a user meets it: while the demo disc runs, the
// editor (opened from the main window) shows the disc's record; a name
// changed there is saved into "GameIndex.dbf" beside the program and is the
// console title of the disc's next boot.
#include "gui/app/App.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/GameDatabaseDialog.h"
#include "gui/settings/GameDatabaseEdits.h"

#include "system/GameDatabase.h"

#include "support/gui/DemoProgram.h"
#include "support/gui/GuiTestMain.h"
#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <cstdio>

// The one application object of this folder's program.
KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// This program's folder is its own, so the file it puts there is seen by no other test.
	struct ProgramFolderDatabase
	{
		const std::string path = GameDatabaseFilePath().utf8_string();
		explicit ProgramFolderDatabase(const std::string& text)
		{
			std::FILE* file = std::fopen(path.c_str(), "wb");
			if (file)
			{
				std::fwrite(text.data(), 1, text.size(), file);
				std::fclose(file);
			}
		}
		~ProgramFolderDatabase() { std::remove(path.c_str()); }
	};

	wxString LogTitle(KolvoApp& app) { return app.GetProgramLog() ? app.GetProgramLog()->GetTitle() : wxString(); }

	GameDatabasePanel* EditorPanel()
	{
		GameDatabasePanel* panel = nullptr;
		FindWindowWhere(wxWindow::FindWindowByName(L"Dialog:GameDatabase"),
			[&](wxWindow& w) { return (panel = dynamic_cast<GameDatabasePanel*>(&w)) != nullptr; });
		return panel;
	}
} // namespace

TEST(GameDatabaseBoot, ANameChangedInTheEditorIsTheTitleOfTheNextBoot)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	TempDir discs("kv_gamedb_boot");
	const std::string disc = WriteDemoDisc(discs, "demo.iso");
	ProgramFolderDatabase database("Serial = SLUS-20001\n"
								   "Name   = Demo Game\n"
								   "Region = NTSC-U\n"
								   "Compat = 5\n"
								   "---------------------------------------------\n"
								   "Serial = SLUS-20002\n"
								   "Name   = Other Game\n"
								   "Region = NTSC-U\n");
	wxString firstTitle, nextTitle, shownSerial, shownName;
	KolvoAppDriver driver({settings.CfgPathArg(), disc});
	driver
		.Step([&](KolvoApp& app) {
			EXPECT_TRUE(PumpUntil([&] { return LogTitle(app).Contains(L"[SLUS-20001]"); }, 30000)) << LogTitle(app);
			firstTitle = LogTitle(app);
		})
		.PostMenuCommand(ID_CONFIG_GAMEDB)
		.Step([&](KolvoApp&) {
			GameDatabasePanel* panel = EditorPanel();
			ASSERT_NE(panel, nullptr);
			shownSerial = panel->SerialText->GetValue();
			shownName = panel->NameText->GetValue();
			panel->NameText->ChangeValue(L"Renamed Demo");
			wxWindow* dialog = wxWindow::FindWindowByName(L"Dialog:GameDatabase");
			EXPECT_TRUE(PressButton(*dialog, wxID_OK));
		})
		.PostMenuCommand(ID_RESTART)
		.Step([&](KolvoApp& app) {
			EXPECT_TRUE(PumpUntil([&] { return LogTitle(app).Contains(L"Renamed Demo"); }, 30000)) << LogTitle(app);
			nextTitle = LogTitle(app);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
	EXPECT_TRUE(firstTitle.StartsWith(L"Demo Game (NTSC-U) [SLUS-20001]")) << firstTitle.utf8_string();
	EXPECT_EQ(shownSerial, L"SLUS-20001");
	EXPECT_EQ(shownName, L"Demo Game");
	EXPECT_TRUE(nextTitle.StartsWith(L"Renamed Demo (NTSC-U) [SLUS-20001]")) << nextTitle.utf8_string();

	// The file holds the new name and still every other record.
	GameDatabase saved;
	saved.LoadFromFile(GameDatabaseFilePath());
	GameRecord record;
	ASSERT_TRUE(saved.FindGame(record, L"SLUS-20001"));
	EXPECT_EQ(record.GetString(L"Name"), L"Renamed Demo");
	ASSERT_TRUE(saved.FindGame(record, L"SLUS-20002"));
	EXPECT_EQ(record.GetString(L"Name"), L"Other Game");
}
