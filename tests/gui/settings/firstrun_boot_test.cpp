// A new user's first start, end to end: the program started with an empty
// HOME runs the first-time wizard, the user picks a settings folder, the
// plug-ins folder holding the null plug-ins and osdboot as the BIOS and
// presses Finish; the main window opens and the choices are stored. A second
// start shows no wizard and, with no disc in the drive, boots demo.elf from
// "Run ELF...".
//
// The application runs once per process, so the first start runs in a child
// process of this test program (the disabled test below), in the same HOME.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/frames/MainFrame.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/ApplicableWizardPage.h"
#include "gui/settings/BiosSelectorPanel.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/FirstTimeWizard.h"
#include "gui/settings/PluginComboPanel.h"
#include "gui/settings/PluginSelectorPanel.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/FileChooser.h"

#include "support/PluginPaths.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/listbox.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	const std::string Roms = std::string(KV_BUILD_DIR) + "/roms";
	const char* const HomeVariable = "KV_FIRSTRUN_HOME";

	bool Exists(const std::string& path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	}

	void UseHome(const std::string& home)
	{
		setenv("HOME", home.c_str(), 1);
		setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
		unsetenv("XDG_DOCUMENTS_DIR");
	}

	// What a user does in a folder picker panel: untick "Use default setting"
	// when there is one, then choose the folder.
	void PickFolder(DirPickerPanel& panel, const std::string& folder)
	{
		if (kvCheckBox* useDefault = panel.GetUseDefaultCheck())
		{
			useDefault->SetValue(false);
			wxCommandEvent unticked(wxEVT_CHECKBOX, useDefault->GetId());
			unticked.SetEventObject(useDefault);
			useDefault->GetEventHandler()->ProcessEvent(unticked);
		}
		wxDirPickerCtrl* picker = panel.GetPickerCtrl();
		picker->SetPath(Wx(folder));
		wxFileDirPickerEvent changed(wxEVT_DIRPICKER_CHANGED, picker, picker->GetId(), Wx(folder));
		picker->GetEventHandler()->ProcessEvent(changed);
	}

	DirPickerPanel* FolderPanelOn(wxWindow* page)
	{
		return dynamic_cast<DirPickerPanel*>(
			FindWindowWhere(page, [](wxWindow& w) { return dynamic_cast<DirPickerPanel*>(&w) != nullptr; }));
	}

	// As a user waits: the plug-ins page holds Next back while it enumerates.
	void Next(FirstTimeWizard& wizard)
	{
		wxWindow* forward = wizard.FindWindow(wxID_FORWARD);
		ASSERT_NE(forward, nullptr);
		ASSERT_TRUE(PumpUntil(
			[&] { return forward->IsEnabled() && !wizard.GetPluginsPanel()->GetEnumeration(); }, 10000));
		ASSERT_TRUE(PressButton(wizard, wxID_FORWARD));
	}

	// The user's walk through the wizard, in the folders below home.
	void ConfigureInWizard(FirstTimeWizard& wizard, const std::string& home)
	{
		ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetUsermodePage());
		// A user starts once the wizard has settled: its panels load the
		// settings from events queued while it was built.
		wxTheApp->ProcessPendingEvents();
		PickFolder(*wizard.GetUsermodePanel()->GetSettingsFolderPanel(), home + "/settings");
		Next(wizard);

		ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetPluginsPage());
		DirPickerPanel* plugins = FolderPanelOn(wizard.GetPluginsPage());
		ASSERT_NE(plugins, nullptr);
		PickFolder(*plugins, home + "/plugins");
		// The page found one library per type in the folder and selected it.
		ASSERT_TRUE(PumpUntil([&] { return !wizard.GetPluginsPanel()->GetEnumeration(); }, 10000));
		for (int id = 0; id < PluginId_Count; ++id)
			EXPECT_NE(wizard.GetPluginsPanel()->GetComboPanel()->GetCombo(id)->GetSelection(), wxNOT_FOUND) << id;
		// Leaving the page loads the chosen plug-ins on the executor, behind a
		// waiting dialog that closes itself.
		Next(wizard);

		ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetBiosPage());
		PickFolder(*wizard.GetBiosPanel()->GetFolderPicker(), home + "/bios");
		wxListBox* list = wizard.GetBiosPanel()->GetListBox();
		ASSERT_EQ(list->GetCount(), 1u);
		list->SetSelection(0);
		Next(wizard); // Finish
	}
} // namespace

