// Patches and cheats: line parsing and its errors, the table limits, loading
// from a database record, folders and archives, applying when the value
// differs, and the extended-code engine.

#include "system/Patch.h"

#include "system/GameDatabase.h"

#include "support/ConsoleCapture.h"
#include "support/FakePatchMemory.h"
#include "support/MemmapMachine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

using KvTest::FakePatchMemory;

namespace
{
	// Patches, cheats and the extended-code state are globals that outlive a test, so each test
	// here starts and ends with the same reset. Only patchCount goes back to 0 for patches; old
	// rows stay in patchTable, so a test must check the count before it reads a row.
	class PatchTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			patchCount = 0;
			PatchTable::ClearCheats();
			// A multi-line code or a skip leaves state behind for the lines after it. Without this
			// reset, the first extended line of the next test could be taken as the continuation
			// of an older code.
			extendedCodeState = ExtendedCodeState{};
		}
		void TearDown() override { SetUp(); }
	};

	// A temporary folder, removed with its files.
	struct TempFolder
	{
		std::string path;
		std::vector<std::string> files;
		TempFolder()
		{
			// mkdtemp writes the final name over the X characters, so this must be a writable
			// array and not a pointer to a literal.
			char name[] = "/tmp/kv_patch_XXXXXX";
			path = mkdtemp(name) ? name : "";
		}
		std::string Write(const std::string& name, const std::string& text)
		{
			const std::string full = path + "/" + name;
			// Binary mode keeps "\r\n" and "\n" exactly as the test gives them.
			FILE* f = std::fopen(full.c_str(), "wb");
			if (f)
			{
				std::fwrite(text.data(), 1, text.size(), f);
				std::fclose(f);
			}
			files.push_back(full);
			return full;
		}
		wxString Path() const { return wxString::FromUTF8(path.c_str()); }
		// The files go first, because rmdir removes only an empty folder. A test that creates a
		// file without Write must add its path to files itself.
		~TempFolder()
		{
			for (const std::string& f : files)
				std::remove(f.c_str());
			rmdir(path.c_str());
		}
	};

	// Builds an entry with enabled set to 1; a disabled one has to be spelled out as a PatchEntry,
	// as the apply test does.
	PatchEntry Entry(int type, int cpu, int place, uint32_t address, uint64_t data)
	{
		return PatchEntry{1, type, cpu, place, address, data};
	}
} // namespace

TEST_F(PatchTest, APatchLineBecomesAnEntry)
{
	ProcessPatchLine(L"patch=1,EE,00100000,word,0000000003E00008");
	ASSERT_EQ(patchCount, 1);
	const PatchEntry& e = patchTable[0];
	EXPECT_EQ(e.enabled, 1);
	EXPECT_EQ(e.place, 1);
	EXPECT_EQ(e.cpu, PatchCpuEE);
	EXPECT_EQ(e.address, 0x00100000u);
	EXPECT_EQ(e.type, PatchTypeWord);
	EXPECT_EQ((uint32_t)e.data, 0x03E00008u);

	// Blanks around the key, the equals sign and the commas are dropped, and the address is read
	// as hex without a prefix. The entry is appended, so it lands at index 1.
	ProcessPatchLine(L"  patch = 0 , IOP , 1F00 , extended , 12zz ");
	ASSERT_EQ(patchCount, 2);
	EXPECT_EQ(patchTable[1].cpu, PatchCpuIOP);
	EXPECT_EQ(patchTable[1].type, PatchTypeExtended);
	EXPECT_EQ(patchTable[1].address, 0x1F00u);
	EXPECT_EQ(patchTable[1].data, 0x12u) << "hex stops at the first other character";
}

