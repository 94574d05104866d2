// The paged settings dialog as the user meets it: one instance per dialog,
// the Apply button following changes and applies, the remembered page, the
// page request of the menus and the screenshot.
#include "SettingsFixture.h"
#include "SettingsTestWindows.h"

#include "gui/app/App.h"
#include "gui/settings/DialogScreenshot.h"
#include "gui/settings/OpenOrFocusDialog.h"

#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/ModalAnswerer.h"

#include <wx/image.h>

KV_GUI_TEST_APP(SettingsTest::SettingsTestApp);

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// An alias is enough: the tests run under the name DialogsTest with the shared fixture
	// unchanged.
	typedef SettingsFixture DialogsTest;

	// A missing button is reported as a failure and then counts as disabled, so the test goes on
	// without using a null pointer.
	bool ApplyEnabled(wxWindow& dialog)
	{
		wxWindow* apply = dialog.FindWindow(wxID_APPLY);
		EXPECT_NE(apply, nullptr);
		return apply && apply->IsEnabled();
	}

	// Looks the dialog up by name, because a pointer kept by the test may dangle once the dialog
	// closes. A closed dialog can linger hidden or waiting for deletion, and neither counts as
	// open.
	bool CoreDialogOpen()
	{
		wxWindow* dialog = wxWindow::FindWindowByName(wxT("Dialog:CoreSettings"));
		return dialog && !dialog->IsBeingDeleted() && dialog->IsShown();
	}
} // namespace

TEST_F(DialogsTest, OpenOrFocusTwiceGivesOneDialog)
{
	CoreTestDialog* first = OpenOrFocusDialog<CoreTestDialog>();
	CoreTestDialog* second = OpenOrFocusDialog<CoreTestDialog>();
	EXPECT_EQ(first, second);
	// Lets the events queued by the opening run, so the next call is checked against a settled
	// dialog too.
	PumpFor(50);
	EXPECT_EQ(first->GetName(), wxT("Dialog:CoreSettings"));
	EXPECT_EQ(OpenOrFocusDialog<CoreTestDialog>(), first);
	EXPECT_TRUE(first->IsShown());
	// Another dialog type is another window.
	EXPECT_NE(static_cast<wxWindow*>(OpenOrFocusDialog<McdTestDialog>()), static_cast<wxWindow*>(first));
}

// Follows the Apply button through a change, a refused apply and a successful one.
TEST_F(DialogsTest, ApplyFollowsChangesAndApplies)
{
	CoreTestDialog& dialog = OpenFilled<CoreTestDialog>();
	EXPECT_FALSE(ApplyEnabled(dialog)); // the panels' first fill changes nothing
	EXPECT_FALSE(dialog.ReportApplyState());

	// SetValue() sends the text event a user's typing would, which is how the dialog learns of the
	// change.
	dialog.Theme().Text->SetValue(wxT("typed"));
	EXPECT_TRUE(ApplyEnabled(dialog));
	EXPECT_TRUE(dialog.ReportApplyState());

	dialog.Refuser().Mode = Refusal::Verbose;
	{
		// The answer is queued before the press, because the message box runs its own loop inside
		// PressButton().
		ModalAnswerer answerer;
		answerer.Answer(wxT("Cannot apply settings..."), wxID_OK);
		ASSERT_TRUE(PressButton(dialog, wxID_APPLY));
	}
	// A refusal leaves the change pending: the button stays on, and the theme is still "old"
	// although the theme panel had nothing against it.
	EXPECT_TRUE(ApplyEnabled(dialog));
	EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
	EXPECT_EQ(g_AppConfig->DeskTheme, wxT("old"));

	dialog.Refuser().Mode = Refusal::None;
	ASSERT_TRUE(PressButton(dialog, wxID_APPLY));
	EXPECT_FALSE(ApplyEnabled(dialog));
	EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
	EXPECT_EQ(g_AppConfig->DeskTheme, wxT("typed"));
	// The settings-applied refill while applying did not enable it again.
	EXPECT_EQ(dialog.Theme().Text->GetValue(), wxT("typed"));
}

