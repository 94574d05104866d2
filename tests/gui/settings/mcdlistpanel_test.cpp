// The memory-card manager's card list panel inside the manager dialog: its
// buttons and context menus for each kind of row, and a drag from a row.
#include "../settings/SettingsFixture.h"
#include "McdPanelDriver.h"

#include "gui/settings/CreateMemoryCardDialog.h"
#include "gui/settings/McdConfigDialog.h"
#include "gui/settings/McdDragDrop.h"
#include "gui/settings/McdListView.h"
#include "gui/settings/MemoryCardFile.h"
#include "gui/settings/MemoryCardListPanel.h"
#include "gui/settings/OpenOrFocusDialog.h"
#include "gui/toolkit/DialogPositions.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/ModalAnswerer.h"
#include "support/WxText.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <filesystem>

// Runs the memory-card list inside the real manager dialog, over a temporary folder with two
// cards: slot.ps2 in slot 0 and folder.ps2 in no slot, with slot 1 empty. The list therefore opens
// with four rows, 0 and 1 for the slots, 2 for the placeholder and 3 for the loose card, and the
// tests address rows by these numbers. The fixture swaps the panel factory so that the dialog
// builds a panel that records drags. Tests select a row, press a button or send an event, then
// check labels, g_AppConfig, console text or the files on disk.
KV_GUI_TEST_APP(SettingsTest::SettingsTestApp);

using namespace KvTest;
using namespace SettingsTest;
using namespace McdTest;

namespace
{
	// Records the drags it is asked to run instead of running them.
	class DragRecordingPanel : public MemoryCardListPanel
	{
	public:
		using MemoryCardListPanel::MemoryCardListPanel;
		// View indices of the rows dragged, in the order the drags began.
		std::vector<int> Dragged;

	protected:
		// A real drag would block until the mouse is released, which never happens in a test. What
		// travels is the row's view index, an int of four bytes.
		void DoRowDrag(McdDataObject& data) override
		{
			Dragged.push_back(data.GetViewIndex());
			EXPECT_EQ(data.GetDataSize(), 4u);
		}
	};

	class McdListPanelTest : public SettingsFixture
	{
	protected:
		void SetUp() override
		{
			// The base goes first, so its own set-up cannot overwrite the folder and the slots
			// assigned below.
			SettingsFixture::SetUp();
			{
				// Holds back the console output of creating the cards for the length of this
				// block.
				ConsoleCapture quiet;
				ASSERT_TRUE(CreateMemoryCardFile(Wx(m_cards / "slot.ps2"), 8));
				ASSERT_TRUE(CreateMemoryCardFile(Wx(m_cards / "folder.ps2"), 8));
			}
			g_AppConfig->Folders.Set(FolderId_MemoryCards, wxDirName(Wx(m_cards.path())), false);
			g_AppConfig->McdSlots[0] = {wxFileName(wxT("slot.ps2")), true};
			g_AppConfig->McdSlots[1] = {wxFileName(), false};
			// The factory must be in place before the manager is opened, because OpenPanel expects
			// the dialog to hold a DragRecordingPanel.
			SetMcdListPanelFactory([](wxWindow* parent) { return new DragRecordingPanel(parent); });
		}
		void TearDown() override
		{
			SettingsFixture::TearDown();
			// The factory is shared by the whole program, so the ordinary panel is put back for
			// whatever runs next.
			SetMcdListPanelFactory([](wxWindow* parent) { return new MemoryCardListPanel(parent); });
		}

		DragRecordingPanel& OpenPanel()
		{
			// Capturing starts before the dialog opens and lasts as long as the fixture, so a test
			// can look for lines logged at any point in between.
			m_console = std::make_unique<ConsoleCapture>();
			McdConfigDialog* dialog = OpenOrFocusDialog<McdConfigDialog>();
			auto* panel = dynamic_cast<DragRecordingPanel*>(dialog->GetListPanel());
			EXPECT_NE(panel, nullptr);
			// Slot 0, slot 1, the placeholder, the folder's card.
			EXPECT_TRUE(PumpUntil([panel] { return panel->GetListView()->GetItemCount() == 4; }));
			return *panel;
		}

