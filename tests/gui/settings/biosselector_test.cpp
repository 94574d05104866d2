// The BIOS selector panel and dialog, the folder picker inside them, and
// the error recovery that leads a user without a usable BIOS to them.
#include "SettingsFixture.h"

#include "gui/app/AppErrorRecovery.h"
#include "gui/settings/BiosSelectorDialog.h"
#include "gui/settings/BiosSelectorPanel.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/MsgButtons.h"

#include "support/BiosImageFiles.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "support/gui/ModalAnswerer.h"
#include "support/WxText.h"

#include "system/BiosImage.h"

#include "Utilities/Exceptions.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <fstream>
#include <memory>

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// The iterator range keeps the image's full length; building the string from a plain char
	// pointer would stop at the first zero byte.
	std::string Image(const std::string& romver)
	{
		const std::vector<uint8_t> bytes = StandardBiosImage(std::vector<uint8_t>(64, 0), romver);
		return std::string(bytes.begin(), bytes.end());
	}
	// Writing one image under two names gives two entries with the same text, while the different
	// version strings let a test tell Europe from Japan by description.
	const std::string EuropeImage = Image("0160EC20001027");
	const std::string JapanImage = Image("0200JC20040614");

	// Points the BIOS folder at a scratch directory and replaces the process-wide wxConfig object
	// for the length of a test. Images go into m_bios, which the panel scans; the ini file and the
	// folders a test creates go into m_files, where they cannot turn up in the list.
	class BiosSelectorTest : public SettingsFixture
	{
	protected:
		void SetUp() override
		{
			SettingsFixture::SetUp();
			// The popup disablers live in a settings object of the test's own.
			m_before = wxConfigBase::Set(m_ini = new wxFileConfig(wxT("kv"), wxEmptyString, Wx(m_files / "ui.ini")));
			UseBiosFolder(m_bios.path());
		}
		void TearDown() override
		{
			SettingsFixture::TearDown();
			// Set returns the object it replaces, so this reinstates the previous config and
			// deletes the test's own in one step. The deleted object may still write its file,
			// which works because m_files is removed only after TearDown.
			delete wxConfigBase::Set(m_before);
		}

		void UseBiosFolder(const std::string& folder)
		{
			g_AppConfig->Folders.Set(FolderId_Bios, wxDirName(Wx(folder)), false);
		}
		// Takes a full path, so the configured file can lie outside the folder being listed.
		void Configure(const std::string& path) { g_AppConfig->Filenames.Bios = wxFileName(Wx(path)); }

		// The panel in a dialog that was shown, as the user sees it.
		BiosSelectorDialog* ShownDialog()
		{
			BiosSelectorDialog* dialog = new BiosSelectorDialog();
			dialog->Show();
			// Lets the events queued by showing the dialog run before a test reads the list.
			PumpFor(20);
			return dialog;
		}
		static wxArrayString Entries(BiosSelectorPanel& panel) { return panel.GetListBox()->GetStrings(); }
		// What the rebuild selects (once the list has the focus, the toolkit
		// may select the row under its cursor).
		static wxString SelectedAfterRebuild(BiosSelectorPanel& panel)
		{
			panel.RebuildList();
			return Selected(panel);
		}
		static wxString Selected(BiosSelectorPanel& panel)
		{
			// An empty string stands for no selection.
			return panel.GetListBox()->GetSelection() == wxNOT_FOUND ? wxString() : panel.GetListBox()->GetStringSelection();
		}
		// Finds a row by its file, because descriptions can repeat. A row's client data is an
		// index into the scanned files and not a pointer, hence the cast back to a number; row i
		// need not be file i. Without a match the selection stays as it was.
		static void SelectEntryOfFile(BiosSelectorPanel& panel, const wxArrayString& files, const std::string& path)
		{
			wxListBox* list = panel.GetListBox();
			for (unsigned i = 0; i < list->GetCount(); ++i)
				if (files[(size_t)(uintptr_t)list->GetClientData(i)] == Wx(path))
					list->SetSelection(i);
		}

		TempDir m_bios{"kv_bios"};
		TempDir m_files{"kv_biosui"};
		wxConfigBase* m_before = nullptr;
		// Owned through wxConfigBase's global slot and deleted in TearDown; tests only write to
		// it.
		wxFileConfig* m_ini = nullptr;
	};

	// Lets a test see the scanned files and count rebuilds.
	class CountingBiosPanel : public BiosSelectorPanel
	{
	public:
		using BiosSelectorPanel::BiosSelectorPanel;
		// Being virtual, this also counts the rebuilds the panel starts itself, except during the
		// base constructor, when the override is not yet in effect.
		void RebuildList() override
		{
			++Rebuilds;
			BiosSelectorPanel::RebuildList();
		}
		// Needs a scan to have filled m_BiosList, so tests call OnShown and pump events first.
		const wxArrayString& Files() const { return *m_BiosList; }
		int Rebuilds = 0;
	};

	// Hosts the counting panel in a plain applicable dialog, so that a test can apply it through
	// the dialog's own apply list.
	class CountingDialog : public BaseApplicableDialog
	{
	public:
		CountingDialog()
			: BaseApplicableDialog(nullptr, wxT("host"))
			, Panel(new CountingBiosPanel(this))
		{
			GetSizer()->Add(Panel);
		}
		// A child window of the dialog, which destroys it; the pointer must not be deleted.
		CountingBiosPanel* Panel;
	};
} // namespace

