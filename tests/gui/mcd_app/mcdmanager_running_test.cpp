// The memory-card manager of the real program while a program runs: Config,
// "Memory cards..." lists the slots and the folder's cards, its commands
// change the card files, and OK hands the new cards to the running machine:
// the settings file names them, the program's next card access sees each
// card leave and come back, and the card plug-in opens the new one. The
// BIOS is osdboot's variant whose IOP polls the card of port 1.
#include "../mcd/McdPanelDriver.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/frames/MainFrame.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/CreateMemoryCardDialog.h"
#include "gui/settings/McdConfigDialog.h"
#include "gui/settings/MemoryCardFile.h"
#include "gui/toolkit/FileChooser.h"

#include "cdvd/CdvdSource.h"
#include "pluginhost/PluginTables.h"
#include "system/VmHostMemory.h"

#include "support/ConsoleCapture.h"
#include "support/PluginPaths.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;
using namespace McdTest;

namespace
{
	const std::string Roms = std::string(KV_BUILD_DIR) + "/roms";

	wxString Wide(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

	bool GuestProgramsBuilt()
	{
		return std::filesystem::exists(Roms + "/osdbootmcd.rom") && std::filesystem::exists(Roms + "/demo.elf");
	}

	// A HOME of its own with the UI settings file in it, the card folder,
	// the card-polling BIOS and the null plug-ins.
	struct RunningFixture
	{
		TempDir home{"kv_mcdapp"};
		std::string cards = home / "cards";
		std::string ui = home / "KOLVO_ui.ini";

		RunningFixture()
		{
			setenv("HOME", home.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
			std::filesystem::create_directory(cards);
		}
		void Prepare()
		{
			delete wxConfigBase::Set(OpenFileConfig(Wide(ui)));
			g_AppConfig->CdvdSource = CDVDsrc_NoDisc;
			g_AppConfig->Folders.Set(FolderId_MemoryCards, wxDirName(Wide(cards)), false);
			g_AppConfig->Folders.Set(FolderId_Bios, wxDirName(Wide(Roms)), false);
			g_AppConfig->Filenames.Bios = L"osdbootmcd.rom";
			g_AppConfig->EmuSettings.BiosFilename = g_AppConfig->GetBiosFilePath();
			for (McdSlotOptions& slot : g_AppConfig->McdSlots)
				slot = {wxFileName(), false};
			GetVmReserve().MapHostMemory();
			wxString nullPlugins[PluginId_Count];
			NullPluginPaths(nullPlugins);
			VmPlugins.Load(nullPlugins);
		}
		std::vector<std::string> CardFiles() const
		{
			std::vector<std::string> files;
			for (const auto& file : std::filesystem::directory_iterator(cards))
				files.push_back(file.path().filename().string());
			std::sort(files.begin(), files.end());
			return files;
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
		SetFileChooser([](const FileChooserRequest&) { return Wide(Roms + "/demo.elf"); });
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

	const char* const Ejected = "Auto-ejecting memcard [port:0, slot:0]";

	// The program's log file: applying settings hands the console to its
	// writers, so what the machine logs after OK is read there.
	std::string ProgramLog()
	{
		return TempDir::read(std::string(g_AppConfig->Folders.Logs.Combine(wxFileName(wxT("emuLog.txt"))).GetFullPath().utf8_str()));
	}

	// Presses OK; true once the log shows the card plug-in opening the card
	// and the program's next card access seeing it leave.
	bool OkAndWaitForTheCard(McdConfigDialog& manager, const std::string& card, std::string& log)
	{
		const size_t mark = ProgramLog().size();
		if (!PressButton(manager, wxID_OK))
			return false;
		const bool seen = PumpUntil([&] { return ProgramLog().find(Ejected, mark) != std::string::npos; }, 30000);
		log = ProgramLog().substr(std::min(mark, ProgramLog().size()));
		return seen && log.find("McdSlot 0: " + card) != std::string::npos;
	}
} // namespace

TEST(McdManagerRunning, OkHandsTheCardsToTheRunningProgram)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	RunningFixture fixture;
	{
		ConsoleCapture quiet;
		ASSERT_TRUE(CreateMemoryCardFile(Wide(fixture.cards + "/first.ps2"), 8));
		ASSERT_TRUE(CreateMemoryCardFile(Wide(fixture.cards + "/second.ps2"), 8));
	}
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare();
			g_AppConfig->McdSlots[0] = {wxFileName(wxT("first.ps2")), true};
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
			EXPECT_TRUE(OkAndWaitForTheCard(manager, "second.ps2", log)) << log;
			EXPECT_EQ(g_AppConfig->McdSlots[0].Filename.GetFullName(), wxT("second.ps2"));
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);

	const std::string saved = TempDir::read(fixture.ui);
	EXPECT_NE(saved.find("Slot1_Filename=second.ps2"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Slot1_Enable=enabled"), std::string::npos) << saved;
}

TEST(McdManagerRunning, CreateRenameDuplicateAndDeleteThenOk)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	RunningFixture fixture;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare();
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
			EXPECT_TRUE(OkAndWaitForTheCard(manager, "renamed.ps2", log)) << log;
			EXPECT_EQ(fixture.CardFiles(), std::vector<std::string>{"renamed.ps2"});
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);

	EXPECT_EQ(fixture.CardFiles(), std::vector<std::string>{"renamed.ps2"});
	const std::string saved = TempDir::read(fixture.ui);
	EXPECT_NE(saved.find("Slot1_Filename=renamed.ps2"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Slot1_Enable=enabled"), std::string::npos) << saved;
}
