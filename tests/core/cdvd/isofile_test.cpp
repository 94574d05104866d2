/*
 * Opens generated images with isoFile and checks what it detects, what it delivers and how it
 * fails. Open works out block size, data offset, block offset and disc type from the contents;
 * after that a sector is fetched in two steps, ReadTrack to choose the LSN and GetBuffer to copy
 * it out in a read mode. GetBuffer is where a failed read shows, as -1. Several tests change the
 * file after Open to tell blocks served from the read-ahead buffer from blocks read from disk.
 */
#include "cdvd/IsoFile.h"

#include "support/ConsoleCapture.h"
#include "support/DiscImageFiles.h"
#include "Utilities/Exceptions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace KvTest;

namespace
{
	// One image to build and the type expected for it. In the table a root directory length of
	// 2048 goes with a CD and longer ones with a DVD, while the layout also holds the values that
	// Open has to find again.
	struct LayoutCase
	{
		ImageLayout layout;
		uint32_t rootLength;
		int type;
	};

	// One image per candidate of the layout table, CD and DVD by the root length.
	const LayoutCase LayoutCases[] = {
		{{2048, 0, 24}, 2048, ISOTYPE_CD},
		{{2336, 0, 16}, 2048, ISOTYPE_CD},
		{{2352, 0, 0}, 2048, ISOTYPE_CD},
		{{2448, 0, 0}, 2048, ISOTYPE_CD},
		{{2048, 307200, 24}, 4096, ISOTYPE_DVD},
		{{2352, 307200, 0}, 2048, ISOTYPE_CD},
		{{2448, 307200, 0}, 2048, ISOTYPE_CD},
		{{2048, -8, 24}, 6144, ISOTYPE_DVD},
		{{2352, -8, 0}, 2048, ISOTYPE_CD},
		{{2448, -8, 0}, 2048, ISOTYPE_CD},
	};

	std::vector<uint8_t> ExpectedUserData(uint32_t lsn)
	{
		std::vector<uint8_t> data(2048);
		FillUserData(data.data(), lsn);
		return data;
	}

	TEST(IsoFile, EveryLayoutCandidateIsFoundAndServesItsBlocks)
	{
		TempFolder folder;
		for (const LayoutCase& c : LayoutCases)
		{
			SCOPED_TRACE(testing::Message() << c.layout.blockSize << " bytes at " << c.layout.dataOffset);
			// Each case overwrites the same file; the isoFile of the previous round is already
			// destroyed by then.
			const std::string path = folder.Write("layout.bin", MakeImage(c.layout, 40, true, c.rootLength));

			ConsoleCapture console;
			isoFile image;
			ASSERT_TRUE(image.Open(path));
			EXPECT_EQ(int(c.layout.blockSize), image.GetBlockSize());
			EXPECT_EQ(c.layout.dataOffset, image.GetDataOffset());
			EXPECT_EQ(int(c.layout.blockOffset), image.GetBlockOffset());
			EXPECT_EQ(c.type, image.GetType());
			EXPECT_EQ(40u, image.GetBlockCount());
			// The read-ahead count is 128 although the image has 40 blocks, so the windows of the
			// reads below reach past the end and must still succeed.
			EXPECT_EQ(128u, image.GetReadAheadCount());
			EXPECT_TRUE(console.saw(L"isoFile open ok: " + wxString::FromUTF8(path)));

			for (uint32_t lsn : {1u, 17u, 39u})
			{
				std::vector<uint8_t> sector(2048);
				image.ReadTrack(lsn);
				ASSERT_EQ(0, image.GetBuffer(sector.data(), 3)) << lsn;
				EXPECT_EQ(ExpectedUserData(lsn), sector) << lsn;
			}
		}
	}

