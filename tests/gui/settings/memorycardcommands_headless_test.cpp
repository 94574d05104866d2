// The memory-card manager's card commands over a temporary folder and a
// settings record: insert and eject, create, delete, rename and duplicate,
// with their prompts answered from scripts, and the close scope each file
// command holds.
#include "FakeCardList.h"

#include "support/ConsoleCapture.h"

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace McdTest;
using namespace KvTest;

namespace
{
	// Each test starts with a.ps2 switched on in slot 0, slot 1 empty and b.ps2 loose in the
	// folder.
	class McdCommandsTest : public CardFolderTest
	{
	protected:
		void SetUp() override
		{
			MakeCard("a.ps2");
			MakeCard("b.ps2");
			SetSlot(0, wxT("a.ps2"), true);
			// Comes after the files and the slot record are in place, because the list is built
			// from both.
			Load();
			m_list.ExpectScopeOnApply = true;
		}

		bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir / name); }
		// The folder card of that name.
		McdListItem& FolderCard(const wxString& name)
		{
			// Returns the list's own item rather than a copy, so a command given this reference
			// works on the real row.
			for (int i = 0; i < m_list.CountFolderCards(); ++i)
				if (m_list.GetFolderCard(i).Filename.GetFullName() == name)
					return m_list.GetFolderCard(i);
			// The function must return some reference, so after recording the failure it falls
			// back to the placeholder and the test runs on.
			ADD_FAILURE() << "no folder card " << name;
			return m_list.GetPlaceholder();
		}
		// One outermost close scope, let resume at its end.
		void ExpectOneScope(const char* what)
		{
			EXPECT_EQ(m_list.Scopes.Outer, 1) << what;
			EXPECT_EQ(m_list.Scopes.OuterResumed, 1) << what;
			EXPECT_EQ(m_list.Scopes.Open, 0) << what;
			m_list.Scopes = ScopeCounter();
		}
		// The saved settings of a slot, as opposed to GetSlotEntry, which is the list's working
		// copy. The two differ until the list is applied.
		McdSlotOptions& Record(int slot) { return m_list.Config.McdSlots[slot]; }
	};
} // namespace

TEST(McdPortLabel, ShowsThePortAndTheMultitapPosition)
{
	EXPECT_EQ(MemoryCardList::PortLabel(0), wxT(" Port-1 / Multitap-1--Port-1"));
	EXPECT_EQ(MemoryCardList::PortLabel(1), wxT(" Port-2 / Multitap-2--Port-1"));
	EXPECT_EQ(MemoryCardList::PortLabel(2), wxString(wxT(' '), 14) + wxT("Multitap-1--Port-2"));
	EXPECT_EQ(MemoryCardList::PortLabel(7), wxString(wxT(' '), 14) + wxT("Multitap-2--Port-4"));
}

