// The memory-card manager's rows over a settings record: which slot each row
// shows, the placeholder and the folder cards, the reload from the settings
// (with the automatic creation of a missing card) and the apply into them.
#include "FakeCardList.h"

#include "iop/Sio.h"

#include "support/ConsoleCapture.h"

#include <filesystem>
#include <stdexcept>

using namespace McdTest;
using namespace KvTest;

using MemoryCardListTest = CardFolderTest;

// Runs the same two folder cards through all four multitap settings, reloading the list for each
// one. The rows run in a fixed order: visible slots, then the placeholder, then the folder cards.
TEST_F(MemoryCardListTest, RowsMapToSlotsForEachMultitapSetting)
{
	struct Case
	{
		bool port1, port2;
		// The index is the row and the value is the slot it shows. Turning on a multitap inserts
		// that port's three extra slots right after its first one, so with only the first multitap
		// on, slot 1 moves from row 1 to row 4.
		std::vector<int> slots;
	} cases[] = {
		{false, false, {0, 1}},
		{true, false, {0, 2, 3, 4, 1}},
		{false, true, {0, 1, 5, 6, 7}},
		{true, true, {0, 2, 3, 4, 1, 5, 6, 7}},
	};
	// Neither card is assigned to a slot, so both stay folder cards in every case.
	MakeCard("a.ps2");
	MakeCard("b.mcd");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "multitap " << c.port1 << c.port2);
		m_list.Config.EmuSettings.MultitapPort0_Enabled = c.port1;
		m_list.Config.EmuSettings.MultitapPort1_Enabled = c.port2;
		Load();
		const int visible = int(c.slots.size());
		ASSERT_EQ(m_list.CountVisibleSlots(), visible);
		ASSERT_EQ(m_list.CountFolderCards(), 2);
		// The 1 is the placeholder row and the 2 the folder cards: 2 + 1 + 2 = 5 rows with both
		// multitaps off, 8 + 1 + 2 = 11 with both on.
		EXPECT_EQ(m_list.GetLength(), visible + 1 + 2);
		for (int row = 0; row < visible; ++row)
		{
			EXPECT_EQ(m_list.GetPort(row), c.slots[size_t(row)]) << "row " << row;
			// Addresses are compared because a row must give the slot's own entry, not an equal
			// copy of it.
			EXPECT_EQ(&m_list.GetCard(row), &m_list.GetSlotEntry(c.slots[size_t(row)])) << "row " << row;
			EXPECT_EQ(m_list.GetCard(row).Slot, c.slots[size_t(row)]);
		}
		EXPECT_EQ(&m_list.GetCard(visible), &m_list.GetPlaceholder());
		// Row -1 is accepted and gives the placeholder too; the row below it, -2, throws.
		EXPECT_EQ(&m_list.GetCard(-1), &m_list.GetPlaceholder());
		EXPECT_EQ(m_list.GetCard(visible + 1).Filename.GetFullName(), wxT("a.ps2")) << "ps2 before mcd";
		EXPECT_EQ(m_list.GetCard(visible + 2).Filename.GetFullName(), wxT("b.mcd"));
		EXPECT_EQ(m_list.GetCard(visible + 2).Slot, -1);
		// Caught by hand so that the message can be compared as well as the type. With both
		// multitaps off the last valid row is 4, so this asks for row 5.
		try
		{
			m_list.GetCard(visible + 3);
			ADD_FAILURE() << "a row past the folder cards";
		}
		catch (const std::out_of_range& error)
		{
			EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
		}
		EXPECT_THROW(m_list.GetCard(-2), std::out_of_range);
	}
}

TEST_F(MemoryCardListTest, FolderScanListsCardsNotShownInAVisibleSlot)
{
	// The two spellings of port.ps2 are separate files only on a case-sensitive file system, which
	// this test needs.
	for (const char* name : {"Port.ps2", "port.ps2", "upper.MCR", "hidden.ps2", "other.txt"})
		MakeCard(name);
	// This card and the next two entries must stay out of the list: a name starting with a dot, a
	// directory with a card's extension, and a file too short to be a card.
	MakeCard(".dot.ps2");
	std::filesystem::create_directory(m_dir / "dir.ps2");
	std::ofstream(m_dir / "short.ps2") << "too short";
	SetSlot(0, wxT("Port.ps2"), true);
	// Slot 3 sits behind the multitap of port 1, which is off.
	SetSlot(3, wxT("hidden.ps2"), true);
	Load();

	std::vector<wxString> names = m_list.FolderNames();
	// The expected list is in sorted order, so the check does not depend on the order in which the
	// folder is scanned.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<wxString>{wxT("hidden.ps2"), wxT("port.ps2"), wxT("upper.MCR")}))
		<< "exact names are left out, another letter case listed twice, extensions in any case";
	EXPECT_TRUE(m_list.GetSlotEntry(0).IsPresent);
	// A card in a slot behind a disabled multitap counts as being in a port but not as visible,
	// which is why the scan above still lists it.
	EXPECT_TRUE(m_list.IsFileInPort(wxFileName(wxT("hidden.ps2"))));
	EXPECT_FALSE(m_list.IsFileInVisibleSlot(wxFileName(wxT("hidden.ps2"))));
	EXPECT_TRUE(m_list.HasUnusedCards());
}