	TEST(IsoFile, UnidentifiedFilesAreRefusedWithAMessage)
	{
		TempFolder folder;
		std::vector<uint8_t> sixteen = MakeImage({2048, 0, 24}, 17);
		// Sixteen whole blocks and 100 bytes: block 16, where the volume descriptor sits, is there
		// only in part.
		sixteen.resize(16 * 2048 + 100); // the descriptor's block cut short
		const struct
		{
			const char* name;
			std::string path;
		} cases[] = {
			{"zero length", folder.Write("empty.iso", {})},
			{"16 blocks", folder.Write("short.iso", sixteen)},
			{"missing", folder.File("missing.iso")},
			{"folder", folder.path()},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ConsoleCapture console;
			isoFile image;
			// Test answers false where Open throws for the same file.
			EXPECT_FALSE(image.Test(c.path));
			try
			{
				image.Open(c.path);
				ADD_FAILURE() << "opened";
			}
			catch (const Exception::BadStream& ex)
			{
				EXPECT_EQ(L"ISO mounting failed: KOLVO is unable to identify the ISO image type.", ex.DiagnosticMessage());
				EXPECT_EQ(L"Unrecognized ISO image file format", ex.UserMessage());
			}
			EXPECT_FALSE(image.IsOpened());
			uint8_t sector[2048];
			// After a refused Open both calls must still be harmless, with the failure reported by
			// GetBuffer.
			image.ReadTrack(0);
			EXPECT_EQ(-1, image.GetBuffer(sector, 3));
		}
	}

	TEST(IsoFile, WithoutDescriptorItIsAnAudioCdOf2448ByteBlocks)
	{
		TempFolder folder;
		// The last argument leaves out the volume descriptor, so nothing in the file identifies a
		// layout.
		const std::string path = folder.Write("audio.bin", MakeImage({2448, 0, 0}, 30, false));
		ConsoleCapture console;
		isoFile image;
		ASSERT_TRUE(image.Open(path));
		EXPECT_EQ(ISOTYPE_AUDIO, image.GetType());
		EXPECT_EQ(2448, image.GetBlockSize());
		EXPECT_EQ(0, image.GetBlockOffset());
		EXPECT_EQ(0, image.GetDataOffset());
		// 30 * 2448 = 73440 bytes. Taken as 2352-byte blocks the same file would count 31, so this
		// also confirms the block size.
		EXPECT_EQ(30u, image.GetBlockCount());
		EXPECT_TRUE(console.saw(L"Image type  = Audio CD"));
	}

	TEST(IsoFile, LsnToMsfCountsFromTwoSeconds)
	{
		const struct
		{
			uint32_t lsn;
			uint8_t minute, second, frame;
		} cases[] = {{0, 0, 2, 0}, {74, 0, 2, 74}, {75, 0, 3, 0}, {4350, 1, 0, 0}, {449849, 99, 59, 74}};
		for (const auto& c : cases)
		{
			const CdMsf msf = LsnToMsf(c.lsn);
			EXPECT_EQ(c.minute, msf.minute) << c.lsn;
			EXPECT_EQ(c.second, msf.second) << c.lsn;
			EXPECT_EQ(c.frame, msf.frame) << c.lsn;
		}
		// Each decimal digit takes four bits, so 59 becomes 0x59, which is 89 as a plain number.
		EXPECT_EQ(0x59, ToBcd(59));
		EXPECT_EQ(0x99, ToBcd(99));
	}

	// What GetBuffer writes for each read mode, over a 2352-byte destination
	// filled with 0x77 beforehand.
	std::vector<uint8_t> Deliver(isoFile& image, uint32_t lsn, int mode)
	{
		// The filler makes bytes that GetBuffer leaves alone distinguishable from bytes it sets to
		// zero.
		std::vector<uint8_t> dest(2352, 0x77);
		image.ReadTrack(lsn);
		EXPECT_EQ(0, image.GetBuffer(dest.data(), mode));
		return dest;
	}

