// The memory-card manager of the real program while a program runs: Config,
// "Memory cards..." lists the slots and the folder's cards, its commands
// change the card files, and OK hands the new cards to the running machine:
// the settings file names them, the program's next card access sees each
// card leave and come back, and the card plug-in opens the new one. The
// BIOS is osdboot's variant whose IOP polls the card of port 1.
#include "tests/gui/settings/McdPanelDriver.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/frames/MainFrame.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/CreateMemoryCardDialog.h"
#include "gui/settings/McdConfigDialog.h"
#include "gui/settings/MemoryCardFile.h"
#include "gui/toolkit/FileChooser.h"

#include "cdvd/CdvdSource.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/WindowFinder.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;
using namespace McdTest;

namespace
{
	const std::string Roms = GuestRomsFolder();
	const char* const Ejected = "Auto-ejecting memcard [port:0, slot:0]";

	bool GuestProgramsBuilt()
	{
		return BootableGuestProgramsBuilt() && std::filesystem::exists(Roms + "/osdbootmcd.rom");
	}

	// The scratch settings folder with osdboot's card-polling variant as the
	// BIOS and the two ports' cards named; its own HOME.
	struct RunningFixture
	{
		TempDir home{"kv_mcdapp"};
		ScratchSettings settings;
		std::string cards = settings.folder / "memcards";
		std::string ui = settings.folder / "KOLVO_ui.ini";

		RunningFixture(const std::string& port1Card, const std::string& port2Card)
		{
			setenv("HOME", home.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
			std::filesystem::create_directory(cards);
			std::string ini = TempDir::read(ui);
			const std::string bios = "BIOS=osdboot.rom";
			ini.replace(ini.find(bios), bios.size(), "BIOS=osdbootmcd.rom");
			ini += "[MemoryCards]\n" + SlotKeys(1, port1Card) + SlotKeys(2, port2Card);
			std::ofstream(ui, std::ios::binary) << ini;
		}
		static std::string SlotKeys(int port, const std::string& card)
		{
			const std::string slot = "Slot" + std::to_string(port);
			return slot + "_Enable=" + (card.empty() ? "disabled" : "enabled") + "\n" + slot + "_Filename=" + card + "\n";
		}
		// The settings file names the card in port 1, switched on.
		void ExpectSavedInPort1(const std::string& card) const
		{
			const std::string saved = TempDir::read(ui);
			EXPECT_NE(saved.find("Slot1_Filename=" + card), std::string::npos) << saved;
			EXPECT_NE(saved.find("Slot1_Enable=enabled"), std::string::npos) << saved;
		}
		std::vector<std::string> CardFiles() const
		{
			std::vector<std::string> files;
			for (const auto& file : std::filesystem::directory_iterator(cards))
				files.push_back(file.path().filename().string());
			std::sort(files.begin(), files.end());
			return files;
		}
		// Presses OK; true once the log shows the card plug-in opening the
		// card and the program's next card access seeing it leave. Applying
		// settings hands the console to the program's writers, so the log
		// file is where the machine's lines are read.
		bool OkAndWaitForTheCard(McdConfigDialog& manager, const std::string& card, std::string& log) const
		{
			const size_t mark = settings.LogText().size();
			if (!PressButton(manager, wxID_OK))
				return false;
			const bool seen = PumpUntil([&] { return settings.LogText().find(Ejected, mark) != std::string::npos; }, 30000);
			log = settings.LogText().substr(std::min(mark, settings.LogText().size()));
			return seen && log.find("McdSlot 0: " + card) != std::string::npos;
		}
	};

	MainFrame& Frame(KolvoApp& app) { return *dynamic_cast<MainFrame*>(app.GetMainFrame()); }

	void Click(KolvoApp& app, int id)
	{
		wxCommandEvent evt(wxEVT_MENU, id);
		Frame(app).GetEventHandler()->ProcessEvent(evt);
	}

	// Runs demo.elf through the file chooser, as "Run ELF..." does.
	void RunProgram(KolvoApp& app, ConsoleCapture& capture)
	{
		g_AppConfig->CdvdSource = CDVDsrc_NoDisc;
		SetFileChooser([](const FileChooserRequest&) { return Wx(Roms + "/demo.elf"); });
		Click(app, ID_RUN_ELF);
		SetFileChooser(FileChooserFn());
		ASSERT_TRUE(PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000)) << capture.text();
	}

