// The main window's commands inside the running application, posted by id as
// a menu click posts them: booting an ELF and a disc, pausing, restarting and
// shutting down, the disc source, the option toggles. osdboot is the BIOS,
// the null plug-ins are loaded, the file chooser and the dialogs are answered
// by the test.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppEventListeners.h"
#include "gui/frames/MainFrame.h"
#include "gui/frames/MainMenuIds.h"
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

#include <wx/menu.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <vector>

// Each test declares a MenuFixture, so HOME points at a temporary folder before the driver starts
// the program, then gives the driver one step followed by closing the main window. The step calls
// Prepare first, because it writes into g_AppConfig and loads the plug-ins, and then sends
// commands through Click. Click returns once the handler has run, so the chooser's requests and
// the settings are checked directly. What the core thread or the event loop does later is awaited
// with PumpUntil. ScriptedChooser and ConsoleCapture live inside the step and must exist before
// the command they observe.
KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	const std::string Roms = std::string(KV_BUILD_DIR) + "/roms";

	// True for anything stat can reach, a folder as well as a file.
	bool Exists(const std::string& path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	}

	wxString Wide(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

	struct SettingsCounter : EventListener_AppStatus
	{
		int saves = 0;
		int applies = 0;
		void OnSettingsApplied() override { ++applies; }
		// The comparison adds 1 for a save and 0 for any other event, so loads leave the count
		// alone.
		void OnUiSettingsLoadSave(const SettingsEventRecord& evt) override { saves += evt.evt_type == AppStatus_UiSettingsSave; }
	};

	// Every request the chooser saw; it answers the queued paths, then cancels.
	struct ScriptedChooser
	{
		std::vector<FileChooserRequest> requests;
		std::vector<wxString> answers;
		ScriptedChooser()
		{
			// The function keeps a pointer to this object, which therefore has to stay where it is
			// for as long as the chooser is installed.
			SetFileChooser([this](const FileChooserRequest& request) {
				requests.push_back(request);
				// An empty path stands for Cancel; a test that queues no answers cancels every
				// request.
				if (answers.empty())
					return wxString();
				const wxString answer = answers.front();
				answers.erase(answers.begin());
				return answer;
			});
		}
		// An empty function replaces the one that points at this object, so no later request
		// reaches a destroyed one.
		~ScriptedChooser() { SetFileChooser(FileChooserFn()); }
	};

	// A HOME of its own, osdboot as the BIOS, the memory mapped and the null
	// plug-ins loaded.
	struct MenuFixture
	{
		TempDir home{"kv_menucmds"};
		MenuFixture()
		{
			setenv("HOME", home.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
		}
		// Runs inside a driver step. The BIOS folder and file name are set before GetBiosFilePath
		// is asked for the path that the emulator settings receive.
		void Prepare(CdvdSourceType source)
		{
			g_AppConfig->CdvdSource = source;
			const wxDirName cards(Wide(home / "cards"));
			cards.Mkdir();
			g_AppConfig->Folders.Set(FolderId_MemoryCards, cards, false);
			g_AppConfig->Folders.Set(FolderId_Bios, wxDirName(Wide(Roms)), false);
			g_AppConfig->Filenames.Bios = L"osdboot.rom";
			g_AppConfig->EmuSettings.BiosFilename = g_AppConfig->GetBiosFilePath();
			GetVmReserve().MapHostMemory();
			wxString nullPlugins[PluginId_Count];
			NullPluginPaths(nullPlugins);
			VmPlugins.Load(nullPlugins);
		}
	};

	// Needs the main window to be open and to be a MainFrame, since the cast's result is
	// dereferenced directly.
	MainFrame& Frame(KolvoApp& app) { return *dynamic_cast<MainFrame*>(app.GetMainFrame()); }

	// Runs the command as a click does and lets its handler run.
	void Click(KolvoApp& app, int id)
	{
		wxCommandEvent evt(wxEVT_MENU, id);
		// ProcessEvent calls the handler synchronously, without the event queue. It doesn't flip a
		// check item as a real click would, so tests of toggles set the mark themselves.
		Frame(app).GetEventHandler()->ProcessEvent(evt);
	}

	// GetItemLabelText drops mnemonics and accelerators, so the tests compare plain words.
	wxString Label(KolvoApp& app, int id) { return Frame(app).GetMenuBar()->FindItem(id)->GetItemLabelText(); }

	bool GuestProgramsBuilt() { return Exists(Roms + "/osdboot.rom") && Exists(Roms + "/demo.elf"); }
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
			chooser.answers.push_back(Wide(Roms + "/demo.elf"));
			ConsoleCapture capture;
			Click(app, ID_RUN_ELF);
			// The request is already recorded here because Click has returned. A failed ASSERT
			// leaves only this lambda, not the whole test.
			ASSERT_EQ(chooser.requests.size(), 1u);
			EXPECT_EQ(chooser.requests[0].message, L"Select ELF file...");
			EXPECT_TRUE(chooser.requests[0].wildcard.StartsWith(L"ELF Files (.elf)|*.elf;*.ELF|"));
			EXPECT_TRUE(PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000)) << capture.text();
			EXPECT_EQ(g_AppConfig->CurrentELF, Wide(Roms + "/demo.elf"));
			EXPECT_EQ(g_AppConfig->Folders.RunELF.ToString(), wxDirName(Wide(Roms)).ToString());
			EXPECT_TRUE(g_AppConfig->EmuSettings.UseFastBoot);
			EXPECT_TRUE(PumpUntil([&] { return Label(app, ID_SUSPEND_RESUME) == L"Pause"; }, 30000));

			Click(app, ID_SUSPEND_RESUME);
			// The thread's state and the menu label are awaited separately, as the label may
			// follow later.
			EXPECT_TRUE(PumpUntil([&] { return VmCoreThread.IsSuspended(); }, 30000));
			EXPECT_TRUE(PumpUntil([&] { return Label(app, ID_SUSPEND_RESUME) == L"Resume"; }, 30000));
			EXPECT_TRUE(VmCoreThread.HasActiveMachine());

			// The same command id resumes now, because the machine is suspended.
			Click(app, ID_SUSPEND_RESUME);
			EXPECT_TRUE(PumpUntil([&] { return VmCoreThread.GetExecutionMode() == SysExecutionStates::ExecMode_Opened; }, 30000));
			EXPECT_TRUE(PumpUntil([&] { return Label(app, ID_SUSPEND_RESUME) == L"Pause"; }, 30000));

			// Without this the greeting of the first boot would satisfy the wait below, even if
			// the restart printed nothing.
			capture.clear();
			Click(app, ID_RESTART);
			EXPECT_TRUE(PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000)) << capture.text();

			Click(app, ID_SHUTDOWN);
			EXPECT_TRUE(PumpUntil([&] { return !VmCoreThread.HasActiveMachine(); }, 30000));
			EXPECT_TRUE(PumpUntil([&] { return Label(app, ID_SUSPEND_RESUME) == L"Pause/Resume"; }, 30000));
			// Pausing without a machine does nothing.
			Click(app, ID_SUSPEND_RESUME);
			// Nothing happening can't be awaited, so the loop runs for a while before the check.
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
			// No answers are queued, so the image dialog is cancelled.
			ScriptedChooser chooser;
			Click(app, ID_BOOT_FULL);
			ASSERT_EQ(chooser.requests.size(), 1u) << "the image dialog at once, no error first";
			EXPECT_EQ(chooser.requests[0].message, L"Select CDVD source iso...");
			// Descriptions and patterns alternate between the bars: five filters make ten fields,
			// the first filter joining the patterns of the next three.
			EXPECT_EQ(chooser.requests[0].wildcard,
				L"All Supported (iso mdf nrg bin img .dump .gz)|*.iso;*.mdf;*.nrg;*.bin;*.img;*.dump;*.gz|"
				L"Disc Images (iso mdf nrg bin img)|*.iso;*.mdf;*.nrg;*.bin;*.img|Blockdumps (.dump)|*.dump|"
				L"Compressed (.gz)|*.gz|All Files (*.*)|*.*");
			// The full boot command turns fast boot off even though the dialog was cancelled.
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
	// Only the name is made; no file is ever created there.
	const wxString gone = Wide(fixture.home / "gone.iso");
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_Iso);
			g_AppConfig->CurrentIso = gone;
			ScriptedChooser chooser;
			ModalAnswerer answers;
			bool namesThePath = false;
			// Queued before the click, since the modal dialog opens and closes inside Click. The
			// callback looks for a window whose label contains the file name.
			answers.Answer(L"ISO file not found!", wxID_OK, [&](wxDialog& dialog) {
				namesThePath =
					FindWindowWhere(&dialog, [](wxWindow& window) { return window.GetLabel().Contains(L"gone.iso"); }) != nullptr;
			});
			Click(app, ID_BOOT_FAST);
			EXPECT_TRUE(namesThePath);
			// The chooser still opens after the message, and its cancel leaves the old path in the
			// settings.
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
			// Checked before the next click, as the same capture then receives the real switch
			// message.
			EXPECT_FALSE(capture.saw(L"HotSwapping")) << "the configured source: nothing";

			Click(app, ID_SRC_ISO);
			EXPECT_EQ(g_AppConfig->CdvdSource, CDVDsrc_Iso);
			EXPECT_TRUE(capture.saw(L"(CdvdSource) HotSwapping CDVD source types from NoDisc to Iso.")) << capture.text();
			EXPECT_TRUE(Frame(app).GetMenuBar()->FindItem(ID_SRC_ISO)->IsChecked());
			// The plug-in's menu is enabled only once the source is the plug-in, as the next
			// switch shows.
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

			// Applies are compared with this starting count, so those counted earlier don't
			// matter.
			const int appliesBefore = saves.applies;
			// Check sends no event; it only gives the item the state a user's click would have
			// left before the command arrives.
			bar.FindItem(ID_ENABLE_CHEATS)->Check(true);
			Click(app, ID_ENABLE_CHEATS);
			EXPECT_TRUE(PumpUntil([&] { return saves.saves > 0; }));
			// A new mark, so that the save awaited after the multitap click can't be the one from
			// the cheats.
			const int afterCheats = saves.saves;
			EXPECT_TRUE(g_AppConfig->EmuSettings.EnableCheats);
			// Gives a late apply time to arrive before its absence is checked.
			PumpFor(100);
			EXPECT_EQ(saves.applies, appliesBefore) << "stored, not applied";

			bar.FindItem(ID_MULTITAP1)->Check(true);
			Click(app, ID_MULTITAP1);
			EXPECT_TRUE(PumpUntil([&] { return saves.saves > afterCheats; }));
			EXPECT_TRUE(g_AppConfig->EmuSettings.MultitapPort0_Enabled);
			// The item numbered 1 sets port 0, and port 1 has to stay off.
			EXPECT_FALSE(g_AppConfig->EmuSettings.MultitapPort1_Enabled);
			EXPECT_TRUE(PumpUntil([&] { return saves.applies > appliesBefore; })) << "applied";
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}
