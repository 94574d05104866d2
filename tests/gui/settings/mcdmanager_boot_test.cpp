// Creating and managing memory cards as a user does: "Memory cards..." opens
// the manager, a card made through the create dialog is dragged onto slot 2
// and applied, and the next boot of the demo has the card plug-in open that
// file for the slot.
#include "tests/gui/settings/McdPanelDriver.h"

#include "gui/app/App.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/ConsoleLogTextCtrl.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/CreateMemoryCardDialog.h"
#include "gui/settings/McdConfigDialog.h"
#include "gui/settings/McdDragDrop.h"
#include "gui/toolkit/FileChooser.h"

#include "support/gui/DemoProgram.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <filesystem>

using namespace KvTest;

namespace
{
	wxString LogText(KolvoApp& app) { return app.GetProgramLog() ? app.GetProgramLog()->GetTextCtrl().GetValue() : wxString(); }
} // namespace

TEST(McdManagerBoot, ACardMadeInTheManagerIsOpenedForItsSlotByTheNextBoot)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	const std::string card = settings.folder / "memcards/fresh.ps2";
	wxString log;
	// Every box of the run is expected: any other fails the test instead of waiting.
	ModalAnswerer answers;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver.PostMenuCommand(ID_CONFIG_MEMCARDS)
		.Step([&](KolvoApp&) {
			auto* manager = dynamic_cast<McdConfigDialog*>(wxWindow::FindWindowByName(L"Dialog:McdConfig"));
			ASSERT_NE(manager, nullptr) << "Memory cards... opens the manager";
			auto* panel = dynamic_cast<MemoryCardListPanel*>(manager->GetListPanel());
			ASSERT_NE(panel, nullptr);
			ASSERT_TRUE(PumpUntil([&] { return panel->GetListView()->GetItemCount() == 3; }))
				<< "the two slots and the separator";

			{
				// A child of the manager: gone before the manager is.
				CreateMemoryCardDialog create(manager, panel->GetMcdPath(), L"my memory card");
				answers.Answer(L"Create a new memory card", wxID_OK, [&](wxDialog&) { create.GetNameBox()->ChangeValue(L"fresh"); });
				ASSERT_EQ(create.ShowModal(), wxID_OK);
			}
			panel->RefreshMcds();
			ASSERT_TRUE(PumpUntil([&] { return McdTest::RowOf(*panel, L"fresh.ps2") == 3; }));
			auto* target = dynamic_cast<McdDropTarget*>(panel->GetListView()->GetDropTarget());
			ASSERT_NE(target, nullptr);
			EXPECT_EQ(target->OnDropMcd(3, 1, wxDragMove), wxDragMove);
			EXPECT_TRUE(PressButton(*manager, wxID_OK));
		})
		// The demo, booted as a user does: no disc, then "Run ELF...".
		.PostMenuCommand(ID_SRC_NODISC)
		.Step([&](KolvoApp& app) {
			SetFileChooser([](const FileChooserRequest&) { return wxString::FromUTF8(DemoElfPath().c_str()); });
			wxCommandEvent runElf(wxEVT_MENU, ID_RUN_ELF);
			app.GetMainFrame()->GetEventHandler()->ProcessEvent(runElf);
			SetFileChooser(FileChooserFn());
			EXPECT_TRUE(PumpUntil([&] { return LogText(app).Contains(wxString::FromUTF8(DemoLastLine)); }, 30000));
			log = LogText(app);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
	EXPECT_TRUE(log.Contains(L"McdSlot 1: fresh.ps2\n")) << log.utf8_string();
	EXPECT_FALSE(log.Contains(L"can't open file")) << log.utf8_string();
	EXPECT_FALSE(log.Contains(L"no memory card")) << log.utf8_string();
	EXPECT_EQ(std::filesystem::file_size(card), 8u * 1081344u);
	const std::string ui = TempDir::read(settings.folder / "KOLVO_ui.ini");
	EXPECT_NE(ui.find("Slot2_Filename=fresh.ps2"), std::string::npos) << ui;
	EXPECT_NE(ui.find("Slot2_Enable=enabled"), std::string::npos) << ui;
}