		// Googletest builds a new fixture object for each test, so a test may rename or delete
		// cards here without affecting another.
		TempDir m_cards{"kv_cards"};
		std::unique_ptr<ConsoleCapture> m_console;
	};

	struct ButtonState
	{
		bool enabled;
		wxString label;
		wxString tip;
	};

	ButtonState StateOf(wxButton* button)
	{
		return {button->IsEnabled(), button->GetLabel(), button->GetToolTipText()};
	}

	void ExpectState(wxButton* button, const ButtonState& expected, const char* which)
	{
		const ButtonState got = StateOf(button);
		EXPECT_EQ(got.enabled, expected.enabled) << which;
		EXPECT_EQ(got.label, expected.label) << which;
		// An empty expected tip means that the tip is not compared, not that it must be empty.
		if (!expected.tip.IsEmpty())
		{
			EXPECT_EQ(got.tip, expected.tip) << which;
		}
	}
} // namespace

TEST_F(McdListPanelTest, ListsTheTwoSlotsAndTheFolderCards)
{
	DragRecordingPanel& panel = OpenPanel();
	McdSimpleListView& view = static_cast<McdSimpleListView&>(*panel.GetListView());
	EXPECT_EQ(view.OnGetItemText(0, 0), wxT(" Port-1 / Multitap-1--Port-1"));
	EXPECT_EQ(view.OnGetItemText(0, 1), wxT("  slot.ps2"));
	EXPECT_EQ(view.OnGetItemText(1, 0), wxT(" Port-2 / Multitap-2--Port-1"));
	EXPECT_EQ(view.OnGetItemText(1, 1), wxEmptyString);
	EXPECT_EQ(view.OnGetItemText(2, 1), wxT("[-- Unused cards --]"));
	EXPECT_EQ(view.OnGetItemText(3, 1), wxT("  folder.ps2"));
	EXPECT_EQ(view.OnGetItemText(3, 2), wxT("  8 MiB"));
	EXPECT_EQ(panel.GetCardFolder().ToString(), Wx(m_cards.path()));
	EXPECT_NE(FindWindowByNameOrLabel(&panel, wxT("Refresh list")), nullptr);
}

