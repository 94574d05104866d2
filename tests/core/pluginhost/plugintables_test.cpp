#include "cdvd/CdvdSource.h"
#include "pluginhost/PluginDefaults.h"
#include "pluginhost/PluginTables.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
	using KvTest::ConsoleCapture;

	// Resumes one character after each hit, so overlapping matches count too: "aa" occurs twice in
	// "aaa".
	size_t CountOf(const wxString& text, const wxString& what)
	{
		size_t count = 0;
		for (size_t at = text.find(what); at != wxString::npos; at = text.find(what, at + 1))
			++count;
		return count;
	}
} // namespace

// --------------------------------------------------------------------------------------
//  PluginInfoTable and version words
// --------------------------------------------------------------------------------------
TEST(PluginInfoTable, RowsInLoopOrderThenTheMemoryCard)
{
	struct Row
	{
		const char* name;
		int id;
		uint32_t bit;
		uint32_t api;
	};
	// Position and id run together, but the type bits do not: DEV9 comes last and has 0x10, below
	// the bits of USB and FW.
	const Row rows[] = {
		{"GS", 0, 0x01, 6},
		{"PAD", 1, 0x02, 2},
		{"SPU2", 2, 0x04, 5},
		{"CDVD", 3, 0x08, 5},
		{"USB", 4, 0x20, 3},
		{"FW", 5, 0x40, 2},
		{"DEV9", 6, 0x10, 3},
	};
	for (size_t i = 0; i < 7; ++i)
	{
		SCOPED_TRACE(rows[i].name);
		const PluginInfo& info = PluginInfoTable[i];
		// Stops the test here, since a null name must not reach the string comparisons below.
		ASSERT_NE(info.shortname, nullptr);
		EXPECT_STREQ(info.shortname, rows[i].name);
		EXPECT_EQ(info.id, rows[i].id);
		EXPECT_EQ(info.typemask, rows[i].bit);
		EXPECT_EQ(info.version, rows[i].api);
		EXPECT_EQ(info.GetShortname(), wxString(rows[i].name));
		// Compares addresses, so the lookup has to return the table's own row and not an equal
		// copy.
		EXPECT_EQ(FindPluginInfo(rows[i].id), &info);
	}
	// Row 7 has no name and ends loops over the loadable types. The memory card row behind it is
	// therefore not visited by such loops and has to be reached by its id.
	EXPECT_EQ(PluginInfoTable[7].shortname, nullptr);
	EXPECT_STREQ(PluginInfoTable[8].shortname, "Mcd");
	EXPECT_EQ(PluginInfoTable[8].id, 8);

	EXPECT_EQ(FindPluginInfo(8), &PluginInfoTable[8]);
	// Id 7 falls on the row without a name, so it must be rejected even though it lies inside the
	// table.
	for (int id : {-1, 7, 9, 1000})
		EXPECT_EQ(FindPluginInfo(id), nullptr) << id;
	EXPECT_EQ(GetPluginShortName(8), L"Mcd");
	EXPECT_EQ(GetPluginShortName(7), L"Unknown");
}

// From the top byte down, the word holds the third version number, the API version, the first
// number and the second. 0x03060102 is therefore API 6 and version 1.2.3. The bytes are unsigned,
// so 0xFF, 0xFE and 0xFD print as 255, 254 and 253.
TEST(PluginVersionWord, DecodesApiAndVersionText)
{
	EXPECT_EQ(GetPluginApiVersion(0x03060102), 6u);
	EXPECT_EQ(FormatPluginVersion(0x03060102), L"1.2.3");
	EXPECT_EQ(FormatPluginVersion(0xFF05FEFD), L"254.253.255");
	EXPECT_EQ(FormatPluginVersion(0x00050000), L"0.0.0"); // the API byte is never shown
	EXPECT_EQ(MakePluginVersionWord(6, 1, 2, 3), 0x03060102u);

	// Byte 2 = 5 is the SPU2 and CDVD API and no other.
	std::set<std::string> accepted;
	for (const PluginInfo* info = PluginInfoTable; info->shortname != nullptr; ++info)
		if (IsPluginApiVersionAccepted(*info, 0x01050203))
			accepted.insert(info->shortname);
	EXPECT_EQ(accepted, (std::set<std::string>{"SPU2", "CDVD"}));
}

