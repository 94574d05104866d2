// The "Plugins" page in a test dialog over folders of the recorder's
// variants: the enumeration that fills its combo boxes while the gauge
// advances, the preselection of the configured libraries, the wizard's
// forward button, and what a folder change or a second refresh during a
// run does.
#include "SettingsFixture.h"

#include "gui/settings/ApplicableDialog.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/EnumProgressPanel.h"
#include "gui/settings/PluginComboPanel.h"
#include "gui/settings/PluginEnumThread.h"
#include "gui/settings/PluginSelectorPanel.h"

#include "gui/app/AppCorePlugins.h"
#include "gui/app/ScopedCoreThread.h"

#include "core/pluginhost/pluginhost_support.h"
#include "support/ConsoleCapture.h"
#include "support/PluginPaths.h"
#include "support/TempDir.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/PluginPage.h"
#include "support/WxText.h"

#include "settings/SettingsFolder.h"

#include "Utilities/Exceptions.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/stattext.h>

#include <filesystem>
#include <vector>

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// The page two levels below a dialog with the wizard's forward button,
	// as it sits in the first-time wizard.
	class PluginPageDialog : public BaseApplicableDialog
	{
	public:
		// GetSizer() is used without a SetSizer here, so the base constructor must already have
		// given the dialog a sizer. Forward is a child of the dialog and not of the holder: the
		// page has to look further than its direct parent to disable it.
		PluginPageDialog()
			: BaseApplicableDialog(nullptr, wxT("plugins"))
		{
			wxPanel* holder = new wxPanel(this);
			holder->SetSizer(new wxBoxSizer(wxVERTICAL));
			Page = new PluginSelectorPanel(holder);
			holder->GetSizer()->Add(Page, wxSizerFlags().Expand());
			Forward = new wxButton(this, wxID_FORWARD, wxT("Next"));
			GetSizer()->Add(holder, wxSizerFlags().Expand());
			GetSizer()->Add(Forward);
		}
		PluginSelectorPanel* Page;
		wxButton* Forward;
	};

	// What the page showed when an enumeration event reached it, before it
	// handled the event (handlers bound later run first).
	struct Snapshot
	{
		long index; // -1 for the end of the run
		int gauge;
		int gaugeRange;
		wxString label;
		// A library that serves several types counts once for each of them.
		int entries; // in all combo boxes
		// Empty as long as the GS box has no selection.
		wxString gsSelection;
		// wxNOT_FOUND until the USB box gets a selection.
		int usbSelection;
		bool forwardEnabled;
	};

	class PluginSelectorTest : public SettingsFixture
	{
	protected:
		void SetUp() override
		{
			// The base set-up runs first because UseFolder writes into g_AppConfig.
			SettingsFixture::SetUp();
			UseFolder(m_plugins);
		}

		void UseFolder(const TempDir& folder) { g_AppConfig->Folders.Set(FolderId_Plugins, wxDirName(Wx(folder.path())), false); }
		// Stores a bare file name without a folder. The page still has to match it with the full
		// path it lists, so "recorder.so" selects the recorder.so of the plug-ins folder.
		void Configure(PluginsEnum_t id, const char* file) { g_AppConfig->Filenames.Plugins[id] = wxFileName(Wx(file)); }
		// The target name matters: its stem appears in brackets in the combo entry, as in
		// "[gspad]". copy_file throws if the target already exists, so each name can be used once
		// per folder.
		static void Copy(const TempDir& folder, const char* plugin, const std::string& name)
		{
			std::filesystem::copy_file(PluginLibraryFile(plugin), folder / name);
		}

		// Shown as a book shows its page, with every enumeration event recorded.
		PluginPageDialog* ShownDialog()
		{
			PluginPageDialog* dialog = new PluginPageDialog();
			PluginSelectorPanel* page = dialog->Page;
			// Copies the dialog and page pointers, because the handlers outlive this function's
			// locals. The fixture is reached through this, as the snapshots collect in its member.
			auto snap = [this, dialog, page](long index) {
				PluginComboPanel* combos = page->GetComboPanel();
				int entries = 0;
				for (int id = 0; id < PluginId_Count; ++id)
					entries += int(combos->GetCombo(id)->GetCount());
				// Aggregate initialisation: the values must stand in the order in which Snapshot
				// declares its fields.
				m_snapshots.push_back({index, page->GetStatusPanel()->GetGauge()->GetValue(),
					page->GetStatusPanel()->GetGauge()->GetRange(), page->GetStatusPanel()->GetStatusText()->GetLabel(), entries,
					combos->GetCombo(PluginId_GS)->GetStringSelection(), combos->GetCombo(PluginId_USB)->GetSelection(),
					dialog->Forward->IsEnabled()});
			};
			// Skip passes the event on to the page's own handler. Without it the recorder would
			// swallow the event and the page would never fill its boxes.
			page->Bind(PluginEnumNextEvent, [snap](wxCommandEvent& evt) {
				snap(evt.GetExtraLong());
				evt.Skip();
			});
			page->Bind(PluginEnumDoneEvent, [snap](wxCommandEvent& evt) {
				snap(-1);
				evt.Skip();
			});
			// Both handlers are bound before anything is shown, so that no event of a run started
			// by showing the page is missed.
			dialog->Show();
			page->Show();
			return dialog;
		}

		static void WaitForEnd(PluginSelectorPanel& page)
		{
			// The enumeration's events are handled while this pumps. On a timeout ASSERT_TRUE
			// leaves only this helper, not the test that called it.
			ASSERT_TRUE(PumpUntil([&] { return PluginListShown(page); }, 20000));
		}

		static wxArrayString Entries(PluginSelectorPanel& page, int id) { return page.GetComboPanel()->GetCombo(id)->GetStrings(); }

		// The file of a combo box's selected entry.
		static wxString SelectedFile(PluginSelectorPanel& page, int id)
		{
			wxComboBox* combo = page.GetComboPanel()->GetCombo(id);
			if (combo->GetSelection() == wxNOT_FOUND)
				return wxString();
			// An entry's client data holds the file's index in the page's file list, not a
			// pointer. The two positions differ as soon as some file has no entry for this type:
			// with files 0 and 1 skipped, entry 0 carries index 2.
			return (*page.GetFileList())[(size_t)(intptr_t)combo->GetClientData(combo->GetSelection())];
		}

		// The user picks the entry of the file in the type's combo box.
		static void Choose(PluginSelectorPanel& page, int id, const wxString& file)
		{
			// Finds the entry by the file index in its client data, since the entry texts hold
			// only a name, a version and a file stem. Then it imitates a user's choice.
			wxComboBox* combo = page.GetComboPanel()->GetCombo(id);
			for (unsigned entry = 0; entry < combo->GetCount(); ++entry)
				if ((*page.GetFileList())[(size_t)(intptr_t)combo->GetClientData(entry)] == file)
				{
					combo->SetSelection(int(entry));
					// SetSelection sends no event by itself, so the one a real choice would cause
					// is built by hand.
					wxCommandEvent evt(wxEVT_COMBOBOX, combo->GetId());
					evt.SetEventObject(combo);
					evt.SetInt(int(entry));
					// ProcessEvent runs the handlers before it returns; a test can check the
					// Configure button straight after Choose.
					combo->GetEventHandler()->ProcessEvent(evt);
					return;
				}
			ADD_FAILURE() << "no entry for " << file;
		}
		static bool ConfigureEnabled(PluginSelectorPanel& page, int id)
		{
			return page.GetComboPanel()->GetConfigureButton(id)->IsEnabled();
		}

		TempDir m_plugins{"kv_plugsel"};
		// Filled by the handlers bound in ShownDialog, in the order in which the events are
		// handled.
		std::vector<Snapshot> m_snapshots;
	};

	// What held while a recorder's configure dialog ran.
	struct ConfigureState
	{
		std::vector<std::string> calls; // the prefixes
		// The three flags start as the opposite of what the test expects, so a hook that never
		// runs cannot pass for a good result.
		bool dialogEnabled = true;
		bool paused = false;
		bool logging = true;
	};
	// The hook is a plain function that receives only a prefix, so its state and the window to
	// watch reach it through these two pointers. Both must be set before the hook is installed,
	// because it dereferences them unchecked.
	ConfigureState* s_configure = nullptr;
	wxWindow* s_configureWindow = nullptr;

	void OnRecorderConfigure(const char* prefix)
	{
		s_configure->calls.push_back(prefix);
		s_configure->dialogEnabled = s_configureWindow->IsEnabled();
		s_configure->paused = ThreadHoldsCorePause;
		s_configure->logging = wxLog::IsEnabled();
	}
} // namespace