// Insert and eject change only the working rows. Inserting a card takes it out of any other slot
// that holds it, even one not shown, so that no card sits in two slots.
TEST_F(McdCommandsTest, InsertMovesACardAndEjectEmptiesTheSlot)
{
	// b.ps2 also sits in slot 3, hidden behind the multitap of port 1.
	m_list.GetSlotEntry(3).Filename = wxFileName(wxT("b.ps2"));
	m_list.GetSlotEntry(3).IsPresent = true;
	m_list.GetSlotEntry(3).IsEnabled = true;

	// An answer of -1 stands for Cancel; other values index the offered ports.
	m_list.ChoiceAnswer = -1;
	m_list.InsertOrEjectCard(FolderCard(wxT("b.ps2")));
	EXPECT_EQ(m_list.ChoiceMessage, wxT("Insert card: Select a target port for 'b.ps2'"));
	// Only the two ports are offered: slot 3 holds a card, but it is not shown while the multitap
	// is off.
	ASSERT_EQ(m_list.Choices.size(), 2u);
	EXPECT_EQ(m_list.Choices[0], wxT(" Port-1 / Multitap-1--Port-1   ( a.ps2 )"));
	EXPECT_EQ(m_list.Choices[1], wxT(" Port-2 / Multitap-2--Port-1   ( Empty )"));
	EXPECT_TRUE(m_list.GetSlotEntry(3).IsPresent) << "Cancel changes nothing";

	m_list.ChoiceAnswer = 1;
	m_list.InsertOrEjectCard(FolderCard(wxT("b.ps2")));
	EXPECT_EQ(m_list.GetSlotEntry(1).Filename.GetFullName(), wxT("b.ps2"));
	EXPECT_TRUE(m_list.GetSlotEntry(1).IsPresent);
	EXPECT_TRUE(m_list.GetSlotEntry(1).IsEnabled) << "an empty slot is switched on";
	EXPECT_FALSE(m_list.GetSlotEntry(3).IsPresent) << "the card left the other slot";
	EXPECT_FALSE(m_list.GetSlotEntry(3).IsEnabled);
	EXPECT_EQ(m_list.CountFolderCards(), 0);

	// Into an occupied, switched-off slot: it stays off.
	m_list.InsertOrEjectCard(m_list.GetSlotEntry(0));
	EXPECT_FALSE(m_list.GetSlotEntry(0).IsPresent);
	EXPECT_FALSE(m_list.GetSlotEntry(0).IsEnabled);
	EXPECT_FALSE(m_list.GetSlotEntry(0).Filename.HasName());
	m_list.GetSlotEntry(1).IsEnabled = false;
	m_list.ChoiceAnswer = 1;
	m_list.InsertOrEjectCard(FolderCard(wxT("a.ps2")));
	// The a.ps2 that was ejected above now replaces b.ps2 in slot 1.
	EXPECT_EQ(m_list.GetSlotEntry(1).Filename.GetFullName(), wxT("a.ps2"));
	EXPECT_FALSE(m_list.GetSlotEntry(1).IsEnabled) << "an occupied slot keeps its switch";
	EXPECT_EQ(m_list.Applies, 0) << "insert and eject reach the settings only at the next Apply";
}

TEST_F(McdCommandsTest, CreateCancelledOrConfirmed)
{
	McdListItem& slot1 = m_list.GetSlotEntry(1);
	// Switched on while still empty, so that the cancelled command visibly turns it off.
	slot1.IsEnabled = true;
	m_list.CreateCard(slot1);
	EXPECT_EQ(m_list.CreateDialogs, 1);
	EXPECT_FALSE(slot1.IsEnabled);
	EXPECT_FALSE(slot1.IsPresent);
	EXPECT_EQ(m_list.Applies, 1) << "applied even when cancelled";
	ExpectOneScope("create cancelled");

	// A non-empty answer confirms the dialog with this name; the extension is added by the
	// command.
	m_list.CreateAnswer = wxT("fresh");
	{
		ConsoleCapture console;
		m_list.CreateCard(slot1);
		EXPECT_TRUE(console.saw(wxT("setting new card to slot 1: 'fresh.ps2'"))) << console.text();
	}
	EXPECT_TRUE(Exists("fresh.ps2"));
	EXPECT_TRUE(Record(1).Enabled);
	EXPECT_EQ(Record(1).Filename.GetFullName(), wxT("fresh.ps2"));
	ExpectOneScope("create confirmed");

	m_list.CreateAnswer = wxT("loose");
	{
		ConsoleCapture console;
		m_list.CreateCard(m_list.GetPlaceholder());
		EXPECT_TRUE(console.saw(wxT("Created a new unassigned card file: 'loose.ps2'"))) << console.text();
	}
	// The loose cards are b.ps2 and loose.ps2, since fresh.ps2 went into slot 1 and a.ps2 is in
	// slot 0.
	EXPECT_EQ(m_list.FolderNames().size(), 2u);

	ConsoleCapture console;
	m_list.CreateCard(m_list.GetSlotEntry(0));
	EXPECT_EQ(console.count(wxT("Error: Aborted: create mcd invoked but but a file is already associated.")), 1);
	// Still three, one each for the cancelled, the fresh and the loose card: an occupied slot is
	// refused before the dialog opens.
	EXPECT_EQ(m_list.CreateDialogs, 3);
}