TEST_F(MemoryCardListTest, ReloadCreatesAMissingEnabledCardAndEmptiesDisabledSlots)
{
	MakeCard("off.ps2");
	SetSlot(0, wxT("missing.ps2"), true);
	SetSlot(1, wxT("off.ps2"), false);
	// Too short to be a card's file name, so the reload must log the refusal and leave the slot
	// empty instead of creating a file.
	SetSlot(2, wxT("bad"), true);
	{
		ConsoleCapture console;
		m_list.Load();
		const wxString created = Wx(m_dir / "missing.ps2");
		EXPECT_TRUE(console.saw(wxT("memcard created: '") + created + wxT("'."))) << console.text();
		EXPECT_TRUE(console.saw(wxT("memcard was enabled but had an invalid file name. Aborting automatic creation. Hope for the best... (File name empty or too short)")))
			<< console.text();
	}
	// A card takes 1081344 bytes per MB, so the 8 MB card made here is 8650752 bytes long.
	EXPECT_EQ(std::filesystem::file_size(m_dir / "missing.ps2"), 8u * 1081344u);
	EXPECT_TRUE(m_list.GetSlotEntry(0).IsPresent);
	EXPECT_TRUE(m_list.GetSlotEntry(0).IsEnabled);
	EXPECT_EQ(m_list.GetSlotEntry(0).SizeInMB, 8u);

	const McdListItem& off = m_list.GetSlotEntry(1);
	EXPECT_FALSE(off.IsPresent) << "a disabled slot shows empty";
	EXPECT_FALSE(off.IsEnabled);
	EXPECT_FALSE(off.Filename.HasName());
	EXPECT_FALSE(m_list.GetSlotEntry(2).IsPresent);
	// The card of the disabled slot turns up as a folder card, while the newly created one is held
	// by visible slot 0 and is not listed.
	EXPECT_EQ(m_list.FolderNames(), std::vector<wxString>{wxT("off.ps2")});
}

TEST_F(MemoryCardListTest, ACardThatCannotBeMadeIsLoggedAndEmptiesTheSlot)
{
	SetSlot(0, wxT("card.ps2"), true);
	// This directory is never made, so the card's file cannot be created in it even though its
	// name is acceptable.
	m_list.Folder = wxDirName(Wx(m_dir / "gone"));
	ConsoleCapture console;
	m_list.Load();
	EXPECT_TRUE(console.saw(wxT("memcard was enabled but had an invalid file name"))) << console.text();
	EXPECT_FALSE(m_list.GetSlotEntry(0).IsPresent);
	EXPECT_FALSE(m_list.GetSlotEntry(0).IsEnabled);
}

TEST_F(MemoryCardListTest, ApplyWritesEverySlotAndEjectsTheCardsOnce)
{
	MakeCard("one.ps2");
	MakeCard("two.ps2");
	SetSlot(0, wxT("one.ps2"), true);
	SetSlot(1, wxT("two.ps2"), true);
	SetSlot(4, wxT("four.ps2"), false);
	Load();
	// Switched off after the load, so the entry is still present and Apply keeps its file name.
	// Slot 4 was already disabled in the settings, so the load emptied it and Apply stores an
	// empty name.
	m_list.GetSlotEntry(1).IsEnabled = false;

	// Zeroed first, so that the values checked after Apply can only come from it.
	for (auto& port : mcdSlots)
		for (McdSlotState& card : port)
			card.ejectCounter = 0;
	{
		ConsoleCapture console;
		m_list.Apply();
		EXPECT_EQ(console.texts(), (std::vector<wxString>{wxT("Apply Memory cards:"), wxT("slot[0]='one.ps2'")}));
	}
	EXPECT_EQ(m_list.Scopes.Outer, 1);
	EXPECT_EQ(m_list.Scopes.OuterResumed, 1);
	// The eject applies to every slot, including the empty and the switched-off ones.
	for (auto& port : mcdSlots)
		for (McdSlotState& card : port)
			EXPECT_EQ(card.ejectCounter, McdEjectAccesses);
	EXPECT_TRUE(m_list.Config.McdSlots[0].Enabled);
	EXPECT_EQ(m_list.Config.McdSlots[0].Filename.GetFullName(), wxT("one.ps2"));
	EXPECT_FALSE(m_list.Config.McdSlots[1].Enabled);
	EXPECT_EQ(m_list.Config.McdSlots[1].Filename.GetFullName(), wxT("two.ps2")) << "present, switched off";
	EXPECT_FALSE(m_list.Config.McdSlots[4].Enabled);
	EXPECT_TRUE(m_list.Config.McdSlots[4].Filename.GetFullName().IsEmpty()) << "a slot that was disabled is empty after Apply";

	// Slot 0 was the last enabled one, so this second Apply finds none to list and logs that
	// instead.
	m_list.GetSlotEntry(0).IsEnabled = false;
	ConsoleCapture console;
	m_list.Apply();
	EXPECT_EQ(console.count(wxT("No active slots")), 1);
	EXPECT_EQ(m_list.Scopes.Outer, 2);
}
