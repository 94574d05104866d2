// The main window's commands inside the running application, posted by id as
// a menu click posts them: booting an ELF and a disc, pausing, restarting and
// shutting down, the disc source, the option toggles. osdboot is the BIOS,
// the null plug-ins are loaded, the file chooser and the dialogs are answered
// by the test.
#include "MenuFixture.h"

#include "gui/app/AppEventListeners.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/RecentIsoList.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/toolkit/MsgButtons.h"

#include "support/ConsoleCapture.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/WindowFinder.h"

#include <wx/fileconf.h>
#include <wx/filename.h>

#include <gtest/gtest.h>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	const std::string& Roms = RomsFolder();

	// The user-mode keys of this test's home, read afresh.
	wxFileConfig UserModeConfig() { return wxFileConfig(wxEmptyString, wxEmptyString, GetUserModeFilename()); }

	struct SettingsCounter : EventListener_AppStatus
	{
		int saves = 0;
		int applies = 0;
		void OnSettingsApplied() override { ++applies; }
		void OnUiSettingsLoadSave(const SettingsEventRecord& evt) override { saves += evt.evt_type == AppStatus_UiSettingsSave; }
	};
} // namespace

TEST(MenuCommands, RunElfThenPauseResumeRestartAndShutdown)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	MenuFixture fixture;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_NoDisc);
			ScriptedChooser chooser;
			chooser.answers.push_back(Wx(Roms + "/demo.elf"));
			ConsoleCapture capture;
			Click(app, ID_RUN_ELF);
			ASSERT_EQ(chooser.requests.size(), 1u);
			EXPECT_EQ(chooser.requests[0].message, L"Select ELF file...");
			EXPECT_TRUE(chooser.requests[0].wildcard.StartsWith(L"ELF Files (.elf)|*.elf;*.ELF|"));
			EXPECT_TRUE(PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000)) << capture.text();
			EXPECT_EQ(g_AppConfig->CurrentELF, Wx(Roms + "/demo.elf"));
			EXPECT_EQ(g_AppConfig->Folders.RunELF.ToString(), wxDirName(Wx(Roms)).ToString());
			EXPECT_TRUE(g_AppConfig->EmuSettings.UseFastBoot);
			EXPECT_TRUE(PumpUntil([&] { return Label(app, ID_SUSPEND_RESUME) == L"Pause"; }, 30000));

			Click(app, ID_SUSPEND_RESUME);
			EXPECT_TRUE(PumpUntil([&] { return VmCoreThread.IsSuspended(); }, 30000));
			EXPECT_TRUE(PumpUntil([&] { return Label(app, ID_SUSPEND_RESUME) == L"Resume"; }, 30000));
			EXPECT_TRUE(VmCoreThread.HasActiveMachine());

			Click(app, ID_SUSPEND_RESUME);
			EXPECT_TRUE(PumpUntil([&] { return VmCoreThread.GetExecutionMode() == SysExecutionStates::ExecMode_Opened; }, 30000));
			EXPECT_TRUE(PumpUntil([&] { return Label(app, ID_SUSPEND_RESUME) == L"Pause"; }, 30000));

			capture.clear();
			Click(app, ID_RESTART);
			EXPECT_TRUE(PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000)) << capture.text();

			Click(app, ID_SHUTDOWN);
			EXPECT_TRUE(PumpUntil([&] { return !VmCoreThread.HasActiveMachine(); }, 30000));
			EXPECT_TRUE(PumpUntil([&] { return Label(app, ID_SUSPEND_RESUME) == L"Pause/Resume"; }, 30000));
			// Pausing without a machine does nothing.
			Click(app, ID_SUSPEND_RESUME);
			PumpFor(200);
			EXPECT_FALSE(VmCoreThread.HasActiveMachine());
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
}