TEST_F(PluginSelectorTest, FillsWhileTheGaugeAdvancesAndPreselectsTheConfiguredFiles)
{
	// Four files with four outcomes: one serves two types, one serves all seven, one is refused
	// for its GS version, and one is not a library. Each must still count as a step of the gauge.
	Copy(m_plugins, "testRecorderGsPad", "gspad.so");
	Copy(m_plugins, "testRecorderGsApi5", "gs5.so");
	Copy(m_plugins, "testRecorder", "recorder.so");
	m_plugins.write("data.so", "no library at all");
	Configure(PluginId_GS, "recorder.so");
	Configure(PluginId_PAD, "gspad.so");
	Configure(PluginId_USB, "absent.so");

	// Created before the dialog, because the messages about the refused files are written during
	// the run.
	ConsoleCapture console;
	PluginPageDialog* dialog = ShownDialog();
	PluginSelectorPanel& page = *dialog->Page;
	// No event has been pumped yet: the run must exist and the forward button must be off as soon
	// as the page is shown.
	ASSERT_NE(page.GetEnumeration(), nullptr);
	EXPECT_FALSE(dialog->Forward->IsEnabled());
	WaitForEnd(page);

	const wxArrayString& files = *page.GetFileList();
	ASSERT_EQ(files.size(), 4u);
	// One progress event for each of the 4 files and one for the end of the run.
	ASSERT_EQ(m_snapshots.size(), 5u);
	const wxString recorder = Wx(m_plugins / "recorder.so");
	for (size_t k = 0; k < 4; ++k)
	{
		SCOPED_TRACE(k);
		EXPECT_EQ(m_snapshots[k].index, long(k));
		// The range is the number of files less one. With 4 files the gauge runs from 0 to 3, and
		// the snapshot of file k finds it at k.
		EXPECT_EQ(m_snapshots[k].gaugeRange, 3) << "4 files";
		EXPECT_EQ(m_snapshots[k].gauge, int(k)) << "one step per file";
		EXPECT_FALSE(m_snapshots[k].forwardEnabled);
		// The first snapshot has no predecessor to compare its entry count with.
		if (k > 0)
		{
			// Snapshot k is taken before the page handles event k, so this label was set while
			// event k - 1 was handled.
			EXPECT_EQ(m_snapshots[k].label, files[k]) << "the label names the file next probed";
			EXPECT_GE(m_snapshots[k].entries, m_snapshots[k - 1].entries);
		}
	}
	EXPECT_EQ(m_snapshots[4].index, -1);
	// Set while the last file's event was handled, as this snapshot precedes the handling of the
	// end event.
	EXPECT_EQ(m_snapshots[4].label, L"Completing tasks...");
	EXPECT_EQ(m_snapshots[4].entries, 2 + 7) << "gspad twice, recorder in all seven, gs5 and the data file nowhere";

	// The configured GS is selected by its own progress event, not at the end.
	const size_t recorderIndex = size_t(files.Index(recorder));
	// Index returns an int, and wxNOT_FOUND survives the trip through size_t and back, so a
	// missing file stops the test before it is used as an index.
	ASSERT_NE(int(recorderIndex), wxNOT_FOUND);
	// The effect of event k shows only in snapshot k + 1. Even if the recorder were the last file,
	// index 3, snapshot 4 exists: it is the one of the end event.
	EXPECT_EQ(m_snapshots[recorderIndex + 1].gsSelection, L"Kolvo Recorder 1.2.3 [recorder]");
	// A type whose configured file is absent gets its first entry only at the end.
	EXPECT_EQ(m_snapshots[4].usbSelection, wxNOT_FOUND);

	EXPECT_EQ(SelectedFile(page, PluginId_GS), recorder);
	EXPECT_EQ(SelectedFile(page, PluginId_PAD), Wx(m_plugins / "gspad.so"));
	// The recorder had already put an entry into this box during the run. Only the handling of the
	// end event selects it, hence wxNOT_FOUND in the last snapshot and 0 here.
	EXPECT_EQ(page.GetComboPanel()->GetCombo(PluginId_USB)->GetSelection(), 0);
	// One entry from gspad.so and one from recorder.so; gs5.so also exports a GS but was refused.
	EXPECT_EQ(Entries(page, PluginId_GS).size(), 2u);
	EXPECT_NE(Entries(page, PluginId_PAD).Index(L"Kolvo Recorder 1.2.3 [gspad]"), wxNOT_FOUND);
	for (int id = 0; id < PluginId_Count; ++id)
		EXPECT_TRUE(page.GetComboPanel()->GetConfigureButton(id)->IsEnabled()) << "plug-ins not loaded: id " << id;

	EXPECT_TRUE(dialog->Forward->IsEnabled());
	EXPECT_FALSE(page.GetStatusPanel()->IsShown());
	EXPECT_EQ(page.GetStatusPanel()->GetStatusText()->GetLabel(), wxString());
	EXPECT_EQ(console.count(L"Some kinda plugin failure: " + Wx(m_plugins / "data.so"), ConsoleColor::StrongRed), 1)
		<< console.text();
	EXPECT_TRUE(console.saw(L"GS Plugin " + Wx(m_plugins / "gs5.so") + L":  Version 5 != 6"));
}

