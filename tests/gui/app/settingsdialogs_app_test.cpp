// The settings dialogs as a user reaches them from the main window's menus:
// each opens once, shows its pages, and OK puts one change per page into the
// settings files; a refusing page rolls the others back; the presets row
// previews without applying; the override warnings; the trace-log dialog.
#include "../settings/EmulationPagesTestDialog.h"
#include "../settings/SettingsFixture.h"

#include "gui/app/App.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppErrorRecovery.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/KeyCommandMap.h"
#include "gui/app/SaveSlots.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/frames/SystemActions.h"
#include "gui/settings/BiosSelectorPanel.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/FolderPathsPanel.h"
#include "gui/settings/FrameSkipPanel.h"
#include "gui/settings/FramelimiterPanel.h"
#include "gui/settings/LogOptionsPanels.h"
#include "gui/settings/SettingsDialogs.h"
#include "gui/settings/SpeedhacksPanel.h"
#include "gui/settings/VideoPanel.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/RadioPanel.h"

#include "system/AppSaveStateServices.h"
#include "system/ZippedSaveState.h"

#include "support/BiosImageFiles.h"
#include "support/PluginPaths.h"
#include "support/SaveStateMachine.h"
#include "support/TempDir.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/PluginPage.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <fstream>

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// Looks the dialog up by window name, "Dialog:" plus the type's static name. A dialog already
	// marked for deletion counts as not open, since wxWidgets can keep a closed top-level window
	// alive for a while. A window of that name but another type gives null.
	template <typename DialogType>
	DialogType* OpenDialog()
	{
		wxWindow* found = wxWindow::FindWindowByName(wxT("Dialog:") + DialogType::GetNameStatic());
		return found && !found->IsBeingDeleted() ? dynamic_cast<DialogType*>(found) : nullptr;
	}

	// Stricter than OpenDialog() returning null: a dialog that is closed but still waiting to be
	// deleted is found by its name here, so this turns true only when the window itself has gone.
	template <typename DialogType>
	bool Gone()
	{
		return !wxWindow::FindWindowByName(wxT("Dialog:") + DialogType::GetNameStatic());
	}

	// The dialog the menu command opened, once its pages have had their fill.
	template <typename DialogType>
	DialogType& Opened()
	{
		// Pending events go first so that work queued by the menu command is done before the
		// search; the pumping after it lets the pages fill.
		wxTheApp->ProcessPendingEvents();
		PumpFor(100);
		DialogType* dialog = OpenDialog<DialogType>();
		if (!dialog)
		{
			// The function returns a reference, so it has no null to give back, and gtest's ASSERT
			// macros need a void function. The failure is recorded and the throw then leaves the
			// step.
			ADD_FAILURE() << "the menu command opened no dialog";
			throw std::runtime_error("the menu command opened no dialog");
		}
		return *dialog;
	}

	// Both the tab text and the panel type have to match; a page with the right label but another
	// type is passed over and ends in the same failure as a missing one. Pages are found without
	// being shown, so tests can change a page that is not in front.
	template <typename PanelType>
	PanelType& Page(PagedSettingsDialog& dialog, const wxString& label)
	{
		wxListbook& book = *dialog.GetPageBook();
		for (size_t i = 0; i < book.GetPageCount(); ++i)
			if (book.GetPageText(i) == label)
				if (auto* page = dynamic_cast<PanelType*>(book.GetPage(i)))
					return *page;
		ADD_FAILURE() << "no such page: " << label;
		throw std::runtime_error("no such page");
	}

	wxString ShownPage(PagedSettingsDialog& dialog)
	{
		const int selected = dialog.GetPageBook()->GetSelection();
		// wxWidgets reports a book without a selection as -1, which becomes an empty string here
		// and so matches no page label.
		return selected >= 0 ? dialog.GetPageBook()->GetPageText(selected) : wxString();
	}

	// Turns the page through the dialog's own event rather than by setting the book's selection.
	// ProcessEvent() runs the handler before it returns; the pumping then covers what the page
	// does on being shown.
	void ShowPage(PagedSettingsDialog& dialog, const wxString& label)
	{
		wxCommandEvent show(kvEvt_ShowSettingsPage);
		show.SetString(label);
		dialog.GetEventHandler()->ProcessEvent(show);
		PumpFor(50);
	}

	// Searches below the given window, so the same label elsewhere in the program is not picked
	// up. Like Page(), it records a failure and throws when nothing fits, or when the match is not
	// a check box.
	wxCheckBox& Box(wxWindow& page, const wxString& label)
	{
		auto* box = dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&page, label));
		if (!box)
		{
			ADD_FAILURE() << "no such check box: " << label;
			throw std::runtime_error("no such check box");
		}
		return *box;
	}

	bool MenuMark(KolvoApp& app, int id)
	{
		wxMenuItem* item = app.GetMainFrame()->GetMenuBar()->FindItem(id);
		// An item that is not in the menu bar reads as unmarked, the same as one without its tick.
		return item && item->IsChecked();
	}

	// gtest shows two of these line by line where they differ.
	std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

	// Every scripted answer given and its dialog closed again.
	bool Answered(const ModalAnswerer& answers, const wxString& title)
	{
		// Both halves are needed: an answer may have been used while its dialog is still on
		// screen. The title is compared whole, so the wildcards that Answer() takes do not work
		// here.
		return answers.Pending() == 0 && !FindWindowWhere(nullptr, [&](wxWindow& w) { return w.GetLabel() == title; });
	}

	// The program in an empty HOME with a scratch settings folder (osdboot as
	// the BIOS, the null plug-ins), whose BIOS page then looks in a folder
	// holding one other image; the main window is closed after the test's steps.
	struct SettingsApp
	{
		// The order of these members matters. They are built from top to bottom, and the driver's
		// arguments are made from settings, so settings has to exist first. Destruction runs the
		// other way, so the driver goes before the folders it was using.
		TempHome home;
		ScratchSettings settings;
		TempDir bios{"kv_bios"};
		KolvoAppDriver driver;

		explicit SettingsApp(std::vector<std::string> args = {})
			: driver(WithCfgPath(settings, std::move(args)))
		{
			// Queued in the constructor, ahead of the steps a test adds, so the BIOS folder is in
			// place before a test opens a dialog. The step keeps this, so the object must stay at
			// its address until Run() is over.
			driver.Step([this](KolvoApp&) {
				const std::vector<uint8_t> image = StandardBiosImage(std::vector<uint8_t>(64, 0), "0160EC20001027");
				std::ofstream(bios / "europe.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
				g_AppConfig->Folders.Set(FolderId_Bios, wxDirName(Wx(bios.path())), false);
			});
		}
		// Queues the closing of the main window behind the steps added so far, so it has to be
		// called last and once. The tests expect 0 from it.
		int Run(int timeoutMs = 30000)
		{
			driver.CloseMainWindow();
			return driver.Run(timeoutMs);
		}

	private:
		static std::vector<std::string> WithCfgPath(const ScratchSettings& settings, std::vector<std::string> args)
		{
			// The scratch folder's argument goes in front of the test's own, so a test passing
			// "--nohacks" still runs on the scratch settings and not on the user's.
			args.insert(args.begin(), settings.CfgPathArg());
			return args;
		}
	};

	// A menu command chosen while answers waits for the dialogs it brings.
	void ChooseMenuItem(KolvoApp& app, int id)
	{
		// ProcessEvent() returns after the handler has run, so a ModalAnswerer that is a local of
		// the calling step is alive for the whole command. With PostMenuCommand() the command is a
		// separate entry in the driver's queue, outside a step's locals.
		wxCommandEvent command(wxEVT_MENU, id);
		app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
	}

	// After this succeeds the dialog is destroyed and the caller's reference to it must not be
	// used again. The wait matters because a closed dialog can outlive the button press, and the
	// next Opened() should not meet the old window. The ASSERTs return from this helper, not from
	// the step that called it.
	template <typename DialogType>
	void CloseWith(DialogType& dialog, int buttonId)
	{
		ASSERT_TRUE(PressButton(dialog, buttonId));
		ASSERT_TRUE(PumpUntil(Gone<DialogType>));
	}
} // namespace

