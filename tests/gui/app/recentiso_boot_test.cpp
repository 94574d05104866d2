// The recent disc images across starts of the program on one HOME: the
// images booted by two starts are in the "Iso Selector" menu of the third,
// newest first under the main window's logo; choosing the other image there
// while the game runs asks whether to swap discs, and "Swap Disc" swaps it.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/RecentIsoList.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/toolkit/MsgButtons.h"

#include "support/gui/DemoProgram.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/statbmp.h>

#include <cstdio>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	wxMenu* IsoSelectorMenu(KolvoApp& app)
	{
		wxMenuItem* item = app.GetMainFrame()->GetMenuBar()->FindItem(ID_ISO_SELECTOR);
		return item ? item->GetSubMenu() : nullptr;
	}

	// The recent images' items of the menu, newest first, as "label|help|checked".
	std::vector<std::string> RecentItems(wxMenu& menu)
	{
		std::vector<std::string> items;
		for (const wxMenuItem* item : menu.GetMenuItems())
			if (item->GetId() >= RecentIsoList::FirstMenuId && item->GetId() < ID_ISO_BROWSE)
				items.push_back(item->GetItemLabelText().utf8_string() + "|" + item->GetHelp().utf8_string() +
					(item->IsChecked() ? "|checked" : "|"));
		return items;
	}
} // namespace

TEST(RecentIsoBoot, BootedImagesAreListedAfterARestartAndASwapAnswersTheQuestion)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	TempDir discs("kv_recent_boot");
	const std::string first = WriteDemoDisc(discs, "first.iso");
	const std::string second = WriteDemoDisc(discs, "second.iso");

	// Two starts boot the image given on their command line and are ended as a
	// user's kill would end them, once the game has run.
	for (const std::string& image : {first, second})
	{
		std::remove(settings.LogFile().c_str());
		KolvoRun run = DemoRun(settings, {image});
		run.home = home.home.path();
		const KolvoRunResult result = RunKolvo(run);
		ASSERT_TRUE(result.started);
		EXPECT_TRUE(result.appeared) << image << "\n"
									 << result.err;
		EXPECT_EQ(result.exitCode, 0) << result.err;
	}
	const std::string ui = TempDir::read(settings.folder / "KOLVO_ui.ini");
	EXPECT_NE(ui.find("[RecentIso]\nFilename00=" + first + "\nFilename01=" + second + "\n"), std::string::npos) << ui;

	// The third start boots nothing by itself.
	std::vector<std::string> listed, afterSwap;
	bool logoShown = false, asked = false, stillRunning = false;
	wxString current;
	int currentIndex = -1;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			wxStaticBitmap* logo = FindControl<wxStaticBitmap>(app.GetMainFrame(), L"staticBitmap");
			logoShown = logo && logo->IsShown() && logo->GetBitmap().IsOk() &&
				logo->GetBitmap().GetSize() == app.GetLogoBitmap().GetSize();
			ASSERT_NE(IsoSelectorMenu(app), nullptr);
			listed = RecentItems(*IsoSelectorMenu(app));
		})
		// The current image, booted from the menu.
		.PostMenuCommand(ID_BOOT_FAST)
		.Step([&](KolvoApp& app) {
			EXPECT_TRUE(PumpUntil([] { return VmCoreThread.HasActiveMachine() && VmCoreThread.IsRunning(); }, 30000));
			ModalAnswerer answers;
			answers.Answer(L"Confirm ISO image change", kvID_CustomButton, [&](wxDialog&) { asked = true; });
			// Entries are numbered oldest first: the first image's is 0. A click
			// moves the radio mark, then sends the command.
			const int firstId = RecentIsoList::FirstMenuId;
			IsoSelectorMenu(app)->FindItem(firstId)->Check();
			wxCommandEvent choose(wxEVT_MENU, firstId);
			app.GetMainFrame()->GetEventHandler()->ProcessEvent(choose);
			currentIndex = app.GetRecentIsoList().GetCurrentIndex();
			current = g_AppConfig->CurrentIso;
			stillRunning = PumpUntil([] { return VmCoreThread.HasActiveMachine() && VmCoreThread.IsRunning(); });
			afterSwap = RecentItems(*IsoSelectorMenu(app));
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
	EXPECT_TRUE(logoShown);
	EXPECT_EQ(listed, (std::vector<std::string>{"second.iso|" + second + "|checked", "first.iso|" + first + "|"}));
	EXPECT_TRUE(asked);
	EXPECT_EQ(current, Wx(first));
	EXPECT_EQ(currentIndex, 0);
	EXPECT_TRUE(stillRunning) << "a swap keeps the machine";
	EXPECT_EQ(afterSwap, (std::vector<std::string>{"second.iso|" + second + "|", "first.iso|" + first + "|checked"}));
}