TEST_F(PluginSelectorTest, OneLibraryGivesTheShortestGauge)
{
	Copy(m_plugins, "nullGS", "gs.so");
	PluginPageDialog* dialog = ShownDialog();
	WaitForEnd(*dialog->Page);
	ASSERT_EQ(m_snapshots.size(), 2u);
	// Files less one would give a range of 0 here. The page uses 1 instead, and the gauge stands
	// at 1 once the only file is done.
	EXPECT_EQ(m_snapshots[0].gaugeRange, 1);
	EXPECT_EQ(m_snapshots[1].label, L"Completing tasks...");
	EXPECT_EQ(m_snapshots[1].gauge, 1);
	EXPECT_EQ(Entries(*dialog->Page, PluginId_GS), wxArrayString(1, wxString(L"Null GS 0.1.0 [gs]")));
}

TEST_F(PluginSelectorTest, FolderWithoutLibrariesStartsNoThread)
{
	m_plugins.write("readme.txt", "no plug-ins here");
	PluginPageDialog* dialog = ShownDialog();
	PluginSelectorPanel& page = *dialog->Page;
	// A folder with no candidate leaves both the run and the file list null, not empty. Code that
	// reads the list must expect that.
	EXPECT_EQ(page.GetEnumeration(), nullptr);
	EXPECT_EQ(page.GetFileList(), nullptr);
	EXPECT_TRUE(page.GetComboPanel()->IsShown());
	EXPECT_TRUE(dialog->Forward->IsEnabled());
	for (int id = 0; id < PluginId_Count; ++id)
	{
		EXPECT_EQ(page.GetComboPanel()->GetCombo(id)->GetCount(), 0u);
		// With no entry selected there is nothing to configure, even though no plug-ins are
		// loaded.
		EXPECT_FALSE(page.GetComboPanel()->GetConfigureButton(id)->IsEnabled());
	}
	// Events reach the handlers only while the loop runs. Without this the check below would hold
	// even if a run had been started.
	PumpFor(50);
	EXPECT_TRUE(m_snapshots.empty());
}

