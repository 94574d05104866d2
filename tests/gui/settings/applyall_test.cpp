// The all-or-nothing apply of a window's settings panels: what a refusal
// puts back, what the user is told, which page comes to the front, and
// what happens to any other failure.
#include "SettingsFixture.h"
#include "SettingsTestWindows.h"

#include "gui/app/App.h"
#include "gui/app/AppFolders.h"
#include "gui/settings/ApplicableDialog.h"

#include "support/gui/GuiTestMain.h"
#include "support/gui/ModalAnswerer.h"

#include <wx/filename.h>

// Runs ApplyAll on live dialogs and checks the globals and the visible page it leaves behind. The
// two-page dialog has a theme panel in front, which writes DeskTheme, and a second panel that can
// be told to refuse or throw, so a failure comes after a write that has to be undone. "old" is the
// theme the rollback must bring back and "new" is the text typed before the apply. Boxes are
// modal, so their answers are queued before ApplyAll is called.
KV_GUI_TEST_APP(SettingsTest::SettingsTestApp);

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// The answerer picks out the refusal box by this caption.
	const wxChar* const AlertCaption = wxT("Cannot apply settings...");

	// TEST_F takes the suite's name from the fixture type, so the alias gives these tests a suite
	// of their own.
	typedef SettingsFixture ApplyAllTest;
} // namespace

TEST_F(ApplyAllTest, WithoutPanelsCreatesTheDefaultFoldersAndApplies)
{
	AppliedCounter applied;
	BaseApplicableDialog dialog(nullptr, wxT("Empty"));
	// Both folders must be absent first, or the checks after the apply would pass without it
	// creating anything.
	ASSERT_FALSE(GetDefaultFolder(FolderId_Settings).DirExists());
	ASSERT_FALSE(GetDefaultFolder(FolderId_Bios).DirExists());

	EXPECT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_TRUE(GetDefaultFolder(FolderId_Settings).DirExists());
	EXPECT_TRUE(GetDefaultFolder(FolderId_Bios).DirExists());
	EXPECT_EQ(applied.Count, 1);
}

TEST_F(ApplyAllTest, AllPanelsApplyInTheOrderTheyWereBuilt)
{
	CoreTestDialog& dialog = OpenFilled<CoreTestDialog>();
	PanelApplyList& list = dialog.GetApplyList();
	ASSERT_EQ(list.Panels.size(), 2u);
	// The rollback tests depend on this order: the theme panel has to write before the refuser
	// gets its turn.
	EXPECT_EQ(list.Panels.front(), &dialog.Theme());
	EXPECT_EQ(list.Panels.back(), &dialog.Refuser());
	EXPECT_EQ(dialog.Theme().GetOwnerPage(), 0);
	EXPECT_EQ(dialog.Refuser().GetOwnerPage(), 1);

	// A page the user never looked at is applied too.
	dialog.GetPageBook()->SetSelection(1);
	dialog.Theme().Text->SetValue(wxT("new"));
	EXPECT_TRUE(list.ApplyAll());
	EXPECT_EQ(g_AppConfig->DeskTheme, wxT("new"));
}

TEST_F(ApplyAllTest, RefusalsRollBackAndTellTheUserAsAsked)
{
	struct Case
	{
		const char* name;
		Refusal mode;
		bool alert;
		const wxChar* alertText; // part of the alert's text
		int pageAfter;
	} cases[] = {
		{"verbose, names its panel", Refusal::Verbose, true, RefusingPanel::Message, 1},
		{"names no panel", Refusal::NamingNoPanel, true, wxT("one of the settings is invalid"), 0},
		{"silent", Refusal::Silent, false, nullptr, 0},
	};
	// One dialog serves all three rows, so the loop sets the page, text and mode anew for each.
	CoreTestDialog& dialog = OpenFilled<CoreTestDialog>();
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		AppliedCounter applied;
		// Starting on page 0 makes the jump to the refuser's page 1 visible, and shows that the
		// other two refusals leave the page alone.
		dialog.GetPageBook()->SetSelection(0);
		dialog.Theme().Text->SetValue(wxT("new"));
		dialog.Refuser().Mode = c.mode;

		wxString shown;
		{
			ModalAnswerer answerer;
			if (c.alert)
				answerer.Answer(AlertCaption, wxID_OK, [&](wxDialog& alert) { shown = DialogTexts(alert); });
			EXPECT_FALSE(dialog.GetApplyList().ApplyAll());
			// An answer still queued here would mean that the expected box never came up.
			EXPECT_EQ(answerer.Pending(), 0u);
		}
		// The first panel wrote before the second refused: undone.
		EXPECT_EQ(g_AppConfig->DeskTheme, wxT("old"));
		EXPECT_EQ(applied.Count, 0);
		if (c.alert)
			EXPECT_TRUE(shown.Contains(c.alertText)) << shown;
		EXPECT_EQ(dialog.GetPageBook()->GetSelection(), c.pageAfter);
	}
}

TEST_F(ApplyAllTest, RefusalPutsTheUserModeSettingsBack)
{
	// These three are globals outside g_AppConfig, so restoring the config object alone would not
	// bring them back.
	SettingsFolder = wxDirName(wxT("/the/settings"));
	UseDefaultSettingsFolder = true;
	DocumentsFolderMode = DocsFolder_User;

	CoreTestDialog& dialog = OpenFilled<CoreTestDialog>();
	dialog.Refuser().ChangeUserModeFirst = true;
	dialog.Refuser().Mode = Refusal::Silent;
	EXPECT_FALSE(dialog.GetApplyList().ApplyAll());

	EXPECT_EQ(SettingsFolder.ToString(), wxT("/the/settings"));
	EXPECT_TRUE(UseDefaultSettingsFolder);
	EXPECT_EQ(DocumentsFolderMode, DocsFolder_User);
}

TEST_F(ApplyAllTest, AnotherFailureRestoresAndReachesTheCaller)
{
	SettingsFolder = wxDirName(wxT("/the/settings"));
	CoreTestDialog& dialog = OpenFilled<CoreTestDialog>();
	dialog.Theme().Text->SetValue(wxT("new"));
	dialog.Refuser().ChangeUserModeFirst = true;
	dialog.Refuser().Mode = Refusal::OtherException;

	// No answer is queued, since this failure is for the caller to report and not for a box.
	ModalAnswerer nothingShown;
	EXPECT_THROW(dialog.GetApplyList().ApplyAll(), Exception::RuntimeError);
	EXPECT_EQ(g_AppConfig->DeskTheme, wxT("old"));
	EXPECT_EQ(SettingsFolder.ToString(), wxT("/the/settings"));
}
