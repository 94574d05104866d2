// The game-database editor and the About box as the user meets them: the
// record of the running disc, searches, the three-state fix boxes and what
// applying writes; the one About box, its minimum size and its closing.
#include "SettingsFixture.h"

#include "gui/app/AppResources.h"
#include "gui/settings/AboutBoxDialog.h"
#include "gui/settings/GameDatabaseDialog.h"
#include "gui/settings/GameDatabaseEdits.h"
#include "gui/settings/OpenOrFocusDialog.h"

#include "cdvd/CdvdElfInfo.h"
#include "system/GameDatabase.h"

#include "Utilities/Exceptions.h"

#include "support/gui/GuiTestMain.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <cstring>
#include <memory>

// Opens the real editor and About box and works their controls directly, with a sample database
// placed in the application's resource cache. The editor takes its first record from the global
// DiscSerial, so a test sets that before opening it, and otherwise meets empty fields. Edits go
// from the controls through the panel into the cached database, where the tests read them back.
// Closed dialogs are destroyed later, from the event loop, so their end has to be waited for.
KV_GUI_TEST_APP(SettingsTest::SettingsTestApp);

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	const char* const SampleFile = "Serial = SLES-00002\n"
								   "Name   = Second\n"
								   "Region = PAL-E\n"
								   "Compat = 5\n"
								   "[comments]\n"
								   "Works\n"
								   "[/comments]\n"
								   "XGKickHack = 1\n"
								   "EETimingHack = 0\n"
								   "---------------------------------------------\n";

	// Gives each test a freshly loaded sample database, so edits written by one test are not met
	// by the next.
	class GameDbEditorTest : public SettingsFixture
	{
	protected:
		void SetUp() override
		{
			SettingsFixture::SetUp();
			auto db = std::make_unique<GameDatabase>();
			db->LoadFromBytes(SampleFile, strlen(SampleFile));
			// The cache takes ownership here, and the database left by an earlier test is
			// replaced.
			wxGetApp().GetResourceCache().GameDB = std::move(db);
			DiscSerial.clear();
			ElfCRC = 0;
		}
		void TearDown() override
		{
			DiscSerial.clear();
			SettingsFixture::TearDown();
			// The next test must meet a new editor, not this one waiting for its deletion.
			EXPECT_TRUE(PumpUntil([] { return wxWindow::FindWindowByName(L"Dialog:GameDatabase") == nullptr; }));
		}

		// The panel belongs to the dialog, so the returned reference is good only while the editor
		// stays open.
		GameDatabasePanel& OpenEditor()
		{
			GameDatabaseDialog* dialog = OpenOrFocusDialog<GameDatabaseDialog>();
			GameDatabasePanel* panel = nullptr;
			// The predicate doubles as the cast: it leaves the typed pointer in panel and reports
			// a match when that is not null.
			FindWindowWhere(dialog, [&](wxWindow& w) { return (panel = dynamic_cast<GameDatabasePanel*>(&w)) != nullptr; });
			EXPECT_NE(panel, nullptr);
			return *panel;
		}

		// Hands back a separate record filled at the time of the call, so fetch it again after
		// each write.
		GameRecord Stored(const wxString& serial)
		{
			GameRecord record;
			EXPECT_TRUE(AppGameDatabase().FindGame(record, serial));
			return record;
		}
	};

	// With no record the fix boxes are unchecked, not undetermined. Undetermined is for a record
	// that was found but lacks the key.
	void ExpectEmpty(GameDatabasePanel& panel)
	{
		for (wxTextCtrl* field : {panel.SerialText, panel.NameText, panel.RegionText, panel.CompatText,
				 panel.CommentsText, panel.PatchesText})
			EXPECT_TRUE(field->GetValue().empty());
		for (wxCheckBox* box : panel.FixBoxes)
			EXPECT_EQ(box->Get3StateValue(), wxCHK_UNCHECKED);
	}
} // namespace

TEST_F(GameDbEditorTest, ShowsTheRunningDiscsRecord)
{
	DiscSerial = L"SLES-00002";
	GameDatabasePanel& panel = OpenEditor();
	EXPECT_EQ(panel.SerialText->GetValue(), L"SLES-00002");
	EXPECT_EQ(panel.NameText->GetValue(), L"Second");
	EXPECT_EQ(panel.RegionText->GetValue(), L"PAL-E");
	EXPECT_EQ(panel.CompatText->GetValue(), L"5");
	// Block text comes back with a line break after its last line.
	EXPECT_EQ(panel.CommentsText->GetValue(), L"Works\n");
	// The three states come from the sample: XGKickHack = 1 gives checked, EETimingHack = 0 gives
	// unchecked, and the absent VuAddSubHack gives undetermined.
	EXPECT_EQ(panel.FixBoxes[Fix_XGKick]->Get3StateValue(), wxCHK_CHECKED);
	EXPECT_EQ(panel.FixBoxes[Fix_EETiming]->Get3StateValue(), wxCHK_UNCHECKED);
	EXPECT_EQ(panel.FixBoxes[Fix_VuAddSub]->Get3StateValue(), wxCHK_UNDETERMINED);
	EXPECT_EQ(panel.FixBoxes[Fix_VuAddSub]->GetLabel(), L"VuAddSub");
	EXPECT_EQ(panel.FixBoxes[Fix_GoemonTlb]->GetLabel(), L"GoemonTlb");
	EXPECT_EQ(panel.ListView->GetColumnCount(), 5);
	EXPECT_EQ(panel.ListView->GetItemCount(), 0);
	EXPECT_EQ(OpenOrFocusDialog<GameDatabaseDialog>()->GetName(), L"Dialog:GameDatabase");
}