// Makes the changes through the pages' controls, presses OK once, and then reads the two settings
// files back as text, so the whole way from control to disk is covered.
TEST(SettingsDialogsApp, EveryEmulationPageAppliesItsChangeOnOk)
{
	SettingsApp program;
	program.driver
		.PostMenuCommand(ID_CONFIG_EMULATION)
		.PostMenuCommand(ID_CONFIG_EMULATION)
		.Step([](KolvoApp& app) {
			EmulationSettingsDialog& dialog = Opened<EmulationSettingsDialog>();
			// The second command brought the same dialog forward.
			int count = 0;
			// Counted by name over the top-level windows, because OpenDialog() would return one
			// match and hide a second copy.
			for (wxWindow* top : wxTopLevelWindows)
				count += top->GetName() == wxT("Dialog:CoreSettings");
			EXPECT_EQ(count, 1);
			EXPECT_EQ(dialog.GetParent(), app.GetMainFrame());
			EXPECT_TRUE(dialog.GetTitle().StartsWith(wxT("Emulation Settings - ")));
			EXPECT_EQ(PageTexts(dialog),
				(std::vector<wxString>{wxT("EE/IOP"), wxT("VUs"), wxT("GS"), wxT("GS Window"), wxT("Speedhacks"), wxT("Game Fixes")}));

			Click(*Page<EeIopCpuPanel>(dialog, wxT("EE/IOP")).GetEeCacheCheck()->GetCheckBox(), true);
			// The first choice of the VU1 group is the one that turns its recompiler off, seen
			// below as EnableVU1=disabled.
			Page<VuCpuPanel>(dialog, wxT("VUs")).GetVu1RecPanel()->SetSelection(0);
			VideoPanel& video = Page<VideoPanel>(dialog, wxT("GS"));
			// The control holds a percentage and the file a factor: 300 is stored as
			// TurboScalar=3.00.
			video.GetFramelimiter()->GetTurboSpin()->SetValue(300);
			Click(*video.GetDisableOutputBox()->GetCheckBox(), true);
			// One radio choice sets two values: mode 2 is stored as both SkipOnLimit and
			// SkipOnTurbo enabled.
			video.GetFrameSkip()->GetModeRadio()->SetSelection(2);
			Page<GsWindowPanel>(dialog, wxT("GS Window")).GetZoomText()->SetValue(wxT("150"));
			SpeedhacksPanel& hacks = Page<SpeedhacksPanel>(dialog, wxT("Speedhacks"));
			// The slider counts from 1 and the stored rate from 0, so position 2 becomes
			// EECycleRate=1.
			Move(*hacks.GetEeSlider(), 2);
			Click(Box(hacks, wxT("Enable fast CDVD")), true);
			GameFixesPanel& fixes = Page<GameFixesPanel>(dialog, wxT("Game Fixes"));
			// The two boxes end up in different files: the manual switch as EnableGameFixes in the
			// UI file, the single fix as FpuCompareHack in the VM file.
			Click(*fixes.GetEnableManualCheck()->GetCheckBox(), true);
			Click(*fixes.GetFixCheck(Fix_FpuCompare)->GetCheckBox(), true);

			CloseWith(dialog, wxID_OK);

			// The files are read after the dialog has gone, so OK has finished its saving by then.
			const wxString vm = FileText(GetVmSettingsFilename());
			const wxString ui = FileText(GetUiSettingsFilename());
			for (const wxChar* line : {wxT("EnableEECache=enabled"), wxT("EnableVU1=disabled"), wxT("DisableOutput=enabled"),
					 wxT("EECycleRate=1"), wxT("fastCDVD=enabled"), wxT("FpuCompareHack=enabled")})
				EXPECT_TRUE(vm.Contains(line)) << line << "\n"
											   << vm;
			for (const wxChar* line : {wxT("TurboScalar=3.00"), wxT("SkipOnLimit=enabled"), wxT("SkipOnTurbo=enabled"),
					 wxT("Zoom=150.00"), wxT("EnableGameFixes=enabled")})
				EXPECT_TRUE(ui.Contains(line)) << line << "\n"
											   << ui;
		});
	EXPECT_EQ(program.Run(), 0);
}