TEST_F(BiosSelectorTest, EmptyFolderListsNothingAndRefusesTheApply)
{
	BiosSelectorDialog* dialog = ShownDialog();
	BiosSelectorPanel& panel = *dialog->GetSelectorPanel();
	EXPECT_TRUE(Entries(panel).IsEmpty());

	wxString shown;
	ModalAnswerer answers;
	// The text is read inside the callback because the box no longer exists once ApplyAll returns.
	answers.Answer(wxT("Cannot apply settings..."), wxID_OK, [&](wxDialog& box) { shown = DialogTexts(box); });
	EXPECT_FALSE(dialog->GetApplyList().ApplyAll());
	EXPECT_TRUE(shown.Contains(wxT("Please select a valid BIOS.  If you are unable to make a valid selection then press Cancel to close the Configuration panel.")))
		<< shown;
}

TEST_F(BiosSelectorTest, ListsEveryImageByDescriptionAndStoresTheChosenFile)
{
	// Same description twice, one without an extension, and a file that is no BIOS.
	const std::string first = m_bios.write("scph10000.bin", EuropeImage);
	const std::string second = m_bios.write("SCPH10000", EuropeImage);
	m_bios.write("japan.rom", JapanImage);
	m_bios.write("notes.txt", "not a BIOS");
	m_bios.write(".hidden.bin", EuropeImage);

	CountingDialog* host = new CountingDialog();
	host->Show();
	host->Panel->OnShown(); // a paged dialog shows its pages so
	PumpFor(20);
	CountingBiosPanel& panel = *host->Panel;
	// Five files were written: notes.txt fails on its content and .hidden.bin, though it holds a
	// good image, on its name, which leaves three.
	ASSERT_EQ(Entries(panel).size(), 3u);
	EXPECT_EQ(Entries(panel)[0], Entries(panel)[1]);
	EXPECT_EQ(SelectedAfterRebuild(panel), wxString()); // the configured BIOS is none of them

	// Both files show the same text, so choosing the second and then the first proves that the
	// chosen row's file is stored, not the first one with that description.
	SelectEntryOfFile(panel, panel.Files(), second);
	ASSERT_TRUE(host->GetApplyList().ApplyAll());
	EXPECT_EQ(g_AppConfig->GetBiosFilePath().GetFullPath(), Wx(second));

	SelectEntryOfFile(panel, panel.Files(), first);
	ASSERT_TRUE(host->GetApplyList().ApplyAll());
	EXPECT_EQ(g_AppConfig->GetBiosFilePath().GetFullPath(), Wx(first));
}