TEST(PluginBindingTables, NamesBelongToTheirTypeAndAreUnique)
{
	const char* const commonSuffixes[] = {
		"init", "close", "shutdown", "keyEvent", "setSettingsDir", "setLogDir", "freeze", "test", "configure", "about"};
	size_t n = 0;
	for (const CommonApiBinding* b = CommonApiBindings; b->suffix != nullptr; ++b, ++n)
	{
		// Keeps n inside commonSuffixes, which has ten entries, if the table should ever grow.
		ASSERT_LT(n, 10u);
		EXPECT_STREQ(b->suffix, commonSuffixes[n]);
		// Only the lifecycle functions have no stand-in.
		EXPECT_EQ(b->Default == nullptr, n < 3) << b->suffix;
	}
	EXPECT_EQ(n, 10u);

	for (int id = 0; id < PluginId_Count; ++id)
	{
		const std::string prefix = PluginInfoTable[id].shortname;
		SCOPED_TRACE(prefix);
		// Shared by the required and the optional loop, so a name may not appear twice in one
		// table, nor once in each.
		std::set<std::string> seen;
		for (const PluginApiBinding* b = PluginApiBindings[id]; b->name != nullptr; ++b)
		{
			EXPECT_EQ(std::string(b->name).compare(0, prefix.size(), prefix), 0) << b->name;
			EXPECT_TRUE(seen.insert(b->name).second) << b->name;
		}
		size_t optional = 0;
		for (const PluginApiOptionalBinding* b = PluginApiOptionalBindings[id]; b->name != nullptr; ++b, ++optional)
		{
			EXPECT_EQ(std::string(b->name).compare(0, prefix.size(), prefix), 0) << b->name;
			EXPECT_TRUE(seen.insert(b->name).second) << b->name;
		}
		if (id == PluginId_CDVD || id == PluginId_FW || id == PluginId_DEV9)
		{
			EXPECT_EQ(optional, 0u);
		}
	}
}

// CDVDreadSector and its neighbours are other names for members of cdvdPluginSource, not copies of
// them. Storing through the name must show in the table, and the addresses must be equal. The
// entire table is saved and put back because the test writes to the live one.
TEST(PluginBindingTables, CdvdPointersAreThePluginDiscSource)
{
	const CdvdSourceTable saved = cdvdPluginSource;
	CDVDreadSector = PluginDefaults::CDVDreadSector;
	EXPECT_EQ(cdvdPluginSource.readSector, &PluginDefaults::CDVDreadSector);
	EXPECT_EQ(&CDVDclose, &cdvdPluginSource.close);
	EXPECT_EQ(&CDVDgetDualInfo, &cdvdPluginSource.getDualInfo);
	cdvdPluginSource = saved;
}

// --------------------------------------------------------------------------------------
//  Defaults
// --------------------------------------------------------------------------------------
TEST(PluginDefaults, FreezeReportsNoState)
{
	uint8_t byte = 0;
	for (int32_t mode : {FreezeMode_Load, FreezeMode_Save, FreezeMode_Size})
	{
		FreezeData data = {77, &byte};
		EXPECT_EQ(PluginDefaults::Freeze(mode, &data), 0) << mode;
		// Only a size request writes to the record, setting it to 0. Loading and saving leave the
		// 77 alone.
		EXPECT_EQ(data.size, mode == FreezeMode_Size ? 0 : 77) << mode;
	}
	EXPECT_EQ(PluginDefaults::Test(), 0);
}

TEST(PluginDefaults, TitleInfoIsExactlyGS)
{
	char title[128];
	std::memset(title, 'x', sizeof(title));
	PluginDefaults::GSgetTitleInfo2(title, sizeof(title));
	EXPECT_STREQ(title, "GS");
	// "GS" and its terminator take three bytes, so the filler at index 3 shows that nothing more
	// was written, not even padding up to the given size.
	EXPECT_EQ(title[3], 'x');

	// A buffer too small for the text gets an empty one, nothing beyond its end.
	std::memset(title, 'x', sizeof(title));
	// Two bytes cannot hold the text and its terminator, so only an empty string is written and
	// not a shortened "G".
	PluginDefaults::GSgetTitleInfo2(title, 2);
	EXPECT_EQ(title[0], 0);
	EXPECT_EQ(title[1], 'x');
}

