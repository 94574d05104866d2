/*
 * Dumps are built byte by byte in memory, written to a temporary folder and opened, either
 * directly by BlockdumpImageReader or through isoFile. A dump is a 16-byte header followed by
 * records, each a 32-bit LSN and one block of data. The tests compare what is read back with the
 * image the records were cut from, and check that unusable headers are refused.
 */
#include "cdvd/BlockdumpImageReader.h"
#include "cdvd/IsoFile.h"

#include "support/ConsoleCapture.h"
#include "support/DiscImageFiles.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	// Lowest byte first: 2048 becomes 00 08 00 00.
	void Put32(std::vector<uint8_t>& out, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			out.push_back(uint8_t(v >> (8 * i)));
	}

	std::vector<uint8_t> DumpHeader(uint32_t blockSize, uint32_t blocks, uint32_t blockOffset)
	{
		std::vector<uint8_t> out = {'B', 'D', 'V', '2'};
		Put32(out, blockSize);
		Put32(out, blocks);
		Put32(out, blockOffset);
		return out;
	}

	// Block n of the 2048-byte image, as the record data of a dump.
	std::vector<uint8_t> Block(const std::vector<uint8_t>& image, uint32_t lsn, uint32_t blockSize)
	{
		// The image must hold at least lsn + 1 blocks. Widening to size_t before the product keeps
		// it out of 32-bit arithmetic.
		return std::vector<uint8_t>(image.begin() + size_t(lsn) * blockSize, image.begin() + size_t(lsn + 1) * blockSize);
	}

	void AddRecord(std::vector<uint8_t>& dump, uint32_t lsn, const std::vector<uint8_t>& data)
	{
		Put32(dump, lsn);
		dump.insert(dump.end(), data.begin(), data.end());
	}

	TEST(BlockdumpImageReader, RecordsInAnyOrderWithADuplicateAndAGap)
	{
		TempFolder folder;
		const std::vector<uint8_t> image = MakeImage({2048, 0, 24}, 40);
		std::vector<uint8_t> dump = DumpHeader(2048, 40, 24);
		// The decrement inside the condition visits 39 down to 0 without the unsigned counter
		// ending the loop late.
		for (uint32_t lsn = 40; lsn-- > 0;)
			if (lsn != 30)
				AddRecord(dump, lsn, Block(image, lsn, 2048));
		AddRecord(dump, 5, std::vector<uint8_t>(2048, 0xDD)); // a second record of 5: not read
		// 100 bytes are less than the 2052 of a full record.
		dump.resize(dump.size() + 100);                       // a partial record at the end

		ConsoleCapture console;
		isoFile iso;
		ASSERT_TRUE(iso.Open(wxString::FromUTF8(folder.Write("game.dump", dump))));
		EXPECT_EQ(40u, iso.GetBlockCount());
		EXPECT_EQ(ISOTYPE_CD, iso.GetType());
		EXPECT_EQ(1u, iso.GetReadAheadCount());
		// 39 distinct blocks plus the second record of 5; the partial one is not counted.
		EXPECT_EQ(40u, static_cast<BlockdumpImageReader*>(iso.GetReader())->GetRecordCount());

		std::vector<uint8_t> sector(2048);
		for (uint32_t lsn : {0u, 5u, 16u, 29u, 39u})
		{
			iso.ReadTrack(lsn);
			ASSERT_EQ(0, iso.GetBuffer(sector.data(), 3)) << lsn;
			EXPECT_EQ(Block(image, lsn, 2048), sector) << lsn;
		}
		// The missing block shows up when the buffer is fetched, with one console line.
		iso.ReadTrack(30);
		EXPECT_EQ(-1, iso.GetBuffer(sector.data(), 3));
		EXPECT_EQ(1, console.count(L"Block 30 not found in dump"));
	}

	TEST(BlockdumpImageReader, EachDumpSizesItsOwnTable)
	{
		TempFolder folder;
		const std::vector<uint8_t> raw = MakeImage({2352, 0, 0}, 20);
		std::vector<uint8_t> small = DumpHeader(2352, 20, 0), large = DumpHeader(2352, 300, 0);
		for (uint32_t lsn = 0; lsn < 20; ++lsn)
			AddRecord(small, lsn, Block(raw, lsn, 2352));
		// The raw image has only 20 blocks, so they repeat: 298 carries block 18 and 299 block 19.
		for (uint32_t lsn = 0; lsn < 300; ++lsn)
			AddRecord(large, lsn, Block(raw, lsn % 20, 2352));

		ConsoleCapture console;
		// Both readers are open together, so the larger dump must not depend on a table sized for
		// the smaller one.
		BlockdumpImageReader first, second;
		ASSERT_TRUE(first.Open(wxString::FromUTF8(folder.Write("small.dump", small))));
		ASSERT_TRUE(second.Open(wxString::FromUTF8(folder.Write("large.dump", large))));
		EXPECT_EQ(20u, first.GetRecordCount());
		EXPECT_EQ(300u, second.GetRecordCount());
		std::vector<uint8_t> two(2 * 2352);
		EXPECT_EQ(0, second.ReadSync(two.data(), 298, 2));
		std::vector<uint8_t> expected = Block(raw, 18, 2352);
		const std::vector<uint8_t> next = Block(raw, 19, 2352);
		expected.insert(expected.end(), next.begin(), next.end());
		EXPECT_EQ(expected, two);
	}

	TEST(BlockdumpImageReader, HostileHeadersAreRefused)
	{
		// Some sums wrap in 32 bits: 0xFFFFFFFC + 4 gives 0. 2352 + 97 and 2048 + 401 both give
		// 2449.
		const struct
		{
			uint32_t blockSize, blockOffset;
		} cases[] = {
			{0, 24},
			{1, 0},
			{2047, 24},
			{4096, 0},
			{0xFFFFFFFF, 0},
			{0xFFFFFFFC, 4},
			{2448, 24},
			{2352, 97},
			{2048, 401},
			{2048, 0xFFFFFFFF},
			{2336, 0x80000000},
		};
		TempFolder folder;
		for (const auto& c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.blockSize << " at " << c.blockOffset);
			std::vector<uint8_t> dump = DumpHeader(c.blockSize, 40, c.blockOffset);
			// Room for 40 records of 4 + 2448 bytes, so an ordinary block size is not refused for
			// want of data.
			dump.resize(dump.size() + 40 * 2452, 0);
			const wxString path = wxString::FromUTF8(folder.Write("bad.dump", dump));

			ConsoleCapture console;
			BlockdumpImageReader reader;
			EXPECT_FALSE(reader.Open(path));
			EXPECT_TRUE(console.saw(L"has an unusable block layout"));
			isoFile iso;
			EXPECT_THROW(iso.Open(path), Exception::BadStream);
		}
		// A dump cut inside its header is not a dump.
		ConsoleCapture console;
		BlockdumpImageReader reader;
		// Six of the header's 16 bytes.
		EXPECT_FALSE(reader.Open(wxString::FromUTF8(folder.Write("cut.dump", {'B', 'D', 'V', '2', 0, 8}))));
	}
} // namespace