// The build's folder of user-facing BIOS images lists one entry, where
// build/roms would list every test ROM under the same description.
TEST_F(BiosSelectorTest, TheBuildsBiosFolderListsOnlyTheBiosAUserWouldChoose)
{
	const std::string folder = std::string(KV_BUILD_DIR) + "/bios";
	if (!wxDirExists(Wx(folder)))
		GTEST_SKIP() << "the guest programs are not built";
	UseBiosFolder(folder);
	CountingDialog* host = new CountingDialog();
	host->Show();
	host->Panel->OnShown();
	PumpFor(20);
	EXPECT_EQ(Entries(*host->Panel).size(), 1u);
	// Checks the scanned files as well as the rows, so neither can hold an extra image the other
	// lacks.
	EXPECT_EQ(host->Panel->Files().size(), 1u);
	host->Destroy();
}

TEST_F(BiosSelectorTest, SelectsTheConfiguredBiosOnlyInItsOwnFolder)
{
	TempDir other("kv_bios_other");
	// Same file name and same content in both folders, so only the directory tells them apart.
	const std::string elsewhere = other.write("japan.rom", JapanImage);
	m_bios.write("japan.rom", JapanImage);
	Configure(elsewhere);
	BiosSelectorDialog* dialog = ShownDialog();
	EXPECT_EQ(Entries(*dialog->GetSelectorPanel()).size(), 1u);
	EXPECT_EQ(SelectedAfterRebuild(*dialog->GetSelectorPanel()), wxString());

	// The dialog stays open: a rebuild alone has to pick up the newly configured path.
	Configure(m_bios / "japan.rom");
	EXPECT_NE(SelectedAfterRebuild(*dialog->GetSelectorPanel()), wxString());
}

TEST_F(BiosSelectorTest, RefreshRebuildsAnUnchangedFolderAndFolderChangesRebuildOnlyOnNewFiles)
{
	m_bios.write("a.bin", EuropeImage);
	Configure(m_bios / "a.bin");
	CountingDialog* host = new CountingDialog();
	host->Show();
	host->Panel->OnShown(); // a paged dialog shows its pages so
	PumpFor(20);
	CountingBiosPanel& panel = *host->Panel;
	ASSERT_NE(Selected(panel), wxString());
	// Showing the panel may rebuild more than once, so later counts are measured from here.
	const int built = panel.Rebuilds;

	// "Refresh list" rebuilds although nothing changed, and selects the configured BIOS again.
	panel.GetListBox()->SetSelection(wxNOT_FOUND);
	wxButton* refresh = dynamic_cast<wxButton*>(FindWindowByNameOrLabel(&panel, wxT("Refresh list")));
	ASSERT_NE(refresh, nullptr);
	PressButton(*refresh, refresh->GetId());
	EXPECT_EQ(panel.Rebuilds, built + 1);
	EXPECT_NE(Selected(panel), wxString());

	// A change event for the same folder rescans but keeps the list.
	wxDirPickerCtrl* picker = panel.GetFolderPicker()->GetPickerCtrl();
	// Sets the path and then sends the change event by hand, as a user's choice in the picker
	// would.
	const auto changeTo = [&](const std::string& folder) {
		picker->SetPath(Wx(folder));
		wxFileDirPickerEvent changed(wxEVT_DIRPICKER_CHANGED, picker, picker->GetId(), Wx(folder));
		picker->GetEventHandler()->ProcessEvent(changed);
	};
	changeTo(m_bios.path());
	// Still the one rebuild that "Refresh list" caused.
	EXPECT_EQ(panel.Rebuilds, built + 1);

	TempDir other("kv_bios_other");
	other.write("j.rom", JapanImage);
	other.write("k.rom", JapanImage);
	changeTo(other.path());
	// Two new files cost a single rebuild, which makes built + 2 in total.
	EXPECT_EQ(panel.Rebuilds, built + 2);
	EXPECT_EQ(Entries(panel).size(), 2u);
	changeTo(other / "missing");
	EXPECT_TRUE(Entries(panel).IsEmpty()); // a folder that does not exist lists nothing
}

