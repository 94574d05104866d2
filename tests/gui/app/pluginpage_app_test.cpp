// The "Plugins" page as a user reaches it in the running program: a scratch
// settings folder (osdboot as the BIOS, the null plug-ins of build/plugins),
// demo.elf running, Config, "Components Selectors", the recorder chosen as
// the GS and OK pressed. Confirmed, the plug-ins are swapped while the
// program goes on and the settings file names the new GS; refused, the
// settings file keeps the old one.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppFolders.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/FolderPathsPanel.h"
#include "gui/settings/PluginComboPanel.h"
#include "gui/settings/PluginSelectorPanel.h"
#include "gui/settings/SettingsDialogs.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/FileChooser.h"

#include "cdvd/CdvdSource.h"

#include "core/pluginhost/pluginhost_support.h"
#include "gui/app/AppSettingsFiles.h"
#include "support/ConsoleCapture.h"
#include "support/PluginPaths.h"
#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/PluginPage.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/listbook.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace KvTest;

namespace
{
	ComponentsDialog* OpenComponents()
	{
		wxWindow* found = wxWindow::FindWindowByName(wxT("Dialog:") + ComponentsDialog::GetNameStatic());
		return found && !found->IsBeingDeleted() ? dynamic_cast<ComponentsDialog*>(found) : nullptr;
	}

	// Runs demo.elf as "Run ELF..." does and waits for its first line.
	void RunDemo(KolvoApp& app)
	{
		ConsoleCapture capture;
		g_AppConfig->CdvdSource = CDVDsrc_NoDisc;
		SetFileChooser([](const FileChooserRequest&) { return wxString::FromUTF8((GuestRomsFolder() + "/demo.elf").c_str()); });
		wxCommandEvent menu(wxEVT_MENU, ID_RUN_ELF);
		app.GetMainFrame()->GetEventHandler()->ProcessEvent(menu);
		SetFileChooser(FileChooserFn());
		ASSERT_TRUE(PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000)) << capture.text();
		ASSERT_TRUE(VmCoreThread.HasActiveMachine());
	}

	// Config, "Components Selectors", the "Plugins" page once its list is
	// filled, the recorder chosen as the GS.
	ComponentsDialog* ChooseRecorderGs(KolvoApp& app)
	{
		wxCommandEvent menu(wxEVT_MENU, ID_CONFIG_COMPONENTS);
		app.GetMainFrame()->GetEventHandler()->ProcessEvent(menu);
		ComponentsDialog* dialog = nullptr;
		EXPECT_TRUE(PumpUntil([&] { return (dialog = OpenComponents()) != nullptr; }));
		if (!dialog)
			return nullptr;
		wxListbook& book = *dialog->GetPageBook();
		PluginSelectorPanel* page = nullptr;
		for (size_t i = 0; i < book.GetPageCount(); ++i)
			if (book.GetPageText(i) == wxT("Plugins"))
			{
				book.SetSelection(i);
				page = dynamic_cast<PluginSelectorPanel*>(book.GetPage(i));
			}
		EXPECT_NE(page, nullptr);
		if (!page)
			return nullptr;
		EXPECT_TRUE(PumpUntil([&] { return PluginListShown(*page); }, 20000));

		wxComboBox* gs = page->GetComboPanel()->GetCombo(PluginId_GS);
		EXPECT_NE(gs->GetStringSelection().Find(L"[libnullGS]"), wxNOT_FOUND) << gs->GetStringSelection();
		for (unsigned entry = 0; entry < gs->GetCount(); ++entry)
			if (gs->GetString(entry).EndsWith(L"[libtestRecorder]"))
			{
				gs->SetSelection(int(entry));
				wxCommandEvent chosen(wxEVT_COMBOBOX, gs->GetId());
				chosen.SetEventObject(gs);
				gs->GetEventHandler()->ProcessEvent(chosen);
			}
		EXPECT_TRUE(gs->GetStringSelection().EndsWith(L"[libtestRecorder]")) << gs->GetStringSelection();
		return dialog;
	}

	// The GS line of the settings file.
	std::string ConfiguredGs(const ScratchSettings& settings)
	{
		const std::string ini = TempDir::read(settings.folder / "KOLVO_ui.ini");
		const size_t at = ini.find("\nGS=");
		return at == std::string::npos ? std::string() : ini.substr(at + 4, ini.find('\n', at + 4) - at - 4);
	}

	// The demo started, the recorder chosen on the page, OK pressed and the
	// confirmation answered with confirmation; the refusal's message is
	// acknowledged when it comes. Answers the dialog once every answer was used.
	ComponentsDialog* ApplyRecorderGs(KolvoApp& app, int confirmation)
	{
		ForgetCommandLinePlugins(app);
		RunDemo(app);
		ComponentsDialog* dialog = ChooseRecorderGs(app);
		if (!dialog)
			return nullptr;
		ModalAnswerer answerer(20000);
		answerer.Answer(L"Applying settings...", wxID_NONE).Answer(L"Shutdown PS2 virtual machine?", confirmation);
		if (confirmation == wxID_CANCEL)
			answerer.Answer(L"Cannot apply settings*", wxID_OK);
		EXPECT_TRUE(PressButton(*dialog, wxID_OK));
		EXPECT_TRUE(PumpUntil([&] { return answerer.Pending() == 0; }, 20000));
		PumpFor(200);
		return dialog;
	}
} // namespace