TEST(SettingsDialogsApp, ComponentsBiosAndFoldersPagesAreSaved)
{
	// Declared before the program so that it is removed after it: from OK on, the settings point
	// into this folder.
	TempDir states("kv_states");
	SettingsApp program;
	program.driver
		.Step(ForgetCommandLinePlugins)
		.PostMenuCommand(ID_CONFIG_COMPONENTS)
		.Step([&](KolvoApp& app) {
			ComponentsDialog& dialog = Opened<ComponentsDialog>();
			EXPECT_EQ(dialog.GetParent(), app.GetMainFrame());
			EXPECT_TRUE(dialog.GetTitle().StartsWith(wxT("Components Selectors - ")));
			EXPECT_EQ(PageTexts(dialog), (std::vector<wxString>{wxT("Plugins"), wxT("BIOS"), wxT("Folders")}));
			PluginSelectorPanel& plugins = Page<PluginSelectorPanel>(dialog, wxT("Plugins"));
			// The plug-in list fills while events are pumped, so the step waits for it before
			// leaving the page; the long limit leaves room for the search.
			ASSERT_TRUE(PumpUntil([&] { return PluginListShown(plugins); }, 20000));

			ShowPage(dialog, wxT("BIOS"));
			wxListBox& list = *Page<BiosSelectorPanel>(dialog, wxT("BIOS")).GetListBox();
			// The folder set by SettingsApp holds one image, so a count of 1 means the search is
			// done and index 0 is europe.bin.
			ASSERT_TRUE(PumpUntil([&] { return list.GetCount() == 1; }));
			list.SetSelection(0);

			ShowPage(dialog, wxT("Folders"));
			DirPickerPanel* savestates = nullptr;
			// The search stops at the first folder picker on the page, and the predicate keeps the
			// typed pointer on the way. That this picker is the one for savestates is confirmed
			// after OK, when Folders.Savestates is compared.
			FindWindowWhere(&Page<FolderPathsPanel>(dialog, wxT("Folders")), [&](wxWindow& w) {
				savestates = dynamic_cast<DirPickerPanel*>(&w);
				return savestates != nullptr;
			});
			ASSERT_NE(savestates, nullptr);
			// The default has to be switched off for a folder of the user's own to count; the path
			// is set after that.
			Click(*savestates->GetUseDefaultCheck()->GetCheckBox(), false);
			savestates->GetPickerCtrl()->SetPath(Wx(states.path()));

			CloseWith(dialog, wxID_OK);
			EXPECT_EQ(g_AppConfig->Folders.Savestates.ToString(), Wx(states.path()));

			// A state saved into the current slot lands in that folder.
			SaveStateMachine machine(false);
			// Saving needs an active machine, or the command only logs that it aborts; the
			// SaveStateMachine above stands in for one, and saving and loading are enabled before
			// the command.
			EnableSaveLoadStates();
			States_SaveCurrentSlot();
			const wxString slotFile = GetSaveStateFilename(States_GetCurrentSlot());
			EXPECT_TRUE(slotFile.StartsWith(Wx(states.path()))) << slotFile;
			// The file may appear before the save has finished, so the wait also asks for the
			// count of pending saves to be back at 0. Only then is the core thread told to stop.
			EXPECT_TRUE(PumpUntil([&] { return wxFileExists(slotFile) && AppPendingSaveCount() == 0; }, 20000)) << slotFile;
			GetCoreThread().RequestStop();
			const wxString ui = FileText(GetUiSettingsFilename());
			EXPECT_TRUE(ui.Contains(wxT("europe.bin"))) << ui;
			EXPECT_TRUE(ui.Contains(Wx(states.path()))) << ui;
		});
	EXPECT_EQ(program.Run(), 0);
}