namespace
{
	// Filled by the two recording functions below. It outlives each test, so a test clears it
	// before making its call.
	std::vector<std::string> s_calls;

	void KV_PLUGIN_CALL RecordTransfer2(const uint32_t* mem, uint32_t qwc)
	{
		// Records the address as a number, so the test can tell whether the same buffer was passed
		// on and not just equal contents.
		s_calls.push_back("transfer2 " + std::to_string(reinterpret_cast<uintptr_t>(mem)) + " " + std::to_string(qwc));
	}

	void KV_PLUGIN_CALL RecordSpu2Write(uint32_t addr, uint16_t value)
	{
		char line[64];
		std::snprintf(line, sizeof(line), "write %08x %04x", addr, value);
		s_calls.push_back(line);
	}

	// The count goes into the low half of the first element and the high half of the second, so
	// swapped or repeated elements are noticed.
	uint64_t s_fifoCount = 0;
	void KV_PLUGIN_CALL CountingReadFifo(uint64_t* mem)
	{
		++s_fifoCount;
		mem[0] = s_fifoCount;
		mem[1] = s_fifoCount << 32;
	}
} // namespace

TEST(PluginDefaults, GifTransferForwardsUnchanged)
{
	s_calls.clear();
	const GSgifTransfer2Fn saved = GSgifTransfer2;
	GSgifTransfer2 = RecordTransfer2;
	const uint32_t packet[8] = {};
	PluginDefaults::GSgifTransfer(packet, 2);
	// Restored before the checks, because a failing ASSERT leaves the test at once and would
	// otherwise leave the recorder in place for later tests.
	GSgifTransfer2 = saved;
	ASSERT_EQ(s_calls.size(), 1u);
	EXPECT_EQ(s_calls[0], "transfer2 " + std::to_string(reinterpret_cast<uintptr_t>(packet)) + " 2");
}

TEST(PluginDefaults, Spu2ResetWritesBothCoreControlRegisters)
{
	s_calls.clear();
	const SPU2writeFn saved = SPU2write;
	SPU2write = RecordSpu2Write;
	PluginDefaults::SPU2reset();
	SPU2write = saved;
	EXPECT_EQ(s_calls, (std::vector<std::string>{"write 1f90019a 8000", "write 1f90059a 8000"}));
}

TEST(PluginDefaults, ReadFifo2StepsOneQuadwordPerRead)
{
	const GSreadFIFOFn saved = GSreadFIFO;
	GSreadFIFO = CountingReadFifo;
	s_fifoCount = 0;
	// Room for four quadwords while only three are read; the last one keeps its filler and shows
	// an overrun.
	uint64_t fifo[8];
	std::memset(fifo, 0xAB, sizeof(fifo));
	PluginDefaults::GSreadFIFO2(fifo, 3);
	GSreadFIFO = saved;

	for (uint64_t q = 0; q < 3; ++q)
	{
		EXPECT_EQ(fifo[2 * q], q + 1) << q;
		EXPECT_EQ(fifo[2 * q + 1], (q + 1) << 32) << q;
	}
	EXPECT_EQ(fifo[6], 0xABABABABABABABABull); // nothing past the count
}