TEST(MenuCommands, BootWithoutAnImageAsksForOneAndCancelDoesNothing)
{
	MenuFixture fixture;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_Iso);
			g_AppConfig->CurrentIso.clear();
			ScriptedChooser chooser;
			Click(app, ID_BOOT_FULL);
			ASSERT_EQ(chooser.requests.size(), 1u) << "the image dialog at once, no error first";
			EXPECT_EQ(chooser.requests[0].message, L"Select CDVD source iso...");
			EXPECT_EQ(chooser.requests[0].wildcard,
				L"All Supported (iso mdf nrg bin img .dump .gz)|*.iso;*.mdf;*.nrg;*.bin;*.img;*.dump;*.gz|"
				L"Disc Images (iso mdf nrg bin img)|*.iso;*.mdf;*.nrg;*.bin;*.img|Blockdumps (.dump)|*.dump|"
				L"Compressed (.gz)|*.gz|All Files (*.*)|*.*");
			EXPECT_FALSE(g_AppConfig->EmuSettings.UseFastBoot);
			PumpFor(300);
			EXPECT_FALSE(VmCoreThread.HasActiveMachine());
			EXPECT_TRUE(g_AppConfig->CurrentIso.IsEmpty());
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

TEST(MenuCommands, ADeletedImageIsReportedBeforeTheImageDialog)
{
	MenuFixture fixture;
	const wxString gone = Wx(fixture.home / "gone.iso");
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_Iso);
			g_AppConfig->CurrentIso = gone;
			ScriptedChooser chooser;
			ModalAnswerer answers;
			bool namesThePath = false;
			answers.Answer(L"ISO file not found!", wxID_OK, [&](wxDialog& dialog) {
				namesThePath =
					FindWindowWhere(&dialog, [](wxWindow& window) { return window.GetLabel().Contains(L"gone.iso"); }) != nullptr;
			});
			Click(app, ID_BOOT_FAST);
			EXPECT_TRUE(namesThePath);
			EXPECT_EQ(chooser.requests.size(), 1u);
			EXPECT_TRUE(g_AppConfig->EmuSettings.UseFastBoot);
			EXPECT_EQ(g_AppConfig->CurrentIso, gone);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

TEST(MenuCommands, TheDiscSourceSwitchesAtOnceWithoutAMachine)
{
	MenuFixture fixture;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_NoDisc);
			ConsoleCapture capture;
			Click(app, ID_SRC_NODISC);
			EXPECT_FALSE(capture.saw(L"HotSwapping")) << "the configured source: nothing";

			Click(app, ID_SRC_ISO);
			EXPECT_EQ(g_AppConfig->CdvdSource, CDVDsrc_Iso);
			EXPECT_TRUE(capture.saw(L"(CdvdSource) HotSwapping CDVD source types from NoDisc to Iso.")) << capture.text();
			EXPECT_TRUE(Frame(app).GetMenuBar()->FindItem(ID_SRC_ISO)->IsChecked());
			EXPECT_FALSE(Frame(app).GetMenuBar()->FindItem(ID_CDVD_PLUGIN_MENU)->IsEnabled());

			Click(app, ID_SRC_PLUGIN);
			EXPECT_EQ(g_AppConfig->CdvdSource, CDVDsrc_Plugin);
			EXPECT_TRUE(Frame(app).GetMenuBar()->FindItem(ID_CDVD_PLUGIN_MENU)->IsEnabled());
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

TEST(MenuCommands, OptionTogglesSaveAndOnlySomeApply)
{
	MenuFixture fixture;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_NoDisc);
			SettingsCounter saves;
			wxMenuBar& bar = *Frame(app).GetMenuBar();

			const int appliesBefore = saves.applies;
			bar.FindItem(ID_ENABLE_CHEATS)->Check(true);
			Click(app, ID_ENABLE_CHEATS);
			EXPECT_TRUE(PumpUntil([&] { return saves.saves > 0; }));
			const int afterCheats = saves.saves;
			EXPECT_TRUE(g_AppConfig->EmuSettings.EnableCheats);
			PumpFor(100);
			EXPECT_EQ(saves.applies, appliesBefore) << "stored, not applied";

			bar.FindItem(ID_MULTITAP1)->Check(true);
			Click(app, ID_MULTITAP1);
			EXPECT_TRUE(PumpUntil([&] { return saves.saves > afterCheats; }));
			EXPECT_TRUE(g_AppConfig->EmuSettings.MultitapPort0_Enabled);
			EXPECT_FALSE(g_AppConfig->EmuSettings.MultitapPort1_Enabled);
			EXPECT_TRUE(PumpUntil([&] { return saves.applies > appliesBefore; })) << "applied";
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

