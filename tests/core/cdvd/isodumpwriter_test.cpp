/*
 * Writes block dumps and checks them twice over: as raw file bytes, and by opening them again with
 * isoFile. A dump is made with Create, then WriteHeader with the block size and count, then
 * WriteSector for each sector in whatever order they come, since the LSN decides the place in the
 * file. The remaining tests cover CreateNew on a name already taken and a path that cannot be
 * created.
 */
#include "cdvd/IsoDumpWriter.h"
#include "cdvd/IsoFile.h"

#include "support/ConsoleCapture.h"
#include "support/DiscImageFiles.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	std::vector<uint8_t> Sector(uint32_t lsn)
	{
		std::vector<uint8_t> data(2048);
		FillUserData(data.data(), lsn);
		return data;
	}

	TEST(IsoDumpWriter, SectorsLandAtTheirBlocksAndHolesStayZero)
	{
		TempFolder folder;
		ConsoleCapture console;
		const std::string path = folder.File("run.dump");
		IsoDumpWriter writer;
		writer.Create(wxString::FromUTF8(path));
		EXPECT_TRUE(writer.IsOpened());
		EXPECT_TRUE(console.saw(L"isoFile create ok: " + wxString::FromUTF8(path) + L" "));
		writer.WriteHeader(2048, 200);
		EXPECT_EQ(1, console.count(L"blockoffset = 0"));
		EXPECT_EQ(1, console.count(L"blocksize   = 2048"));
		EXPECT_EQ(1, console.count(L"blocks\t     = 200"));

		// Block 100 goes in before block 10, so a writer that merely appended would fail the
		// comparisons below.
		writer.WriteSector(Sector(100).data(), 2048, 100);
		writer.WriteSector(Sector(10).data(), 2048, 10);
		writer.WriteSector(Sector(10).data(), 2048, 10); // twice, at the same place
		// A sector shorter than the block is completed with zeros.
		writer.WriteSector(Sector(50).data(), 1000, 50);

		// The file is read while the writer is still open, so written sectors have to reach it
		// without waiting for Close.
		std::vector<uint8_t> file = ReadWholeFile(path);
		// The highest block written sets the size: 100 + 1 blocks, not the 200 announced in the
		// header.
		ASSERT_EQ(101u * 2048, file.size());
		const auto block = [&](uint32_t lsn) {
			return std::vector<uint8_t>(file.begin() + lsn * 2048, file.begin() + (lsn + 1) * 2048);
		};
		EXPECT_EQ(Sector(100), block(100));
		EXPECT_EQ(Sector(10), block(10));
		EXPECT_EQ(std::vector<uint8_t>(2048, 0), block(9));
		std::vector<uint8_t> shortSector = Sector(50);
		// Expected are the 1000 bytes given, then 1048 zeros.
		std::fill(shortSector.begin() + 1000, shortSector.end(), 0);
		EXPECT_EQ(shortSector, block(50));

		// After Close the file still counts as open but takes nothing more.
		writer.Close();
		EXPECT_TRUE(writer.IsOpened());
		writer.WriteSector(Sector(150).data(), 2048, 150);
		// Had the write to block 150 gone through, the file would have grown to 151 blocks.
		EXPECT_EQ(101u * 2048, ReadWholeFile(path).size());
	}

	TEST(IsoDumpWriter, ADumpOfAnImageReadsBackThroughIsoFile)
	{
		TempFolder folder;
		ConsoleCapture console;
		const std::vector<uint8_t> image = MakeImage({2048, 0, 24}, 40);
		IsoDumpWriter writer;
		writer.Create(wxString::FromUTF8(folder.File("image.dump")));
		writer.WriteHeader(2048, 40);
		// Counts from 39 down to 0; the test before the decrement keeps the unsigned counter from
		// wrapping inside the body.
		for (uint32_t lsn = 40; lsn-- > 0;)
			writer.WriteSector(image.data() + lsn * 2048, 2048, lsn);

		isoFile dump;
		ASSERT_TRUE(dump.Open(wxString::FromUTF8(folder.File("image.dump"))));
		EXPECT_EQ(ISOTYPE_CD, dump.GetType());
		ASSERT_EQ(40u, dump.GetBlockCount());
		std::vector<uint8_t> sector(2048);
		// The first block, the volume descriptor's block and the last one.
		for (uint32_t lsn : {0u, 16u, 39u})
		{
			dump.ReadTrack(lsn);
			ASSERT_EQ(0, dump.GetBuffer(sector.data(), 3));
			EXPECT_EQ(std::vector<uint8_t>(image.begin() + lsn * 2048, image.begin() + (lsn + 1) * 2048), sector);
		}
	}

	// A CD dump (2448-byte blocks) of reads in every mode: the bytes land
	// where a raw frame holds them, so the dump reopens as a CD, not audio.
	TEST(IsoDumpWriter, ACdDumpOfEveryReadModeReopensAsACd)
	{
		TempFolder folder;
		ConsoleCapture console;
		const std::vector<uint8_t> frames = MakeImage({2448, 0, 0}, 40);
		const uint8_t* frame = nullptr;
		struct
		{
			// The number of bytes a read mode delivers and the frame offset they start at. The
			// three longer modes run to the end of the 2352-byte frame, for example 12 + 2340; the
			// shortest stops after the user data at 2072.
			uint32_t length, from;
		} modes[] = {{2048, 24}, {2328, 24}, {2340, 12}, {2352, 0}};
		for (const auto& mode : modes)
		{
			SCOPED_TRACE(mode.length);
			const std::string path = folder.File("cd" + std::to_string(mode.length) + ".dump");
			IsoDumpWriter writer;
			writer.Create(wxString::FromUTF8(path));
			// The block is 2448 bytes in all four modes, so even a full 2352-byte frame leaves 96
			// bytes of it unsupplied.
			writer.WriteHeader(2448, 40);
			for (uint32_t lsn = 0; lsn < 40; ++lsn)
			{
				frame = frames.data() + lsn * 2448;
				writer.WriteSector(frame + mode.from, mode.length, lsn);
			}
			writer.Close();

			isoFile dump;
			ASSERT_TRUE(dump.Open(wxString::FromUTF8(path)));
			EXPECT_EQ(ISOTYPE_CD, dump.GetType());
			std::vector<uint8_t> sector(2048);
			for (uint32_t lsn : {0u, 16u, 39u})
			{
				dump.ReadTrack(lsn);
				ASSERT_EQ(0, dump.GetBuffer(sector.data(), 3));
				// Only user data is compared, as it is the one range that all four modes deliver.
				EXPECT_EQ(std::vector<uint8_t>(frames.begin() + lsn * 2448 + 24, frames.begin() + lsn * 2448 + 24 + 2048), sector) << lsn;
			}
		}
	}

	TEST(IsoDumpWriter, CreateNewNeverTruncates)
	{
		TempFolder folder;
		ConsoleCapture console;
		const std::string path = folder.Write("taken.dump", std::vector<uint8_t>{'f', 'i', 'r', 's', 't'});
		IsoDumpWriter writer;
		// A taken name is reported by the return value, not by an exception, and the writer can be
		// used again for the next name.
		EXPECT_FALSE(writer.CreateNew(wxString::FromUTF8(path)));
		EXPECT_FALSE(writer.IsOpened());
		EXPECT_EQ(std::vector<uint8_t>({'f', 'i', 'r', 's', 't'}), ReadWholeFile(path));
		EXPECT_TRUE(writer.CreateNew(wxString::FromUTF8(folder.File("fresh.dump"))));
		EXPECT_TRUE(writer.IsOpened());
	}

	TEST(IsoDumpWriter, AFileThatCannotBeMadeThrowsItsError)
	{
		TempFolder folder;
		IsoDumpWriter writer;
		try
		{
			// The parent folders do not exist, so the file cannot be created.
			writer.Create(wxString::FromUTF8(folder.File("no/such/folder.dump")));
			ADD_FAILURE() << "created";
		}
		catch (const Exception::BadStream& ex)
		{
			EXPECT_TRUE(ex.DiagnosticMessage().StartsWith(L"Unable to open the file for writing: ")) << ex.DiagnosticMessage();
		}
		EXPECT_FALSE(writer.IsOpened());
	}
} // namespace