TEST_F(PluginSelectorTest, FolderChangeAndRefreshDuringARun)
{
	// Twenty libraries make the run long enough to be still going when the test interferes. The
	// other folder holds one, so 20 or 1 entries tell which folder was listed.
	for (int i = 0; i < 20; ++i)
		Copy(m_plugins, "testRecorder", "rec" + std::to_string(i) + ".so");
	TempDir other{"kv_plugsel2"};
	Copy(other, "nullGS", "gs.so");

	PluginPageDialog* dialog = ShownDialog();
	PluginSelectorPanel& page = *dialog->Page;
	// Waits for the first event, so that the run is really under way and the page has begun to
	// handle it.
	ASSERT_TRUE(PumpUntil([&] { return !m_snapshots.empty(); }));
	ASSERT_NE(page.GetEnumeration(), nullptr);
	// Kept only as an address to compare. Once the refresh has replaced the run it must not be
	// dereferenced.
	const PluginEnumThread* first = page.GetEnumeration();
	const wxArrayString* list = page.GetFileList();

	// A new folder in the picker while the run goes on: nothing happens.
	page.GetComboPanel()->GetDirPicker()->GetPickerCtrl()->SetPath(Wx(other.path()));
	// The same event object is sent twice: now, while the run makes the page ignore it, and again
	// after the run.
	wxFileDirPickerEvent changed(wxEVT_DIRPICKER_CHANGED, page.GetComboPanel()->GetDirPicker()->GetPickerCtrl(), wxID_ANY,
		Wx(other.path()));
	page.GetComboPanel()->GetDirPicker()->GetPickerCtrl()->GetEventHandler()->ProcessEvent(changed);
	EXPECT_EQ(page.GetEnumeration(), first);
	EXPECT_EQ(page.GetFileList(), list);

	// A forced refresh replaces the run; the old run's queued events change nothing.
	page.RescanAndRefresh();
	EXPECT_NE(page.GetEnumeration(), nullptr);
	EXPECT_EQ(page.GetFileList(), list) << "still the old folder's list";
	WaitForEnd(page);
	// More than 20 would mean that events of the replaced run had added entries to those of the
	// new one.
	EXPECT_EQ(Entries(page, PluginId_GS).size(), 20u) << "each file once";
	EXPECT_EQ(page.GetStatusPanel()->GetGauge()->GetValue(), 0);

	// A late event of a deleted run changes nothing either.
	const int before = int(Entries(page, PluginId_GS).size());
	// wxQueueEvent takes ownership of the event, so it must be on the heap and is not deleted
	// here.
	wxCommandEvent* stale = new wxCommandEvent(PluginEnumNextEvent);
	// The client data names the run that sent the event. The page may compare this address with
	// its current run but must not follow it.
	stale->SetClientData(const_cast<PluginEnumThread*>(first));
	// Index 0 exists in the list, so the event cannot be turned away for its index. If it were
	// accepted, the GS box would get a 21st entry.
	stale->SetExtraLong(0);
	wxQueueEvent(&page, stale);
	PumpFor(30);
	EXPECT_EQ(int(Entries(page, PluginId_GS).size()), before);
	EXPECT_EQ(page.GetStatusPanel()->GetProgress(), 0);

	// Once the run is over, the folder change takes effect.
	page.GetComboPanel()->GetDirPicker()->GetPickerCtrl()->GetEventHandler()->ProcessEvent(changed);
	// The event must have started the new run by the time ProcessEvent returns. Otherwise this
	// wait would find the old list still shown and end at once.
	WaitForEnd(page);
	EXPECT_EQ(page.GetFileList()->size(), 1u);
	EXPECT_EQ(Entries(page, PluginId_GS).size(), 1u);
}