TEST(PluginDefaults, ReadFifo2WithoutAnyReaderZeroFillsAndWarnsOnce)
{
	const GSreadFIFOFn saved = GSreadFIFO;
	GSreadFIFO = nullptr;
	ConsoleCapture console;

	uint64_t fifo[6];
	// The second round refills the buffer, so the zeros must be written again even though the
	// warning is not repeated.
	for (int round = 0; round < 2; ++round)
	{
		std::memset(fifo, 0xAB, sizeof(fifo));
		PluginDefaults::GSreadFIFO2(fifo, 2);
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(fifo[i], 0u) << i;
		EXPECT_EQ(fifo[4], 0xABABABABABABABABull);
	}
	// Counts of zero and below must do nothing. Taken as unsigned, -5 would run far past the end
	// of the array.
	PluginDefaults::GSreadFIFO2(fifo, 0);
	PluginDefaults::GSreadFIFO2(fifo, -5);
	EXPECT_EQ(fifo[0], 0u);
	GSreadFIFO = saved;

	EXPECT_EQ(CountOf(console.text(), L"neither GSreadFIFO2 nor GSreadFIFO"), 1u) << console.text();
}

TEST(PluginDefaults, PrintfWritesOneLineOfPlainText)
{
	ConsoleCapture console;
	// The %s argument contains a "%s" of its own, so the finished text must be printed as it is
	// and not used as a format again. The newline is added by the function.
	PluginDefaults::GSprintf(10, "GS: %d frames, %s", 42, "100%s done");
	EXPECT_EQ(console.text(), L"GS: 42 frames, 100%s done\n");
}

TEST(PluginDefaults, NoSlotsAndNoMultitap)
{
	for (uint8_t port : {1, 2})
		for (uint8_t slot : {1, 2, 3, 4})
			EXPECT_EQ(PluginDefaults::PADsetSlot(port, slot), 0);
	EXPECT_EQ(PluginDefaults::PADqueryMtap(1), 0);
}

// --------------------------------------------------------------------------------------
//  CDVD defaults over a fake disc source
// --------------------------------------------------------------------------------------
namespace
{
	// What the fake source functions answer with, set by each test, and the list of reads they
	// received.
	struct FakeDisc
	{
		int32_t readResult = 0;
		bool hasBuffer = true;
		int32_t tocResult = 0;
		uint8_t toc[CdvdTocSize] = {};
		uint8_t sector[2352];
		std::vector<std::pair<uint32_t, int32_t>> reads;
	};
	// The source functions are plain pointers with no context argument, so the running test's disc
	// is made known to them here.
	FakeDisc* s_disc = nullptr;

	int32_t KV_PLUGIN_CALL FakeReadTrack(uint32_t lsn, int32_t mode)
	{
		s_disc->reads.push_back({lsn, mode});
		return s_disc->readResult;
	}
	uint8_t* KV_PLUGIN_CALL FakeGetBuffer() { return s_disc->hasBuffer ? s_disc->sector : nullptr; }
	int32_t KV_PLUGIN_CALL FakeGetTOC(void* toc)
	{
		std::memcpy(toc, s_disc->toc, CdvdTocSize);
		return s_disc->tocResult;
	}

	class CdvdDefaults : public ::testing::Test
	{
	protected:
		FakeDisc disc;
		CdvdSourceTable source = {};
		CdvdSourceTable* savedSource = nullptr;

		void SetUp() override
		{
			s_disc = &disc;
			// Neighbouring bytes differ by 7, giving 1, 8, 15 and so on, which repeats only after
			// 256 bytes. A copy that starts at a slightly wrong offset does not compare equal.
			for (size_t i = 0; i < sizeof(disc.sector); ++i)
				disc.sector[i] = static_cast<uint8_t>(i * 7 + 1);
			source.readTrack = FakeReadTrack;
			source.getBuffer = FakeGetBuffer;
			source.getTOC = FakeGetTOC;
			source.getBuffer2 = PluginDefaults::CDVDgetBuffer2;
			savedSource = cdvdCurrentSource;
			cdvdCurrentSource = &source;
			cdvdBlockSize = 2048;
			cdvdLastSector = 0;
		}
		void TearDown() override
		{
			cdvdCurrentSource = savedSource;
			s_disc = nullptr;
		}
	};
} // namespace