TEST(SettingsDialogsApp, AppearanceRunsModallyAndOkSavesTheFiles)
{
	// Shared by two steps with a modal command between them, so it cannot be a local of either.
	// The first step creates it, the last one deletes it, and the steps hold this pointer by
	// reference until Run() returns.
	ModalAnswerer* answers = nullptr;
	SettingsApp program;
	program.driver
		.Step([&](KolvoApp&) {
			// With the file removed, finding it again at the end proves that OK wrote it.
			wxRemoveFile(GetUiSettingsFilename());
			answers = new ModalAnswerer();
			// Has to be set up before the command is posted: the dialog is modal, so the command
			// does not return until something closes it.
			answers->Answer(wxT("Appearance/Themes - *"), wxID_OK, [](wxDialog& dialog) {
				auto& paged = dynamic_cast<InterfaceConfigDialog&>(dialog);
				EXPECT_EQ(PageTexts(paged), std::vector<wxString>{wxT("Appearance")});
			});
		})
		.PostMenuCommand(ID_CONFIG_APPEARANCE)
		.Step([&](KolvoApp&) {
			EXPECT_EQ(answers->Pending(), 0u);
			delete answers;
			// Built for the command and destroyed after it.
			EXPECT_TRUE(Gone<InterfaceConfigDialog>());
			EXPECT_TRUE(wxFileExists(GetUiSettingsFilename()));
		});
	EXPECT_EQ(program.Run(), 0);
}

// The dialog stays open between the steps, so the later commands test turning the page of an
// existing dialog, not just opening on the right one. In the last pair two commands run without a
// step between them, and the later one decides the page.
TEST(SettingsDialogsApp, GsItemsTurnTheEmulationDialogToTheirPage)
{
	SettingsApp program;
	program.driver
		.PostMenuCommand(ID_GS_CORE_SETTINGS)
		.Step([](KolvoApp&) { EXPECT_EQ(ShownPage(Opened<EmulationSettingsDialog>()), wxT("GS")); })
		.PostMenuCommand(ID_GS_WINDOW_SETTINGS)
		.Step([](KolvoApp&) { EXPECT_EQ(ShownPage(Opened<EmulationSettingsDialog>()), wxT("GS Window")); })
		.PostMenuCommand(ID_GS_CORE_SETTINGS)
		.PostMenuCommand(ID_CONFIG_GSWINDOW)
		.Step([](KolvoApp&) { EXPECT_EQ(ShownPage(Opened<EmulationSettingsDialog>()), wxT("GS Window")); });
	EXPECT_EQ(program.Run(), 0);
}