TEST_F(PluginSelectorTest, ApplyWithTheSameChoiceWritesTheFilesAndOpensNothing)
{
	Copy(m_plugins, "testRecorder", "recorder.so");
	// Every type is configured to the one library, so the preselection equals the configuration
	// and Apply finds no change of plug-ins.
	for (int id = 0; id < PluginId_Count; ++id)
		Configure(PluginsEnum_t(id), "recorder.so");
	PluginPageDialog* dialog = ShownDialog();
	WaitForEnd(*dialog->Page);

	ModalAnswerer noDialogs;
	dialog->Page->Apply();
	// The configuration held the bare name "recorder.so"; Apply replaces it with the full path of
	// the selected entry.
	for (int id = 0; id < PluginId_Count; ++id)
		EXPECT_EQ(g_AppConfig->Filenames.Plugins[id].GetFullPath(), Wx(m_plugins / "recorder.so")) << id;
}

TEST_F(PluginSelectorTest, ApplyBeforeTheEnumerationEndedRefusesNamingGs)
{
	// Nothing is pumped between showing the page and Apply, so no progress event has been handled
	// and no box has a selection yet.
	for (int i = 0; i < 20; ++i)
		Copy(m_plugins, "testRecorder", "rec" + std::to_string(i) + ".so");
	PluginPageDialog* dialog = ShownDialog();
	PluginSelectorPanel& page = *dialog->Page;
	ASSERT_NE(page.GetEnumeration(), nullptr);
	try
	{
		page.Apply();
		ADD_FAILURE() << "applied without a choice";
	}
	catch (const Exception::CannotApplySettings& ex)
	{
		// The exception carries the page that refused. All types lack a selection at this point,
		// and the messages name the GS.
		EXPECT_EQ(ex.Panel, &page);
		EXPECT_EQ(ex.DiagnosticMessage(), L"PluginSelectorPanel: Invalid or missing selection for the GS plugin.");
		EXPECT_EQ(ex.UserMessage(), L"Please select a valid plugin for the GS.\n\n" + PluginSelectorPanel::GetApplyFailedMsg());
	}
	EXPECT_NE(PluginSelectorPanel::GetApplyFailedMsg().Find(L"All plugins must have valid selections for "), wxNOT_FOUND);
	// Lets the run finish before the test ends and its folder goes away.
	WaitForEnd(page);
}