TEST_F(McdListPanelTest, ButtonsFollowTheSelectedRow)
{
	DragRecordingPanel& panel = OpenPanel();
	const wxString create = wxT("Create ...");
	struct Case
	{
		const char* what;
		// -1 stands for no selected row.
		int row;
		// One button serves as both Eject and Insert, and another as both Create and Delete; the
		// row decides which label and action they carry.
		ButtonState mount, duplicate, rename, createDelete;
	} cases[] = {
		{"no selection", -1, {false, wxT("Eject"), ""}, {false, wxT("Duplicate ..."), ""}, {false, wxT("Rename ..."), ""},
			{true, create, wxT("Create a new memory card.")}},
		{"folder card", 3, {true, wxT("Insert ..."), wxT("Insert this card to a port ...")},
			{true, wxT("Duplicate ..."), wxT("Create a duplicate of this memory card ...")},
			{true, wxT("Rename ..."), wxT("Rename this memory card ...")},
			{true, wxT("Delete"), wxT("Permanently delete this memory card from disk (all contents are lost)")}},
		{"slot card", 0, {true, wxT("Eject"), wxT("Eject the card from this port")}, {true, wxT("Duplicate ..."), ""},
			{true, wxT("Rename ..."), ""}, {true, wxT("Delete"), ""}},
		{"empty slot", 1, {false, wxT("Eject"), ""}, {false, wxT("Duplicate ..."), ""}, {false, wxT("Rename ..."), ""},
			{true, create, wxT("Create a new memory card and assign it to this Port.")}},
		{"placeholder", 2, {false, wxT("Insert ..."), ""}, {false, wxT("Duplicate ..."), ""}, {false, wxT("Rename ..."), ""},
			{true, create, wxT("Create a new memory card.")}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// All cases share one panel, so each row must also undo what the row before it left on the
		// buttons, such as "Delete" turning back into "Create ...".
		SelectRow(panel, c.row);
		ExpectState(panel.GetEjectButton(), c.mount, "eject/insert");
		ExpectState(panel.GetDuplicateButton(), c.duplicate, "duplicate");
		ExpectState(panel.GetRenameButton(), c.rename, "rename");
		ExpectState(panel.GetCreateButton(), c.createDelete, "create/delete");
	}
}

TEST_F(McdListPanelTest, ContextMenusOfARowTheEmptyAreaAndAnEmptySlot)
{
	DragRecordingPanel& panel = OpenPanel();
	struct Item
	{
		int id;
		wxString label;
	};
	const auto itemsOf = [&panel](int row) {
		// The menu is built but never popped up, so nothing else would free it; the pointer does.
		std::unique_ptr<wxMenu> menu(panel.BuildContextMenu(row));
		std::vector<Item> items;
		for (wxMenuItem* item : menu->GetMenuItems())
			items.push_back({item->IsSeparator() ? 0 : item->GetId(), item->GetItemLabelText()});
		return items;
	};
	const auto expect = [](const std::vector<Item>& got, const std::vector<Item>& want) {
		// ASSERT leaves only this lambda, which is enough to keep the loop from reading past the
		// shorter list.
		ASSERT_EQ(got.size(), want.size());
		for (size_t i = 0; i < got.size(); ++i)
		{
			EXPECT_EQ(got[i].id, want[i].id) << i;
			EXPECT_EQ(got[i].label, want[i].label) << i;
		}
	};
	const Item separator{0, wxEmptyString};
	const Item refresh{2186, wxT("Refresh List")};
	expect(itemsOf(-1), {{2184, wxT("Create a new card ...")}, separator, refresh});
	// An empty slot offers the same menu as the empty area, since there is no card to act on.
	expect(itemsOf(1), {{2184, wxT("Create a new card ...")}, separator, refresh});
	const Item duplicate{2188, wxT("Duplicate card ...")};
	const Item rename{2185, wxT("Rename card ...")};
	// The same id as "Create a new card ..." above: as with the button, what the command does
	// depends on the row.
	const Item remove{2184, wxT("Delete card")};
	expect(itemsOf(3), {{2187, wxT("Insert card ...")}, duplicate, rename, remove, separator, refresh});
	// Insert and Eject share an id as well, so only the label tells a slot's card from a loose
	// one.
	expect(itemsOf(0), {{2187, wxT("Eject card")}, duplicate, rename, remove, separator, refresh});
}

TEST_F(McdListPanelTest, ADragStartedOnARowCarriesItsIndex)
{
	DragRecordingPanel& panel = OpenPanel();
	// The event carries no row of its own; the selection decides what is dragged, which is why one
	// event object can serve both halves of the test.
	wxListEvent drag(wxEVT_LIST_BEGIN_DRAG, panel.GetListView()->GetId());
	drag.SetEventObject(panel.GetListView());

	panel.GetListView()->GetEventHandler()->ProcessEvent(drag);
	EXPECT_TRUE(panel.Dragged.empty()) << "no selected row, no drag";

	SelectRow(panel, 3);
	panel.GetListView()->GetEventHandler()->ProcessEvent(drag);
	EXPECT_EQ(panel.Dragged, std::vector<int>{3});
}

TEST_F(McdListPanelTest, OkWritesTheSlotsAndTheColumnWidths)
{
	DragRecordingPanel& panel = OpenPanel();
	// Eject the slot card, insert the folder card into port 2 by a drop.
	SelectRow(panel, 0);
	ASSERT_TRUE(PressButton(panel, panel.GetEjectButton()->GetId()));
	ASSERT_EQ(panel.GetLength(), 5) << "the ejected card joins the folder's";
	// The ejected slot.ps2 now shares the loose rows 3 and 4 with folder.ps2, so the row is looked
	// up and no sort order is assumed.
	const int row = panel.GetCard(3).Filename.GetFullName() == wxT("folder.ps2") ? 3 : 4;
	ASSERT_EQ(panel.GetCard(row).Filename.GetFullName(), wxT("folder.ps2"));
	McdDropTarget target(panel.GetListView());
	// Calls the drop handler directly: the card in that row goes to view row 1, which is the
	// second slot.
	EXPECT_EQ(target.OnDropMcd(row, 1, wxDragMove), wxDragMove);

	McdConfigDialog& dialog = *static_cast<McdConfigDialog*>(wxGetTopLevelParent(&panel));
	// The slots are read from g_AppConfig only after OK, which is what writes the panel's
	// assignments there.
	EXPECT_TRUE(PressButton(dialog, wxID_OK));
	EXPECT_FALSE(g_AppConfig->McdSlots[0].Enabled);
	EXPECT_TRUE(g_AppConfig->McdSlots[0].Filename.GetFullName().IsEmpty());
	EXPECT_TRUE(g_AppConfig->McdSlots[1].Enabled);
	EXPECT_EQ(g_AppConfig->McdSlots[1].Filename.GetFullName(), wxT("folder.ps2"));
	EXPECT_TRUE(m_console->saw(wxT("slot[1]='folder.ps2'"))) << m_console->text();
	// There may be no dialog settings object, and then the column widths are not checked.
	if (wxConfigBase* settings = kvGetDialogSettings())
	{
		EXPECT_TRUE(settings->HasEntry(wxT("/MemoryCardListPanel/ColumnWidth_PS2 Port")));
	}
}

TEST_F(McdListPanelTest, CardCommandsThroughTheirDialogs)
{
	DragRecordingPanel& panel = OpenPanel();
	const auto press = [&panel](int row, wxButton* button) {
		// The row is selected first because the buttons act on the selection and are enabled by
		// it.
		SelectRow(panel, row);
		ASSERT_TRUE(button->IsEnabled());
		ASSERT_TRUE(PressButton(panel, button->GetId()));
	};
	{
		// Each answerer lives for one step only, so its queued answers cannot be used up by a
		// later box.
		ModalAnswerer answers;
		answers.Answer(wxT("Create a new memory card"), wxID_OK,
			[](wxDialog& dialog) { static_cast<CreateMemoryCardDialog&>(dialog).GetNameBox()->ChangeValue(wxT("made")); });
		// Row 1 is the empty slot, so the new card lands in it without OK being pressed. The typed
		// "made" gains its extension on the way and becomes made.ps2.
		press(1, panel.GetCreateButton());
	}
	EXPECT_EQ(g_AppConfig->McdSlots[1].Filename.GetFullName(), wxT("made.ps2")) << "create applies at once";
	{
		ModalAnswerer answers;
		answers.Answer(wxT("Rename memory card"), wxID_OK, TypeText(wxT("renamed")));
		press(1, panel.GetRenameButton());
	}
	EXPECT_EQ(g_AppConfig->McdSlots[1].Filename.GetFullName(), wxT("renamed.ps2"));
	{
		ModalAnswerer answers;
		answers.Answer(wxT("Duplicate memory card"), wxID_OK, TypeText(wxT("copy")));
		// Duplicating shows two boxes in turn, the one for the name and then the report of
		// success, and both need an answer.
		answers.Answer(wxT("Success"), wxID_OK);
		press(1, panel.GetDuplicateButton());
	}
	ASSERT_GE(RowOf(panel, wxT("copy.ps2")), 0);
	// On a card's row the create button is the delete button. Rows move as cards come and go, so
	// the row is looked up again by name each time.
	press(RowOf(panel, wxT("copy.ps2")), panel.GetCreateButton());
	EXPECT_EQ(RowOf(panel, wxT("copy.ps2")), -1) << "an unformatted card goes without a question";
	{
		ModalAnswerer answers;
		// Row 0 of the box's choices stands for the first slot, where slot.ps2 still sits until
		// this card replaces it.
		answers.Answer(wxT("Insert card"), wxID_OK, ChooseRow(0));
		press(RowOf(panel, wxT("folder.ps2")), panel.GetEjectButton());
	}
	EXPECT_EQ(panel.GetCard(0).Filename.GetFullName(), wxT("folder.ps2"));

	std::vector<std::string> files;
	for (const auto& file : std::filesystem::directory_iterator(m_cards.path()))
		files.push_back(file.path().filename().string());
	// A directory iterator gives no fixed order, so the names are sorted before comparing.
	std::sort(files.begin(), files.end());
	// made.ps2 is gone through the rename and copy.ps2 through the delete, while slot.ps2 lost its
	// slot but keeps its file.
	EXPECT_EQ(files, (std::vector<std::string>{"folder.ps2", "renamed.ps2", "slot.ps2"}));
}