TEST(SettingsDialogsApp, ARefusingPageLeavesEveryChangeUnapplied)
{
	SettingsApp program;
	program.driver
		.Step([&](KolvoApp&) {
			// Writes the files once first, so that the texts compared below are those of a
			// complete save.
			AppSaveSettings();
		})
		.PostMenuCommand(ID_CONFIG_EMULATION)
		.Step([](KolvoApp&) {
			EmulationSettingsDialog& dialog = Opened<EmulationSettingsDialog>();
			// Taken after the dialog has opened and before the first change, so whatever opening
			// does to the settings is not mistaken for a partly applied OK.
			const wxString settingsBefore = SettingsText(*g_AppConfig);
			const wxString vmBefore = FileText(GetVmSettingsFilename());
			const wxString uiBefore = FileText(GetUiSettingsFilename());
			// Starts on a page that will not refuse, so that landing on "GS Window" afterwards
			// shows the dialog turned to the culprit itself.
			ShowPage(dialog, wxT("Speedhacks"));

			// Changes on pages before and after the refusing one.
			Click(*Page<EeIopCpuPanel>(dialog, wxT("EE/IOP")).GetEeCacheCheck()->GetCheckBox(), true);
			Page<VideoPanel>(dialog, wxT("GS")).GetFramelimiter()->GetTurboSpin()->SetValue(300);
			GsWindowPanel& window = Page<GsWindowPanel>(dialog, wxT("GS Window"));
			// A valid zoom and an invalid height on the same page: "480x" is no number, and the
			// good value beside it must not get through either.
			window.GetZoomText()->SetValue(wxT("75"));
			window.GetHeightText()->SetValue(wxT("480x"));
			Click(Box(Page<SpeedhacksPanel>(dialog, wxT("Speedhacks")), wxT("Enable fast CDVD")), true);
			{
				// The refusal is a modal message that comes up during the button press, so the
				// answerer has to exist before PressButton(). Its scope ends before the state is
				// checked.
				ModalAnswerer answers;
				answers.Answer(wxT("Cannot apply settings..."), wxID_OK);
				ASSERT_TRUE(PressButton(dialog, wxID_OK));
			}
			PumpFor(50);
			// Compared by address: the same dialog is still open, not a new one in its place.
			EXPECT_EQ(OpenDialog<EmulationSettingsDialog>(), &dialog);
			EXPECT_EQ(ShownPage(dialog), wxT("GS Window"));
			EXPECT_EQ(Utf8(SettingsText(*g_AppConfig)), Utf8(settingsBefore));
			EXPECT_EQ(Utf8(FileText(GetVmSettingsFilename())), Utf8(vmBefore));
			EXPECT_EQ(Utf8(FileText(GetUiSettingsFilename())), Utf8(uiBefore));

			// The height mended, the NTSC rate given letters: refused the same way.
			window.GetHeightText()->SetValue(wxT("480"));
			// Now an earlier page refuses, so the dialog has to turn back from "GS Window" to
			// "GS". The other edits are still in the controls and again must not reach the
			// settings.
			Page<VideoPanel>(dialog, wxT("GS")).GetFramelimiter()->GetNtscText()->SetValue(wxT("fast"));
			{
				ModalAnswerer answers;
				answers.Answer(wxT("Cannot apply settings..."), wxID_OK);
				ASSERT_TRUE(PressButton(dialog, wxID_OK));
			}
			PumpFor(50);
			EXPECT_EQ(ShownPage(dialog), wxT("GS"));
			EXPECT_EQ(Utf8(SettingsText(*g_AppConfig)), Utf8(settingsBefore));
			EXPECT_EQ(Utf8(FileText(GetVmSettingsFilename())), Utf8(vmBefore));
			EXPECT_EQ(Utf8(FileText(GetUiSettingsFilename())), Utf8(uiBefore));
			CloseWith(dialog, wxID_CANCEL);
		});
	EXPECT_EQ(program.Run(), 0);
}