TEST_F(DialogsTest, OkThatIsRefusedKeepsTheDialogOpenAGoodOneClosesIt)
{
	CoreTestDialog& dialog = OpenFilled<CoreTestDialog>();
	dialog.Theme().Text->SetValue(wxT("ok"));
	// A silent refusal opens no message box, so no answerer is needed here.
	dialog.Refuser().Mode = Refusal::Silent;
	ASSERT_TRUE(PressButton(dialog, wxID_OK));
	// Gives a close that was wrongly started time to take effect before the check.
	PumpFor(50);
	ASSERT_TRUE(CoreDialogOpen());
	EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
	EXPECT_TRUE(dialog.FindWindow(wxID_CANCEL)->IsEnabled());
	EXPECT_TRUE(ApplyEnabled(dialog));

	dialog.Refuser().Mode = Refusal::None;
	// Moves to another page so that OK has something new to remember besides the text.
	dialog.GetPageBook()->SetSelection(1);
	ASSERT_TRUE(PressButton(dialog, wxID_OK));
	EXPECT_TRUE(PumpUntil([] { return !CoreDialogOpen(); }));
	EXPECT_EQ(g_AppConfig->DeskTheme, wxT("ok"));
	EXPECT_EQ(g_AppConfig->SysSettingsTabName, wxT("GS Window"));
}

// Cancel drops the typed text but still stores the page, so the remembered page is independent of
// applying.
TEST_F(DialogsTest, CancelRemembersThePageAndTheNextOpeningShowsIt)
{
	CoreTestDialog& dialog = OpenFilled<CoreTestDialog>();
	EXPECT_EQ(dialog.GetPageBook()->GetSelection(), 0);
	dialog.GetPageBook()->SetSelection(1);
	dialog.Theme().Text->SetValue(wxT("cancelled"));
	ASSERT_TRUE(PressButton(dialog, wxID_CANCEL));
	ASSERT_TRUE(PumpUntil([] { return !CoreDialogOpen(); }));
	EXPECT_EQ(g_AppConfig->SysSettingsTabName, wxT("GS Window")); // untranslated
	EXPECT_EQ(g_AppConfig->DeskTheme, wxT("old"));

	CoreTestDialog& again = OpenFilled<CoreTestDialog>();
	EXPECT_EQ(again.GetPageBook()->GetSelection(), 1);
}

// The cases run in order on one dialog and build on each other. An unknown label must leave the
// page alone, so "No such page" expects the 1 set by the row before it and "EE/IO" the 0 set by
// "EE/IOP".
TEST_F(DialogsTest, ShowSettingsPageSelectsOnlyAKnownLabel)
{
	CoreTestDialog& dialog = OpenFilled<CoreTestDialog>();
	struct Case
	{
		const wxChar* label;
		int selectionAfter;
	} cases[] = {
		{wxT("GS Window"), 1},
		{wxT("No such page"), 1},
		{wxT("gs window"), 1}, // exact match only
		{wxT("EE/IOP"), 0},
		{wxT("EE/IO"), 0},
	};
	for (const Case& c : cases)
	{
		// ProcessEvent() handles the event before it returns, so the selection can be checked
		// without pumping.
		wxCommandEvent show(kvEvt_ShowSettingsPage, 0);
		show.SetString(c.label);
		dialog.GetEventHandler()->ProcessEvent(show);
		EXPECT_EQ(dialog.GetPageBook()->GetSelection(), c.selectionAfter) << c.label;
	}
}

TEST_F(DialogsTest, ScreenshotNameAndPicture)
{
	CoreTestDialog& dialog = OpenFilled<CoreTestDialog>();
	const wxString app = kvGetAppName().Lower();
	ASSERT_FALSE(app.IsEmpty());
	// The slash of "EE/IOP" becomes a dash, as it would otherwise split the name into a folder and
	// a file. The space in "GS Window" below is kept.
	EXPECT_EQ(dialog.GetScreenshotFileName(), app + wxT("_CoreSettings_EE-IOP.png"));
	dialog.GetPageBook()->SetSelection(1);
	EXPECT_EQ(dialog.GetScreenshotFileName(), app + wxT("_CoreSettings_GS Window.png"));

	// A dialog without a page book leaves the page part out of the name.
	TraceTestDialog* bookless = OpenOrFocusDialog<TraceTestDialog>();
	EXPECT_EQ(bookless->GetScreenshotFileName(), app + wxT("_TraceLogSettings.png"));

	// The capture reads pixels from the screen, so the dialog needs time to be painted first.
	PumpFor(100);
	TempDir folder("kv_screenshot");
	const wxString path = wxString::FromUTF8(folder / "shot.png");
	ASSERT_TRUE(SaveScreenshot(CaptureWindowFromScreen(dialog), path));
	wxImage picture;
	ASSERT_TRUE(picture.LoadFile(path, wxBITMAP_TYPE_PNG));
	EXPECT_EQ(picture.GetSize(), dialog.GetSize());
}