TEST_F(BiosSelectorTest, DialogDoubleClickIsOkAndOkWithoutSelectionStaysOpen)
{
	m_bios.write("a.bin", EuropeImage);
	{
		// Shown modally: the file written after construction appears.
		BiosSelectorDialog& dialog = *new BiosSelectorDialog();
		const std::string late = m_bios.write("late.rom", JapanImage);
		bool stayedOpen = false;
		ModalAnswerer answers;
		// This callback closes the dialog itself through the double-click, so the answerer is
		// given no button to press.
		answers.Answer(wxT("BIOS Selector"), wxID_NONE, [&](wxDialog& shown) {
			BiosSelectorPanel& panel = *dialog.GetSelectorPanel();
			EXPECT_EQ(Entries(panel).size(), 2u);
			panel.GetListBox()->SetSelection(wxNOT_FOUND); // the focused list may have selected a row
			PressButton(shown, wxID_OK);                   // nothing selected: refused, the box below
			// Noted here because ShowModal has returned by the time the test can check it.
			stayedOpen = shown.IsModal();
			for (unsigned i = 0; i < panel.GetListBox()->GetCount(); ++i)
			{
				wxString description;
				// Yields the description the list should show for the late file, which is how its
				// row is found.
				IsBiosFileValid(Wx(late), description);
				if (panel.GetListBox()->GetString(i) == description)
					panel.GetListBox()->SetSelection(i);
			}
			// The double-click must act as OK: apply the selected row, then end the modal loop
			// with wxID_OK.
			wxCommandEvent dclick(wxEVT_LISTBOX_DCLICK, panel.GetListBox()->GetId());
			dclick.SetEventObject(panel.GetListBox());
			panel.GetListBox()->GetEventHandler()->ProcessEvent(dclick);
		});
		// Used up while the first answer's callback is still running, when its OK press is
		// refused; it therefore has to be queued before ShowModal.
		answers.Answer(wxT("Cannot apply settings..."), wxID_OK);
		EXPECT_EQ(dialog.ShowModal(), wxID_OK);
		EXPECT_TRUE(stayedOpen);
		EXPECT_EQ(g_AppConfig->GetBiosFilePath().GetFullPath(), Wx(late));
		dialog.Destroy();
	}
}

TEST_F(BiosSelectorTest, UseDefaultFillsTheDefaultFolderAndTheListRescansIt)
{
	const wxDirName defaults = GetDefaultFolder(FolderId_Bios);
	ASSERT_TRUE(defaults.Mkdir());
	// The configured folder stays empty and only the default one gets an image, so the single
	// entry seen later can come only from the switch.
	const std::string inDefault = (defaults.ToString() + wxT("/default.bin")).ToStdString();
	std::ofstream(inDefault, std::ios::binary) << EuropeImage;

	BiosSelectorDialog* dialog = ShownDialog();
	BiosSelectorPanel& panel = *dialog->GetSelectorPanel();
	EXPECT_TRUE(Entries(panel).IsEmpty());

	kvCheckBox* useDefault = panel.GetFolderPicker()->GetUseDefaultCheck();
	// The new state is set first and the event sent after it, so a handler finds the same value in
	// the check box and in the event.
	useDefault->SetValue(true);
	wxCommandEvent click(wxEVT_CHECKBOX, useDefault->GetId());
	click.SetEventObject(useDefault);
	click.SetInt(1);
	useDefault->GetEventHandler()->ProcessEvent(click);

	wxDirPickerCtrl* picker = panel.GetFolderPicker()->GetPickerCtrl();
	EXPECT_EQ(picker->GetPath(), Path::Normalize(defaults.ToString()));
	// The text field is checked apart from the path, since the user sees the field.
	EXPECT_EQ(picker->GetTextCtrl()->GetValue(), Path::Normalize(defaults.ToString()));
	EXPECT_FALSE(picker->IsEnabled());
	EXPECT_EQ(Entries(panel).size(), 1u);

	// Clearing it keeps the path, editable again.
	useDefault->SetValue(false);
	click.SetInt(0);
	useDefault->GetEventHandler()->ProcessEvent(click);
	EXPECT_EQ(picker->GetPath(), Path::Normalize(defaults.ToString()));
	EXPECT_TRUE(picker->IsEnabled());
}

