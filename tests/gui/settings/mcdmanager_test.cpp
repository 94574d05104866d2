// The memory-card manager as the user meets it: creating a card, the card
// list with its separator row and column widths, dragging cards between
// rows, and OK and Cancel of the manager.
#include "McdTestListPanel.h"
#include "SettingsFixture.h"

#include "gui/settings/CreateMemoryCardDialog.h"
#include "gui/settings/McdConfigDialog.h"
#include "gui/settings/MemoryCardFile.h"
#include "gui/settings/OpenOrFocusDialog.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/toolkit/RadioPanel.h"

#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/ModalAnswerer.h"
#include "support/WxText.h"

#include <wx/file.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <filesystem>

// The tests open real dialogs over a temporary card folder, act through the buttons or the list's
// drop target, and then compare rows, files on disk and g_AppConfig. Modal windows are scripted:
// the answers are registered before ShowModal, which blocks until a script ends the dialog. The
// manager edits a working copy of the slots, so the settings change only when OK is pressed, while
// files made on the way stay.
KV_GUI_TEST_APP(SettingsTest::SettingsTestApp);

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// Points the card folder at a temporary directory and puts McdTestListPanel in place of the
	// ordinary list, so that tests can set its rows and call its drop target directly.
	class McdManagerTest : public SettingsFixture
	{
	protected:
		void SetUp() override
		{
			SettingsFixture::SetUp();
			g_AppConfig->Folders.MemoryCards = wxDirName(Wx(m_cards.path()));
			// Must be installed before any manager opens, because List() casts the panel without
			// checking its type.
			SetMcdListPanelFactory([](wxWindow* parent) { return new McdTestListPanel(parent); });
		}
		void TearDown() override
		{
			SettingsFixture::TearDown();
			// The factory is set through a free function and outlives the fixture, so it is
			// cleared here to keep it from leaking into later tests.
			SetMcdListPanelFactory(nullptr);
		}

		std::string Card(const std::string& name) const { return m_cards.path() + "/" + name; }
		// A failed ASSERT in a helper leaves only the helper. The test goes on, already marked as
		// failed.
		void MakeCard(const std::string& name) const { ASSERT_TRUE(CreateMemoryCardFile(Wx(Card(name)), 8)); }

		// Opens the manager, or focuses one that is still open. A test that wants a fresh dialog
		// must therefore wait until the closed one is gone before calling this again.
		McdConfigDialog& OpenManager()
		{
			McdConfigDialog* dialog = OpenOrFocusDialog<McdConfigDialog>();
			EXPECT_NE(dialog->GetListPanel(), nullptr);
			// Its first fill would overwrite what a test sets.
			EXPECT_TRUE(PumpUntil([dialog] { return List(*dialog).Reloads > 0; }));
			return *dialog;
		}
		// The unchecked cast holds only while the factory from SetUp is installed.
		static McdTestListPanel& List(McdConfigDialog& dialog) { return *static_cast<McdTestListPanel*>(dialog.GetListPanel()); }

		// Types the name into the open dialog and presses Create (or Enter);
		// answers the result name after the attempt.
		static wxString Attempt(CreateMemoryCardDialog& dialog, const wxString& name, bool byEnter = false)
		{
			// ChangeValue sets the text without sending a text event, so the attempt rests on the
			// value that is read when Create is pressed.
			dialog.GetNameBox()->ChangeValue(name);
			if (byEnter)
			{
				// The Enter event is built by hand with the box's id and object. ProcessEvent runs
				// its handlers before it returns, so the result name can be read straight after.
				wxCommandEvent enter(wxEVT_TEXT_ENTER, dialog.GetNameBox()->GetId());
				enter.SetEventObject(dialog.GetNameBox());
				dialog.GetNameBox()->GetEventHandler()->ProcessEvent(enter);
			}
			else
				EXPECT_TRUE(PressButton(dialog, wxID_OK));
			return dialog.GetResultFilename();
		}

		// GoogleTest builds a new fixture for each test, so cards made by one test are not seen by
		// the next.
		TempDir m_cards{"kv_cards"};
	};
} // namespace

