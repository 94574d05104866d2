// The speed-hack page inside a paged dialog of the tests' own, the language
// and folders pages in plain dialogs: what is usable when, what Apply stores, and the folders
// page's size and order.
#include "EmulationPagesTestDialog.h"
#include "SettingsFixture.h"

#include "gui/app/App.h"
#include "gui/settings/ApplicableWizardPage.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/FolderPathsPanel.h"
#include "gui/settings/LanguageSelectionPanel.h"
#include "gui/settings/SpeedhacksPanel.h"
#include "gui/toolkit/CheckBox.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/slider.h>
#include <wx/statbox.h>

#include <algorithm>

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// Tests three settings pages that need different hosts. The speed-hack page sits in a small
	// paged dialog defined here, so its Apply runs through the usual apply list; the folders and
	// language pages are built straight into plain dialogs. Controls are found by label or by
	// accessor, buttons are pressed by sending their event to the handler, and the results are
	// read from g_AppConfig. Settings must be in place before a page is opened or reloaded, as it
	// shows what they held at that moment.
	typedef SettingsFixture HackPagesTest;

	// The page book is created first, then filled, then put in the sizer, and the buttons come
	// last. Speedhacks() casts page 0 without a check, which holds only while the speed-hack page
	// is the first one added.
	class HackPagesTestDialog : public PagedSettingsDialog
	{
	public:
		explicit HackPagesTestDialog(wxWindow* parent)
			: PagedSettingsDialog(parent, wxT("Hack pages test"), 600)
		{
			CreatePageBook(nullptr);
			AddSettingsPage<SpeedhacksPanel>(wxT("Speedhacks"), 0);
			AddPageBookToSizer();
			AddDialogButtons();
		}

		static wxString GetNameStatic() { return wxT("HackPagesTest"); }
		wxString GetDialogName() const override { return GetNameStatic(); }

		SpeedhacksPanel& Speedhacks() { return *static_cast<SpeedhacksPanel*>(PageBook->GetPage(0)); }

		// Runs the queued events and pumps for a short while before returning, so that tests read
		// the controls after the fill and not before it.
		static HackPagesTestDialog& OpenFilled()
		{
			HackPagesTestDialog* dialog = OpenOrFocusDialog<HackPagesTestDialog>();
			wxTheApp->ProcessPendingEvents();
			PumpFor(50);
			return *dialog;
		}

	protected:
		// This is a reference into g_AppConfig, so a write through it changes the setting
		// directly.
		wxString& GetRememberedPageSetting() override { return g_AppConfig->SysSettingsTabName; }
	};

	void ClickRestoreDefaults(SpeedhacksPanel& page)
	{
		// ProcessEvent runs the handler before it returns, so callers can check the controls at
		// once. The event bypasses the button's enabled state and would get through even if it
		// were greyed.
		wxCommandEvent click(wxEVT_BUTTON, SpeedhacksPanel::ID_RestoreDefaults);
		click.SetEventObject(page.GetRestoreDefaultsButton());
		page.GetRestoreDefaultsButton()->GetEventHandler()->ProcessEvent(click);
	}

	wxCheckBox* Box(wxWindow& page, const wxString& label)
	{
		// Null when the label belongs to something other than a check box.
		return dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&page, label));
	}
} // namespace

