// The card-file probe: which files it accepts as cards by their length and
// what it reads from them (size, PS1, formatted, name, times).
#include "gui/settings/McdProbe.h"

#include "FakeCardList.h"

#include "support/ConsoleCapture.h"

#include <filesystem>
#include <fstream>

using namespace McdTest;
using namespace KvTest;

namespace
{
	const char* const Truncated = "... MemoryCard appears to be truncated.  Ignoring.";
	const std::string FormatText = "Sony PS2 Memory Card Format";

	// A file of the length, starting with head and filled with fill.
	void WriteCard(const std::string& path, size_t length, const std::string& head, char fill = '\0')
	{
		std::string bytes(length, fill);
		// Both counts are capped at the length, so a head longer than the file is cut off and the
		// file keeps exactly the requested size.
		bytes.replace(0, std::min(head.size(), length), head, 0, std::min(head.size(), length));
		std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
	}

	// One file and what the probe must make of it. The last three fields are compared only when
	// the file is accepted.
	struct ProbeCase
	{
		const char* what;
		size_t length;
		std::string head;
		bool accepted;
		bool warned;
		uint32_t sizeInMB;
		bool psx;
		bool formatted;
	};
} // namespace

// Length decides first, content second. At 1081344 bytes per MB the smallest card of 540672 is
// half a megabyte and reports 0, while 8650752 reports 8. A head of "MC" makes a PS1 card only at
// 131072 bytes; at a PS2 length it merely counts as formatted.
TEST(McdProbe, AcceptsCardLengthsAndReadsTheFormat)
{
	std::string changed = FormatText;
	// Turns "Sony PS2" into "Sony QS2" at the same length, so only a comparison of the text itself
	// can tell the two apart.
	changed[5] = 'Q';
	const ProbeCase cases[] = {
		{"PS1 card", 131072, "MC", true, false, 1, true, true},
		{"one byte short of a PS1 card", 131071, "MC", false, true, 0, false, false},
		{"one byte short of the smallest card", 540671, FormatText, false, true, 0, false, false},
		{"smallest card", 540672, "", true, false, 0, false, false},
		{"formatted 8 MB card", 8650752, FormatText, true, false, 8, false, true},
		{"format text with one character changed", 8650752, changed, true, false, 8, false, false},
		{"PS2 length starting with MC", 1081344, "MCxx", true, false, 1, false, true},
	};
	TempDir dir("kv_probe");
	const wxDirName folder(Wx(dir.path()));
	for (const ProbeCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		WriteCard(dir / "card.ps2", c.length, c.head);
		McdListItem entry;
		// Set beforehand to values a fresh item need not have, to show that the probe leaves the
		// slot and its switch alone even when it refuses the file.
		entry.Slot = 3;
		entry.IsEnabled = true;
		ConsoleCapture console;
		EXPECT_EQ(ProbeCardFile(entry, wxFileName(Wx(dir / "card.ps2")), folder), c.accepted);
		EXPECT_EQ(console.saw(Truncated), c.warned);
		EXPECT_EQ(entry.IsPresent, c.accepted);
		EXPECT_EQ(entry.Slot, 3) << "slot and enabled stay";
		EXPECT_TRUE(entry.IsEnabled);
		if (!c.accepted)
			continue;
		EXPECT_EQ(entry.SizeInMB, c.sizeInMB);
		EXPECT_EQ(entry.IsPSX, c.psx);
		EXPECT_EQ(entry.IsFormatted, c.formatted);
		EXPECT_EQ(entry.Filename.GetFullPath(), wxT("card.ps2")) << "a card of the folder by its bare name";
		EXPECT_TRUE(entry.DateModified.IsValid());
		EXPECT_TRUE(entry.DateCreated.IsValid());
	}
}

TEST(McdProbe, AnErasedCardOfTheManagerIsEightMegabytesUnformatted)
{
	TempDir dir("kv_probe");
	ASSERT_TRUE(CreateMemoryCardFile(Wx(dir / "new.ps2"), 8));
	McdListItem entry;
	// Starts as true so that the probe has to clear it, not merely leave it unset.
	entry.IsFormatted = true;
	ASSERT_TRUE(ProbeCardFile(entry, wxFileName(Wx(dir / "new.ps2")), wxDirName(Wx(dir.path()))));
	EXPECT_EQ(entry.SizeInMB, 8u);
	EXPECT_FALSE(entry.IsFormatted);
	EXPECT_FALSE(entry.IsPSX);
}

// Unlike a file that is too short, a folder or a missing file gives no console message. The stale
// flags are cleared, but the name is kept, so a slot still knows which card it was meant to hold.
TEST(McdProbe, RejectsFoldersAndMissingFilesSilently)
{
	TempDir dir("kv_probe");
	std::filesystem::create_directory(dir / "folder.ps2");
	for (const char* name : {"folder.ps2", "missing.ps2"})
	{
		McdListItem entry;
		entry.Filename = wxFileName(wxT("kept.ps2"));
		entry.IsPresent = true;
		entry.IsFormatted = true;
		ConsoleCapture console;
		EXPECT_FALSE(ProbeCardFile(entry, wxFileName(Wx(dir / name)), wxDirName(Wx(dir.path())))) << name;
		EXPECT_TRUE(console.texts().empty()) << name;
		EXPECT_FALSE(entry.IsPresent);
		EXPECT_FALSE(entry.IsFormatted);
		EXPECT_EQ(entry.Filename.GetFullName(), wxT("kept.ps2")) << "the name stays";
	}
}

TEST(McdProbe, ACardOutsideTheFolderKeepsItsFullPath)
{
	TempDir dir("kv_probe");
	std::filesystem::create_directory(dir / "cards");
	WriteCard(dir / "elsewhere.ps2", 540672, "");
	McdListItem entry;
	// The card folder passed in is the "cards" subfolder, so the file beside it counts as outside
	// and is not shortened to its bare name.
	ASSERT_TRUE(ProbeCardFile(entry, wxFileName(Wx(dir / "elsewhere.ps2")), wxDirName(Wx(dir / "cards"))));
	EXPECT_EQ(entry.Filename.GetFullPath(), Wx(dir / "elsewhere.ps2"));
}

TEST(McdProbe, ASecondProbeReadsTheReplacedFile)
{
	TempDir dir("kv_probe");
	const wxDirName folder(Wx(dir.path()));
	WriteCard(dir / "card.mcr", 131072, "MC");
	McdListItem entry;
	ASSERT_TRUE(ProbeCardFile(entry, wxFileName(Wx(dir / "card.mcr")), folder));
	EXPECT_TRUE(entry.IsPSX);

	// The same item is probed again after the file became 2 * 1081344 zero bytes. Each value from
	// the PS1 card must be replaced: not PS1, not formatted, 2 MB.
	WriteCard(dir / "card.mcr", 2 * 1081344, "");
	ASSERT_TRUE(ProbeCardFile(entry, wxFileName(Wx(dir / "card.mcr")), folder));
	EXPECT_FALSE(entry.IsPSX);
	EXPECT_FALSE(entry.IsFormatted);
	EXPECT_EQ(entry.SizeInMB, 2u);
}
