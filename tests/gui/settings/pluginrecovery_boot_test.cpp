// Plug-in recovery as a user whose settings name a GS library that is gone
// meets it at start-up: the load fails, the box offers the plug-in settings,
// OK opens the components dialog on its "Plugins" page, the null GS chosen
// there and OK load the plug-ins, and the demo then boots from "Run ELF...".
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/PluginComboPanel.h"
#include "gui/settings/PluginSelectorPanel.h"
#include "gui/toolkit/FileChooser.h"

#include "support/TempDir.h"
#include "support/gui/DemoProgram.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/combobox.h>

using namespace KvTest;

namespace
{
	// Selects the entry of the library with this file name (no extension).
	bool SelectLibrary(wxComboBox& combo, const wxString& name)
	{
		for (unsigned i = 0; i < combo.GetCount(); ++i)
			if (combo.GetString(i).EndsWith(L"[" + name + L"]"))
			{
				combo.SetSelection(int(i));
				return true;
			}
		return false;
	}
} // namespace

TEST(PluginRecoveryBoot, AMissingGsAtStartUpIsChosenAgainInThePluginsPage)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	ASSERT_TRUE(settings.SetUiSetting("GS", "libgoneGS.so"));

	wxString question, page;
	bool chosen = false;
	ModalAnswerer answers(30000);
	answers.Answer(L"KOLVO Message", wxID_OK, [&](wxDialog& box) { question = DialogTexts(box); });
	answers.Answer(L"Components Selectors - *", wxID_OK, [&](wxDialog& dialog) {
		PluginSelectorPanel* plugins = dynamic_cast<PluginSelectorPanel*>(
			FindWindowWhere(&dialog, [](wxWindow& w) { return dynamic_cast<PluginSelectorPanel*>(&w) != nullptr; }));
		ASSERT_NE(plugins, nullptr);
		page = plugins->IsShownOnScreen() ? L"Plugins" : L"another";
		ASSERT_TRUE(PumpUntil([&] { return plugins->GetFileList() && !plugins->GetEnumeration(); }, 20000));
		chosen = SelectLibrary(*plugins->GetComboPanel()->GetCombo(PluginId_GS), L"libnullGS");
	});
	// The swap runs behind a waiting dialog that closes itself.
	answers.Answer(L"Applying settings...", wxID_NONE, [](wxDialog& dialog) { EXPECT_FALSE(dialog.Close()); });

	std::string log;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver.WithSettingsPlugins()
		.Step([&](KolvoApp& app) {
			ASSERT_TRUE(PumpUntil([&] { return answers.Pending() == 0 && VmPlugins.AreLoaded(); }, 40000));
			EXPECT_EQ(VmPlugins.GetName(PluginId_GS), L"Null GS");

			// The recovered program runs a guest: "No disc", then "Run ELF..." and demo.elf.
			wxFrame* frame = app.GetMainFrame();
			ASSERT_NE(frame, nullptr);
			wxCommandEvent noDisc(wxEVT_MENU, ID_SRC_NODISC);
			frame->GetEventHandler()->ProcessEvent(noDisc);
			SetFileChooser([](const FileChooserRequest&) { return wxString::FromUTF8(DemoElfPath()); });
			wxCommandEvent runElf(wxEVT_MENU, ID_RUN_ELF);
			frame->GetEventHandler()->ProcessEvent(runElf);
			EXPECT_TRUE(PumpUntil([&] { return settings.LogText().find(DemoLastLine) != std::string::npos; }, 30000));
			SetFileChooser(FileChooserFn());
			log = settings.LogText();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);

	EXPECT_TRUE(question.Contains(L"Press Ok to go to the Plugin Configuration Panel.")) << question.utf8_string();
	EXPECT_EQ(page, L"Plugins");
	EXPECT_TRUE(chosen) << "the null GS is offered";
	EXPECT_TRUE(HasDemoLinesInOrder(log)) << log;
	// The choice is stored: the next start loads it.
	const std::string ui = TempDir::read(settings.folder / "KOLVO_ui.ini");
	EXPECT_NE(ui.find("/libnullGS.so\n"), std::string::npos) << ui;
	EXPECT_EQ(ui.find("libgoneGS"), std::string::npos) << ui;
}