TEST_F(HackPagesTest, SpeedhacksMasterBoxGreysBothColumnsButApplyStillStores)
{
	g_AppConfig->EnableSpeedHacks = true;
	g_AppConfig->EmuSettings.Speedhacks.EECycleRate = 2;
	wxGetApp().Overrides.speedhacksOff = true;
	HackPagesTestDialog& dialog = HackPagesTestDialog::OpenFilled();
	SpeedhacksPanel& page = dialog.Speedhacks();
	// The slider stands one above the stored rate here: a rate of 2 is position 3.
	ASSERT_EQ(page.GetEeSlider()->GetValue(), 3);
	EXPECT_TRUE(page.GetEeLevelText()->GetLabel().Contains(wxT("about 50%")));
	EXPECT_TRUE(page.GetRestoreDefaultsButton()->IsEnabled());

	wxCheckBox* fast = Box(page, wxT("Enable fast CDVD"));
	ASSERT_NE(fast, nullptr);
	// Ticked while the master box is still on, since the next click greys this box as well.
	Click(*fast, true);
	Click(*page.GetEnableCheck()->GetCheckBox(), false);
	EXPECT_FALSE(page.GetEeSlider()->IsEnabled());
	EXPECT_FALSE(page.GetVuSlider()->IsEnabled());
	EXPECT_FALSE(fast->IsEnabled());
	EXPECT_FALSE(Box(page, wxT("MTVU (Multi-Threaded zavedER1)"))->IsEnabled());
	EXPECT_FALSE(page.GetRestoreDefaultsButton()->IsEnabled());

	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_FALSE(g_AppConfig->EnableSpeedHacks);
	// The trip back from slider to setting must undo the offset, so position 3 is stored as 2
	// again, even though the slider is greyed.
	EXPECT_EQ(g_AppConfig->EmuSettings.Speedhacks.EECycleRate, 2);
	EXPECT_TRUE(g_AppConfig->EmuSettings.Speedhacks.fastCDVD);
	// The override was switched on before the dialog opened; applying the page ends it, so the
	// page's own choice counts from then on.
	EXPECT_FALSE(wxGetApp().Overrides.speedhacksOff);
}

TEST_F(HackPagesTest, SpeedhacksRestoreDefaultsShowsThemWithoutStoring)
{
	g_AppConfig->EnableSpeedHacks = true;
	// These ticks are the exact opposite of the defaults checked below, so all five have to flip
	// and none can pass by chance.
	g_AppConfig->EmuSettings.Speedhacks.bitset = 0x11; // fast CDVD and MTVU only
	g_AppConfig->EmuSettings.Speedhacks.EECycleRate = 1;
	g_AppConfig->EmuSettings.Speedhacks.VUCycleSteal = 3;
	HackPagesTestDialog& dialog = HackPagesTestDialog::OpenFilled();
	SpeedhacksPanel& page = dialog.Speedhacks();
	ClickRestoreDefaults(page);

	const SpeedhackControlValues shown = page.GetControlValues();
	EXPECT_TRUE(shown.IntcStat && shown.WaitLoop && shown.VuFlagHack);
	EXPECT_FALSE(shown.FastCdvd || shown.VuThread);
	// Compared with the slider's own minimum, so the test does not depend on where its range
	// starts.
	EXPECT_EQ(page.GetEeSlider()->GetValue(), page.GetEeSlider()->GetMin());
	EXPECT_EQ(page.GetVuSlider()->GetValue(), page.GetVuSlider()->GetMin());
	EXPECT_TRUE(shown.EnableSpeedHacks);
	// Restoring only moves the controls; the settings keep their old bits until the apply below.
	EXPECT_EQ(g_AppConfig->EmuSettings.Speedhacks.bitset, 0x11u);

	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_EQ(g_AppConfig->EmuSettings.Speedhacks, SpeedhackSettings());
}

TEST_F(HackPagesTest, SpeedhacksReadOnlyWhilePresetsAreOn)
{
	g_AppConfig->EnablePresets = true;
	HackPagesTestDialog& dialog = HackPagesTestDialog::OpenFilled();
	SpeedhacksPanel& page = dialog.Speedhacks();
	// The master box is greyed too, so the page cannot be unlocked from within while presets are
	// on.
	EXPECT_FALSE(page.GetEnableCheck()->GetCheckBox()->IsEnabled());
	EXPECT_FALSE(page.GetEeSlider()->IsEnabled());
	EXPECT_FALSE(page.GetVuSlider()->IsEnabled());
	for (const wxChar* label : {wxT("Enable INTC Spin Detection"), wxT("Enable Wait Loop Detection"), wxT("Enable fast CDVD"),
			 wxT("dOV Flag Hack")})
		EXPECT_FALSE(Box(page, label)->IsEnabled()) << label;
}