TEST_F(GameDbEditorTest, NoDiscAndSearchMissesShowEmptyFields)
{
	GameDatabasePanel& panel = OpenEditor();
	ExpectEmpty(panel);

	panel.SerialText->SetValue(L"SLES-00002");
	// The click is built by hand and handled inside ProcessEvent, so the fields can be checked
	// straight after, with no pumping.
	wxCommandEvent click(wxEVT_BUTTON, panel.SearchButton->GetId());
	click.SetEventObject(panel.SearchButton);
	panel.SearchButton->GetEventHandler()->ProcessEvent(click);
	EXPECT_EQ(panel.NameText->GetValue(), L"Second");

	// A miss clears the whole form, including the serial just typed and the values of the record
	// found before.
	panel.SerialText->SetValue(L"SLUS-99999");
	panel.SearchButton->GetEventHandler()->ProcessEvent(click);
	ExpectEmpty(panel);
}

TEST_F(GameDbEditorTest, WritingKeepsUndeterminedFixesOutAndRemovesEmptiedBlocks)
{
	DiscSerial = L"SLES-00002";
	GameDatabasePanel& panel = OpenEditor();
	// Line breaks are dropped from a one-line value, not turned into spaces, hence "Renamedwith"
	// below.
	panel.NameText->SetValue(L"Renamed\nwith a break");
	panel.CommentsText->SetValue(wxEmptyString);
	ASSERT_TRUE(panel.WriteFieldsToDB());
	GameRecord record = Stored(L"SLES-00002");
	// An undetermined box writes no key, so the record stays silent on that fix, while an
	// unchecked one writes 0. An emptied block loses its key altogether.
	EXPECT_FALSE(record.KeyExists(L"VuAddSubHack"));
	EXPECT_FALSE(record.KeyExists(L"[comments]"));
	EXPECT_EQ(record.GetString(L"Name"), L"Renamedwith a break");
	EXPECT_EQ(record.GetString(L"XGKickHack"), L"1");
	EXPECT_EQ(record.GetString(L"EETimingHack"), L"0");

	panel.FixBoxes[Fix_VuAddSub]->Set3StateValue(wxCHK_CHECKED);
	ASSERT_TRUE(panel.WriteFieldsToDB());
	EXPECT_EQ(Stored(L"SLES-00002").GetString(L"VuAddSubHack"), L"1");
}

TEST_F(GameDbEditorTest, EmptySerialWritesNothingAndBlockEndLinesAreRefused)
{
	GameDatabasePanel& panel = OpenEditor();
	const size_t before = AppGameDatabase().GameCount();
	// With no serial there is no record to write to. WriteFieldsToDB reports that as false, while
	// Apply treats it as nothing to do and does not throw.
	EXPECT_FALSE(panel.WriteFieldsToDB());
	EXPECT_NO_THROW(panel.Apply());
	EXPECT_EQ(AppGameDatabase().GameCount(), before);

	panel.SerialText->SetValue(L"SLES-00002");
	// Stored as it is, the middle line would end the block early when the file is read back,
	// leaving "more" outside it.
	panel.PatchesText->SetValue(L"patch=1\n[/patches]\nmore");
	EXPECT_THROW(panel.Apply(), Exception::CannotApplySettings);
	// The refusal must come before the record is touched, so the patches key is still absent.
	EXPECT_FALSE(Stored(L"SLES-00002").KeyExists(L"[patches]"));
}

TEST_F(GameDbEditorTest, AboutBoxIsOneResizableBoxThatDiesWhenClosed)
{
	AboutBoxDialog* about = OpenOrFocusDialog<AboutBoxDialog>();
	EXPECT_EQ(OpenOrFocusDialog<AboutBoxDialog>(), about);
	EXPECT_EQ(about->GetName(), L"Dialog:AboutBox");
	EXPECT_TRUE(about->HasFlag(wxRESIZE_BORDER));
	EXPECT_GE(about->GetMinSize().GetWidth(), 460);
	EXPECT_GE(about->GetMinSize().GetHeight(), 400);
	// Asks for less than the minimum size. The pumping after it lets the window system settle
	// before the size is read.
	about->SetSize(100, 100);
	PumpFor(50);
	EXPECT_GE(about->GetSize().GetWidth(), 460);
	EXPECT_GE(about->GetSize().GetHeight(), 400);
	// "hyperlink" is the default window name wxWidgets gives its link control.
	EXPECT_NE(FindWindowWhere(about, [](wxWindow& w) { return w.GetName() == L"hyperlink"; }), nullptr);

	about->Close();
	EXPECT_TRUE(PumpUntil([] { return wxWindow::FindWindowByName(L"Dialog:AboutBox") == nullptr; }));
}