TEST_F(PatchTest, ParseErrorsAreReportedOnTwoLinesAndTheLineIsSkipped)
{
	struct Case
	{
		const wchar_t* line;
		const wchar_t* first;
		const wchar_t* second;
	};
	// Each row gives the input and the two console texts expected for it. CPU names are
	// case-sensitive, so 'ee' fails where 'EE' works. A line with no equals sign is reported with
	// its text on both sides, "patch=patch", and counts as one parameter.
	const Case cases[] = {
		{L"patch=1,EE,00100000,word", L"(Patch) Error Parsing: patch=1,EE,00100000,word",
			L"Expected 5 data parameters; only found 4"},
		{L"patch=1,ee,00100000,word,1", L"(Patch) Error Parsing: patch=1,ee,00100000,word,1",
			L"Unrecognized CPU Target: 'ee'"},
		{L"patch=1,EE,00100000,dword,1", L"(Patch) Error Parsing: patch=1,EE,00100000,dword,1",
			L"Unrecognized Operand Size: 'dword'"},
		{L"patch", L"(Patch) Error Parsing: patch=patch", L"Expected 5 data parameters; only found 1"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.line);
		KvTest::ConsoleCapture console;
		ProcessPatchLine(c.line);
		EXPECT_EQ(patchCount, 0);
		const auto texts = console.texts();
		ASSERT_EQ(texts.size(), 2u);
		EXPECT_EQ(texts[0], c.first);
		// The text is compared without its outer blanks, and then must differ from the bare
		// message, which proves an indent without fixing its width.
		EXPECT_EQ(texts[1].Strip(wxString::both), c.second);
		EXPECT_NE(texts[1], c.second) << "indented";
	}
	KvTest::ConsoleCapture console;
	ProcessPatchLine(L"comment=hello there");
	ProcessPatchLine(L"// patch=1,EE,0,byte,1");
	ProcessPatchLine(L"Patch=1,EE,0,byte,1");
	// Comparing the whole list also proves that the "//" line and the capitalised "Patch" key
	// print nothing: three lines go in, one text comes out.
	EXPECT_EQ(console.texts(), std::vector<wxString>{L"comment: hello there"}) << "keys are exact";
	EXPECT_EQ(patchCount, 0);
}

TEST_F(PatchTest, FullTablesRefuseFurtherLinesWithAnError)
{
	// The overshoot differs on purpose, two lines for patches and one for cheats, so a message
	// sent for the wrong table would upset the counts. Each refused line reports on its own, and
	// the counter stays at its limit.
	KvTest::ConsoleCapture console;
	for (int i = 0; i < MaxPatches + 2; ++i)
		PatchTable::AddPatch(L"patch", L"0,EE,100000,byte,1");
	for (int i = 0; i < MaxCheats + 1; ++i)
		PatchTable::AddCheat(L"patch", L"0,EE,100000,byte,1");
	EXPECT_EQ(patchCount, MaxPatches);
	EXPECT_EQ(cheatCount, MaxCheats);
	EXPECT_EQ(console.countStartingWith(L"\tMaximum number of patches reached"), 2);
	EXPECT_EQ(console.countStartingWith(L"\tMaximum number of cheats reached"), 1);
}

TEST_F(PatchTest, TheDatabaseRecordsCrcBlockComesBeforeItsPlainBlock)
{
	GameRecord record;
	record.serial = L"SLUS-1";
	record.WriteString(L"[patches]", L"patch=0,EE,100000,byte,1\n");
	EXPECT_EQ(LoadPatchesFromGameDb(L"1234ABCD", record), 1) << "no CRC block: the plain one";
	// The header has blanks around the equals sign and a lower-case CRC, and still matches
	// "1234ABCD".
	record.WriteString(L"[patches = 1234abcd]", L"patch=0,EE,100000,byte,1\npatch=0,EE,100001,byte,2\n");
	EXPECT_EQ(LoadPatchesFromGameDb(L"1234ABCD", record), 2);
	// This shows that a load replaces the table. Had the two new lines been added behind the one
	// from the first load, index 1 would hold address 0x100000.
	EXPECT_EQ(patchTable[1].address, 0x100001u);
	EXPECT_EQ(LoadPatchesFromGameDb(L"", record), 1) << "no CRC: [patches]";

	GameRecord none;
	none.serial = L"SLUS-2";
	EXPECT_EQ(LoadPatchesFromGameDb(L"1234ABCD", none), 0);
	// The copy still holds both patch blocks, so the empty serial alone must bring the result down
	// to 0.
	GameRecord noSerial = record;
	noSerial.serial.clear();
	EXPECT_EQ(LoadPatchesFromGameDb(L"1234ABCD", noSerial), 0);
	// The load with the empty CRC left one entry, so a record that yields nothing must also empty
	// the table.
	EXPECT_EQ(patchCount, 0);
}