TEST_F(McdCommandsTest, DeleteAsksOnlyForAFormattedCard)
{
	MakeCard("formatted.ps2", true);
	// The formatted card was written after the first load, so the list has to be rebuilt before it
	// can be found.
	m_list.RebuildList();
	m_list.YesNoAnswer = false;
	m_list.DeleteCard(FolderCard(wxT("formatted.ps2")));
	ASSERT_EQ(m_list.YesNoQuestions.size(), 1u);
	EXPECT_EQ(m_list.YesNoQuestions[0].Caption, wxT("Delete memory file?"));
	EXPECT_EQ(m_list.YesNoQuestions[0].Text,
		wxT("You are about to delete the formatted memory card 'formatted.ps2'. All data on this card will be lost!  Are you absolutely and quite positively sure?"));
	EXPECT_TRUE(Exists("formatted.ps2")) << "No keeps the card";
	// The question comes before the close scope, so answering No never disturbs the open cards.
	EXPECT_EQ(m_list.Scopes.Outer, 0);

	m_list.YesNoAnswer = true;
	m_list.DeleteCard(FolderCard(wxT("formatted.ps2")));
	EXPECT_FALSE(Exists("formatted.ps2"));
	ExpectOneScope("delete formatted");

	m_list.DeleteCard(m_list.GetSlotEntry(0));
	// The two questions are the No and the Yes for formatted.ps2; deleting a.ps2 added none.
	EXPECT_EQ(m_list.YesNoQuestions.size(), 2u) << "an unformatted card is deleted without asking";
	EXPECT_FALSE(Exists("a.ps2"));
	EXPECT_FALSE(Record(0).Enabled);
	EXPECT_FALSE(Record(0).Filename.HasName()) << "no slot names the gone file";
	ExpectOneScope("delete unformatted");
	EXPECT_TRUE(m_list.Alerts.empty());

	ConsoleCapture console;
	// The slot was emptied by the delete above, so a second one is refused with a console line.
	m_list.DeleteCard(m_list.GetSlotEntry(0));
	EXPECT_EQ(console.count(wxT("Error: Aborted: delete mcd invoked but but a file is not associated.")), 1);
}

TEST_F(McdCommandsTest, AFailedDeleteIsReportedAndTheCardStays)
{
	// The row is fetched while the file is still a card; the file is swapped afterwards without
	// telling the list.
	McdListItem& card = FolderCard(wxT("b.ps2"));
	// A folder in the card's place cannot be removed as a file.
	std::filesystem::remove(m_dir / "b.ps2");
	std::filesystem::create_directories(m_dir / "b.ps2/inside");
	m_list.DeleteCard(card);
	ASSERT_EQ(m_list.Alerts.size(), 1u);
	EXPECT_EQ(m_list.Alerts[0].Caption, wxT("Delete memory file?"));
	EXPECT_NE(m_list.Alerts[0].Text.Find(wxT("'b.ps2'")), wxNOT_FOUND) << m_list.Alerts[0].Text;
	EXPECT_TRUE(Exists("b.ps2"));
	// The scope must be closed and resumed on the failure path as well, or the cards would stay
	// shut.
	ExpectOneScope("failed delete");
}