TEST_F(BiosSelectorTest, MissingFolderOnApplyFollowsTheRememberedAnswerAndRefusesWhenItCannotBeMade)
{
	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxT("host"));
	// Neither "new" nor "bios" exists yet, so the parent has to be created as well.
	const std::string missing = m_files / "new/bios";
	g_AppConfig->Folders.Set(FolderId_Bios, wxDirName(Wx(missing)), false);
	DirPickerPanel* picker = new DirPickerPanel(frame, FolderId_Bios, wxT("BIOS Search Path:"), wxT("prompt"));

	// Asked, and answered Create.
	{
		ModalAnswerer answers;
		answers.Answer(wxT("Create folder?"), kvID_CustomButton);
		// No path was set on the picker, so this applies the folder it read from the settings when
		// it was built.
		picker->Apply();
		EXPECT_TRUE(wxDirExists(Wx(missing)));
	}

	// Remembered as Create: made without asking.
	m_ini->Write(wxT("/PopupDisablers/CreateNewFolder"), wxT("disabled,create"));
	const std::string second = m_files / "second";
	picker->GetPickerCtrl()->SetPath(Wx(second));
	picker->Apply();
	EXPECT_TRUE(wxDirExists(Wx(second)));
	EXPECT_EQ(g_AppConfig->Folders[FolderId_Bios].ToString(), Wx(second));

	// A folder under a plain file cannot be made (for root too): refused, not stored.
	const std::string underFile = m_files.write("plain", "x") + "/sub";
	picker->GetPickerCtrl()->SetPath(Wx(underFile));
	// Caught by hand instead of with EXPECT_THROW because the panel and the message inside the
	// exception are checked too.
	try
	{
		picker->Apply();
		ADD_FAILURE() << "stored a folder that could not be made";
	}
	catch (const Exception::CannotApplySettings& refusal)
	{
		EXPECT_EQ(refusal.Panel, picker);
		EXPECT_TRUE(refusal.FormatDisplayMessage().Contains(Wx(underFile)));
	}
	// The refused path must not have replaced the last folder that was stored.
	EXPECT_EQ(g_AppConfig->Folders[FolderId_Bios].ToString(), Wx(second));

	// Remembered as Cancel: every apply refuses.
	m_ini->Write(wxT("/PopupDisablers/CreateNewFolder"), wxT("disabled,cancel"));
	picker->GetPickerCtrl()->SetPath(Wx(m_files / "third"));
	EXPECT_THROW(picker->Apply(), Exception::CannotApplySettings);
	EXPECT_FALSE(wxDirExists(Wx(m_files / "third")));
	frame->Destroy();
}

TEST_F(BiosSelectorTest, PickerOfADisabledPanelStaysDisabledAfterAReloadAndOpensNothingWhenEmpty)
{
	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxT("host"));
	DirPickerPanel* full = new DirPickerPanel(frame, FolderId_Bios, wxT("BIOS Search Path:"), wxT("prompt"));
	full->Enable(false);
	// A reload sets the picker up again from the settings and must not enable it while its panel
	// is disabled.
	full->ReloadFromSettings();
	EXPECT_FALSE(full->GetPickerCtrl()->IsEnabled());
	full->Enable(true);
	EXPECT_TRUE(full->GetPickerCtrl()->IsEnabled());

	// "Open in Explorer": the path reaches the launcher as it is, nothing for an empty picker.
	static std::vector<wxString> opened;
	// The launcher hook is a plain function pointer, so its lambda cannot capture and the list has
	// to be static. Clearing it drops what an earlier run in the same process left.
	opened.clear();
	BrowserLauncherFn* before = SetBrowserLauncher([](const wxString& url) {
		opened.push_back(url);
		return true;
	});
	DirPickerPanel* compact = new DirPickerPanel(frame, FolderId_Bios, wxT("prompt"));
	// The constructor without a label builds the compact form, which has no "use default" check
	// box.
	EXPECT_EQ(compact->GetUseDefaultCheck(), nullptr);
	wxButton* explore = dynamic_cast<wxButton*>(FindWindowByNameOrLabel(compact, wxT("Open in Explorer")));
	ASSERT_NE(explore, nullptr);
	PressButton(*explore, explore->GetId());
	ASSERT_EQ(opened.size(), 1u);
	EXPECT_TRUE(opened[0].EndsWith(Wx(m_bios.path()))) << opened[0];

	compact->GetPickerCtrl()->SetPath(wxEmptyString);
	PressButton(*explore, explore->GetId());
	// Still the one entry from the first press.
	EXPECT_EQ(opened.size(), 1u);
	// The hook is global, so the previous launcher goes back before the test ends.
	SetBrowserLauncher(before);
	frame->Destroy();
}