TEST_F(PatchTest, FolderFilesMatchTheCrcInAnyCase)
{
	TempFolder folder;
	folder.Write("1234abcd.tweno", "  // a comment\npatch=1,EE,00100000,word,1\n");
	// One file mixes "\r\n" and "\n" endings, and both lines must count. With the single patch of
	// the first file that makes 3; the other CRC and the .txt file add nothing.
	folder.Write("1234ABCD_ws.TWENO", "patch=1,EE,00100004,word,2\r\npatch=1,EE,00100008,word,3\n");
	folder.Write("FFFFFFFF.tweno", "patch=1,EE,0010000C,word,4\n");
	folder.Write("1234ABCD.txt", "patch=1,EE,00100010,word,5\n");
	KvTest::ConsoleCapture console;
	EXPECT_EQ(LoadPatchFilesFromFolder(L"1234ABCD", folder.Path(), L"cheats"), 3);
	EXPECT_EQ(cheatCount, 3);
	EXPECT_EQ(console.count(L"Found cheats file: '1234abcd.tweno'"), 1);
	EXPECT_EQ(console.count(L"Loaded 2 cheats from '1234ABCD_ws.TWENO'"), 1);
	EXPECT_EQ(console.count(L"Overall 3 cheats loaded", ConsoleColor::Green), 1);

	console.clear();
	// The last argument is only a label for the messages, as "cheats_ws" in the expected text
	// shows. A folder that can't be opened gives 0 and a red line.
	EXPECT_EQ(LoadPatchFilesFromFolder(L"1234ABCD", folder.Path() + L"/missing", L"cheats_ws"), 0);
	EXPECT_EQ(console.count(L"The cheats_ws folder ('" + folder.Path() + L"/missing') is inaccessible. Skipping...",
				  ConsoleColor::Red),
		1);
}

TEST_F(PatchTest, ArchiveEntriesMatchTheCrcAndTheExtensionInAnyCase)
{
	TempFolder folder;
	const std::string path = folder.path + "/cheats.zip";
	// The archive isn't made through Write, so its path is listed here for the destructor to
	// remove.
	folder.files.push_back(path);
	{
		// The inner block closes the archive before it is read: zip is destroyed first and writes
		// the central directory, then out closes the file. Without that directory a reader can't
		// list the entries.
		wxFFileOutputStream out(wxString::FromUTF8(path.c_str()));
		wxZipOutputStream zip(out);
		const std::pair<const char*, const char*> entries[] = {
			{"1234abcd.Tweno", "patch=1,EE,00100000,word,1\n"},
			{"1234ABCD-extra.tweno", "patch=1,EE,00100004,word,2\n"},
			{"99999999.tweno", "patch=1,EE,00100008,word,3\n"},
			{"1234ABCD.txt", "patch=1,EE,0010000C,word,4\n"},
		};
		for (const auto& e : entries)
		{
			zip.PutNextEntry(e.first);
			zip.Write(e.second, std::strlen(e.second));
		}
	}
	KvTest::ConsoleCapture console;
	EXPECT_EQ(LoadPatchFileFromArchive(L"1234ABCD", wxString::FromUTF8(path.c_str())), 2);
	EXPECT_EQ(console.countStartingWith(L"Loading patch '1234abcd.Tweno' from archive '"), 1);
	EXPECT_EQ(LoadPatchFileFromArchive(L"1234ABCD", L"/nonexistent.zip"), 0);
}