	TEST(IsoFile, GetBufferFillsTheFrameTheImageDoesNotStore)
	{
		TempFolder folder;
		ConsoleCapture console;
		const std::vector<uint8_t> data = ExpectedUserData(39);
		// LSN 39 is frame 39 + 150 = 189, or 2 seconds and 39 frames. The digits are BCD, hence
		// 0x39 and not 0x27.
		const std::vector<uint8_t> header = {0x00, 0x02, 0x39, 0x02}; // 00:02:39, mode 2
		// 280 is what remains of a 2352-byte frame after sync, header, subheader and user data:
		// 2352 - 12 - 4 - 8 - 2048. An image of 2048-byte blocks has nothing to put there, and
		// GetBuffer leaves it as it was.
		const std::vector<uint8_t> untouched(280, 0x77);
		const auto part = [](const std::vector<uint8_t>& v, size_t at, size_t n) {
			return std::vector<uint8_t>(v.begin() + at, v.begin() + at + n);
		};

		isoFile cd;
		ASSERT_TRUE(cd.Open(folder.Write("cd.iso", MakeImage({2048, 0, 24}, 40))));

		std::vector<uint8_t> mode0 = Deliver(cd, 39, 0);
		EXPECT_EQ(std::vector<uint8_t>(12, 0), part(mode0, 0, 12)) << "sync";
		EXPECT_EQ(header, part(mode0, 12, 4));
		EXPECT_EQ(std::vector<uint8_t>(8, 0), part(mode0, 16, 8)) << "subheader";
		EXPECT_EQ(data, part(mode0, 24, 2048));
		EXPECT_EQ(untouched, part(mode0, 2072, 280));

		// Mode 1 is the same frame without the 12 sync bytes, so each offset is 12 lower than in
		// mode 0.
		std::vector<uint8_t> mode1 = Deliver(cd, 39, 1);
		EXPECT_EQ(header, part(mode1, 0, 4));
		EXPECT_EQ(std::vector<uint8_t>(8, 0), part(mode1, 4, 8));
		EXPECT_EQ(data, part(mode1, 12, 2048));
		EXPECT_EQ(untouched, part(mode1, 2060, 280));

		// Mode 2 starts at the user data; the 280 bytes after it would complete its 2328.
		std::vector<uint8_t> mode2 = Deliver(cd, 39, 2);
		EXPECT_EQ(data, part(mode2, 0, 2048));
		EXPECT_EQ(untouched, part(mode2, 2048, 280));

		std::vector<uint8_t> mode3 = Deliver(cd, 39, 3);
		EXPECT_EQ(data, part(mode3, 0, 2048));
		// Mode 3 ends with the user data, so all of the remaining 2352 - 2048 bytes keep the
		// filler.
		EXPECT_EQ(std::vector<uint8_t>(304, 0x77), part(mode3, 2048, 304));

		// A DVD gets no sector header; an unknown mode is refused.
		isoFile dvd;
		ASSERT_TRUE(dvd.Open(folder.Write("dvd.iso", MakeImage({2048, 0, 24}, 40, true, 8192))));
		// The longer root directory makes this a DVD, and the 16th byte, which is the mode number
		// on a CD, stays zero with the rest.
		EXPECT_EQ(std::vector<uint8_t>(24, 0), part(Deliver(dvd, 39, 0), 0, 24));
		uint8_t sector[2352];
		dvd.ReadTrack(39);
		EXPECT_EQ(-1, dvd.GetBuffer(sector, 4));

		// A raw image delivers its stored frame: mode 3 is frame bytes 24-2071.
		isoFile raw;
		std::vector<uint8_t> rawImage = MakeImage({2352, 0, 0}, 40);
		ASSERT_TRUE(raw.Open(folder.Write("raw.bin", rawImage)));
		EXPECT_EQ(part(rawImage, 39 * 2352, 2352), Deliver(raw, 39, 0));
		EXPECT_EQ(data, part(Deliver(raw, 39, 3), 0, 2048));

		// 2336-byte blocks start at frame offset 16: mode 0 has the header.
		isoFile mode2Image;
		ASSERT_TRUE(mode2Image.Open(folder.Write("m2.bin", MakeImage({2336, 0, 16}, 40))));
		// Sync and header, the first 16 bytes, have to be made up here; subheader and user data
		// come from the file.
		std::vector<uint8_t> m2 = Deliver(mode2Image, 39, 0);
		EXPECT_EQ(header, part(m2, 12, 4));
		EXPECT_EQ(data, part(m2, 24, 2048));
	}