// A disc image booted from the menus, then the questions a running game asks
// before its disc or its machine changes.
TEST(MenuCommands, AnImageChosenInTheMenusBootsAndARunningGameChangesOnlyAsAnswered)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	MenuFixture fixture;
	const wxString doomed = Wx(fixture.WriteDemoIso("doomed.iso"));
	const wxString game = Wx(fixture.WriteDemoIso("game.iso"));
	const wxString other = Wx(fixture.WriteDemoIso("other.iso"));
	const auto booted = [](ConsoleCapture& capture) {
		return PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000);
	};
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_Iso);
			g_AppConfig->CurrentIso.clear();
			ScriptedChooser chooser;
			ConsoleCapture capture;

			// The fast boot starts the disc's own program (the full one shows
			// osdboot's menu).
			chooser.answers.push_back(doomed);
			Click(app, ID_BOOT_FAST);
			EXPECT_TRUE(booted(capture)) << capture.text();
			EXPECT_TRUE(capture.saw(L"SLUS_200.01")) << "the disc's boot file and serial";
			EXPECT_TRUE(capture.saw(L"cdrom0:")) << "osdboot prints the disc's boot name";
			EXPECT_EQ(g_AppConfig->CurrentIso, doomed);
			EXPECT_EQ(g_AppConfig->Folders.RunIso.ToString(), wxDirName(Wx(fixture.home.path())).ToString());
			ASSERT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));

			// The image goes while the game runs: the boot reports it and
			// opens the image dialog with the game paused; cancelling it lets
			// the game go on.
			{
				ModalAnswerer answers;
				answers.Answer(L"ISO file not found!", wxID_OK);
				wxRemoveFile(doomed);
				bool pausedWhileChoosing = false;
				chooser.onRequest = [&] { pausedWhileChoosing = !MachineRuns(); };
				Click(app, ID_BOOT_FULL);
				chooser.onRequest = nullptr;
				EXPECT_EQ(answers.Pending(), 0u);
				EXPECT_TRUE(pausedWhileChoosing);
				EXPECT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));
				// No other image was chosen; the save that the resume posts drops
				// the vanished one from the record.
				EXPECT_TRUE(g_AppConfig->CurrentIso == doomed || g_AppConfig->CurrentIso.IsEmpty())
					<< g_AppConfig->CurrentIso.utf8_string();
			}
			g_AppConfig->CurrentIso = game;

			{
				ModalAnswerer answers;
				answers.Answer(L"Confirm PS2 Reset", wxID_CANCEL);
				capture.clear();
				Click(app, ID_BOOT_FULL);
				EXPECT_EQ(answers.Pending(), 0u);
				EXPECT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000)) << "Cancel resumes the game";
				PumpFor(300);
				EXPECT_FALSE(capture.saw(L"Hello from the KOLVO demo ROM")) << "and does not reset it";
			}

			// A stored Yes boots without asking (an unexpected dialog fails the test).
			{
				ModalAnswerer none;
				StoreDisablerAnswer(L"BootCdvd.ConfirmReset", L"yes");
				capture.clear();
				Click(app, ID_BOOT_FAST);
				EXPECT_TRUE(booted(capture)) << capture.text();
				ASSERT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));

				// The current image chosen again changes nothing.
				capture.clear();
				chooser.answers.push_back(game);
				Click(app, ID_ISO_BROWSE);
				EXPECT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));
				EXPECT_FALSE(capture.saw(L"HotSwapping"));
			}

			// Another image: swap the disc, or reset with it.
			{
				ModalAnswerer answers;
				bool namesTheImage = false;
				answers.Answer(L"Confirm ISO image change", kvID_CustomButton, [&](wxDialog& dialog) {
					namesTheImage = FindWindowWhere(&dialog, [&](wxWindow& w) { return w.GetLabel().Contains(L"other.iso"); }) != nullptr;
				});
				answers.Answer(L"Confirm ISO image change", wxID_RESET);
				capture.clear();
				chooser.answers.push_back(other);
				Click(app, ID_ISO_BROWSE);
				EXPECT_TRUE(namesTheImage);
				EXPECT_TRUE(capture.saw(L"HotSwapping to new ISO src image!")) << capture.text();
				EXPECT_EQ(g_AppConfig->CurrentIso, other);
				EXPECT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));

				capture.clear();
				chooser.answers.push_back(game);
				Click(app, ID_ISO_BROWSE);
				EXPECT_EQ(g_AppConfig->CurrentIso, game);
				EXPECT_TRUE(booted(capture)) << capture.text();
				EXPECT_FALSE(capture.saw(L"HotSwapping"));
			}

			// Another source, cancelled: the radio mark goes back, the game goes on.
			{
				ASSERT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));
				ModalAnswerer answers;
				answers.Answer(L"Confirm CDVD source change", wxID_CANCEL);
				Click(app, ID_SRC_NODISC);
				EXPECT_EQ(answers.Pending(), 0u);
				EXPECT_EQ(g_AppConfig->CdvdSource, CDVDsrc_Iso);
				EXPECT_TRUE(Frame(app).GetMenuBar()->FindItem(ID_SRC_ISO)->IsChecked());
				EXPECT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));
			}
			VmCoreThread.Cancel();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(110000), 0);
}

