// The first-time wizard driven as a user would: Next, Back and Finish, the
// import question when the chosen settings folder already holds files, the
// BIOS page's apply (a double-click too) and the language panel's restart.
#include "SettingsFixture.h"

#include "gui/app/AppSettingsFiles.h"
#include "gui/toolkit/DialogPositions.h"
#include "gui/app/UserMode.h"
#include "gui/settings/ApplicableWizardPage.h"
#include "gui/settings/BiosSelectorPanel.h"
#include "gui/settings/FirstTimeWizard.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/LanguageSelectionPanel.h"
#include "gui/settings/PluginSelectorPanel.h"
#include "gui/toolkit/MsgButtons.h"

#include "pluginhost/PluginTables.h"
#include "settings/SettingsFolder.h"

#include "support/BiosImageFiles.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"
#include "support/WxText.h"

#include "Utilities/Exceptions.h"

#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/radiobut.h>
#include <wx/listbox.h>

#include <filesystem>
#include <functional>

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// The leading star is a wildcard for the program's name in front of the title.
	const char* const WizardTitle = "*First Time Configuration";

	// Prepares a wizard that can be walked to the end: settings, plug-ins and BIOS each have a
	// temporary folder, and the last two are already filled and configured. A test queues a script
	// for the wizard's title and then runs the wizard; the script plays the user inside the modal
	// loop, and the test checks the settings once the loop has ended.
	class FirstTimeWizardTest : public SettingsFixture
	{
	protected:
		TempDir m_settings{"kv_wizard_inis"};
		TempDir m_plugins{"kv_wizard_plugins"};
		TempDir m_bios{"kv_wizard_bios"};

		void SetUp() override
		{
			SettingsFixture::SetUp();
			InstallSettingsFiles();
			// These settings live outside g_AppConfig. Pointing them at the temporary folder keeps
			// the wizard away from the settings of whoever runs the tests.
			DocumentsFolderMode = DocsFolder_User;
			UseDefaultSettingsFolder = false;
			SettingsFolder = wxDirName(Wx(m_settings.path()));
			// The project's null plug-ins, one per type.
			for (const char* name : {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"})
			{
				const std::string file = std::string("libnull") + name + ".so";
				std::filesystem::create_symlink(std::string(KV_BUILD_DIR) + "/plugins/" + file, m_plugins / file);
			}
			// Configured already, so the plug-ins page's Apply finds nothing to
			// swap: these tests have no executor (the first-run test swaps).
			for (const PluginInfo* info = PluginInfoTable; info->shortname; ++info)
				g_AppConfig->Filenames.Plugins[info->id] =
					wxFileName(Wx(m_plugins / (std::string("libnull") + info->shortname + ".so")));
			g_AppConfig->Folders.Set(FolderId_Plugins, wxDirName(Wx(m_plugins.path())), false);
			// The folder holds this one image, which is why SelectFirstBios() can insist on
			// exactly one list entry.
			const std::vector<uint8_t> image = StandardBiosImage(std::vector<uint8_t>(64, 0));
			m_bios.write("scph.bin", std::string(image.begin(), image.end()));
			g_AppConfig->Folders.Set(FolderId_Bios, wxDirName(Wx(m_bios.path())), false);
		}

		void TearDown() override
		{
			SettingsFixture::TearDown();
			// Set(nullptr) hands back the configuration object that was current, and the caller
			// then owns it. Deleting the result frees it, and is harmless when there was none.
			delete wxConfigBase::Set(nullptr);
			// Both providers are global, so they are taken out again before the next test runs.
			SetSettingsFolderProvider(nullptr);
			kvSetDialogSettingsProvider(nullptr);
			UseDefaultSettingsFolder = true;
		}

		typedef std::function<void(FirstTimeWizard&)> Script;

		// The wizard's answer: the script plays the user inside its modal loop.
		static ModalAnswerer::FillFn Play(Script script)
		{
			// The script is copied into the answer because Play() returns long before the dialog
			// opens. What the script itself captures by reference must live until the wizard has
			// ended. The cast isn't checked, so the answer must be queued under the wizard's
			// title.
			return [script](wxDialog& d) { script(static_cast<FirstTimeWizard&>(d)); };
		}

		// Runs a new wizard from its first page; answers whether it finished,
		// and in code its end code.
		static bool RunNewWizard(int* code = nullptr)
		{
			// RunWizard() returns true for Finish and false for any other end, such as Cancel or a
			// restart; the end code tells those apart. It is read before Destroy(), after which
			// the wizard must not be used.
			FirstTimeWizard* wizard = new FirstTimeWizard(nullptr);
			const bool finished = wizard->RunWizard(wizard->GetFirstPage());
			if (code)
				*code = wizard->GetReturnCode();
			wizard->Destroy();
			return finished;
		}

		// Queues the script first, as RunWizard() doesn't return until the script has ended the
		// wizard. Answers for dialogs that open on the way must be queued before this call as
		// well.
		static bool RunScripted(ModalAnswerer& answers, const Script& script, int* code = nullptr)
		{
			answers.Answer(WizardTitle, wxID_NONE, Play(script));
			return RunNewWizard(code);
		}

		// As a user waits: the plug-ins page holds Next back while it enumerates.
		static void Next(FirstTimeWizard& w)
		{
			// The last page's Finish button has the same id, so Next() on the BIOS page finishes
			// the wizard.
			wxWindow* forward = w.FindWindow(wxID_FORWARD);
			ASSERT_NE(forward, nullptr);
			ASSERT_TRUE(PumpUntil([&] { return forward->IsEnabled() && !w.GetPluginsPanel()->GetEnumeration(); }, 10000));
			ASSERT_TRUE(PressButton(w, wxID_FORWARD));
		}
		static void Back(FirstTimeWizard& w) { ASSERT_TRUE(PressButton(w, wxID_BACKWARD)); }
		static void Cancel(FirstTimeWizard& w) { ASSERT_TRUE(PressButton(w, wxID_CANCEL)); }
		static void SelectFirstBios(FirstTimeWizard& w)
		{
			wxListBox* list = w.GetBiosPanel()->GetListBox();
			ASSERT_EQ(list->GetCount(), 1u);
			list->SetSelection(0);
		}
	};

	// Goes forward and back over both page changes and compares the number of applies around each
	// Back. Any question on the way would also be noticed, since only the wizard itself has an
	// answer queued.
	TEST_F(FirstTimeWizardTest, BackAppliesNothingAndAsksNothing)
	{
		ModalAnswerer answers;
		AppliedCounter applied;
		EXPECT_FALSE(RunScripted(answers, [&](FirstTimeWizard& w) {
			Next(w);
			ASSERT_EQ(w.GetCurrentPage(), w.GetPluginsPage());
			const int afterFirst = applied.Count;
			// Makes sure that leaving the first page did apply; otherwise the equal counts after
			// Back would prove nothing.
			EXPECT_GT(afterFirst, 0);
			Back(w);
			EXPECT_EQ(w.GetCurrentPage(), w.GetUsermodePage());
			EXPECT_EQ(applied.Count, afterFirst);

			// From the first page, one step leads to the plug-ins and the second to the BIOS page.
			Next(w);
			Next(w);
			ASSERT_EQ(w.GetCurrentPage(), w.GetBiosPage());
			const int onBios = applied.Count;
			Back(w);
			EXPECT_EQ(w.GetCurrentPage(), w.GetPluginsPage());
			EXPECT_EQ(applied.Count, onBios);
			Cancel(w);
		}));
		// The plug-ins page kept one library per type.
		EXPECT_EQ(g_AppConfig->Filenames.Plugins[PluginId_GS].GetFullName(), L"libnullGS.so");
		EXPECT_EQ(g_AppConfig->Filenames.Plugins[PluginId_DEV9].GetFullName(), L"libnullDEV9.so");
	}

	TEST_F(FirstTimeWizardTest, ACustomDocumentsFolderTakesTheDefaultSettingsFolderAlong)
	{
		// Undoes the choice made in SetUp(): only a default settings folder moves along with the
		// documents folder.
		UseDefaultSettingsFolder = true;
		TempDir docs("kv_wizard_docs");
		const std::string custom = docs / "mine";
		ModalAnswerer answers;
		answers.Answer(WizardTitle, wxID_NONE, Play([&](FirstTimeWizard& w) {
			FirstTimeWizard::UsermodePage& page = *w.GetUsermodePanel();
			ASSERT_NE(page.GetDocumentsFolderPanel(), nullptr);
			wxDirPickerCtrl* picker = FindControl<wxDirPickerCtrl>(&page, L"DocumentsFolderPicker");
			ASSERT_NE(picker, nullptr);
			wxRadioButton* customButton = nullptr;
			// The search is used for its side effect: the predicate keeps the button already cast
			// to its type and stops the search by returning true.
			FindWindowWhere(page.GetDocumentsFolderPanel(), [&](wxWindow& win) {
				auto* radio = dynamic_cast<wxRadioButton*>(&win);
				if (radio && radio->GetLabel().StartsWith(L"Custom"))
					customButton = radio;
				return customButton != nullptr;
			});
			ASSERT_NE(customButton, nullptr);
			// Setting the value from code sends no event, so the one a user's click would cause is
			// built and sent by hand. The picker below needs the same treatment.
			customButton->SetValue(true);
			wxCommandEvent chosen(wxEVT_RADIOBUTTON, customButton->GetId());
			chosen.SetEventObject(customButton);
			customButton->GetEventHandler()->ProcessEvent(chosen);
			picker->SetPath(Wx(custom));
			wxFileDirPickerEvent changed(wxEVT_DIRPICKER_CHANGED, picker, picker->GetId(), Wx(custom));
			picker->GetEventHandler()->ProcessEvent(changed);

			// The panel has to follow at once, before anything is applied.
			EXPECT_EQ(page.GetSettingsFolderPanel()->GetPickerCtrl()->GetPath(), Wx(custom + "/inis"));
			Next(w);
			EXPECT_EQ(w.GetCurrentPage(), w.GetPluginsPage());
			Cancel(w);
		}));
		// The settings folder does not exist yet: its panel offers to make it.
		answers.Answer(L"Create folder?", kvID_CustomButton);
		// The question comes up while the script is still inside Next(), so its answer had to be
		// queued before the wizard starts.
		RunNewWizard();
		EXPECT_EQ(DocumentsFolderMode, DocsFolder_Custom);
		EXPECT_TRUE(GetDocumentsFolder().SameAs(wxDirName(Wx(custom))));
		EXPECT_TRUE(wxDirExists(Wx(custom + "/inis")));
		EXPECT_EQ(GetUiSettingsFilename(), Wx(custom + "/inis/KOLVO_ui.ini"));
	}

	// Each case gets its own settings folder, wizard and answerer. After the table, one more run
	// checks what Import takes from a UI file, which the table's Import case, having only a VM
	// file, can't show.
	TEST_F(FirstTimeWizardTest, LeavingTheFirstPageAsksOnlyWhenSettingsFilesExist)
	{
		struct Case
		{
			const char* name;
			bool ui, vm;
			const char* button; // in the question; null: no question
			bool movesOn;
		} cases[] = {
			{"neither file", false, false, nullptr, true},
			{"the UI file, Cancel", true, false, "Cancel", false},
			{"the VM file, Import", false, true, "Import", true},
			{"both files, Overwrite", true, true, "Overwrite", true},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			TempDir settings("kv_wizard_case");
			// Redirected before the wizard is built, so that its panels start out with this case's
			// folder.
			SettingsFolder = wxDirName(Wx(settings.path()));
			// The existing UI file names a BIOS folder that is not there yet.
			const std::string biosFolder = settings / "named_bios";
			if (c.ui)
				settings.write("KOLVO_ui.ini", "[Folders]\nUseDefaultBios=disabled\nBios=" + biosFolder + "\n");
			if (c.vm)
				settings.write("KOLVO_vm.ini", "[EmuCore]\nStale=1\n");

			ModalAnswerer answers;
			answers.Answer(WizardTitle, wxID_NONE, Play([&](FirstTimeWizard& w) {
				Next(w);
				// One comparison serves both outcomes: after Cancel in the question the wizard
				// must still be on its first page, otherwise on the plug-ins page.
				EXPECT_EQ(w.GetCurrentPage() == w.GetPluginsPage(), c.movesOn);
				Cancel(w);
			}));
			// Without a button no answer is queued, so a question that shouldn't appear finds none
			// waiting.
			if (c.button)
				answers.Answer(L"Import Existing Settings?", wxID_NONE, [&](wxDialog& question) {
					// Cancel is found by its stock id, the other two buttons by their window
					// names.
					wxWindow* button = std::string(c.button) == "Cancel" ? question.FindWindow(wxID_CANCEL)
																		 : question.FindWindow(Wx(c.button));
					ASSERT_NE(button, nullptr);
					EXPECT_TRUE(PressButton(question, button->GetId()));
				});
			RunNewWizard();

			// Tests for null first, because comparing a std::string made from a null pointer is
			// undefined.
			auto pressed = [&](const char* button) { return c.button && std::string(c.button) == button; };
			// This holds for the VM-only case too: no UI file was there before, and moving on has
			// to create one.
			if (pressed("Import") || pressed("Overwrite"))
			{
				EXPECT_TRUE(wxFileExists(Wx(settings / "KOLVO_ui.ini")));
			}
			// The file still starting with "[Folders]" shows that it wasn't rewritten, and the
			// absent BIOS folder shows that its contents weren't acted on.
			if (c.ui && pressed("Cancel"))
			{
				// Nothing loaded, overwritten or created.
				EXPECT_EQ(TempDir::read(settings / "KOLVO_ui.ini").find("[Folders]"), 0u);
				EXPECT_FALSE(wxDirExists(Wx(biosFolder)));
			}
			if (c.vm && pressed("Overwrite"))
			{
				EXPECT_EQ(TempDir::read(settings / "KOLVO_vm.ini").find("Stale"), std::string::npos);
			}
			// The file is written from the settings in memory, so the folder named by the old file
			// must be gone from it.
			if (c.ui && pressed("Overwrite"))
			{
				EXPECT_EQ(TempDir::read(settings / "KOLVO_ui.ini").find(biosFolder), std::string::npos);
			}
		}

		// Import takes the folders the existing file names and makes the missing BIOS folder.
		TempDir settings("kv_wizard_import");
		SettingsFolder = wxDirName(Wx(settings.path()));
		const std::string biosFolder = settings / "named_bios";
		settings.write("KOLVO_ui.ini", "[Folders]\nUseDefaultBios=disabled\nBios=" + biosFolder + "\n");
		ModalAnswerer answers;
		answers.Answer(WizardTitle, wxID_NONE, Play([&](FirstTimeWizard& w) {
			Next(w);
			EXPECT_EQ(w.GetCurrentPage(), w.GetPluginsPage());
			Cancel(w);
		}));
		answers.Answer(L"Import Existing Settings?", wxID_NONE, [&](wxDialog& question) {
			EXPECT_TRUE(PressButton(question, question.FindWindow(L"Import")->GetId()));
		});
		RunNewWizard();
		// The folder existed only as a name in the file, so importing must both create it and make
		// it the current BIOS folder.
		EXPECT_TRUE(wxDirExists(Wx(biosFolder)));
		EXPECT_TRUE(g_AppConfig->Folders.Bios.SameAs(wxDirName(Wx(biosFolder))));
	}

	TEST_F(FirstTimeWizardTest, FinishAppliesTheBiosPageAndARefusalKeepsTheWizardOpen)
	{
		ModalAnswerer answers;
		answers.Answer(WizardTitle, wxID_NONE, Play([&](FirstTimeWizard& w) {
			Next(w);
			Next(w);
			ASSERT_EQ(w.GetCurrentPage(), w.GetBiosPage());
			// No BIOS chosen: the page refuses, the wizard stays.
			w.GetBiosPanel()->GetListBox()->SetSelection(wxNOT_FOUND);
			// This presses Finish with nothing selected. The refusal opens a message box, which
			// the answer queued below closes before Next() returns.
			Next(w);
			EXPECT_TRUE(w.IsModal());
			EXPECT_EQ(w.GetCurrentPage(), w.GetBiosPage());
			// No answer is left over, which proves that the refusal's message was really shown.
			EXPECT_EQ(answers.Pending(), 0u);

			// The same wizard must still be able to finish after the refusal.
			SelectFirstBios(w);
			Next(w);
		}));
		answers.Answer(L"Cannot apply settings*", wxID_OK);
		EXPECT_TRUE(RunNewWizard());
		EXPECT_EQ(g_AppConfig->Filenames.Bios.GetFullName(), L"scph.bin");
	}

	TEST_F(FirstTimeWizardTest, DoubleClickOnABiosFinishesWithTheApply)
	{
		ModalAnswerer answers;
		EXPECT_TRUE(RunScripted(answers, [&](FirstTimeWizard& w) {
			Next(w);
			Next(w);
			// A real double-click selects the entry before its event arrives, so the script does
			// the same.
			SelectFirstBios(w);
			wxListBox* list = w.GetBiosPanel()->GetListBox();
			wxCommandEvent dclick(wxEVT_LISTBOX_DCLICK, list->GetId());
			dclick.SetEventObject(list);
			dclick.SetInt(0);
			// The script never presses Finish, so the true from RunScripted() can only come from
			// the double-click.
			list->GetEventHandler()->ProcessEvent(dclick);
		}));
		EXPECT_EQ(g_AppConfig->Filenames.Bios.GetFullName(), L"scph.bin");
	}

	TEST_F(FirstTimeWizardTest, LanguageApplyRestartsTheWizardOnItsFirstPage)
	{
		ModalAnswerer answers;
		int code = 0;
		// A restart counts as not finished, just like Cancel; only the end code tells the start-up
		// loop to build a new wizard.
		EXPECT_FALSE(RunScripted(
			answers, [&](FirstTimeWizard& w) { EXPECT_TRUE(PressButton(w, kvID_RestartWizard)); }, &code));
		EXPECT_EQ(code, kvID_RestartWizard);

		// The start-up loop: the restart builds a new wizard on page 0; cancelling it ends start-up.
		ConsoleCapture console;
		// Both answers carry the same title and are used in order: the first wizard is restarted,
		// the second one cancelled.
		answers.Answer(WizardTitle, wxID_NONE, [](wxDialog& d) { EXPECT_TRUE(PressButton(d, kvID_RestartWizard)); });
		answers.Answer(WizardTitle, wxID_NONE, [](wxDialog& d) {
			FirstTimeWizard& w = static_cast<FirstTimeWizard&>(d);
			// The new wizard begins again at the first page instead of keeping a place from the
			// old one.
			EXPECT_EQ(w.GetCurrentPage(), w.GetUsermodePage());
			EXPECT_TRUE(PressButton(w, wxID_CANCEL));
		});
		// RunFirstTimeWizard() reports a cancelled wizard by throwing, so reaching the line after
		// the call is a failure.
		try
		{
			RunFirstTimeWizard();
			ADD_FAILURE() << "a cancelled wizard must end start-up";
		}
		catch (const Exception::StartupAborted& ex)
		{
			EXPECT_NE(ex.FormatDiagnosticMessage().Find(L"Startup aborted: User canceled FirstTime Wizard."), wxNOT_FOUND)
				<< ex.FormatDiagnosticMessage();
		}
		// The message shows that the loop really went through the restart before the cancel ended
		// it.
		EXPECT_NE(console.text().Find(L"Restarting First Time Wizard!"), wxNOT_FOUND) << console.text();
	}
} // namespace