// ---------------------------------------------------------------------------
//  Error recovery on the GUI thread
// ---------------------------------------------------------------------------
namespace
{
	// A window whose handler throws what the test gives it, through the
	// application's dispatch as any event handler would.
	void ThrowFromHandler(std::function<void()> raise)
	{
		// The exception does not come out of ProcessEvent: the application's dispatch catches it
		// and starts the recovery, so Destroy below is reached and the caller carries on.
		wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxT("thrower"));
		frame->Bind(wxEVT_COMMAND_MENU_SELECTED, [raise](wxCommandEvent&) { raise(); });
		wxCommandEvent evt(wxEVT_COMMAND_MENU_SELECTED, wxID_ANY);
		frame->GetEventHandler()->ProcessEvent(evt);
		frame->Destroy();
	}

	// A suite name of its own on the same fixture, as recovery opens the BIOS selector on the
	// scratch folder.
	typedef BiosSelectorTest ErrorRecoveryTest;
} // namespace

TEST_F(ErrorRecoveryTest, BiosErrorAsksAndBootsOnlyAfterABiosWasChosen)
{
	int boots = 0;
	// Replaces the real boot with a counter. The lambda refers to a local variable, so the hook
	// has to be cleared before the test returns.
	SetRecoveryBoot([&] { ++boots; });
	const std::string image = m_bios.write("osdboot.rom", EuropeImage);
	{
		// Cancel: nothing opens, nothing boots.
		wxString question;
		ModalAnswerer answers;
		answers.Answer(wxT("PS2 BIOS Error"), wxID_CANCEL, [&](wxDialog& box) { question = DialogTexts(box); });
		ThrowFromHandler([] { throw Exception::BiosLoadFailed(wxT("missing.bin")); });
		EXPECT_TRUE(question.Contains(BiosRequiredMessage())) << question;
		EXPECT_EQ(boots, 0);
	}
	{
		// OK, then a BIOS chosen in the selector: boots with it.
		ModalAnswerer answers;
		answers.Answer(wxT("PS2 BIOS Error"), wxID_OK);
		answers.Answer(wxT("BIOS Selector"), wxID_OK, [](wxDialog& dialog) {
			wxListBox* list = FindControl<wxListBox>(&dialog, wxT("listBox"));
			ASSERT_NE(list, nullptr);
			// Row 0 is the only image in the folder, the one whose path is checked below.
			list->SetSelection(0);
		});
		ThrowFromHandler([] { throw Exception::BiosLoadFailed(wxT("missing.bin")); });
		EXPECT_EQ(boots, 1);
		EXPECT_EQ(g_AppConfig->GetBiosFilePath().GetFullPath(), Wx(image));
	}
	{
		// OK, then the selector cancelled: no boot.
		ModalAnswerer answers;
		answers.Answer(wxT("PS2 BIOS Error"), wxID_OK);
		answers.Answer(wxT("BIOS Selector"), wxID_CANCEL);
		ThrowFromHandler([] { throw Exception::BiosLoadFailed(wxT("missing.bin")); });
		// Unchanged from the block before: cancelling the selector adds no boot.
		EXPECT_EQ(boots, 1);
	}
	SetRecoveryBoot(nullptr);
}

TEST_F(ErrorRecoveryTest, PluginOpenErrorFocusesAnOpenComponentsDialogWithoutAsking)
{
	// A stand-in for the components dialog, open modeless.
	wxDialog* components = new wxDialog(nullptr, wxID_ANY, wxT("components"));
	// Recovery finds an open components dialog by this name, and the answer below uses it as well.
	components->SetName(wxT("Dialog:AppSettings"));
	components->SetSizer(components->CreateStdDialogButtonSizer(wxOK));
	components->Show();
	// Starts on another tab, so that "Plugins" at the end can only come from the recovery.
	g_AppConfig->ComponentsTabName = wxT("Cpu");

	ModalAnswerer answers;
	answers.Answer(wxT("Dialog:AppSettings"), wxID_OK);
	ThrowFromHandler([] { throw Exception::PluginOpenError(PluginId_GS); });
	// The recovery waits in the idle queue.
	EXPECT_EQ(answers.Pending(), 1u);
	// Runs the idle queue by hand, as no main loop is running in this test.
	wxGetApp().DispatchIdleEvents();
	EXPECT_EQ(answers.Pending(), 0u);
	EXPECT_EQ(g_AppConfig->ComponentsTabName, wxT("Plugins"));
}