// The PAD menu's "Plugin Settings..." while a game runs: the game pauses, the
// plug-in's state is stored before its dialog and given back after it, and
// the game goes on.
TEST(MenuCommands, PluginSettingsPauseTheGameAndKeepThePluginsState)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	MenuFixture fixture;
	fixture.plugins[PluginId_PAD] = PluginPath("testRecorder");
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_NoDisc);
			RecorderLog recorder;
			ASSERT_NE(recorder.handle, nullptr);
			recorder.SetResult("PADfreeze.size", 16);
			ScriptedChooser chooser;
			chooser.answers.push_back(Wx(Roms + "/demo.elf"));
			ConsoleCapture capture;
			Click(app, ID_RUN_ELF);
			ASSERT_TRUE(PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000)) << capture.text();
			ASSERT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));

			recorder.Clear();
			capture.clear();
			Click(app, GetPluginMenuId_Settings(PluginId_PAD));
			// The executor gives the state back once the command's pause has ended.
			EXPECT_TRUE(PumpUntil([&] { return recorder.Read().find("PADfreeze(0, 16, sum ") != std::string::npos; }, 30000));
			const std::string log = recorder.Read();
			const size_t saved = log.find("PADfreeze(1, 16, sum ");
			const size_t configured = log.find("PADconfigure()");
			const size_t restored = log.find("PADfreeze(0, 16, sum ");
			ASSERT_NE(configured, std::string::npos) << log;
			EXPECT_LT(saved, configured) << log;
			EXPECT_NE(restored, std::string::npos) << log;
			EXPECT_GT(restored, configured) << log;
			// The same bytes went out and came back.
			const auto sumAt = [&](size_t at) { return log.substr(at + 21, log.find(')', at) - at - 21); };
			if (saved != std::string::npos && restored != std::string::npos)
			{
				EXPECT_EQ(sumAt(saved), sumAt(restored)) << log;
			}
			EXPECT_TRUE(capture.saw(L"Suspending single plugin: PAD")) << capture.text();
			EXPECT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000)) << "the game resumes";
			EXPECT_TRUE(VmCoreThread.HasActiveMachine());

			// The submenu holders carry no plug-in: nothing happens.
			recorder.Clear();
			Click(app, ID_CONFIG_PAD);
			EXPECT_EQ(recorder.Read().find("configure()"), std::string::npos);
			VmCoreThread.Cancel();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
}