TEST_F(McdCommandsTest, RenamePromptsUntilTheNameIsValid)
{
	// Traced in order: "b" gives b.ps2, which exists; "../x" and "a/b" both leave the card folder;
	// "x" is accepted. That makes four prompts and three alerts.
	m_list.TextAnswers = {wxT("b"), wxT("../x"), wxT("a/b"), wxT("x")};
	m_list.RenameCard(m_list.GetSlotEntry(0));
	ASSERT_EQ(m_list.TextPrompts.size(), 4u);
	EXPECT_EQ(m_list.TextPrompts[0], wxT("Rename memory card: Select a new name for the memory card 'a.ps2'\n( '.ps2' will be added automatically)"));
	ASSERT_EQ(m_list.Alerts.size(), 3u);
	EXPECT_EQ(m_list.Alerts[0].Caption, wxT("Rename memory card"));
	EXPECT_EQ(m_list.Alerts[0].Text, wxT("Error (File name already exists)"));
	EXPECT_EQ(m_list.Alerts[1].Text, wxT("Error (File name outside of required directory)"));
	EXPECT_EQ(m_list.Alerts[2].Text, wxT("Error (File name outside of required directory)"));

	EXPECT_TRUE(Exists("x.ps2")) << "one letter gives the shortest name accepted";
	EXPECT_FALSE(Exists("a.ps2"));
	EXPECT_EQ(m_list.GetSlotEntry(0).Filename.GetFullPath(), wxT("x.ps2"));
	EXPECT_TRUE(m_list.GetSlotEntry(0).IsEnabled);
	EXPECT_TRUE(Record(0).Enabled);
	EXPECT_EQ(Record(0).Filename.GetFullName(), wxT("x.ps2"));
	ExpectOneScope("rename");

	// An empty answer stops.
	m_list.RenameCard(m_list.GetSlotEntry(0));
	// The name is asked for before the scope opens, so giving up at the prompt leaves the count at
	// zero.
	EXPECT_EQ(m_list.Scopes.Outer, 0);
	EXPECT_TRUE(Exists("x.ps2"));
}

TEST_F(McdCommandsTest, AFailedRenameRestoresTheSlot)
{
	// The file vanishes behind the list's back, so the name passes the checks and the rename
	// itself fails. The slot must then be switched on again under its old name.
	std::filesystem::remove(m_dir / "a.ps2");
	m_list.TextAnswers = {wxT("new")};
	m_list.RenameCard(m_list.GetSlotEntry(0));
	ASSERT_EQ(m_list.Alerts.size(), 1u);
	EXPECT_EQ(m_list.Alerts[0].Text, wxT("Error: Rename could not be completed.\n"));
	EXPECT_TRUE(m_list.GetSlotEntry(0).IsEnabled);
	EXPECT_EQ(m_list.GetSlotEntry(0).Filename.GetFullName(), wxT("a.ps2"));
	ExpectOneScope("failed rename");
}

TEST_F(McdCommandsTest, DuplicateGoesToTheFolderOrAnEmptySlot)
{
	// Slot 0 already holds a.ps2, and a duplicate never overwrites an occupied slot.
	m_list.DuplicateCard(FolderCard(wxT("b.ps2")), m_list.GetSlotEntry(0));
	ASSERT_EQ(m_list.Alerts.size(), 1u);
	EXPECT_EQ(m_list.Alerts[0].Text, wxT("Failed: Duplicate is only allowed to an empty PS2-Port or to the file system."));
	// Slot 1 is empty here, so there is no card to copy from.
	EXPECT_FALSE(m_list.DuplicateCard(m_list.GetSlotEntry(1), m_list.GetPlaceholder()));
	EXPECT_EQ(m_list.Alerts[1].Text, wxT("Failed: Can only duplicate an existing card."));
	m_list.Alerts.clear();

	// A default-constructed item serves as the destination "folder": the copy is made there and no
	// slot takes it.
	McdListItem folder;
	// "b" is refused because b.ps2 exists, and the prompt returns for "copy". Hence two alerts,
	// the refusal and the success message.
	m_list.TextAnswers = {wxT("b"), wxT("copy")};
	EXPECT_TRUE(m_list.DuplicateCard(m_list.GetSlotEntry(0), folder));
	ASSERT_EQ(m_list.Alerts.size(), 2u);
	EXPECT_EQ(m_list.Alerts[0].Text, wxT("Failed: File name already exists"));
	EXPECT_EQ(m_list.Alerts[1].Caption, wxT("Success"));
	EXPECT_EQ(m_list.Alerts[1].Text, wxT("Memory card 'a.ps2' duplicated to 'copy.ps2'."));
	EXPECT_EQ(std::filesystem::file_size(m_dir / "copy.ps2"), std::filesystem::file_size(m_dir / "a.ps2"));
	EXPECT_EQ(m_list.BusyLevel, 2);
	ExpectOneScope("duplicate into the folder");

	m_list.TextAnswers = {wxT("slot")};
	EXPECT_TRUE(m_list.DuplicateCard(FolderCard(wxT("b.ps2")), m_list.GetSlotEntry(1)));
	EXPECT_TRUE(Exists("slot.ps2"));
	// A copy into an empty slot switches the slot on and reaches the settings within the same
	// command.
	EXPECT_TRUE(Record(1).Enabled);
	EXPECT_EQ(Record(1).Filename.GetFullName(), wxT("slot.ps2"));
	ExpectOneScope("duplicate into a slot");
}