TEST(PluginsPage, ConfirmedSwapKeepsTheProgramRunningAndStoresTheNewGs)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	RecorderControl recorder;
	recorder.Clear();
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			ASSERT_NE(ApplyRecorderGs(app, wxID_OK), nullptr);
			EXPECT_TRUE(PumpUntil([] { return OpenComponents() == nullptr; }, 20000));
			EXPECT_EQ(VmPlugins.GetName(PluginId_GS), L"Kolvo Recorder");
			EXPECT_GE(recorder.Count("GSfreeze"), 1) << "the saved state went into the new GS";
			// The machine goes on from its state: the new GS sees its frames.
			const int vsyncs = recorder.Count("GSvsync");
			EXPECT_TRUE(PumpUntil([&] { return recorder.Count("GSvsync") > vsyncs + 2; }, 20000)) << "the program goes on";
			EXPECT_TRUE(VmCoreThread.HasActiveMachine());
			EXPECT_NE(ConfiguredGs(settings).find("libtestRecorder.so"), std::string::npos) << ConfiguredGs(settings);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
	EXPECT_NE(ConfiguredGs(settings).find("libtestRecorder.so"), std::string::npos) << ConfiguredGs(settings);
}

TEST(PluginsPage, RefusedSwapKeepsTheStoredGs)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	const std::string before = ConfiguredGs(settings);
	ASSERT_NE(before.find("nullGS"), std::string::npos) << before;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			ComponentsDialog* dialog = ApplyRecorderGs(app, wxID_CANCEL);
			ASSERT_NE(dialog, nullptr);
			EXPECT_EQ(OpenComponents(), dialog) << "the refused dialog stays open";
			EXPECT_EQ(VmPlugins.GetName(PluginId_GS), L"Null GS");
			EXPECT_TRUE(VmCoreThread.HasActiveMachine());
			EXPECT_EQ(ConfiguredGs(settings), before);
			ASSERT_TRUE(PressButton(*dialog, wxID_CANCEL));
			EXPECT_TRUE(PumpUntil([] { return OpenComponents() == nullptr; }));
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
	EXPECT_EQ(ConfiguredGs(settings), before);
}

namespace
{
	// The lines of the UI settings file that the refused apply must not change.
	std::string FolderAndPluginKeys(const ScratchSettings& settings)
	{
		const std::string ini = "\n" + TempDir::read(settings.folder / "KOLVO_ui.ini");
		std::string keys;
		for (const char* key : {"UseDefaultPluginsFolder=", "PluginsFolder=", "UseDefaultSnapshots=", "Snapshots=", "GS="})
		{
			const size_t at = ini.find(std::string("\n") + key);
			keys += at == std::string::npos ? std::string("(no ") + key + ")\n" : ini.substr(at + 1, ini.find('\n', at + 1) - at);
		}
		return keys;
	}

	// The name the Config menu's GS item shows for the loaded GS.
	wxString GsMenuName(KolvoApp& app)
	{
		wxMenuItem* gs = app.GetMainFrame()->GetMenuBar()->FindItem(ID_CONFIG_GS);
		return gs && gs->GetSubMenu() ? gs->GetSubMenu()->FindItemByPosition(0)->GetItemLabelText() : wxString();
	}

	void Pick(DirPickerPanel& panel, const std::string& folder)
	{
		if (kvCheckBox* useDefault = panel.GetUseDefaultCheck())
		{
			useDefault->SetValue(false);
			wxCommandEvent unticked(wxEVT_CHECKBOX, useDefault->GetId());
			unticked.SetEventObject(useDefault);
			useDefault->GetEventHandler()->ProcessEvent(unticked);
		}
		wxDirPickerCtrl* picker = panel.GetPickerCtrl();
		picker->SetPath(wxString::FromUTF8(folder.c_str()));
		wxFileDirPickerEvent changed(wxEVT_DIRPICKER_CHANGED, picker, picker->GetId(), picker->GetPath());
		picker->GetEventHandler()->ProcessEvent(changed);
	}
} // namespace