// "Clear all settings..." confirmed: the settings files, the recent images
// and the stored answers are gone and stay gone after the program ended.
TEST(MenuCommands, ClearAllSettingsLeavesNoSettingsBehind)
{
	MenuFixture fixture;
	wxString uiFile, vmFile;
	const std::string iso = fixture.home.write("some.iso", "not really an image");
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_NoDisc);
			uiFile = GetUiSettingsFilename();
			vmFile = GetVmSettingsFilename();
			app.GetRecentIsoList().Add(Wx(iso));
			StoreDisablerAnswer(L"BootCdvd.ConfirmReset", L"yes");
			AppSaveSettings();
			ASSERT_TRUE(wxFileName::FileExists(uiFile));
			ASSERT_TRUE(wxFileName::FileExists(vmFile));
			ASSERT_EQ(app.GetRecentIsoList().GetCount(), 1u);

			{
				ModalAnswerer answers;
				answers.Answer(L"Reset all settings?", wxID_CANCEL);
				Click(app, ID_RESET_ALL_SETTINGS);
				EXPECT_TRUE(wxFileName::FileExists(uiFile)) << "Cancel keeps everything";
				EXPECT_EQ(app.GetRecentIsoList().GetCount(), 1u);
			}

			ModalAnswerer answers;
			answers.Answer(L"Reset all settings?", wxID_OK);
			Click(app, ID_RESET_ALL_SETTINGS);
			EXPECT_EQ(answers.Pending(), 0u);
			EXPECT_FALSE(wxFileName::FileExists(uiFile));
			EXPECT_FALSE(wxFileName::FileExists(vmFile));
			EXPECT_EQ(app.GetRecentIsoList().GetCount(), 0u);
			EXPECT_EQ(wxConfigBase::Get(false), nullptr) << "the stored answers and positions went with the file";
			EXPECT_EQ(Frame(app).GetMenuBar()->FindItem(ID_ISO_SELECTOR), nullptr);
			// A save asked for now writes nothing.
			AppSaveSettings();
			EXPECT_FALSE(wxFileName::FileExists(uiFile));
			EXPECT_FALSE(wxFileName::FileExists(vmFile));
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	// The program ended by itself, and its exit wrote nothing either.
	EXPECT_FALSE(wxFileName::FileExists(uiFile));
	EXPECT_FALSE(wxFileName::FileExists(vmFile));
	EXPECT_FALSE(UserModeConfig().HasEntry(L"RunWizard"));

	// The next start, in the same home, is a first start.
	KolvoRun next;
	next.env = {{"HOME", fixture.home.path()}, {"XDG_CONFIG_HOME", fixture.home / ".config"}};
	next.firstRun = true;
	next.waitForWindow = "KOLVO First Time Configuration";
	const KolvoRunResult result = RunKolvo(next);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.err;
}

// "Change Language" tells the user to restart; the next start runs the
// wizard, whose first page chooses the language.
TEST(MenuCommands, ChangeLanguageMakesTheNextStartRunTheWizard)
{
	MenuFixture fixture;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			ModalAnswerer answers;
			bool asksForARestart = false;
			answers.Answer(L"KOLVO Message", wxID_OK, [&](wxDialog& dialog) {
				asksForARestart =
					FindWindowWhere(&dialog, [](wxWindow& w) { return w.GetLabel().StartsWith(L"Please restart KOLVO."); }) != nullptr;
			});
			Click(app, ID_CHANGE_LANGUAGE);
			EXPECT_EQ(answers.Pending(), 0u);
			EXPECT_TRUE(asksForARestart);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	bool runWizard = false;
	EXPECT_TRUE(UserModeConfig().Read(L"RunWizard", &runWizard));
	EXPECT_TRUE(runWizard);
}