TEST_F(HackPagesTest, FoldersPageIsWideEnoughWithPickersInItsOrder)
{
	// Its own dialog: applying the pickers may ask to create their folders.
	wxDialog* dialog = new wxDialog(nullptr, wxID_ANY, wxT("Folders test"));
	// The dialog is the parent and owns the panel, so destroying the dialog at the end also
	// removes the page.
	FolderPathsPanel& page = *new FolderPathsPanel(dialog);
	wxTheApp->ProcessPendingEvents();
	EXPECT_GE(page.GetSizer()->GetMinSize().GetWidth(), FolderPathsPanel::MinWidth);
	EXPECT_GE(page.GetBestSize().GetWidth(), FolderPathsPanel::MinWidth);

	std::vector<wxString> labels;
	// A sizer keeps its children in layout order, so the labels come out as the user sees them.
	// The cast skips spacers, which have no window, and windows of other types.
	for (wxSizerItem* item : page.GetSizer()->GetChildren())
		if (auto* picker = dynamic_cast<DirPickerPanel*>(item->GetWindow()))
		{
			// A picker's caption is not the picker's own label but that of the static box around
			// it.
			wxStaticBoxSizer* box = dynamic_cast<wxStaticBoxSizer*>(picker->GetSizer());
			ASSERT_NE(box, nullptr);
			labels.push_back(box->GetStaticBox()->GetLabel());
		}
	EXPECT_EQ(labels, (std::vector<wxString>{wxT("Savestates:"), wxT("Snapshots:"), wxT("Logs/Dumps:")}));
	dialog->Destroy();
}

// One test only: the language list takes seconds to build.
TEST_F(HackPagesTest, LanguagePanelSelectsTheStoredCodeAndApplyStoresIt)
{
	g_AppConfig->LanguageCode = wxEmptyString;
	wxDialog* dialog = new wxDialog(nullptr, wxID_ANY, wxT("Language test"));
	LanguageSelectionPanel* panel = new LanguageSelectionPanel(dialog);
	wxTheApp->ProcessPendingEvents();
	PumpFor(50);
	wxComboBox* combo = dynamic_cast<wxComboBox*>(FindWindowByNameOrLabel(panel, wxT("comboBox")));
	ASSERT_EQ(combo, panel->GetComboBox());
	// The list must hold something, because front() is called on it below.
	ASSERT_FALSE(panel->GetLanguages().empty());
	panel->ReloadFromSettings();
	// Reloading also writes: with no code stored, it puts "default" into the settings and selects
	// the first entry.
	EXPECT_EQ(g_AppConfig->LanguageCode, wxT("default"));
	EXPECT_EQ(combo->GetStringSelection(), panel->GetLanguages().front().DisplayName);

	// A capitalised code of a listed language still selects it.
	const LanguageList& langs = panel->GetLanguages();
	auto found = std::find_if(langs.begin(), langs.end(), [](const LanguageEntry& e) { return e.Id == wxLANGUAGE_ENGLISH_US; });
	ASSERT_NE(found, langs.end());
	const LanguageEntry& english = *found;
	// Upper-casing the code makes it differ from the list's spelling, so only a match that ignores
	// case can find it.
	g_AppConfig->LanguageCode = english.CanonicalName.Upper();
	panel->ReloadFromSettings();
	EXPECT_EQ(combo->GetStringSelection(), english.DisplayName);

	wxButton* apply = dynamic_cast<wxButton*>(panel->FindWindow(kvID_RestartWizard));
	ASSERT_NE(apply, nullptr);
	wxCommandEvent click(wxEVT_BUTTON, kvID_RestartWizard);
	click.SetEventObject(apply);
	apply->GetEventHandler()->ProcessEvent(click);
	// Apply stores the list's own spelling, which replaces the upper-case code set above.
	EXPECT_EQ(g_AppConfig->LanguageCode, english.CanonicalName);
	EXPECT_EQ(g_AppConfig->LanguageId, english.Id);
	dialog->Destroy();
}