TEST(SettingsDialogsApp, PresetsPreviewInThePagesAndCancelChangesNothing)
{
	SettingsApp program;
	program.driver
		.Step([&](KolvoApp&) {
			// A known start that the preview visibly departs from: presets off, a low index and
			// patches off, so the menu mark seen later can only come from the preset.
			g_AppConfig->EnablePresets = false;
			g_AppConfig->PresetIndex = 1;
			g_AppConfig->EmuSettings.EnablePatches = false;
			// Cancel remembers the page shown: the one it opens on.
			g_AppConfig->SysSettingsTabName = wxT("EE/IOP");
			AppSaveSettings();
		})
		.PostMenuCommand(ID_CONFIG_EMULATION)
		.Step([](KolvoApp& app) {
			EmulationSettingsDialog& dialog = Opened<EmulationSettingsDialog>();
			const wxString settingsBefore = SettingsText(*g_AppConfig);
			const wxString uiBefore = FileText(GetUiSettingsFilename());
			SpeedhacksPanel& hacks = Page<SpeedhacksPanel>(dialog, wxT("Speedhacks"));
			GameFixesPanel& fixes = Page<GameFixesPanel>(dialog, wxT("Game Fixes"));
			VideoPanel& video = Page<VideoPanel>(dialog, wxT("GS"));
			EXPECT_FALSE(dialog.GetPresetsSlider()->IsEnabled());
			EXPECT_TRUE(hacks.GetEeSlider()->IsEnabled());

			Click(*dialog.GetPresetsBox()->GetCheckBox(), true);
			EXPECT_TRUE(dialog.GetPresetsSlider()->IsEnabled());
			Move(*dialog.GetPresetsSlider(), 5);
			// "Mostly Harmful": EE cycle rate 2, shown as slider position 3.
			EXPECT_EQ(hacks.GetEeSlider()->GetValue(), 3);
			// The VU slider and the locked controls below show that the preset reached several
			// pages, not just the one with the EE slider.
			EXPECT_EQ(hacks.GetVuSlider()->GetValue(), 2);
			EXPECT_FALSE(hacks.GetEeSlider()->IsEnabled());
			EXPECT_FALSE(fixes.GetEnableManualCheck()->GetCheckBox()->IsEnabled());
			EXPECT_FALSE(video.GetDisableOutputBox()->GetCheckBox()->IsEnabled());
			// The preview reaches outside the dialog as well: the main window's menu shows patches
			// as on although nothing has been applied.
			EXPECT_TRUE(MenuMark(app, ID_ENABLE_PATCHES));

			Click(*dialog.GetPresetsBox()->GetCheckBox(), false);
			EXPECT_FALSE(dialog.GetPresetsSlider()->IsEnabled());
			// Unticking the box unlocks the pages but leaves the preset's values in them, so the
			// EE slider stays at 3 as a starting point for changes by hand.
			EXPECT_EQ(hacks.GetEeSlider()->GetValue(), 3);
			EXPECT_TRUE(hacks.GetEeSlider()->IsEnabled());
			EXPECT_TRUE(fixes.GetEnableManualCheck()->GetCheckBox()->IsEnabled());
			EXPECT_TRUE(video.GetDisableOutputBox()->GetCheckBox()->IsEnabled());

			// Ticked again so that Cancel has a live preview to throw away; the checks after it
			// cover the settings, the UI file and the menu mark.
			Click(*dialog.GetPresetsBox()->GetCheckBox(), true);
			CloseWith(dialog, wxID_CANCEL);
			EXPECT_FALSE(g_AppConfig->EnablePresets);
			EXPECT_EQ(g_AppConfig->PresetIndex, 1);
			EXPECT_EQ(Utf8(SettingsText(*g_AppConfig)), Utf8(settingsBefore));
			EXPECT_EQ(Utf8(FileText(GetUiSettingsFilename())), Utf8(uiBefore));
			EXPECT_FALSE(MenuMark(app, ID_ENABLE_PATCHES));
		});
	EXPECT_EQ(program.Run(), 0);
}

// The counterpart of the Cancel test: the same two controls, ended with OK. Slider position 4 is
// stored as PresetIndex=4, and its EE cycle rate of 2 lands in the VM file.
TEST(SettingsDialogsApp, PresetsOnOkStoresTheBoxAndTheSlider)
{
	SettingsApp program;
	program.driver
		.PostMenuCommand(ID_CONFIG_EMULATION)
		.Step([](KolvoApp&) {
			EmulationSettingsDialog& dialog = Opened<EmulationSettingsDialog>();
			Click(*dialog.GetPresetsBox()->GetCheckBox(), true);
			Move(*dialog.GetPresetsSlider(), 4);
			CloseWith(dialog, wxID_OK);
			EXPECT_TRUE(g_AppConfig->EnablePresets);
			EXPECT_EQ(g_AppConfig->PresetIndex, 4);
			const wxString ui = FileText(GetUiSettingsFilename());
			EXPECT_TRUE(ui.Contains(wxT("EnablePresets=enabled"))) << ui;
			EXPECT_TRUE(ui.Contains(wxT("PresetIndex=4"))) << ui;
			// The pages applied what the preset showed in them.
			EXPECT_TRUE(FileText(GetVmSettingsFilename()).Contains(wxT("EECycleRate=2")));
		});
	EXPECT_EQ(program.Run(), 0);
}