TEST_F(PluginSelectorTest, WithEveryPluginLoadedOnlyTheConfiguredFileCanBeConfigured)
{
	Copy(m_plugins, "nullGS", "gs.so");
	Copy(m_plugins, "testRecorder", "recorder.so");
	Configure(PluginId_GS, "gs.so");
	wxString loaded[PluginId_Count];
	// These paths are not taken from the page's folder. What enables a button below is therefore
	// the match with the configured file, not with the loaded one.
	NullPluginPaths(loaded);
	VmPlugins.Load(loaded);
	ASSERT_TRUE(VmPlugins.AreLoaded());

	PluginPageDialog* dialog = ShownDialog();
	PluginSelectorPanel& page = *dialog->Page;
	WaitForEnd(page);
	EXPECT_TRUE(ConfigureEnabled(page, PluginId_GS)) << "the configured file";
	EXPECT_FALSE(ConfigureEnabled(page, PluginId_PAD)) << "first entry of a type whose file is absent, plug-ins loaded";

	Choose(page, PluginId_GS, Wx(m_plugins / "recorder.so"));
	EXPECT_FALSE(ConfigureEnabled(page, PluginId_GS));
	Choose(page, PluginId_GS, Wx(m_plugins / "gs.so"));
	EXPECT_TRUE(ConfigureEnabled(page, PluginId_GS));

	// Only the loaded and unloaded events reconsider the buttons.
	Choose(page, PluginId_GS, Wx(m_plugins / "recorder.so"));
	// The button is forced into the state the rule would not give: recorder.so is not the
	// configured file. If one of the six events reconsidered it, it would turn off again.
	page.GetComboPanel()->GetConfigureButton(PluginId_GS)->Enable();
	for (PluginStatus other : {PluginStatus_Initialized, PluginStatus_Opening, PluginStatus_Opened, PluginStatus_Closing,
			 PluginStatus_Closed, PluginStatus_Shutdown})
	{
		page.DispatchEvent(other);
		EXPECT_TRUE(ConfigureEnabled(page, PluginId_GS)) << int(other);
	}
	page.DispatchEvent(PluginStatus_Loaded);
	EXPECT_FALSE(ConfigureEnabled(page, PluginId_GS));
	Choose(page, PluginId_GS, Wx(m_plugins / "gs.so"));
	// The reverse case: gs.so is the configured file, so a reconsidered button must come on.
	// VmPlugins is in fact still loaded, and the event only triggers the check.
	page.GetComboPanel()->GetConfigureButton(PluginId_GS)->Disable();
	page.DispatchEvent(PluginStatus_Unloaded);
	EXPECT_TRUE(ConfigureEnabled(page, PluginId_GS));

	// Configure of another file while loaded: a warning only.
	Choose(page, PluginId_GS, Wx(m_plugins / "recorder.so"));
	RecorderControl recorder(m_plugins / "recorder.so");
	// Drops the calls recorded so far, so that the count below covers only the button press.
	recorder.Clear();
	ConsoleCapture console;
	// The button is disabled for this file by now, yet the event still reaches the handler, which
	// has to make the check itself.
	PressButton(*page.GetComboPanel()->GetConfigureButton(PluginId_GS), PluginConfigureButtonId);
	EXPECT_EQ(console.texts(), std::vector<wxString>{L"(PluginSelector) Plugin name mismatch, configuration request ignored."});
	EXPECT_EQ(recorder.Count("GSconfigure"), 0);

	// VmPlugins is global, so the plug-ins loaded above have to be unloaded for the tests that
	// follow.
	VmPlugins.Unload();
}