// The cases share one folder and depend on their order: the fourth creates "a.ps2.ps2", and the
// last composes that same name from "a.ps2" and is refused because the file now exists.
TEST_F(McdManagerTest, CreateDialogComposesAndChecksTheName)
{
	struct Case
	{
		const wxChar* typed;
		const char* file; // null: refused
	} cases[] = {
		{wxT("     "), nullptr}, // ".ps2" alone is too short
		{wxT(""), nullptr},
		{wxT("  lead"), "  lead.ps2"},   // leading spaces kept
		{wxT("a.ps2"), "a.ps2.ps2"},     // the extension always added
		{wxT("trail \t "), "trail.ps2"}, // trailing white space trimmed
		{wxT("../outside"), nullptr},    // not in the card folder
		{wxT("a.ps2"), nullptr},         // exists now
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(wxString(c.typed).utf8_str().data());
		// Each case gets a new dialog, so the suggested name and the result start afresh, while
		// the files of earlier cases remain in the folder.
		CreateMemoryCardDialog dialog(nullptr, g_AppConfig->Folders.MemoryCards, wxT("my memory card"));
		EXPECT_EQ(dialog.GetNameBox()->GetValue(), wxT("my memory card"));
		wxString afterFirst, afterSecond;
		ModalAnswerer answers;
		// The script runs inside ShowModal and fills the two strings by reference. No button is
		// named as the answer, since the press inside Attempt is what closes the dialog with
		// wxID_OK.
		answers.Answer(wxT("Create a new memory card"), wxID_NONE, [&](wxDialog&) {
			afterFirst = Attempt(dialog, c.typed);
			// A refused name leaves the dialog open for another try.
			if (!c.file)
				afterSecond = Attempt(dialog, wxT("second try"));
		});
		// A refusal shows a message box of its own, which needs an answer too or it would block
		// the script. One answer is enough, because the second try succeeds.
		if (!c.file)
			answers.Answer(wxT("Create memory card"), wxID_OK);
		ASSERT_EQ(dialog.ShowModal(), wxID_OK);
		if (c.file)
		{
			EXPECT_EQ(afterFirst, wxString::FromUTF8(c.file));
			// The default size is 8 MB at 1081344 bytes per MB: 8 * 1081344 = 8650752.
			EXPECT_EQ(std::filesystem::file_size(Card(c.file)), 8650752u);
		}
		else
		{
			// After a refusal the result name holds this marker instead of the typed text; the
			// successful second try then replaces it.
			EXPECT_EQ(afterFirst, wxT("_INVALID_FILE_NAME_"));
			EXPECT_EQ(afterSecond, wxT("second try.ps2"));
			EXPECT_EQ(dialog.GetResultFilename(), wxT("second try.ps2"));
			// Every refused case uses this name for its second try, so the file must go or the
			// next such case would find it taken.
			std::filesystem::remove(Card("second try.ps2"));
		}
	}
	// A blank name must not have slipped through as a file consisting of the extension alone.
	EXPECT_FALSE(std::filesystem::exists(Card(".ps2")));
}

// The three blocks build on each other: the first leaves the setting true, the second turns it
// false and creates big.ps2, and the third needs both that file and that false value.
TEST_F(McdManagerTest, CreateDialogEnterSizeAndNtfsSetting)
{
	g_AppConfig->McdCompressNTFS = true;
	{
		// Cancel writes nothing and keeps the setting.
		CreateMemoryCardDialog dialog(nullptr, g_AppConfig->Folders.MemoryCards, wxT("my memory card"));
		EXPECT_TRUE(dialog.GetNtfsBox()->GetValue());
		EXPECT_EQ(dialog.GetSizeChoice()->GetSelection(), 0);
		ModalAnswerer answers;
		// The box is unticked before Cancel, so a setting that is still true shows that the dialog
		// does not write it on every change.
		answers.Answer(wxT("Create a new memory card"), wxID_CANCEL, [&](wxDialog&) { dialog.GetNtfsBox()->SetValue(false); });
		EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
		EXPECT_TRUE(g_AppConfig->McdCompressNTFS);
		EXPECT_TRUE(std::filesystem::is_empty(m_cards.path()));
	}
	{
		// Enter creates like the button; the size is the chosen item's.
		CreateMemoryCardDialog dialog(nullptr, g_AppConfig->Folders.MemoryCards, wxT("my memory card"));
		wxString result;
		ModalAnswerer answers;
		answers.Answer(wxT("Create a new memory card"), wxID_NONE, [&](wxDialog&) {
			dialog.GetNtfsBox()->SetValue(false);
			dialog.GetSizeChoice()->SetSelection(1);
			result = Attempt(dialog, wxT("big"), true);
		});
		EXPECT_EQ(dialog.ShowModal(), wxID_OK);
		EXPECT_EQ(result, wxT("big.ps2"));
		// The second item gives twice the default size: 16 * 1081344 = 17301504.
		EXPECT_EQ(std::filesystem::file_size(Card("big.ps2")), 17301504u);
		EXPECT_FALSE(g_AppConfig->McdCompressNTFS);
	}
	{
		// A refused attempt stores the setting even though Cancel follows.
		CreateMemoryCardDialog dialog(nullptr, g_AppConfig->Folders.MemoryCards, wxT("my memory card"));
		ModalAnswerer answers;
		answers.Answer(wxT("Create a new memory card"), wxID_CANCEL, [&](wxDialog&) {
			dialog.GetNtfsBox()->SetValue(true);
			// Refused because the block above already created big.ps2. The setting is stored by
			// the attempt itself, before the outcome of the name check matters.
			Attempt(dialog, wxT("big"));
		});
		// Answers the refusal's message box, which opens while the script of the create dialog is
		// still running.
		answers.Answer(wxT("Create memory card"), wxID_OK);
		EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
		EXPECT_TRUE(g_AppConfig->McdCompressNTFS);
	}
}