TEST(SettingsDialogsApp, NohacksWarnsOnEveryOpenUntilDisabledAndApplyClearsIt)
{
	// Builds one step per call. The inner functions copy disable, because they run long after this
	// call has returned.
	auto openAndAnswer = [](bool disable) {
		return [disable](KolvoApp& app) {
			ModalAnswerer answers;
			answers.Answer(wxT("Config Overrides Warning"), wxID_OK, [disable](wxDialog& warning) {
				// The warning belongs to the emulation dialog, which therefore already exists
				// under its window name when the warning comes up.
				EXPECT_EQ(warning.GetParent(), wxWindow::FindWindowByName(wxT("Dialog:CoreSettings")));
				if (disable)
					Click(Box(warning, wxT("Do not show this dialog again.")), true);
			});
			ChooseMenuItem(app, ID_CONFIG_EMULATION);
			// The warning need not be over when the command returns, so events are pumped until it
			// has been answered and closed; only then is the emulation dialog cancelled.
			EXPECT_TRUE(PumpUntil([&] { return Answered(answers, wxT("Config Overrides Warning")); }));
			// Cancel leaves the override in force, which is why the next opening warns again.
			CloseWith(Opened<EmulationSettingsDialog>(), wxID_CANCEL);
		};
	};
	SettingsApp program({"--nohacks"});
	program.driver.Step([](KolvoApp& app) { EXPECT_TRUE(app.Overrides.speedhacksOff); })
		.Step(openAndAnswer(false))
		.Step(openAndAnswer(true))
		.Step([](KolvoApp& app) {
			// No warning now (an unexpected one would fail the test).
			ModalAnswerer none;
			ChooseMenuItem(app, ID_CONFIG_EMULATION);
			// A warning could come up late, so this waits a while with the empty answerer in place
			// before taking its absence as the result.
			PumpFor(300);
			EmulationSettingsDialog& dialog = Opened<EmulationSettingsDialog>();
			ShowPage(dialog, wxT("Speedhacks"));
			Click(Box(Page<SpeedhacksPanel>(dialog, wxT("Speedhacks")), wxT("Enable fast CDVD")), true);
			// Apply leaves the dialog open, so the flag and the file are checked before Cancel:
			// the override is already lifted and the change saved at that point.
			ASSERT_TRUE(PressButton(dialog, wxID_APPLY));
			EXPECT_FALSE(app.Overrides.speedhacksOff);
			EXPECT_TRUE(FileText(GetVmSettingsFilename()).Contains(wxT("fastCDVD=enabled")));
			CloseWith(dialog, wxID_CANCEL);
		});
	// The emulation dialog is built three times: the slowest test here.
	EXPECT_EQ(program.Run(90000), 0);
}

TEST(SettingsDialogsApp, AFolderOverrideAloneShowsNoComponentsWarning)
{
	// The scratch settings folder is given with "--cfgpath".
	SettingsApp program;
	program.driver
		.Step([](KolvoApp& app) {
			// Drops the plug-in overrides so that the settings folder is the one left; otherwise
			// the warning of the next test would appear.
			ForgetCommandLinePlugins(app);
			ModalAnswerer none;
			ChooseMenuItem(app, ID_CONFIG_COMPONENTS);
			PumpFor(300);
			CloseWith(Opened<ComponentsDialog>(), wxID_CANCEL);
		});
	EXPECT_EQ(program.Run(), 0);
}

TEST(SettingsDialogsApp, APluginOverrideShowsAnUnparentedComponentsWarning)
{
	// ForgetCommandLinePlugins() is not called in this test, because the plug-in given here is the
	// override that has to bring up the warning.
	SettingsApp program({"--gs=" + PluginLibraryFile("nullGS")});
	program.driver
		.Step([](KolvoApp& app) {
			ModalAnswerer answers;
			answers.Answer(wxT("Components Overrides Warning"), wxID_OK,
				[](wxDialog& warning) { EXPECT_EQ(warning.GetParent(), nullptr); });
			ChooseMenuItem(app, ID_CONFIG_COMPONENTS);
			EXPECT_TRUE(PumpUntil([&] { return Answered(answers, wxT("Components Overrides Warning")); }));
			CloseWith(Opened<ComponentsDialog>(), wxID_CANCEL);
		});
	EXPECT_EQ(program.Run(), 0);
}

