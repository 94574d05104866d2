// "Run ELF..." with the image source and no image chosen, as a new user
// meets it: the program says that no disc image is selected (not that the
// CDVD plug-in failed), offers the image chooser and keeps the plug-ins
// loaded; with "No disc" chosen the ELF then runs.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/toolkit/FileChooser.h"

#include "cdvd/CdvdSource.h"

#include "support/WxText.h"
#include "support/gui/DemoProgram.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	void ChooseMenuItem(KolvoApp& app, int id)
	{
		wxCommandEvent command(wxEVT_MENU, id);
		app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
	}
} // namespace

TEST(NoDiscImageBoot, RunElfSaysNoImageIsSelectedAndKeepsThePlugins)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			ASSERT_TRUE(PumpUntil([] { return VmPlugins.AreLoaded(); }, 20000));
			ASSERT_EQ(g_AppConfig->CdvdSource, CDVDsrc_Iso);
			ASSERT_TRUE(g_AppConfig->CurrentIso.IsEmpty());

			wxString message;
			int choosers = 0;
			SetFileChooser([&](const FileChooserRequest& request) {
				// The image chooser offered by the message is declined.
				if (request.message.Contains(L"iso"))
				{
					++choosers;
					return wxString();
				}
				return Wx(DemoElfPath());
			});
			{
				ModalAnswerer answers(30000);
				answers.Answer(L"KOLVO Message", wxID_OK, [&](wxDialog& dialog) { message = DialogTexts(dialog); });
				ChooseMenuItem(app, ID_RUN_ELF);
				EXPECT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }, 30000));
				PumpFor(300);
			}
			EXPECT_TRUE(message.Contains(L"No disc image is selected: choose one in CD/VD > Iso Selector, or choose No disc"))
				<< message.utf8_string();
			EXPECT_FALSE(message.Contains(L"CDVD plugin failed to open")) << message.utf8_string();
			EXPECT_EQ(choosers, 1);
			EXPECT_TRUE(VmPlugins.AreLoaded());
			EXPECT_FALSE(settings.LogText().find("Plugins unloaded") != std::string::npos);

			// "No disc", then "Run ELF..." again: the demo runs.
			ChooseMenuItem(app, ID_SRC_NODISC);
			ModalAnswerer none;
			ChooseMenuItem(app, ID_RUN_ELF);
			EXPECT_TRUE(PumpUntil([&] { return settings.LogText().find(DemoLastLine) != std::string::npos; }, 30000))
				<< settings.LogText();
			SetFileChooser(FileChooserFn());
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
}
