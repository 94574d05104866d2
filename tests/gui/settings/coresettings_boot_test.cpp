// The settings the machine runs with, as the program builds them while the
// demo boots: on the GUI thread at every resume and at the ELF's entry, with
// a cheat file's start-up patch in place before the game's first line, and
// without a deadlock when the GUI thread is itself waiting for the machine
// (settings applied from the dialog while the guest reboots again and again).
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/SpeedhacksPanel.h"
#include "gui/toolkit/FileChooser.h"

#include "cdvd/CdvdElfInfo.h"
#include "cdvd/CdvdSource.h"
#include "settings/Config.h"

#include "support/TempDir.h"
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
#include <wx/slider.h>
#include <wx/thread.h>

#include <mutex>
#include <vector>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// The demo's ELF, as its CRC names it.
	const uint32_t DemoCrc = 0x074785E6;

	struct Build
	{
		bool onGuiThread;
		uint32_t crc; // 0 at the BIOS's resume, the ELF's at its entry
	};
	std::mutex s_buildsLock;
	std::vector<Build> s_builds;

	void RecordBuild()
	{
		std::lock_guard<std::mutex> lock(s_buildsLock);
		s_builds.push_back({wxIsMainThread(), ElfCRC});
	}

	bool LogHas(const ScratchSettings& settings, const std::string& text)
	{
		return settings.LogText().find(text) != std::string::npos;
	}
} // namespace

TEST(CoreSettingsBoot, BuiltOnTheGuiThreadWithTheCheatsPatchedBeforeTheGameStarts)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	TempDir cheats("kv_cheats");
	// Turns the "H" of the demo's first line, at the start of its data, into a "J".
	cheats.write("074785e6.tweno", "patch=0,EE,001002d0,word,6c6c654a\n");

	AppCoreThread::ApplyCoreSettingsObserver = &RecordBuild;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			// No disc: every resume selects the configured source.
			g_AppConfig->CdvdSource = CDVDsrc_NoDisc;
			g_AppConfig->EmuSettings.EnableCheats = true;
			g_AppConfig->Folders.Set(FolderId_Cheats, wxDirName(Wx(cheats.path())), false);
			// "Run ELF..." and the demo in the chooser.
			SetFileChooser([](const FileChooserRequest&) { return Wx(DemoElfPath()); });
			wxCommandEvent runElf(wxEVT_MENU, ID_RUN_ELF);
			app.GetMainFrame()->GetEventHandler()->ProcessEvent(runElf);
			EXPECT_TRUE(PumpUntil([&] { return LogHas(settings, DemoLastLine); }, 60000)) << settings.LogText();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
	AppCoreThread::ApplyCoreSettingsObserver = nullptr;

	const std::string log = settings.LogText();
	EXPECT_NE(log.find("Jello from the KOLVO demo ROM"), std::string::npos) << log;
	EXPECT_EQ(log.find("Hello from the KOLVO demo ROM"), std::string::npos) << log;
	bool atResume = false, atEntry = false;
	for (const Build& build : s_builds)
	{
		EXPECT_TRUE(build.onGuiThread) << std::hex << build.crc;
		atResume |= build.crc == 0;
		atEntry |= build.crc == DemoCrc;
	}
	EXPECT_TRUE(atResume);
	EXPECT_TRUE(atEntry);
}

// Every round reboots the demo and applies a new VU cycle steal from the
// open dialog: the apply pauses the machine while the executor is resuming
// it, or while the core thread waits at the ELF's entry for the GUI thread.
TEST(CoreSettingsBoot, SettingsAppliedWhileTheGuestRebootsEndApplied)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	const int rounds = 100;
	int last = -1;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver.PostMenuCommand(ID_CONFIG_EMULATION)
		.Step([&](KolvoApp& app) {
			wxTheApp->ProcessPendingEvents();
			PumpFor(100);
			wxWindow* dialog = wxWindow::FindWindowByName(L"Dialog:CoreSettings");
			ASSERT_NE(dialog, nullptr);
			SpeedhacksPanel* hacks = dynamic_cast<SpeedhacksPanel*>(
				FindWindowWhere(dialog, [](wxWindow& w) { return dynamic_cast<SpeedhacksPanel*>(&w) != nullptr; }));
			ASSERT_NE(hacks, nullptr);
			wxSlider* slider = hacks->GetVuSlider();
			g_AppConfig->CdvdSource = CDVDsrc_NoDisc;
			g_AppConfig->EmuSettings.UseFastBoot = true;
			const int span = slider->GetMax() - slider->GetMin() + 1;
			for (int round = 0; round < rounds; ++round)
			{
				app.SysExecute(CDVDsrc_NoDisc, Wx(DemoElfPath()));
				last = slider->GetMin() + round % span;
				slider->SetValue(last);
				ASSERT_TRUE(PressButton(*dialog, wxID_APPLY)) << round;
				PumpFor(round % 7 * 10);
			}
			EXPECT_EQ(int(g_AppConfig->EmuSettings.Speedhacks.VUCycleSteal), last);
			// The last boot runs the demo with the last settings.
			EXPECT_TRUE(PumpUntil([&] { return LogHas(settings, DemoLastLine); }, 30000));
			EXPECT_TRUE(PumpUntil([&] { return int(EmuConfig.Speedhacks.VUCycleSteal) == last; }, 10000))
				<< int(EmuConfig.Speedhacks.VUCycleSteal) << " " << last;
			ASSERT_TRUE(PressButton(*dialog, wxID_CANCEL));
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(150000), 0);
}