TEST(SettingsDialogsApp, TraceLogDialogKeepsWhatWasNotClickedAndStoresAGroupBox)
{
	SettingsApp program;
	program.driver
		.Step([&](KolvoApp&) {
			g_AppConfig->EmuSettings.Trace.Enabled = true;
			// The four lowest bits set, so that clearing one later leaves a value that shows which
			// one it was.
			g_AppConfig->EmuSettings.Trace.EE = 0xF;
		})
		.PostMenuCommand(ID_DEBUG_LOGGING)
		.PostMenuCommand(ID_DEBUG_LOGGING)
		.Step([](KolvoApp& app) {
			TraceLogSettingsDialog& dialog = Opened<TraceLogSettingsDialog>();
			EXPECT_EQ(dialog.GetParent(), app.GetMainFrame());
			EXPECT_EQ(dialog.GetTitle(), wxT("Trace Logging"));
			// Changed elsewhere while the dialog is open: OK without a click keeps it.
			g_AppConfig->EmuSettings.Trace.EE = 0x70;
			CloseWith(dialog, wxID_OK);
			// 0x70 shares no bit with the 0xF the dialog opened on, so a write-back of the old
			// state could not pass unnoticed. The next line restores 0xF for the following step.
			EXPECT_EQ(g_AppConfig->EmuSettings.Trace.EE, 0x70u);
			g_AppConfig->EmuSettings.Trace.EE = 0xF;
		})
		.PostMenuCommand(ID_DEBUG_LOGGING)
		.Step([](KolvoApp&) {
			TraceLogSettingsDialog& dialog = Opened<TraceLogSettingsDialog>();
			LogOptionsPanel& panel = *dialog.GetLogPanel();
			// Only the group's own box: the change is still applied.
			Click(*panel.GetEeGroup()->GetCheckBox(), false);
			CloseWith(dialog, wxID_OK);
			// The group's box stands for the lowest bit alone: 0xF becomes 0xE and the three
			// others stay, written to the VM file in decimal as 14.
			EXPECT_EQ(g_AppConfig->EmuSettings.Trace.EE, 0xEu);
			const wxString vm = FileText(GetVmSettingsFilename());
			EXPECT_TRUE(vm.Contains(wxT("EE.bitset=14"))) << vm;
		})
		.PostMenuCommand(ID_DEBUG_LOGGING)
		.Step([](KolvoApp&) {
			TraceLogSettingsDialog& dialog = Opened<TraceLogSettingsDialog>();
			// This source is kept elsewhere than the EE bits above: in the UI file, under its own
			// section.
			Click(Box(*dialog.GetLogPanel(), wxT("SIF (EE <-> IOP)")), true);
			CloseWith(dialog, wxID_OK);
			const wxString ui = FileText(GetUiSettingsFilename());
			EXPECT_TRUE(ui.Contains(wxT("[TraceLogSources]"))) << ui;
			EXPECT_TRUE(ui.Contains(wxT(".SIF=enabled"))) << ui;
		});
	EXPECT_EQ(program.Run(), 0);
}

TEST(SettingsDialogsApp, ThePluginRecoveryOpensTheComponentsDialogOnItsPluginsPage)
{
	SettingsApp program;
	program.driver
		.Step([](KolvoApp& app) {
			ForgetCommandLinePlugins(app);
			// A remembered page other than the expected one, so that "Plugins" shows the recovery
			// chose the page itself.
			g_AppConfig->ComponentsTabName = wxT("Folders");
			ModalAnswerer answers;
			// Two dialogs come in turn: first the message about the error, under whatever title,
			// then the components dialog. The answers are given in that order, since "*" would fit
			// both.
			answers.Answer(wxT("*"), wxID_OK);
			answers.Answer(wxT("Components Selectors - *"), wxID_CANCEL, [](wxDialog& dialog) {
				auto& components = dynamic_cast<ComponentsDialog&>(dialog);
				EXPECT_EQ(components.GetParent(), nullptr);
				EXPECT_EQ(ShownPage(components), wxT("Plugins"));
			});
			Exception::RuntimeError error;
			error.SetBothMessages(wxT("The GS plug-in failed."));
			// Does not return until both dialogs are answered. Cancelling the components dialog
			// means nothing was mended, hence false.
			EXPECT_FALSE(HandlePluginError(error));
		});
	EXPECT_EQ(program.Run(), 0);
}

TEST(SettingsDialogsApp, KeyCommandsApplyNoSettingsWhileTheEmulationDialogHoldsChanges)
{
	SettingsApp program;
	program.driver
		.PostMenuCommand(ID_CONFIG_EMULATION)
		.Step([](KolvoApp&) {
			EmulationSettingsDialog& dialog = Opened<EmulationSettingsDialog>();
			// The hook is a function pointer that is called directly below, so a null one has to
			// end the step here.
			ASSERT_NE(KeyCommandApplySettingsHook, nullptr);
			AppliedCounter applied;
			// A tick on the presets box is enough to mark changes as pending; while that flag is
			// set, the hook returns without applying anything.
			Click(*dialog.GetPresetsBox()->GetCheckBox(), true);
			EXPECT_TRUE(ConfigChangesPending);
			KeyCommandApplySettingsHook();
			EXPECT_EQ(applied.Count, 0);

			ASSERT_TRUE(PressButton(dialog, wxID_APPLY));
			EXPECT_FALSE(ConfigChangesPending);
			// Apply may itself have raised the count, so the hook's effect is measured from here:
			// one call, one more.
			const int afterApply = applied.Count;
			KeyCommandApplySettingsHook();
			EXPECT_EQ(applied.Count, afterApply + 1);
			CloseWith(dialog, wxID_CANCEL);
		});
	EXPECT_EQ(program.Run(), 0);
}