	TEST(IsoFile, ReadsAtAndPastTheEndFailWithoutAStaleSector)
	{
		TempFolder folder;
		ConsoleCapture console;
		const std::string path = folder.Write("end.iso", MakeImage({2048, 0, 24}, 40));
		isoFile image;
		ASSERT_TRUE(image.Open(path));
		uint8_t sector[2048];

		// A good read first, so that a buffer holding real data exists when the reads past the end
		// are tried.
		image.ReadTrack(39);
		ASSERT_EQ(0, image.GetBuffer(sector, 3));
		for (uint32_t lsn : {40u, 41u, 0xFFFFFFFFu})
		{
			// Cleared for each LSN, so that each failure has to log its own message.
			console.clear();
			image.ReadTrack(lsn);
			EXPECT_EQ(-1, image.GetBuffer(sector, 3)) << lsn;
			EXPECT_TRUE(console.saw(L"isoFile error: Block index is past the end of file!")) << lsn;
		}
		uint8_t frame[IsoMaxBlockSpan];
		EXPECT_EQ(-1, image.ReadBlock(frame, 40));
		EXPECT_EQ(0, image.ReadBlock(frame, 39));

		// The file shrinks under the open image: the failed read-ahead does
		// not leave its window behind as data.
		ASSERT_EQ(0, truncate(path.c_str(), 20 * 2048));
		// Block 10 itself is still in the file, but the window from it runs to block 39 of an
		// image opened with 40 blocks, and the file now ends after 20. Block 11 would lie in that
		// failed window.
		image.ReadTrack(10);
		EXPECT_EQ(-1, image.GetBuffer(sector, 3));
		image.ReadTrack(11);
		EXPECT_EQ(-1, image.GetBuffer(sector, 3));
	}

	TEST(IsoFile, ReadAheadServesTheWindowFromItsBuffer)
	{
		TempFolder folder;
		ConsoleCapture console;
		// With 300 blocks the window from 100 is not cut short by the end of the image.
		const std::string path = folder.Write("window.iso", MakeImage({2048, 0, 24}, 300));
		isoFile image;
		ASSERT_TRUE(image.Open(path));
		std::vector<uint8_t> sector(2048);
		image.ReadTrack(100);
		ASSERT_EQ(0, image.GetBuffer(sector.data(), 3));

		// The window [100, 228) came in with the first read: the file is gone
		// and its blocks are still served; the next block beyond is not.
		ASSERT_EQ(0, truncate(path.c_str(), 0));
		image.ReadTrack(227);
		ASSERT_EQ(0, image.GetBuffer(sector.data(), 3));
		EXPECT_EQ(ExpectedUserData(227), sector);
		// 228 is a valid block number here, so the failure comes from the emptied file and not
		// from the range check.
		image.ReadTrack(228);
		EXPECT_EQ(-1, image.GetBuffer(sector.data(), 3));
	}

	TEST(IsoFile, ASparseImagePastFourGigabytesIsReadAtItsEnd)
	{
		TempFolder folder;
		const std::string path = folder.Write("big.iso", MakeImage({2048, 0, 24}, 17));
		const uint32_t blocks = 2621441; // 5 GB and one block
		const uint32_t last = blocks - 1;
		std::vector<uint8_t> lastBlock = ExpectedUserData(last);
		const int fd = open(path.c_str(), O_WRONLY);
		ASSERT_GE(fd, 0);
		// Block 2621440 starts at byte 5368709120. The cast to off_t comes before the
		// multiplication, since in 32 bits the product would wrap to 1073741824. Writing there
		// extends the file and leaves a hole after block 16.
		ASSERT_EQ(2048, pwrite(fd, lastBlock.data(), 2048, off_t(last) * 2048));
		close(fd);

		ConsoleCapture console;
		isoFile image;
		ASSERT_TRUE(image.Open(path));
		EXPECT_EQ(blocks, image.GetBlockCount());
		std::vector<uint8_t> sector(2048);
		image.ReadTrack(last);
		ASSERT_EQ(0, image.GetBuffer(sector.data(), 3));
		EXPECT_EQ(lastBlock, sector);
		// One block back lies before the window just read, so this needs a read of its own from
		// inside the hole.
		image.ReadTrack(last - 1);
		ASSERT_EQ(0, image.GetBuffer(sector.data(), 3));
		EXPECT_EQ(std::vector<uint8_t>(2048, 0), sector) << "a hole reads as zeros";
	}
} // namespace