	// Config, "Memory cards...": the manager and its list once filled.
	McdConfigDialog& OpenManager(KolvoApp& app, MemoryCardListPanel*& panel, int rows)
	{
		Click(app, ID_CONFIG_MEMCARDS);
		auto* dialog = dynamic_cast<McdConfigDialog*>(wxWindow::FindWindowByName(wxT("Dialog:") + McdConfigDialog::GetNameStatic()));
		EXPECT_NE(dialog, nullptr);
		panel = dialog ? dynamic_cast<MemoryCardListPanel*>(dialog->GetListPanel()) : nullptr;
		EXPECT_NE(panel, nullptr);
		EXPECT_TRUE(PumpUntil([&] { return panel && panel->GetListView()->GetItemCount() == rows; }));
		return *dialog;
	}

	void Press(MemoryCardListPanel& panel, int row, wxButton* button)
	{
		SelectRow(panel, row);
		ASSERT_TRUE(button->IsEnabled());
		ASSERT_TRUE(PressButton(panel, button->GetId()));
	}
} // namespace

TEST(McdManagerRunning, OkHandsTheCardsToTheRunningProgram)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	RunningFixture fixture("first.ps2", "");
	{
		ConsoleCapture quiet;
		ASSERT_TRUE(CreateMemoryCardFile(Wx(fixture.cards + "/first.ps2"), 8));
		ASSERT_TRUE(CreateMemoryCardFile(Wx(fixture.cards + "/second.ps2"), 8));
	}
	KolvoAppDriver driver({fixture.settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			ConsoleCapture capture;
			RunProgram(app, capture);
			EXPECT_TRUE(capture.saw(L"McdSlot 0: first.ps2")) << capture.text();

			MemoryCardListPanel* panel = nullptr;
			McdConfigDialog& manager = OpenManager(app, panel, 4);
			ASSERT_NE(panel, nullptr);
			EXPECT_EQ(panel->GetCard(0).Filename.GetFullName(), wxT("first.ps2"));
			EXPECT_FALSE(panel->GetCard(1).IsPresent);
			ASSERT_EQ(RowOf(*panel, wxT("second.ps2")), 3) << "the folder's card after the placeholder";

			// second.ps2 into port 1; first.ps2 leaves it for the folder.
			{
				ModalAnswerer answers;
				answers.Answer(wxT("Insert card"), wxID_OK, ChooseRow(0));
				Press(*panel, 3, panel->GetEjectButton());
			}
			EXPECT_EQ(panel->GetCard(0).Filename.GetFullName(), wxT("second.ps2"));
			EXPECT_GE(RowOf(*panel, wxT("first.ps2")), 3);

			std::string log;
			EXPECT_TRUE(fixture.OkAndWaitForTheCard(manager, "second.ps2", log)) << log;
			EXPECT_EQ(g_AppConfig->McdSlots[0].Filename.GetFullName(), wxT("second.ps2"));
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);

	fixture.ExpectSavedInPort1("second.ps2");
}

TEST(McdManagerRunning, CreateRenameDuplicateAndDeleteThenOk)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	RunningFixture fixture("", "");
	KolvoAppDriver driver({fixture.settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			ConsoleCapture capture;
			RunProgram(app, capture);

			MemoryCardListPanel* panel = nullptr;
			McdConfigDialog& manager = OpenManager(app, panel, 3);
			ASSERT_NE(panel, nullptr);
			{
				ModalAnswerer answers;
				answers.Answer(wxT("Create a new memory card"), wxID_OK,
					[](wxDialog& dialog) { static_cast<CreateMemoryCardDialog&>(dialog).GetNameBox()->ChangeValue(wxT("made")); });
				Press(*panel, 0, panel->GetCreateButton());
			}
			{
				ModalAnswerer answers;
				answers.Answer(wxT("Rename memory card"), wxID_OK, TypeText(wxT("renamed")));
				Press(*panel, 0, panel->GetRenameButton());
			}
			{
				ModalAnswerer answers;
				answers.Answer(wxT("Duplicate memory card"), wxID_OK, TypeText(wxT("copy")));
				answers.Answer(wxT("Success"), wxID_OK);
				Press(*panel, 0, panel->GetDuplicateButton());
			}
			ASSERT_GE(RowOf(*panel, wxT("copy.ps2")), 0);
			// Not formatted: deleted without a question.
			Press(*panel, RowOf(*panel, wxT("copy.ps2")), panel->GetCreateButton());

			std::string log;
			EXPECT_TRUE(fixture.OkAndWaitForTheCard(manager, "renamed.ps2", log)) << log;
			EXPECT_EQ(fixture.CardFiles(), std::vector<std::string>{"renamed.ps2"});
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);

	EXPECT_EQ(fixture.CardFiles(), std::vector<std::string>{"renamed.ps2"});
	fixture.ExpectSavedInPort1("renamed.ps2");
}