TEST_F(ErrorRecoveryTest, CancelledPluginQuestionWarnsAndOtherErrorsShowAMessage)
{
	wxString warning;
	{
		ModalAnswerer answers;
		// Both boxes carry the same caption, so the order of the queue matters: Cancel goes to the
		// question and OK to the warning that follows it.
		answers.Answer(wxT("KOLVO Message"), wxID_CANCEL);
		answers.Answer(wxT("KOLVO Message"), wxID_OK, [&](wxDialog& box) { warning = DialogTexts(box); });
		ThrowFromHandler([] { throw Exception::PluginOpenError(PluginId_PAD); });
		wxGetApp().DispatchIdleEvents();
		EXPECT_EQ(answers.Pending(), 0u);
	}
	EXPECT_TRUE(warning.Contains(wxT("Warning!  System plugins have not been loaded."))) << warning;

	wxString shown;
	ModalAnswerer answers;
	answers.Answer(wxT("KOLVO Message"), wxID_OK, [&](wxDialog& box) { shown = DialogTexts(box); });
	// This message appears during the throw itself; unlike the plugin errors, it needs no idle
	// dispatch.
	ThrowFromHandler([] { throw Exception::RuntimeError().SetUserMessage(wxT("something broke")); });
	EXPECT_TRUE(shown.Contains(wxT("something broke"))) << shown;
	// A cancelled action shows nothing (an unexpected box would fail the test).
	ThrowFromHandler([] { throw Exception::CancelEvent(wxT("user changed their mind")); });
}

TEST_F(ErrorRecoveryTest, DecliningThePluginSettingsLogsWhatHappenedToThePlugins)
{
	// Each row pairs an exception with the log line expected once its question is declined: after
	// an init failure the plugins were unloaded, after a load failure they never got loaded.
	struct
	{
		const char* what;
		std::function<void()> raise;
		const wxChar* line;
	} cases[] = {
		{"init error", [] { throw Exception::PluginInitError(PluginId_SPU2); },
			L"User-canceled plugin configuration after plugin initialization failure.  Plugins unloaded."},
		{"load error", [] { throw Exception::PluginLoadError(PluginId_CDVD).SetStreamName("missing.so"); },
			L"User-canceled plugin configuration; Plugins not loaded!"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Opened before the throw so that it catches the line, and made anew for each row so that
		// one row's output cannot satisfy the next.
		ConsoleCapture console;
		ModalAnswerer answers;
		answers.Answer(wxT("KOLVO Message"), wxID_CANCEL);
		answers.Answer(wxT("KOLVO Message"), wxID_OK);
		ThrowFromHandler(c.raise);
		wxGetApp().DispatchIdleEvents();
		EXPECT_EQ(answers.Pending(), 0u);
		const std::vector<wxString> texts = console.texts();
		// Looks through all captured texts, since other lines may be logged around the expected
		// one.
		EXPECT_NE(std::find(texts.begin(), texts.end(), wxString(c.line)), texts.end());
	}
}

TEST_F(ErrorRecoveryTest, StartupAbortedAfterStartUpEndsTheMainLoop)
{
	bool gaveUp = false;
	// Keeps a failure from hanging the run: if the exception does not end the main loop within
	// three seconds, the timer ends it and sets gaveUp, which fails the test.
	wxTimer failsafe;
	failsafe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
		gaveUp = true;
		wxTheApp->ExitMainLoop();
	});
	failsafe.StartOnce(3000);
	// Queued with CallAfter so that the throw happens once MainLoop is running; thrown directly,
	// it would come before there was a loop to end.
	wxTheApp->CallAfter([] { ThrowFromHandler([] { throw Exception::StartupAborted(wxT("wizard cancelled")); }); });
	wxTheApp->MainLoop();
	EXPECT_FALSE(gaveUp);
}