TEST_F(CdvdDefaults, ReadSectorSetsBlockSizeByModeAndCopiesThatMuch)
{
	struct Case
	{
		int32_t mode;
		uint32_t blockSize;
	};
	// The order of the rows matters. Unknown modes keep the size left by the row before: mode 4
	// keeps 2048 and mode -1 keeps 2340, so neither can be mistaken for a fixed fallback.
	const Case cases[] = {{0, 2352}, {1, 2340}, {2, 2328}, {3, 2048}, {4, 2048} /* unchanged */, {1, 2340}, {-1, 2340}};
	uint32_t lsn = 100;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.mode);
		// Larger than the biggest block of 2352 bytes, so the guard byte right behind the copied
		// data always lies inside the array.
		uint8_t dest[2400];
		std::memset(dest, 0xEE, sizeof(dest));
		EXPECT_EQ(PluginDefaults::CDVDreadSector(dest, lsn, c.mode), 0);
		EXPECT_EQ(cdvdBlockSize, c.blockSize);
		EXPECT_EQ(cdvdLastSector, lsn);
		EXPECT_EQ(disc.reads.back(), std::make_pair(lsn, c.mode));
		EXPECT_EQ(std::memcmp(dest, disc.sector, c.blockSize), 0);
		EXPECT_EQ(dest[c.blockSize], 0xEE);
		++lsn;
	}
}

TEST_F(CdvdDefaults, FailedReadsChangeNothing)
{
	// The source's own error code is not passed on: -3 comes back as -1, while a missing buffer
	// gives -2.
	disc.readResult = -3;
	uint8_t dest[16];
	EXPECT_EQ(PluginDefaults::CDVDreadSector(dest, 55, 0), -1);
	EXPECT_EQ(cdvdBlockSize, 2048u);
	EXPECT_EQ(cdvdLastSector, 0u);

	disc.readResult = 0;
	disc.hasBuffer = false;
	EXPECT_EQ(PluginDefaults::CDVDgetBuffer2(dest), -2);
	EXPECT_EQ(PluginDefaults::CDVDreadSector(dest, 56, 3), -2);

	// No source at all: errors, not a crash.
	cdvdCurrentSource = nullptr;
	int32_t type = 9;
	uint32_t start = 9;
	EXPECT_EQ(PluginDefaults::CDVDreadSector(dest, 1, 0), -1);
	EXPECT_EQ(PluginDefaults::CDVDgetBuffer2(dest), -2);
	EXPECT_EQ(PluginDefaults::CDVDgetDualInfo(&type, &start), 0);
	EXPECT_EQ(type, 9);
}

TEST_F(CdvdDefaults, DualInfoFromTheTableOfContents)
{
	struct Case
	{
		uint8_t layers; // byte 14
		int32_t kind;
		uint32_t start;
	};
	// Bytes 21-23 hold 0x031234, bytes 25-27 hold 0x040000.
	const Case cases[] = {
		{0x00, 0, 0x1235},
		{0x10, 0, 0x1235},
		{0x20, 1, 0x1235},
		{0x40, 1, 0x1235},
		{0x30, 2, 0x10001},
		{0x70, 2, 0x10001},
	};
	// The layer's start is the three-byte number minus 0x30000 plus 1: 0x031234 gives 0x1235 and
	// 0x040000 gives 0x10001. Bits 0x60 of byte 14 decide whether there is a second layer, and bit
	// 0x10 then chooses kind 2 over kind 1. Only kind 2 takes its start from bytes 25 to 27.
	disc.toc[21] = 0x03, disc.toc[22] = 0x12, disc.toc[23] = 0x34;
	disc.toc[25] = 0x04, disc.toc[26] = 0x00, disc.toc[27] = 0x00;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(int(c.layers));
		disc.toc[14] = c.layers;
		int32_t kind = -7;
		uint32_t start = 0;
		EXPECT_EQ(PluginDefaults::CDVDgetDualInfo(&kind, &start), 1);
		EXPECT_EQ(kind, c.kind);
		EXPECT_EQ(start, c.start);
	}

	// When the table of contents cannot be read, the result is 0 and both outputs keep the
	// caller's values.
	disc.tocResult = -1;
	int32_t kind = -7;
	uint32_t start = 5;
	EXPECT_EQ(PluginDefaults::CDVDgetDualInfo(&kind, &start), 0);
	EXPECT_EQ(kind, -7);
	EXPECT_EQ(start, 5u);
}