// Another plug-ins folder and GS on the Plugins page, a missing snapshots
// folder on the Folders page, OK, Cancel to "Create folder?": the refusal
// leaves the loaded GS, its menu, the next boot and the settings files as
// they were before the dialog opened.
TEST(PluginsPage, ARefusalOfAnotherPageLeavesThePluginsAndFoldersAsTheyWere)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	TempHome home;
	ScratchSettings settings;
	TempDir otherPlugins("kv_other_plugins");
	wxString nullPlugins[PluginId_Count];
	NullPluginPaths(nullPlugins);
	for (const wxString& plugin : nullPlugins)
	{
		const std::filesystem::path path(std::string(plugin.utf8_str()));
		std::filesystem::copy_file(path, otherPlugins / path.filename().string());
	}
	std::filesystem::copy_file(std::string(KV_BUILD_DIR) + "/plugins/libtestRecorder.so", otherPlugins / "libtestRecorder.so");
	TempDir missingParent("kv_missing_snaps");
	const std::string missing = missingParent / "not/there";

	std::string keysBefore;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			ForgetCommandLinePlugins(app);
			keysBefore = FolderAndPluginKeys(settings);
			const wxDirName pluginsFolder = PluginsFolder;
			const bool useDefaultPlugins = UseDefaultPluginsFolder;
			const wxString snapshots = g_AppConfig->Folders.Snapshots.ToString();
			ASSERT_TRUE(PumpUntil([&] { return GsMenuName(app).StartsWith(L"Null GS"); }, 20000)) << GsMenuName(app);

			wxCommandEvent menu(wxEVT_MENU, ID_CONFIG_COMPONENTS);
			app.GetMainFrame()->GetEventHandler()->ProcessEvent(menu);
			ComponentsDialog* dialog = nullptr;
			ASSERT_TRUE(PumpUntil([&] { return (dialog = OpenComponents()) != nullptr; }));
			wxListbook& book = *dialog->GetPageBook();
			PluginSelectorPanel* plugins = nullptr;
			FolderPathsPanel* folders = nullptr;
			for (size_t i = 0; i < book.GetPageCount(); ++i)
			{
				plugins = plugins ? plugins : dynamic_cast<PluginSelectorPanel*>(book.GetPage(i));
				folders = folders ? folders : dynamic_cast<FolderPathsPanel*>(book.GetPage(i));
			}
			ASSERT_NE(plugins, nullptr);
			ASSERT_NE(folders, nullptr);
			ASSERT_TRUE(PumpUntil([&] { return PluginListShown(*plugins); }, 20000));
			Pick(*plugins->GetComboPanel()->GetDirPicker(), otherPlugins.path());
			ASSERT_TRUE(PumpUntil([&] { return PluginListShown(*plugins); }, 20000));
			wxComboBox* gs = plugins->GetComboPanel()->GetCombo(PluginId_GS);
			for (unsigned entry = 0; entry < gs->GetCount(); ++entry)
				if (gs->GetString(entry).EndsWith(L"[libtestRecorder]"))
				{
					gs->SetSelection(int(entry));
					wxCommandEvent chosen(wxEVT_COMBOBOX, gs->GetId());
					chosen.SetEventObject(gs);
					gs->GetEventHandler()->ProcessEvent(chosen);
				}
			ASSERT_TRUE(gs->GetStringSelection().EndsWith(L"[libtestRecorder]")) << gs->GetStringSelection();

			DirPickerPanel* snaps = nullptr;
			FindWindowWhere(folders, [&](wxWindow& w) {
				auto* picker = dynamic_cast<DirPickerPanel*>(&w);
				if (picker && picker->GetPath().ToString().Contains(L"snaps"))
					snaps = picker;
				return snaps != nullptr;
			});
			ASSERT_NE(snaps, nullptr);
			Pick(*snaps, missing);

			wxString loadedWhileAsked;
			ModalAnswerer answerer(20000);
			answerer.Answer(L"Create folder?", wxID_CANCEL, [&](wxDialog&) { loadedWhileAsked = VmPlugins.GetName(PluginId_GS); })
				.Answer(L"Cannot apply settings*", wxID_OK);
			ASSERT_TRUE(PressButton(*dialog, wxID_OK));
			ASSERT_TRUE(PumpUntil([&] { return answerer.Pending() == 0; }, 20000));
			EXPECT_EQ(loadedWhileAsked, L"Null GS");
			ASSERT_TRUE(PressButton(*dialog, wxID_CANCEL));
			ASSERT_TRUE(PumpUntil([] { return OpenComponents() == nullptr; }));

			EXPECT_EQ(VmPlugins.GetName(PluginId_GS), L"Null GS");
			EXPECT_TRUE(GsMenuName(app).StartsWith(L"Null GS")) << GsMenuName(app);
			EXPECT_TRUE(PluginsFolder.SameAs(pluginsFolder)) << PluginsFolder.ToString();
			EXPECT_EQ(UseDefaultPluginsFolder, useDefaultPlugins);
			EXPECT_EQ(g_AppConfig->Folders.Snapshots.ToString(), snapshots);
			EXPECT_FALSE(wxDirExists(wxString::FromUTF8(missing.c_str())));

			// An unrelated OK writes the files: still the settings of before.
			AppSaveSettings();
			EXPECT_EQ(FolderAndPluginKeys(settings), keysBefore);
			// The next boot opens the GS the settings name.
			RunDemo(app);
			EXPECT_EQ(VmPlugins.GetName(PluginId_GS), L"Null GS");
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
	EXPECT_EQ(FolderAndPluginKeys(settings), keysBefore);
}