TEST_F(PatchTest, EntriesApplyAtTheirPlaceOnlyWhenTheValueDiffers)
{
	FakePatchMemory ee(0x100000, 0x100), iop(0x1000, 0x100);
	// Values are cut to the operand size. The byte 0x1FF at 0x100010 stores FF, and the short
	// 0xABCD1234 at 0x100012 stores 1234, so the little-endian word at 0x100010 reads 0x123400FF.
	const PatchEntry table[] = {
		Entry(PatchTypeWord, PatchCpuEE, 1, 0x100000, 0x0000000003E00008ull),
		Entry(PatchTypeByte, PatchCpuEE, 1, 0x100010, 0x1FF),
		Entry(PatchTypeShort, PatchCpuEE, 1, 0x100012, 0xABCD1234),
		Entry(PatchTypeDouble, PatchCpuEE, 1, 0x100020, 0x1122334455667788ull),
		Entry(PatchTypeWord, PatchCpuEE, 0, 0x100030, 7),
		Entry(PatchTypeWord, PatchCpuIOP, 1, 0x1000, 9),
		Entry(PatchTypeDouble, PatchCpuIOP, 1, 0x1010, 9),
		Entry(PatchTypeWord, PatchCpuEE, 1, 0x200000, 5),
		PatchEntry{0, PatchTypeWord, PatchCpuEE, 1, 0x100040, 6},
	};
	ApplyPatchEntries(table, 9, 1, ee, iop);
	EXPECT_EQ(ee.Word(0x100000), 0x03E00008u);
	EXPECT_EQ(ee.bytes[0x10], 0xFF);
	EXPECT_EQ(ee.Word(0x100010), 0x123400FFu);
	EXPECT_EQ(ee.Word(0x100020), 0x55667788u);
	EXPECT_EQ(ee.Word(0x100024), 0x11223344u);
	EXPECT_EQ(ee.Word(0x100030), 0u) << "place 0 waits for game start";
	EXPECT_EQ(ee.Word(0x100040), 0u) << "a disabled entry";
	EXPECT_EQ(iop.Word(0x1000), 9u);
	EXPECT_EQ(iop.Word(0x1010), 0u) << "IOP doubles do nothing";
	// The four writes are the word, byte, short and double for the EE at place 1; the double
	// counts as one write of 8 bytes.
	EXPECT_EQ(ee.writes, 4);
	EXPECT_EQ(ee.refused, 1) << "the address outside memory is only read, never written";

	ee.refused = 0;
	ApplyPatchEntries(table, 9, 1, ee, iop);
	// This also holds the comparison to the operand size: if the stored FF were compared with the
	// full 0x1FF, the byte would be written on every pass.
	EXPECT_EQ(ee.writes, 4) << "nothing differs any more";
	// Undoing one value by hand must bring back exactly one write, so SetWord itself isn't counted
	// in writes.
	ee.SetWord(0x100000, 0);
	ApplyPatchEntries(table, 9, 1, ee, iop);
	EXPECT_EQ(ee.writes, 5);
}