// The first start; run by the test below in a child process.
TEST(FirstRun, DISABLED_WizardOnAnEmptyHome)
{
	const char* home = std::getenv(HomeVariable);
	ASSERT_NE(home, nullptr) << "started by FirstRun.WizardThenASecondStartBootsAnElf";
	UseHome(home);

	ModalAnswerer answers(20000);
	answers.Answer(L"KOLVO First Time Configuration", wxID_NONE,
		[&](wxDialog& d) { ConfigureInWizard(static_cast<FirstTimeWizard&>(d), home); });
	answers.Answer(L"Applying settings...", wxID_NONE, [](wxDialog& dialog) { EXPECT_FALSE(dialog.Close()); });
	KolvoAppDriver driver;
	driver.AsFirstRun()
		.Step([](KolvoApp& app) {
			EXPECT_NE(app.GetMainFrame(), nullptr);
			EXPECT_EQ(g_AppConfig->Filenames.Bios.GetFullName(), L"osdboot.rom");
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

TEST(FirstRun, WizardThenASecondStartBootsAnElf)
{
	if (!Exists(Roms + "/osdboot.rom") || !Exists(Roms + "/demo.elf"))
		GTEST_SKIP() << "the guest programs are not built";

	TempDir home("kv_firstrun");
	std::filesystem::create_directories(home / "settings");
	std::filesystem::create_directories(home / "bios");
	std::filesystem::create_symlink(Roms + "/osdboot.rom", home / "bios/osdboot.rom");
	std::filesystem::create_directories(home / "plugins");
	wxString nullPlugins[PluginId_Count];
	NullPluginPaths(nullPlugins);
	for (const wxString& plugin : nullPlugins)
	{
		const std::filesystem::path path(std::string(plugin.utf8_str()));
		std::filesystem::create_symlink(path, home / ("plugins/" + path.filename().string()));
	}

	// The first start, in a process of its own.
	const std::string firstStart = std::string(HomeVariable) + "=" + home.path() +
		" " + std::filesystem::read_symlink("/proc/self/exe").string() + " --gtest_also_run_disabled_tests --gtest_filter=FirstRun.DISABLED_WizardOnAnEmptyHome";
	ASSERT_EQ(std::system(firstStart.c_str()), 0) << firstStart;

	const std::string userMode = TempDir::read(home / ".config/kolvo/usermode.ini");
	EXPECT_NE(userMode.find("RunWizard=0"), std::string::npos) << userMode;
	const std::string ui = TempDir::read(home / "settings/KOLVO_ui.ini");
	EXPECT_NE(ui.find("BIOS=" + home.path() + "/bios/osdboot.rom"), std::string::npos) << ui;
	// The page stores the library it found in the folder, by its full path.
	for (const char* type : {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"})
	{
		const std::string entry = "\n" + std::string(type) + "=" + home.path() + "/plugins/libnull" + type + ".so\n";
		EXPECT_NE(ui.find(entry), std::string::npos) << entry << ui;
	}
	EXPECT_NE(ui.find("PluginsFolder=" + home.path() + "/plugins"), std::string::npos) << ui;
	// The guest's console output is on, as in any new configuration.
	EXPECT_NE(ui.find(".EEout=enabled"), std::string::npos) << ui;
	EXPECT_NE(ui.find(".IOPout=enabled"), std::string::npos) << ui;

	// The second start: no wizard (the answerer fails any dialog), and "Run ELF..." boots.
	UseHome(home.path());
	ModalAnswerer answers;
	KolvoAppDriver driver;
	driver.AsFirstRun()
		.Step([&](KolvoApp& app) {
			MainFrame* frame = dynamic_cast<MainFrame*>(app.GetMainFrame());
			ASSERT_NE(frame, nullptr);
			// No disc in the drive ("CDVD", "No disc"), then "Run ELF..." and demo.elf in the chooser.
			wxCommandEvent noDisc(wxEVT_MENU, ID_SRC_NODISC);
			frame->GetEventHandler()->ProcessEvent(noDisc);
			SetFileChooser([](const FileChooserRequest&) { return Wx(Roms + "/demo.elf"); });
			wxCommandEvent runElf(wxEVT_MENU, ID_RUN_ELF);
			frame->GetEventHandler()->ProcessEvent(runElf);
			// The guest's lines reach the program's log file.
			const std::string log(g_AppConfig->Folders.Logs.Combine(wxFileName(L"emuLog.txt")).GetFullPath().utf8_str());
			EXPECT_TRUE(PumpUntil([&] { return TempDir::read(log).find("That makes 25 primes.") != std::string::npos; }, 60000))
				<< TempDir::read(log);
			EXPECT_NE(TempDir::read(log).find("Hello from the KOLVO demo ROM"), std::string::npos);
			SetFileChooser(FileChooserFn());
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
}

namespace
{
	const char* const PortableHomeVariable = "KV_PORTABLE_HOME";

	// The walk through the wizard with every folder at its portable default.
	void ConfigurePortableInWizard(FirstTimeWizard& wizard)
	{
		ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetUsermodePage());
		wxTheApp->ProcessPendingEvents();
		Next(wizard);
		ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetPluginsPage());
		ASSERT_TRUE(PumpUntil([&] { return !wizard.GetPluginsPanel()->GetEnumeration(); }, 10000));
		Next(wizard);
		ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetBiosPage());
		wxListBox* list = wizard.GetBiosPanel()->GetListBox();
		ASSERT_TRUE(PumpUntil([&] { return list->GetCount() == 1; }, 10000));
		list->SetSelection(0);
		Next(wizard); // Finish
	}

	// Every path below root, relative to it.
	std::vector<std::string> PathsBelow(const std::string& root)
	{
		std::vector<std::string> paths;
		for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
			paths.push_back(entry.path().string().substr(root.size()));
		return paths;
	}
} // namespace

// The portable first start; run by the test below from a copy of this
// program in a folder holding "portable.ini".
TEST(FirstRun, DISABLED_PortableWizardOnAnEmptyHome)
{
	const char* home = std::getenv(PortableHomeVariable);
	ASSERT_NE(home, nullptr) << "started by FirstRun.PortableFirstRunKeepsEverythingInTheProgramFolder";
	UseHome(home);
	ModalAnswerer answers(20000);
	answers.Answer(L"KOLVO First Time Configuration", wxID_NONE,
		[&](wxDialog& d) { ConfigurePortableInWizard(static_cast<FirstTimeWizard&>(d)); });
	answers.Answer(L"Applying settings...", wxID_NONE, [](wxDialog& dialog) { EXPECT_FALSE(dialog.Close()); });
	KolvoAppDriver driver;
	driver.AsFirstRun().CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

// A copied program folder with "portable.ini", started by a new user with an
// empty HOME: the wizard's choices stay in the program folder, the choosers'
// folders are that folder ("." in the settings), and HOME gets nothing.
TEST(FirstRun, PortableFirstRunKeepsEverythingInTheProgramFolder)
{
	if (!Exists(Roms + "/osdboot.rom"))
		GTEST_SKIP() << "the guest programs are not built";
	TempDir program("kv_portable_program");
	TempDir home("kv_portable_home");
	program.write("portable.ini", "");
	std::filesystem::create_directories(program / "bios");
	std::filesystem::copy_file(Roms + "/osdboot.rom", program / "bios/osdboot.rom");
	std::filesystem::create_directories(program / "plugins");
	wxString nullPlugins[PluginId_Count];
	NullPluginPaths(nullPlugins);
	for (const wxString& plugin : nullPlugins)
	{
		const std::filesystem::path path(std::string(plugin.utf8_str()));
		std::filesystem::copy_file(path, program / ("plugins/" + path.filename().string()));
	}
	// The program's folder is the folder of the running file: a link in the copied folder.
	const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
	std::filesystem::create_hard_link(self, program / "test_gui_firstrun");

	const std::string firstStart = std::string(PortableHomeVariable) + "=" + home.path() + " " + (program / "test_gui_firstrun") +
		" --gtest_also_run_disabled_tests --gtest_filter=FirstRun.DISABLED_PortableWizardOnAnEmptyHome";
	ASSERT_EQ(std::system(firstStart.c_str()), 0) << firstStart;

	const std::string ui = TempDir::read(program / "inis/KOLVO_ui.ini");
	EXPECT_NE(ui.find("\nRunIso=.\n"), std::string::npos) << ui;
	EXPECT_NE(ui.find("\nRunELF=.\n"), std::string::npos) << ui;
	EXPECT_EQ(ui.find(home.path()), std::string::npos) << ui;
	for (const std::string& path : PathsBelow(home.path()))
	{
		std::string lower(path);
		for (char& c : lower)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		EXPECT_EQ(lower.find("kolvo"), std::string::npos) << path;
		EXPECT_EQ(lower.find("documents"), std::string::npos) << path;
	}
}
