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
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/PluginComboPanel.h"
#include "gui/settings/PluginSelectorPanel.h"
#include "gui/settings/SettingsDialogs.h"
#include "gui/toolkit/FileChooser.h"

#include "cdvd/CdvdSource.h"

#include "core/pluginhost/pluginhost_support.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/PluginPage.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <wx/combobox.h>
#include <wx/listbook.h>

#include <gtest/gtest.h>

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