TEST_F(PatchTest, TheExtendedCodeEngine)
{
	using Line = std::pair<uint32_t, uint32_t>; // A, D
	// One code, run line by line on fresh memory. For example, the 30-commands start from
	// 0x00010010: the low byte goes 10, 15, 14 and the upper halfword 0001, 0101, 0100, which
	// gives 0x01000014.
	struct Case
	{
		const char* name;
		std::vector<std::pair<uint32_t, uint32_t>> setup; // address, word
		std::vector<Line> lines;
		// Words expected to be 0 matter as much as the others: they show that a skipped line, an
		// unknown command or a bad pointer wrote nothing.
		std::vector<std::pair<uint32_t, uint32_t>> expect; // address, word
	};
	// In the 4-command, 0x00030001 means three words, one word apart; the next line starts at 5
	// and adds 2. In the two-level pointer, the word at 0x100000 gives 0x100020, plus 8 is
	// 0x100028, which holds 0x100080, plus 0x10 is 0x100090. The D-command with 0x00101234 counts
	// as equal to 0x1234, so only the low halfword is compared.
	const Case cases[] = {
		{"byte, halfword and word writes", {{0x100000, 0xFFFFFFFF}},
			{{0x00100000, 0x12}, {0x10100002, 0x3456}, {0x20100004, 0x89ABCDEF}, {0xF0100008, 1}},
			{{0x100000, 0x3456FF12}, {0x100004, 0x89ABCDEF}, {0x100008, 0}}},
		{"30-commands add and subtract at D", {{0x100000, 0x00010010}},
			{{0x30000005, 0x100000}, {0x30100001, 0x100000}, {0x30200100, 0x100002}, {0x30300001, 0x100002}},
			{{0x100000, 0x01000014}}},
		{"3040 and 3050 take a second line", {{0x100000, 100}, {0x100004, 100}},
			{{0x30400000, 0x100000}, {7, 0}, {0x30500000, 0x100004}, {8, 0}}, {{0x100000, 107}, {0x100004, 92}}},
		{"the 4-command writes 5, 7 and 9", {}, {{0x40100000, 0x00030001}, {0x00000005, 0x00000002}},
			{{0x100000, 5}, {0x100004, 7}, {0x100008, 9}, {0x10000C, 0}}},
		{"the 5-command copies bytes", {{0x100000, 0x44332211}}, {{0x50100000, 3}, {0, 0x100010}},
			{{0x100010, 0x00332211}}},
		{"7-commands or, and and xor", {{0x100000, 0x0000F0F0}, {0x100004, 0xFFFF}},
			{{0x70100000, 0x0000000F}, {0x70100002, 0x00100F00}, {0x70100004, 0x002000F0}, {0x70100004, 0x0050FFFF},
				{0x70100007, 0x00400055}, {0x70100000, 0x00600000}},
			{{0x100000, 0x0F00F0FF}, {0x100004, 0x5500000F}}},
		{"a differing D-command skips the next line", {{0x100000, 0x1234}},
			{{0xD0100000, 0x00001111}, {0x20100004, 1}, {0x20100008, 2}}, {{0x100004, 0}, {0x100008, 2}}},
		{"an equal D-command skips nothing", {{0x100000, 0x1234}}, {{0xD0100000, 0x00101234}, {0x20100004, 1}},
			{{0x100004, 1}}},
		{"an E-command skips nnn lines", {{0x100000, 0x1234}},
			{{0xE0031111, 0x00100000}, {0x20100004, 1}, {0x20100008, 1}, {0x2010000C, 1}, {0x20100010, 1}},
			{{0x100004, 0}, {0x100008, 0}, {0x10000C, 0}, {0x100010, 1}}},
		{"a one-level pointer write", {{0x100000, 0x100040}}, {{0x60100000, 0}, {0x00000004, 0xAB}},
			{{0x100044, 0xAB}}},
		{"the two-level pointer follows both pointers", {{0x100000, 0x100020}, {0x100028, 0x100080}},
			{{0x60100000, 0xCAFEF00D}, {0x00020002, 0x00000008}, {0x00000010, 0x00000000}},
			{{0x100090, 0xCAFEF00D}}},
		{"an invalid pointer writes nothing", {{0x100000, 0x3}}, {{0x60100000, 0}, {0x00000004, 0xAB}},
			{{0x100004, 0}, {0x100007, 0}}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The fixture resets once per test, not per row, so the state is cleared here to keep one
		// code from running into the next.
		SetUp();
		FakePatchMemory ee(0x100000, 0x100);
		for (const auto& w : c.setup)
			ee.SetWord(w.first, w.second);
		// Each line is a call of its own; what a code still needs from its next line travels
		// between calls in extendedCodeState.
		for (const Line& line : c.lines)
			RunExtendedCode(Entry(PatchTypeExtended, PatchCpuEE, 1, line.first, line.second), ee);
		for (const auto& w : c.expect)
			EXPECT_EQ(ee.Word(w.first), w.second) << std::hex << w.first;
		// A finished code has used up its continuation lines and its skips, even when its pointer
		// was invalid.
		EXPECT_EQ(extendedCodeState.pending, 0u);
		EXPECT_EQ(extendedCodeState.skipCount, 0u);
	}
}

TEST_F(PatchTest, AMultiLineCodeGoesOnInTheNextApply)
{
	FakePatchMemory ee(0x100000, 0x100), iop(0, 4);
	const PatchEntry first = Entry(PatchTypeExtended, PatchCpuEE, 1, 0x40100000, 0x00020001);
	const PatchEntry second = Entry(PatchTypeExtended, PatchCpuEE, 1, 0x11, 0);
	// The two lines of one 4-command go into separate calls, so the pending state must outlive a
	// call. The code asks for two words, and the check on the second one, at 0x100004, shows that
	// the count was kept too.
	ApplyPatchEntries(&first, 1, 1, ee, iop);
	EXPECT_EQ(extendedCodeState.pending, 0x4000u);
	ApplyPatchEntries(&second, 1, 1, ee, iop);
	EXPECT_EQ(ee.Word(0x100004), 0x11u);
}

TEST_F(PatchTest, CodesOutsideMemoryAndHugeCopiesStayBounded)
{
	FakePatchMemory ee(0x100000, 0x100);
	// The copy's target, 0x1000F0, has only 16 bytes left before memory ends at 0x100100. In the
	// 4-command, a step of 0xFFFF words is 0x3FFFC bytes, so the second write would already land
	// at 0x13FFFC.
	const std::vector<std::pair<uint32_t, uint32_t>> lines = {
		{0x2FFFFFFC, 1},          // a word past the top of the space
		{0x50100000, 0xFFFFFFFF}, // a copy of 4 GB that runs out of memory at once
		{0, 0x1000F0},
		{0x40100000, 0xFFFFFFFF}, // 65535 words with a step that leaves memory
		{0, 0},
		{0x6FFFFFFF, 1}, {0x0002FFFF, 0xFFFFFFFF}, // pointer chain through unmapped words
	};
	for (const auto& line : lines)
		RunExtendedCode(Entry(PatchTypeExtended, PatchCpuEE, 1, line.first, line.second), ee);
	EXPECT_GT(ee.refused, 0);
	EXPECT_EQ(extendedCodeState.pending, 0u) << "an invalid pointer leaves nothing pending";
}

TEST_F(PatchTest, EeMemoryIsReachedThroughTheMemoryMapOnly)
{
	MemmapTest::Machine::Get().Reset();
	MemmapTest::TlbMissRecorder misses;
	KvTest::ConsoleCapture console;
	PatchMemory& ee = EePatchMemory();
	ASSERT_TRUE(ee.Write(0x00100000, 4, 0x12345678));
	EXPECT_EQ(vtlbRead32(0x00100000), 0x12345678u);
	// Starts at 1 so that the 0 checked below must have been stored by the failed read.
	uint64_t value = 1;
	EXPECT_FALSE(ee.Read(0x7FFFF000, 4, value)) << "an unmapped page";
	EXPECT_EQ(value, 0u);
	EXPECT_FALSE(ee.Write(0x7FFFF000, 4, 1));
	EXPECT_TRUE(misses.misses.empty()) << "no guest TLB miss for a patch";
	// Two messages: one for the refused read and one for the refused write.
	EXPECT_EQ(console.countStartingWith(L"(Patch) Address 7FFFF000 is outside the EE memory map"), 2);

	PatchMemory& iop = IopPatchMemory();
	ASSERT_TRUE(iop.Write(0x1000, 2, 0xBEEF));
	EXPECT_TRUE(iop.Read(0x1000, 2, value));
	EXPECT_EQ(value, 0xBEEFu);
	EXPECT_FALSE(iop.Write(0x1000, 8, 0)) << "IOP patches are at most words";
}
