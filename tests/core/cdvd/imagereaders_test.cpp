/*
 * Builds small disc images in a temporary folder and reads them back through the flat and
 * multi-part readers, then through isoFile on top of them. Blocks carry their global LSN, so a
 * part joined in the wrong order or a boundary off by one shows up as wrong bytes and not just as
 * a wrong count. The pieces of a split image have to be on disk before the first one is opened,
 * because detection looks for siblings at that moment. The last two tests split a complete image
 * to see that isoFile picks the joined reader by itself, and what it does when the cut falls
 * inside a block.
 */
#include "cdvd/FlatImageReader.h"
#include "cdvd/IsoFile.h"
#include "cdvd/MultipartImageReader.h"

#include "support/ConsoleCapture.h"
#include "support/DiscImageFiles.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>
#include <memory>

using namespace KvTest;

namespace
{
	// Blocks of 2048 bytes whose user data names their global LSN.
	std::vector<uint8_t> Blocks(uint32_t first, uint32_t count)
	{
		std::vector<uint8_t> bytes(size_t(count) * 2048);
		for (uint32_t i = 0; i < count; ++i)
			FillUserData(bytes.data() + size_t(i) * 2048, first + i);
		return bytes;
	}

	std::unique_ptr<ImageFileReader> DetectFrom(const std::string& path)
	{
		// Ownership passes through Detect: nothing here deletes the flat reader, and only the
		// returned pointer is held by the unique_ptr.
		FlatImageReader* first = new FlatImageReader;
		// EXPECT and not ASSERT, since a fatal gtest assertion needs a function that returns void.
		EXPECT_TRUE(first->Open(path));
		return std::unique_ptr<ImageFileReader>(MultipartImageReader::Detect(first));
	}

	TEST(FlatImageReader, CountsWholeBlocksAndReadsAtOffsets)
	{
		TempFolder folder;
		std::vector<uint8_t> bytes = Blocks(0, 5);
		// 5 * 2048 + 1000 = 11240 bytes, which is five whole blocks and a remainder that must not
		// be counted.
		bytes.resize(bytes.size() + 1000); // a trailing partial block
		FlatImageReader reader;
		ASSERT_TRUE(reader.Open(folder.Write("flat.bin", bytes)));
		EXPECT_EQ(5u, reader.GetBlockCount());

		std::vector<uint8_t> two(4096);
		// A flat reader reports success as the number of bytes read, here 2 * 2048.
		EXPECT_EQ(4096, reader.ReadSync(two.data(), 3, 2));
		EXPECT_EQ(Blocks(3, 2), two);

		// Started now, collected later.
		reader.BeginRead(two.data(), 1, 2);
		EXPECT_EQ(4096, reader.FinishRead());
		EXPECT_EQ(Blocks(1, 2), two);

		// A range past the last whole block is a failure, not a short success.
		EXPECT_EQ(-1, reader.ReadSync(two.data(), 5, 1));
		// 0xFFFFFFFF + 1 wraps to 0 in 32 bits, so a range check on that sum would let this read
		// through.
		EXPECT_EQ(-1, reader.ReadSync(two.data(), 0xFFFFFFFF, 1));
		// With an offset of -8, block 0 would begin eight bytes before the start of the file.
		reader.SetDataOffset(-8);
		EXPECT_EQ(-1, reader.ReadSync(two.data(), 0, 1)) << "block 0 before the file";

		reader.Close();
		EXPECT_EQ(0u, reader.GetBlockCount());
		EXPECT_EQ(-1, reader.ReadSync(two.data(), 0, 1));
		EXPECT_FALSE(reader.Open(folder.File("none.bin")));
		EXPECT_FALSE(reader.Open(folder.path()));
	}

	TEST(MultipartImageReader, PartsAreFoundByTheirNumberedNames)
	{
		const struct
		{
			const char* name;
			std::vector<std::string> files;  // in part order; the first is opened
			std::vector<std::string> strays; // present but not parts
			uint32_t parts;
		} cases[] = {
			{"iso then i00", {"disc.iso", "disc.i00", "disc.i01"}, {}, 3},
			{"i00 starts at i01", {"disc.i00", "disc.i01", "disc.i02"}, {}, 3},
			{"upper-case extension", {"disc.ISO", "disc.i00"}, {}, 2},
			{"eight parts at most", {"disc.iso", "disc.i00", "disc.i01", "disc.i02", "disc.i03", "disc.i04", "disc.i05", "disc.i06"}, {"disc.i07"}, 8},
			{"i00 up to i07", {"disc.i00", "disc.i01", "disc.i02", "disc.i03", "disc.i04", "disc.i05", "disc.i06", "disc.i07"}, {}, 8},
			{"a gap ends the search", {"disc.iso", "disc.i00"}, {"disc.i02"}, 2},
			{"no extension", {"disc"}, {"disc.i00"}, 1},
			{"no sibling", {"disc.iso"}, {"disc.i01"}, 1},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			TempFolder folder;
			uint32_t first = 0;
			for (size_t i = 0; i < c.files.size(); ++i)
			{
				// Parts of 3, 4, 5... blocks put the boundaries at 3, 7, 12 and so on, so a lookup
				// that assumes equal parts lands in the wrong file.
				const uint32_t count = 3 + uint32_t(i); // parts of different sizes
				folder.Write(c.files[i], Blocks(first, count));
				first += count;
			}
			// Strays hold LSNs from 9000, so one taken for a part spoils both the block count and
			// the contents.
			for (const std::string& stray : c.strays)
				folder.Write(stray, Blocks(9000, 2));

			ConsoleCapture console;
			std::unique_ptr<ImageFileReader> reader = DetectFrom(folder.File(c.files[0]));
			// The cast gives null when Detect found no sibling, and that counts as one part.
			MultipartImageReader* multi = dynamic_cast<MultipartImageReader*>(reader.get());
			EXPECT_EQ(c.parts, multi ? multi->GetPartCount() : 1u);
			EXPECT_EQ(c.parts > 1, console.saw(wxString::Format(L"isoFile: multi-part ISO detected.  %u parts found.", c.parts)));

			uint32_t blocks = 0;
			for (uint32_t i = 0; i < c.parts; ++i)
				blocks += 3 + i;
			EXPECT_EQ(blocks, reader->GetBlockCount());

			// Every block, in one read across all the boundaries.
			std::vector<uint8_t> all(size_t(blocks) * 2048);
			// The bound is 0 and not a byte count because the two readers differ: a multi-part
			// read returns 0 on success, a flat one the bytes read.
			EXPECT_LE(0, reader->ReadSync(all.data(), 0, blocks));
			EXPECT_EQ(Blocks(0, blocks), all);
		}
	}