TEST_F(McdCommandsTest, ACopyCutShortLeavesNoPartialCard)
{
	McdListItem& source = m_list.GetSlotEntry(0);
	// The file size limit holds for a whole process, so the copy runs in a child and the test
	// program itself stays unlimited.
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		// Files may grow to 64 KiB only: the copy fails part-way.
		std::signal(SIGXFSZ, SIG_IGN);
		// The source is far larger than 65536 bytes. With SIGXFSZ ignored, the write past the
		// limit returns an error instead of killing the child, so the command's own clean-up runs.
		rlimit limit{65536, 65536};
		setrlimit(RLIMIT_FSIZE, &limit);
		m_list.TextAnswers = {wxT("partial")};
		McdListItem folder;
		const bool copied = m_list.DuplicateCard(source, folder);
		const wxString inUse = wxT("Failed: Destination memory card 'partial.ps2' is in use.\n\n");
		const bool reported = !m_list.Alerts.empty() && m_list.Alerts.back().Caption == wxT("Copy failed!");
		const bool worded = reported && m_list.Alerts.back().Text == inUse;
		const bool resumed = m_list.Scopes.OuterResumed == 1;
		// Packs the failures into bits, so that 6 would mean a partial file was left and the
		// wording was wrong. _exit skips destructors and exit handlers, which keeps the child from
		// removing the folder the parent still uses.
		_exit((copied ? 1 : 0) | (Exists("partial.ps2") ? 2 : 0) | (worded ? 0 : 4) | (resumed ? 0 : 8));
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	// A child killed by a signal has no exit status to decode, so this has to be checked first.
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << "1: copied, 2: partial file left, 4: not reported, 8: no resume";
}

TEST_F(McdCommandsTest, RenameAndDeleteReachAHiddenSlotHoldingTheCard)
{
	// Slot 3 is behind the multitap of port 1, which is off: its card is
	// listed among the folder's.
	SetSlot(3, wxT("b.ps2"), true);
	Load();
	// a.ps2 is in a visible slot, so only b.ps2 counts as loose although slot 3 names it.
	ASSERT_EQ(m_list.FolderNames(), std::vector<wxString>{wxT("b.ps2")});

	m_list.TextAnswers = {wxT("c")};
	m_list.RenameCard(FolderCard(wxT("b.ps2")));
	// The command was given the folder's row, yet the hidden slot must follow the new name, or it
	// would go on naming a file that no longer exists.
	EXPECT_EQ(m_list.GetSlotEntry(3).Filename.GetFullName(), wxT("c.ps2"));
	EXPECT_EQ(Record(3).Filename.GetFullName(), wxT("c.ps2"));
	EXPECT_TRUE(Record(3).Enabled);

	m_list.DeleteCard(FolderCard(wxT("c.ps2")));
	EXPECT_FALSE(Exists("c.ps2"));
	EXPECT_FALSE(Record(3).Enabled);
	// Deleting through the folder row has to clear the hidden slot's record too; a leftover name
	// could bring an empty card back at the next load.
	EXPECT_FALSE(Record(3).Filename.HasName());

	// The next reload makes no empty card under the old name.
	Load();
	EXPECT_FALSE(Exists("c.ps2"));
	EXPECT_FALSE(Exists("b.ps2"));
}