namespace
{
	// Builds a list row by hand. A null name gives a row without a card, and a slot of -1 marks a
	// card that lies only in the folder.
	McdListItem CardRow(int slot, const wxChar* name, bool enabled = true)
	{
		McdListItem item;
		item.Slot = slot;
		item.IsPresent = name != nullptr;
		if (name)
			item.Filename = wxFileName(name);
		item.IsEnabled = enabled;
		return item;
	}

	// Shows an absent card as "-" whatever name the row still carries, so the table can compare
	// slots as plain text.
	wxString RowFile(McdListItem& item) { return item.IsPresent ? item.Filename.GetFullName() : wxString(wxT("-")); }
} // namespace

// Each case resets the rows, makes its own change, drops once and checks both slots. For the swap,
// source 0 and destination 1 turn a, b into b, a.
TEST_F(McdManagerTest, DropMovesSwapsAndCopiesCards)
{
	for (const char* name : {"a.ps2", "b.ps2", "c.ps2"})
		MakeCard(name);
	McdConfigDialog& dialog = OpenManager();
	McdTestListPanel& list = List(dialog);
	// With scanning off the folder rows stay as the test sets them. Otherwise the file left by the
	// copy case would change the row numbers of the cases after it.
	list.ScanFolder = false;

	// Rows: 0 slot 0 (a), 1 slot 1 (b), 2 separator, 3 folder card c.
	struct Case
	{
		const char* what;
		// Runs after the common reset and before the refresh, so it can override one slot or the
		// fake's answer for its case alone.
		std::function<void()> setup;
		int src, dest;
		// The first value is the action the drag asks for, the second what the drop must report;
		// wxDragNone means that it was refused and nothing changed.
		wxDragResult asked, answered;
		const wxChar* slot0;
		const wxChar* slot1;
		bool enabled1;
		int unassigns;
	} cases[] = {
		{"swap two filled slots", [] {}, 0, 1, wxDragMove, wxDragMove, wxT("b.ps2"), wxT("a.ps2"), true, 0},
		{"move into an empty slot enables it", [&] { list.Slots[1] = CardRow(1, nullptr, false); }, 0, 1, wxDragMove, wxDragMove, wxT("-"), wxT("a.ps2"), true, 0},
		{"move onto the separator empties the slot", [] {}, 1, 2, wxDragMove, wxDragMove, wxT("a.ps2"), wxT("-"), false, 0},
		{"move onto a folder card empties the slot", [] {}, 1, 3, wxDragMove, wxDragMove, wxT("a.ps2"), wxT("-"), false, 0},
		{"folder card into a slot", [] {}, 3, 1, wxDragMove, wxDragMove, wxT("a.ps2"), wxT("c.ps2"), true, 0},
		{"same slot", [] {}, 0, 0, wxDragMove, wxDragNone, wxT("a.ps2"), wxT("b.ps2"), true, 0},
		{"folder onto folder", [] {}, 3, 2, wxDragMove, wxDragNone, wxT("a.ps2"), wxT("b.ps2"), true, 0},
		{"a move from an empty row", [&] { list.Slots[1] = CardRow(1, nullptr, false); }, 1, 0, wxDragMove, wxDragMove, wxT("a.ps2"), wxT("-"), false, 0},
		{"copy refused", [&] { list.DuplicateAnswer = false; }, 0, 1, wxDragCopy, wxDragNone, wxT("a.ps2"), wxT("b.ps2"), true, 0},
		{"copy into a slot", [] {}, 3, 1, wxDragCopy, wxDragCopy, wxT("a.ps2"), wxT("copy of c.ps2"), true, 0},
		{"a folder card already in a slot leaves it first", [&] { list.Slots[1] = CardRow(1, wxT("c.ps2")); }, 3, 0, wxDragMove, wxDragMove, wxT("c.ps2"), wxT("-"), false, 1},
		{"a row outside the list", [] {}, 0, -1, wxDragMove, wxDragNone, wxT("a.ps2"), wxT("b.ps2"), true, 0},
		{"an index from another program", [] {}, 9999, 1, wxDragMove, wxDragNone, wxT("a.ps2"), wxT("b.ps2"), true, 0},
		{"an index just past the list", [] {}, 4, 1, wxDragMove, wxDragNone, wxT("a.ps2"), wxT("b.ps2"), true, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		list.Slots[0] = CardRow(0, wxT("a.ps2"));
		list.Slots[1] = CardRow(1, wxT("b.ps2"));
		list.Folder = {CardRow(-1, wxT("c.ps2"), false)};
		list.DuplicateAnswer = true;
		list.Unassigns = 0;
		// The order matters: a setup run before the reset would be overwritten, and one run after
		// the refresh would not be covered by it.
		c.setup();
		list.RefreshMcds();
		// The drop target is called directly, without a mouse drag. Valid rows are 0 to 3 here, so
		// -1, 4 and 9999 must all be refused without touching a slot.
		EXPECT_EQ(list.Target->OnDropMcd(c.src, c.dest, c.asked), c.answered);
		EXPECT_EQ(RowFile(list.Slots[0]), c.slot0);
		EXPECT_EQ(RowFile(list.Slots[1]), c.slot1);
		EXPECT_EQ(list.Slots[1].IsEnabled, c.enabled1);
		// Only the case with c.ps2 in both slot 1 and the folder expects an unassignment: slot 1
		// is emptied and switched off before slot 0 takes the card.
		EXPECT_EQ(list.Unassigns, c.unassigns);
	}
	// Cards leave slots; their files stay.
	for (const char* name : {"a.ps2", "b.ps2", "c.ps2", "copy of c.ps2"})
		EXPECT_TRUE(std::filesystem::exists(Card(name))) << name;
}

// The drag payload is one 32-bit row index. Data of another length must be refused and leave the
// stored index as it was.
TEST(McdDataObject, CarriesExactlyFourBytes)
{
	McdDataObject dragged(3);
	EXPECT_EQ(dragged.GetDataSize(), 4u);
	// The start value differs from both the dragged index 3 and the default -1, so reading 3
	// proves that the bytes were written.
	int32_t carried = -7;
	ASSERT_TRUE(dragged.GetDataHere(&carried));
	EXPECT_EQ(carried, 3);

	McdDataObject dropped;
	EXPECT_EQ(dropped.GetViewIndex(), -1);
	// Eight bytes are too many and two too few. An index of 1 afterwards would mean that the
	// leading bytes had been taken anyway.
	const char longer[8] = {1, 0, 0, 0, 0, 0, 0, 0};
	EXPECT_FALSE(dropped.SetData(sizeof(longer), longer));
	EXPECT_FALSE(dropped.SetData(2, longer));
	EXPECT_EQ(dropped.GetViewIndex(), -1);
	// The object does not judge the range of an index. Refusing one that is too large is left to
	// the drop, as the table of drops checks.
	const int32_t far = 9999;
	EXPECT_TRUE(dropped.SetData(sizeof(far), &far));
	EXPECT_EQ(dropped.GetViewIndex(), 9999);
	EXPECT_EQ(dropped.GetFormat(), McdDataObject::GetFormat());
}

TEST_F(McdManagerTest, ListShowsSlotsSeparatorAndFolderCards)
{
	MakeCard("a.ps2");
	g_AppConfig->McdSlots[0] = {wxFileName(wxT("a.ps2")), true};
	// This card need not exist on disk: the row shows the configured path, in full because it lies
	// outside the card folder.
	g_AppConfig->McdSlots[1] = {wxFileName(wxT("/elsewhere/b.ps2")), false};
	McdConfigDialog& dialog = OpenManager();
	McdTestListPanel& list = List(dialog);
	McdSimpleListView& view = *list.View;

	// Two slots and the separator make three rows; a.ps2 sits in a slot and is not listed a second
	// time as a folder card.
	ASSERT_EQ(view.GetItemCount(), 3);
	EXPECT_EQ(view.GetColumnCount(), 7);
	EXPECT_EQ(view.OnGetItemText(0, 0), wxT(" Port-1 / Multitap-1--Port-1"));
	EXPECT_EQ(view.OnGetItemText(1, 0), wxT(" Port-2 / Multitap-2--Port-1"));
	EXPECT_EQ(view.OnGetItemText(0, 1), wxT("  a.ps2"));
	EXPECT_EQ(view.OnGetItemText(1, 1), wxT("  /elsewhere/b.ps2")); // outside the card folder
	EXPECT_EQ(view.OnGetItemText(0, 3), wxT("  No"));
	EXPECT_EQ(view.OnGetItemText(0, 4), wxT("  PS2"));
	// Every card of the folder sits in a slot.
	EXPECT_EQ(view.OnGetItemText(2, 0), wxT(""));
	EXPECT_EQ(view.OnGetItemText(2, 1), wxT("[-- No unused cards --]"));
	EXPECT_EQ(view.OnGetItemText(2, 2), wxT(""));
	// A disabled slot's card and the rows in no slot are grey.
	EXPECT_FALSE(view.OnGetItemAttr(0)->HasTextColour());
	EXPECT_EQ(view.OnGetItemAttr(1)->GetTextColour(), *wxLIGHT_GREY);
	EXPECT_EQ(view.OnGetItemAttr(2)->GetTextColour(), *wxLIGHT_GREY);

	MakeCard("spare.ps2");
	list.RefreshMcds();
	// The refresh rescans the folder at once, so the fourth row can be checked without pumping
	// events.
	ASSERT_EQ(view.GetItemCount(), 4);
	EXPECT_EQ(view.OnGetItemText(2, 1), wxT("[-- Unused cards --]"));
	EXPECT_EQ(view.OnGetItemText(3, 1), wxT("  spare.ps2"));
	EXPECT_EQ(view.OnGetItemText(3, 2), wxT("  8 MiB"));
	list.Folder[0].IsPSX = true;
	list.Folder[0].SizeInMB = 1;
	// The text is made from the row's item on each call, so changing the item shows without
	// another refresh.
	EXPECT_EQ(view.OnGetItemText(3, 2), wxT("  1 MBit"));
	EXPECT_EQ(view.OnGetItemText(3, 4), wxT("  PSX"));

	// The multitap slots' labels give port, then position.
	list.Slots[1].Slot = 6;
	// Slots 2 to 4 are positions 2 to 4 of the first multitap and 5 to 7 those of the second, so
	// slot 6 is position 3 of the second.
	EXPECT_EQ(view.OnGetItemText(1, 0), wxT("              Multitap-2--Port-3"));
	list.Slots[1].Slot = 2;
	EXPECT_EQ(view.OnGetItemText(1, 0), wxT("              Multitap-1--Port-2"));

	// Without a row interface the list is empty.
	view.SetInterface(nullptr);
	EXPECT_EQ(view.GetItemCount(), 0);
	EXPECT_EQ(view.OnGetItemAttr(0), nullptr);
	// The rows belong to the list panel, so attaching it again brings all four back without a
	// refresh.
	view.SetInterface(&list);
	EXPECT_EQ(view.GetItemCount(), 4);
}

TEST_F(McdManagerTest, ColumnWidthsSurviveReopening)
{
	const wxString uiFile = Wx(m_cards.path() + "/kolvo_ui.ini");
	// Set returns the previous global configuration without deleting it; it is kept so that the
	// end of the test can put it back.
	wxConfigBase* before = wxConfigBase::Set(OpenFileConfig(uiFile));
	{
		McdConfigDialog& dialog = OpenManager();
		EXPECT_EQ(List(dialog).View->GetColumnWidth(0), 170);
		List(dialog).View->SetColumnWidth(0, 222);
		List(dialog).View->SetColumnWidth(6, 51);
		dialog.Close();
		// Waits until the window is really gone. Opening again too early would focus the old
		// dialog and prove nothing about stored widths.
		PumpUntil([] { return !wxWindow::FindWindowByName(wxT("Dialog:McdConfig")); });
	}
	wxString written;
	// Reads the file from disk rather than through the configuration object, so widths held only
	// in memory would not pass.
	ASSERT_TRUE(wxFile(uiFile).ReadAll(&written));
	EXPECT_NE(written.Find(wxT("[MemoryCardListPanel]")), wxNOT_FOUND) << written;
	// The file's own escaping of the blank in the key.
	EXPECT_NE(written.Find(wxT("ColumnWidth_PS2\\ Port=222")), wxNOT_FOUND) << written;
	EXPECT_NE(written.Find(wxT("ColumnWidth_Created\\ on=51")), wxNOT_FOUND) << written;

	{
		McdConfigDialog& dialog = OpenManager();
		EXPECT_EQ(List(dialog).View->GetColumnWidth(0), 222);
		// Column 1 was never resized and comes back with its default width beside the two changed
		// ones.
		EXPECT_EQ(List(dialog).View->GetColumnWidth(1), 145);
		EXPECT_EQ(List(dialog).View->GetColumnWidth(6), 51);
		dialog.Close();
		PumpUntil([] { return !wxWindow::FindWindowByName(wxT("Dialog:McdConfig")); });
	}
	// Restores the earlier configuration and deletes the test's own, which Set hands back. This
	// has to come after both dialogs have closed, since they use it.
	delete wxConfigBase::Set(before);
}

TEST_F(McdManagerTest, OkAppliesSlotsAndEjectionCancelKeepsFiles)
{
	MakeCard("a.ps2");
	MakeCard("new.ps2");
	g_AppConfig->McdSlots[0] = {wxFileName(wxT("a.ps2")), true};
	g_AppConfig->McdSlots[1] = {wxFileName(), false};
	// Starts as false so that the true value at the end can only come from the ticked box and OK.
	g_AppConfig->EmuSettings.McdEnableEjection = false;

	{
		McdConfigDialog& dialog = OpenManager();
		EXPECT_EQ(dialog.GetTitle(), wxT("MemoryCard Manager"));
		McdTestListPanel& list = List(dialog);
		// Two slots, the separator and new.ps2; a.ps2 is already in slot 0.
		ASSERT_EQ(list.GetLength(), 4);
		EXPECT_EQ(list.View->OnGetItemText(3, 1), wxT("  new.ps2"));
		// A copy onto slot 1, then Cancel: the slot is not kept, the file is.
		EXPECT_EQ(list.Target->OnDropMcd(3, 1, wxDragCopy), wxDragCopy);
		EXPECT_TRUE(PressButton(dialog, wxID_CANCEL));
		// The cancelled manager must be gone before the next OpenManager, or its unsaved rows
		// would be reused.
		PumpUntil([] { return !wxWindow::FindWindowByName(wxT("Dialog:McdConfig")); });
	}
	EXPECT_TRUE(std::filesystem::exists(Card("copy of new.ps2")));
	EXPECT_FALSE(g_AppConfig->McdSlots[1].Filename.HasName());

	McdConfigDialog& dialog = OpenManager();
	McdTestListPanel& list = List(dialog);
	// The copy that survived Cancel adds a row: it takes row 3 and moves new.ps2 to row 4, which
	// is why the drop below starts from 4.
	ASSERT_EQ(list.GetLength(), 5);
	ASSERT_EQ(list.View->OnGetItemText(4, 1), wxT("  new.ps2"));
	EXPECT_EQ(list.Target->OnDropMcd(4, 1, wxDragMove), wxDragMove);
	// The move is still pending here, so this refresh also checks that rereading the folder does
	// not throw it away before OK.
	list.RefreshMcds();
	dialog.GetOptionsPanel()->GetEjectionBox()->SetValue(true);
	EXPECT_TRUE(PressButton(dialog, wxID_OK));
	EXPECT_EQ(g_AppConfig->McdSlots[1].Filename.GetFullName(), wxT("new.ps2"));
	EXPECT_TRUE(g_AppConfig->McdSlots[1].Enabled);
	EXPECT_EQ(g_AppConfig->McdSlots[0].Filename.GetFullName(), wxT("a.ps2"));
	EXPECT_TRUE(g_AppConfig->EmuSettings.McdEnableEjection);
}