	TEST(MultipartImageReader, AReadAcrossABoundaryFillsTheDestinationContiguously)
	{
		TempFolder folder;
		folder.Write("game.iso", Blocks(0, 4));
		folder.Write("game.i00", Blocks(4, 4));
		folder.Write("game.i01", Blocks(8, 4));
		ConsoleCapture console;
		std::unique_ptr<ImageFileReader> reader = DetectFrom(folder.File("game.iso"));
		ASSERT_EQ(12u, reader->GetBlockCount());

		// Blocks 3 to 8 touch all three parts: 3 from the first, 4-7 from the second, 8 from the
		// third.
		std::vector<uint8_t> span(6 * 2048);
		reader->BeginRead(span.data(), 3, 6);
		EXPECT_EQ(0, reader->FinishRead());
		EXPECT_EQ(Blocks(3, 6), span);

		// Past the last part: nothing to read, and a range that runs past it fails.
		EXPECT_EQ(-1, reader->ReadSync(span.data(), 12, 1));
		EXPECT_EQ(-1, reader->ReadSync(span.data(), 10, 3));

		// A block size change recomputes the parts' ranges.
		reader->SetBlockSize(4096);
		// Each part of four 2048-byte blocks now holds two of 4096. New blocks 1 and 2 are old
		// blocks 2-5, so this read still crosses from the first part into the second.
		EXPECT_EQ(6u, reader->GetBlockCount());
		EXPECT_EQ(0, reader->ReadSync(span.data(), 1, 2));
		EXPECT_EQ(Blocks(2, 4), std::vector<uint8_t>(span.begin(), span.begin() + 4 * 2048));
	}

	TEST(MultipartImageReader, IsoFileOpensAnIsoWithANumberedSiblingAsOneImage)
	{
		TempFolder folder;
		std::vector<uint8_t> image = MakeImage({2048, 0, 24}, 40);
		folder.Write("game.iso", std::vector<uint8_t>(image.begin(), image.begin() + 20 * 2048));
		folder.Write("game.i00", std::vector<uint8_t>(image.begin() + 20 * 2048, image.end()));

		ConsoleCapture console;
		isoFile iso;
		ASSERT_TRUE(iso.Open(folder.File("game.iso")));
		EXPECT_EQ(40u, iso.GetBlockCount());
		EXPECT_NE(nullptr, dynamic_cast<MultipartImageReader*>(iso.GetReader()));

		// A read-ahead window that starts in the first file and ends in the second.
		std::vector<uint8_t> sector(2048);
		iso.ReadTrack(19);
		ASSERT_EQ(0, iso.GetBuffer(sector.data(), 3));
		iso.ReadTrack(25);
		ASSERT_EQ(0, iso.GetBuffer(sector.data(), 3));
		EXPECT_EQ(std::vector<uint8_t>(image.begin() + 25 * 2048, image.begin() + 26 * 2048), sector);
	}

	// A part other than the last cut inside a block would shift every later
	// block: the image is refused, naming the part. A short last part reads.
	TEST(MultipartImageReader, APartialBlockBeforeTheLastPartIsRefused)
	{
		TempFolder folder;
		const std::vector<uint8_t> image = MakeImage({2048, 0, 24}, 40);
		// No byte is lost by this split; the cut only sits 100 bytes into block 20.
		folder.Write("game.iso", std::vector<uint8_t>(image.begin(), image.begin() + 20 * 2048 + 100));
		folder.Write("game.i00", std::vector<uint8_t>(image.begin() + 20 * 2048 + 100, image.end()));
		ConsoleCapture console;
		isoFile iso;
		try
		{
			iso.Open(folder.File("game.iso"));
			ADD_FAILURE() << "opened";
		}
		catch (const Exception::BadStream& ex)
		{
			EXPECT_TRUE(ex.DiagnosticMessage().Contains(L"game.iso' of the multi-part image does not end on a whole 2048-byte block"))
				<< ex.DiagnosticMessage();
		}
		EXPECT_EQ(nullptr, iso.GetReader());

		// The same isoFile is opened again, so a refused image must leave it fit for another Open.
		folder.Write("game.iso", std::vector<uint8_t>(image.begin(), image.begin() + 20 * 2048));
		folder.Write("game.i00", std::vector<uint8_t>(image.begin() + 20 * 2048, image.end() - 100));
		ASSERT_TRUE(iso.Open(folder.File("game.iso")));
		// The first part gives 20 blocks; the second has 20 * 2048 - 100 bytes, which is 19 whole
		// blocks.
		EXPECT_EQ(39u, iso.GetBlockCount()) << "the last part's partial block is not a block";
	}
} // namespace