TEST_F(PluginSelectorTest, ConfigureWithoutTheTypesExportDoesNothing)
{
	Copy(m_plugins, "testRecorderNoGSconfigure", "noconfig.so");
	PluginPageDialog* dialog = ShownDialog();
	PluginSelectorPanel& page = *dialog->Page;
	WaitForEnd(page);
	RecorderControl recorder(m_plugins / "noconfig.so");
	recorder.Clear();

	ModalAnswerer noDialogs;
	ConsoleCapture console;
	// With no plug-ins loaded the button is on for any selected entry; the missing export shows
	// only when it is pressed.
	ASSERT_TRUE(ConfigureEnabled(page, PluginId_GS));
	EXPECT_TRUE(PressButton(*page.GetComboPanel()->GetConfigureButton(PluginId_GS), PluginConfigureButtonId));
	// The export has to be looked up before the library is told its folders, or two calls would be
	// recorded here.
	EXPECT_EQ(recorder.Calls(), CallList{}) << "not even the folders";
	EXPECT_EQ(console.text(), wxString());
	EXPECT_TRUE(dialog->IsEnabled());
}

TEST_F(PluginSelectorTest, ConfigureCallsTheLibraryPausedWithTheWindowsDisabled)
{
	Copy(m_plugins, "testRecorder", "recorder.so");
	PluginPageDialog* dialog = ShownDialog();
	PluginSelectorPanel& page = *dialog->Page;
	WaitForEnd(page);
	Choose(page, PluginId_SPU2, Wx(m_plugins / "recorder.so"));

	RecorderControl recorder(m_plugins / "recorder.so");
	recorder.Clear();
	ConfigureState state;
	// State and window are set before the hook is installed, since the hook uses both on its first
	// call.
	s_configure = &state;
	s_configureWindow = dialog;
	recorder.SetConfigureHook(&OnRecorderConfigure);
	EXPECT_TRUE(PressButton(*page.GetComboPanel()->GetConfigureButton(PluginId_SPU2), PluginConfigureButtonId));
	// The hook writes into a local of this test, so it is removed before that local goes out of
	// scope.
	recorder.SetConfigureHook(nullptr);

	// One call only: recorder.so serves all seven types, but just the type whose button was
	// pressed is configured.
	EXPECT_EQ(state.calls, std::vector<std::string>{"SPU2"});
	EXPECT_TRUE(state.paused);
	EXPECT_FALSE(state.dialogEnabled);
	EXPECT_FALSE(state.logging);
	// Not loaded: the library learns both folders first.
	EXPECT_EQ(recorder.Names(), (CallList{"SPU2setSettingsDir", "SPU2setLogDir", "SPU2configure"}));
	EXPECT_EQ(recorder.Calls()[0], "SPU2setSettingsDir(\"" + std::string(GetSettingsFolder().utf8_str()) + "\")");
	// The pause, the disabled windows and the muted log last only for the call; all three must be
	// undone afterwards.
	EXPECT_TRUE(dialog->IsEnabled()) << "enabled again";
	EXPECT_FALSE(ThreadHoldsCorePause);
	EXPECT_TRUE(wxLog::IsEnabled());
}
