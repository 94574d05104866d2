/*
 * Runs the disc-image source through its function table and the drive's wrappers, over small
 * images the tests build. Open() writes an image to a temporary folder, names it as the ISO file
 * and opens the source, which detects the disc type; return values, buffers, console lines and
 * globals such as cdvdDiscType are then compared. The current source, the ISO file name and the
 * settings folder are process-wide, so the fixture sets them for each test and clears or restores
 * them afterwards, closing the source first. LayerOne adds large sparse images for the layer-break
 * search and its cache.
 */
#include "cdvd/CdvdDiscType.h"
#include "cdvd/CdvdIsoSource.h"
#include "cdvd/CdvdSource.h"
#include "cdvd/IsoDumpWriter.h"
#include "cdvd/IsoFile.h"

#include "settings/Config.h"
#include "support/ConsoleCapture.h"
#include "support/DiscImageFiles.h"
#include "support/IsoImageBuilder.h"
#include "Utilities/Exceptions.h"
#include "Utilities/HashMap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <wx/fileconf.h>
#include <wx/wfstream.h>

using namespace KvTest;

namespace
{
	// Names a boot file that the images here do not contain. Detection needs only the BOOT2 line,
	// while reloading the boot information reports the file as missing.
	const std::string Ps2Cnf = "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";

	// The "Iso" source current, opened on images the test writes; the
	// settings folder is a temporary one.
	class IsoSource : public testing::Test
	{
	protected:
		void SetUp() override
		{
			const char* old = std::getenv("XDG_CONFIG_HOME");
			// The text is copied before setenv, which may invalidate the pointer from getenv. The
			// flag keeps an unset variable apart from an empty one, so TearDown can restore
			// either.
			m_savedConfigHome = old ? old : "";
			m_hadConfigHome = old != nullptr;
			// The layer-break cache is kept below this folder, so the tests neither read nor
			// change the user's own.
			setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
			cdvdSelectSource(CDVDsrc_Iso);
		}

		void TearDown() override
		{
			// Closing comes before the switch, while the Iso source is still the current one.
			cdvdSourceClose();
			cdvdSelectSource(CDVDsrc_NoDisc);
			cdvdCurrentSource = nullptr;
			cdvdSetIsoFile(wxEmptyString);
			if (m_hadConfigHome)
				setenv("XDG_CONFIG_HOME", m_savedConfigHome.c_str(), 1);
			else
				unsetenv("XDG_CONFIG_HOME");
		}

		// Writes the image (grown to `sectors` when larger) and opens the source on it.
		bool Open(const std::vector<uint8_t>& image, const std::string& name = "disc.iso", uint32_t sectors = 0)
		{
			const std::string path = folder.Write(name, image);
			if (sectors * 2048ull > image.size())
			{
				// Growing the file with truncate adds zeros without writing them, so an image of
				// full CD size takes little disk space.
				EXPECT_EQ(0, truncate(path.c_str(), off_t(sectors) * 2048));
			}
			cdvdSetIsoFile(wxString::FromUTF8(path));
			return cdvdSourceOpen();
		}

		static std::vector<uint8_t> Image(const std::string& file, const std::string& content, uint32_t rootLength = 0)
		{
			IsoImageBuilder builder;
			builder.rootLengthOverride = rootLength;
			builder.AddFile(file, content);
			return builder.Build(40);
		}

		TempFolder folder;
		ConsoleCapture console;

	private:
		std::string m_savedConfigHome;
		bool m_hadConfigHome = false;
	};

	TEST_F(IsoSource, DiscTypeComesFromTheFilesOnTheDisc)
	{
		const struct
		{
			const char* name;
			std::string file, content;
			int32_t type;
		} cases[] = {
			{"PS2 CD", "SYSTEM.CNF;1", Ps2Cnf, CDVD_TYPE_PS2CD},
			{"PS1 CD by BOOT", "SYSTEM.CNF;1", "BOOT = cdrom:\\SLPS_000.01;1\r\n", CDVD_TYPE_PSCD},
			{"PS1 CD by PSX.EXE", "PSX.EXE;1", "x", CDVD_TYPE_PSCD},
			{"video DVD", "VIDEO_TS/VIDEO_TS.IFO;1", "x", CDVD_TYPE_DVDV},
			{"SYSTEM.CNF without a boot line", "SYSTEM.CNF;1", "VER = 1.00\r\n", CDVD_TYPE_ILLEGAL},
			{"nothing known", "README.TXT;1", "x", CDVD_TYPE_ILLEGAL},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			// All cases share one source and one file name, so the image of the previous pass is
			// closed before the file is written again.
			cdvdSourceClose();
			ASSERT_TRUE(Open(Image(c.file, c.content)));
			EXPECT_EQ(c.type, cdvdDiscType);
			EXPECT_EQ(c.type, cdvdGetCachedDiscType());
			EXPECT_TRUE(console.saw(L" * CDVD Disk Open: CD, 1 tracks (1 to 1):"));
			EXPECT_TRUE(console.saw(L" * * Track 1: Data (Mode 1) (40 sectors)"));
		}
	}

	TEST_F(IsoSource, TheCdSizeLimitDecidesTheDvdStep)
	{
		// One track at the limit is tested by sector 16; one sector more is a DVD.
		for (uint32_t sectors : {CdvdMaxCdSectors, CdvdMaxCdSectors + 1})
		{
			SCOPED_TRACE(sectors);
			cdvdSourceClose();
			// The console check below also expects the DVD line to be absent, so lines from an
			// earlier pass must be gone.
			console.clear();
			ASSERT_TRUE(Open(Image("SYSTEM.CNF;1", Ps2Cnf), "big.iso", sectors));
			const bool dvd = sectors > CdvdMaxCdSectors;
			EXPECT_EQ(dvd ? CDVD_TYPE_PS2DVD : CDVD_TYPE_PS2CD, cdvdDiscType);
			EXPECT_EQ(dvd, console.saw(L" * CDVD Disk Open: DVD, Single layer or unknown:"));
		}
		// Sector 16 decides below the limit: a root length whose bytes 0 and
		// 2 differ (so the two byte orders disagree there) is a DVD's.
		cdvdSourceClose();
		// 2049 is 0x801, stored low byte first as 01 08 00 00: byte 0 is 1 and byte 2 is 0. With
		// 2048 both would be 0 and the disc would pass for a CD.
		ASSERT_TRUE(Open(Image("SYSTEM.CNF;1", Ps2Cnf, 2049), "odd.iso"));
		EXPECT_EQ(CDVD_TYPE_PS2DVD, cdvdDiscType);
	}

	TEST_F(IsoSource, EntriesAnswerAsTheImageGives)
	{
		// A null name and an empty one take the same path, which is why the message is counted
		// twice.
		EXPECT_EQ(-1, cdvdIsoSource.open(nullptr));
		EXPECT_EQ(-1, cdvdIsoSource.open(""));
		EXPECT_EQ(2, console.count(L"CDVD image error: No filename specified."));
		EXPECT_EQ(-1, cdvdIsoSource.open(folder.File("missing.iso").c_str()));
		EXPECT_TRUE(console.saw(L"ISO mounting failed: KOLVO is unable to identify the ISO image type."));

		std::vector<uint8_t> image = Image("SYSTEM.CNF;1", Ps2Cnf);
		ASSERT_TRUE(Open(image));
		CdvdTrackCount tracks = {};
		EXPECT_EQ(0, cdvdIsoSource.getTN(&tracks));
		EXPECT_EQ(1, tracks.firstTrack);
		EXPECT_EQ(1, tracks.lastTrack);
		// The 0x77 is a marker that shows whether a call writes the type. Track 0 reports the end
		// of the disc, 40 sectors, and leaves the marker in place.
		CdvdTrackPosition td = {0, 0x77};
		cdvdIsoSource.getTD(0, &td);
		EXPECT_EQ(40u, td.lsn);
		EXPECT_EQ(0x77, td.type) << "track 0 leaves the type";
		cdvdIsoSource.getTD(1, &td);
		EXPECT_EQ(0u, td.lsn);
		EXPECT_EQ(0x41, td.type);

		CdvdSubQ subq = {};
		// 4350 + 150 = 4500 frames, at 75 a second exactly one minute. The disc position adds
		// another 150, and 4650 frames are 01:02:00.
		EXPECT_EQ(0, cdvdIsoSource.readSubQ(4350, &subq));
		EXPECT_EQ(0x14, subq.ctrlAdr);
		EXPECT_EQ(0x01, subq.trackM) << "LSN 4350 + 150 is 01:00:00";
		EXPECT_EQ(0x00, subq.trackS);
		EXPECT_EQ(0x01, subq.discM);
		EXPECT_EQ(0x02, subq.discS) << "the disc position is 150 frames on";

		// Reads in each mode, from the end with a negative LSN, and past it.
		std::vector<uint8_t> sector(2352, 0x77);
		EXPECT_EQ(0, cdvdIsoSource.readSector(sector.data(), 16, CDVD_MODE_2048));
		EXPECT_EQ(0, std::memcmp(sector.data(), &image[16 * 2048], 2048));
		EXPECT_EQ(0, cdvdIsoSource.readSector(sector.data(), 16, CDVD_MODE_2352));
		// In a raw 2352-byte sector the user data follows 12 sync, 4 header and 8 subheader bytes,
		// so it starts at 24.
		EXPECT_EQ(0, std::memcmp(sector.data() + 24, &image[16 * 2048], 2048));
		// A negative LSN counts from the end: 40 - 24 = 16, the same sector as above.
		EXPECT_EQ(0, cdvdIsoSource.readSector(sector.data(), uint32_t(-24), CDVD_MODE_2048));
		EXPECT_EQ(0, std::memcmp(sector.data(), &image[16 * 2048], 2048));
		// 40 is the first sector past the end, and -41 resolves to -1, just before the start.
		for (uint32_t lsn : {40u, 41u, uint32_t(-41)})
		{
			EXPECT_EQ(-1, cdvdIsoSource.readSector(sector.data(), lsn, CDVD_MODE_2048)) << lsn;
			EXPECT_EQ(-1, cdvdIsoSource.readTrack(lsn, CDVD_MODE_2048)) << lsn;
		}
		// This source leaves the pointer-returning entry null, so a caller must test it before
		// use.
		EXPECT_EQ(nullptr, cdvdIsoSource.getBuffer);

		// The drive's wrappers remember the block size of the mode.
		EXPECT_EQ(0, cdvdSourceReadTrack(17, CDVD_MODE_2340));
		// Mode 2340 leaves out the 12 sync bytes, which moves the user data from offset 24 to 12
		// in the buffer read below.
		EXPECT_EQ(2340u, cdvdBlockSize);
		EXPECT_EQ(17u, cdvdLastSector);
		// Hands over the sector that the preceding read-track call fetched; the call itself takes
		// no LSN.
		EXPECT_EQ(0, cdvdSourceGetBuffer(sector.data()));
		EXPECT_EQ(0, std::memcmp(sector.data() + 12, &image[17 * 2048], 2048));
		EXPECT_EQ(0, cdvdReadSector2048(sector.data(), 18));
		EXPECT_EQ(0, std::memcmp(sector.data(), &image[18 * 2048], 2048));

		// A CD's table of contents.
		std::vector<uint8_t> toc(2048, 0x55);
		// The 0x55 filler shows how far the table reaches: byte 1024 still holds it afterwards.
		EXPECT_EQ(0, cdvdIsoSource.getTOC(toc.data()));
		EXPECT_EQ(0x41, toc[0]);
		EXPECT_EQ(0xA2, toc[22]);
		EXPECT_EQ(0x00, toc[27]) << "minute of 40 + 150 frames";
		// 40 + 150 = 190 frames are 2 seconds and 40 frames.
		EXPECT_EQ(0x02, toc[28]);
		EXPECT_EQ(0x02, toc[48]);
		EXPECT_EQ(0x55, toc[1024]) << "1024 bytes for a CD";
	}

	TEST_F(IsoSource, NoDiscAnswers)
	{
		cdvdSelectSource(CDVDsrc_NoDisc);
		EXPECT_EQ(&cdvdNoDiscSource, cdvdCurrentSource);
		EXPECT_TRUE(cdvdSourceOpen());
		EXPECT_EQ(CDVD_TYPE_NODISC, cdvdDiscType);
		uint8_t sector[2352];
		CdvdTrackCount tracks;
		CdvdTrackPosition td;
		CdvdSubQ subq;
		int32_t kind;
		uint32_t layer1;
		// The output variables are left uninitialised because only the return values are looked
		// at; nothing here may read them after a failed call.
		EXPECT_EQ(-1, cdvdNoDiscSource.readTrack(0, 3));
		EXPECT_EQ(-1, cdvdNoDiscSource.readSubQ(0, &subq));
		EXPECT_EQ(-1, cdvdNoDiscSource.getTN(&tracks));
		EXPECT_EQ(-1, cdvdNoDiscSource.getTD(0, &td));
		EXPECT_EQ(-1, cdvdNoDiscSource.getTOC(sector));
		EXPECT_EQ(-1, cdvdNoDiscSource.readSector(sector, 0, 3));
		EXPECT_EQ(-1, cdvdNoDiscSource.getBuffer2(sector));
		EXPECT_EQ(-1, cdvdNoDiscSource.getDualInfo(&kind, &layer1));
		EXPECT_EQ(nullptr, cdvdNoDiscSource.getBuffer());
		EXPECT_EQ(0, cdvdNoDiscSource.getDiskType());
		EXPECT_EQ(0, cdvdNoDiscSource.getTrayStatus());
		EXPECT_EQ(0, cdvdNoDiscSource.ctrlTrayOpen());
		EXPECT_EQ(0, cdvdNoDiscSource.ctrlTrayClose());
		EXPECT_EQ(-1, cdvdSourceReadTrack(0, CDVD_MODE_2048));
		EXPECT_EQ(-1, cdvdReadSector2048(sector, 0));
		EXPECT_EQ(CDVDsrc_NoDisc, cdvdGetSourceKind());
	}

	TEST_F(IsoSource, TheNewDiscCallbackGivesWayToAHeldLock)
	{
		ASSERT_TRUE(Open(Image("SYSTEM.CNF;1", Ps2Cnf)));
		ASSERT_EQ(CDVD_TYPE_PS2CD, cdvdDiscType);
		CdvdLock.Acquire();
		// The callback runs on another thread because this one owns the lock. That join returns at
		// all shows that the callback gives up and does not wait.
		std::thread plugin([] { cdvdNewDiskCallback(); });
		plugin.join();
		EXPECT_EQ(CDVD_TYPE_PS2CD, cdvdDiscType) << "dropped while the lock is held";
		CdvdLock.Release();

		// The disc-change handling detects the disc again and reloads its boot
		// information; the boot file this disc names is missing: reported, not thrown.
		cdvdDiscType = CDVD_TYPE_NODISC;
		std::thread again([] { cdvdNewDiskCallback(); });
		again.join();
		EXPECT_EQ(CDVD_TYPE_PS2CD, cdvdDiscType) << "detected again";
		EXPECT_TRUE(console.saw(L"SLUS_123.45")) << "the missing boot file is reported";
	}

	// A sparse dual-layer image: descriptors at 16 and at layer1.
	std::vector<uint8_t> DescriptorBlock(uint8_t type)
	{
		// The smallest block that passes for a volume descriptor: the type in byte 0, the
		// identifier "CD001" in bytes 1 to 5 and zeros elsewhere.
		std::vector<uint8_t> block(2048, 0);
		block[0] = type;
		std::memcpy(&block[1], "CD001", 5);
		return block;
	}

	// Adds images large enough for two layers and a view of the cache file, so tests can check
	// what an open has stored.
	class LayerOne : public IsoSource
	{
	protected:
		// A layer1 of 0 writes no second descriptor. The ASSERT macros need a void function, and a
		// failure returns from this helper only, not from the test that called it.
		void Write(uint32_t blocks, uint32_t layer1, uint8_t type = 1)
		{
			IsoImageBuilder builder;
			builder.rootLengthOverride = 2049; // the DVD look: low bytes differ between the two byte orders
			builder.AddFile("SYSTEM.CNF;1", Ps2Cnf);
			// The path is kept in a member because Key() hashes it, and the tests name the same
			// file when they open the source.
			path = folder.Write("dl.iso", builder.Build());
			// Most of the file is a hole, so an image of dual-layer size costs only a few real
			// blocks.
			ASSERT_EQ(0, truncate(path.c_str(), off_t(blocks) * 2048));
			if (layer1)
			{
				const int fd = open(path.c_str(), O_WRONLY);
				const std::vector<uint8_t> block = DescriptorBlock(type);
				ASSERT_EQ(2048, pwrite(fd, block.data(), 2048, off_t(layer1) * 2048));
				close(fd);
			}
		}

		// Builds the cache key apart from the code under test: each character of the path as two
		// bytes, low byte first, hashed and printed in upper-case hex. If the source changes its
		// key, this has to follow.
		wxString Key() const
		{
			const wxString wide = wxString::FromUTF8(path);
			std::vector<uint8_t> units;
			for (wxUniChar c : wide)
			{
				units.push_back(uint8_t(c.GetValue()));
				units.push_back(uint8_t(c.GetValue() >> 8));
			}
			return wxString::Format(L"%X", HashTools::SuperFastHash(units.data(), int(units.size())));
		}

		// Gives -1 both when there is no cache file and when it has no entry for this image.
		long Cached() const
		{
			const wxString path = wxString::FromUTF8(folder.path()) + L"/kolvo/LayerBreakCache.ini";
			if (!wxFileExists(path))
				return -1;
			wxFileInputStream in(path);
			wxFileConfig cache(in, wxConvUTF8);
			return cache.ReadLong(Key(), -1);
		}

		std::string path;
	};

	TEST_F(LayerOne, TheSearchFindsLayerOneAndCachesIt)
	{
		// Clearing the low four bits rounds the middle down to a multiple of 16, so mid + 64 and
		// mid - 32 are multiples of 16 too.
		const uint32_t mid = (IsoMinDualLayerBlocks / 2) & ~15u;
		Write(IsoMinDualLayerBlocks, mid + 64);
		cdvdSetIsoFile(wxString::FromUTF8(path));
		ASSERT_TRUE(cdvdSourceOpen());
		EXPECT_EQ(CDVD_TYPE_PS2DVD, cdvdDiscType);
		EXPECT_TRUE(console.saw(L" * CDVD Disk Open: DVD, Double layer:"));
		EXPECT_TRUE(console.saw(L"isoFile: searching for layer1..."));
		EXPECT_TRUE(console.saw(wxString::Format(L"isoFile: second layer found at sector 0x%08x", mid + 64)));
		EXPECT_EQ(long(mid + 64), Cached());

		int32_t kind = 0;
		uint32_t layer1 = 0;
		EXPECT_EQ(0, cdvdIsoSource.getDualInfo(&kind, &layer1));
		EXPECT_EQ(1, kind);
		EXPECT_EQ(mid + 64, layer1);
		std::vector<uint8_t> toc(2048);
		EXPECT_EQ(0, cdvdIsoSource.getTOC(toc.data()));
		EXPECT_EQ((std::vector<uint8_t>{0x24, 0x02, 0xF2, 0x00, 0x41, 0x95}), std::vector<uint8_t>(toc.begin(), toc.begin() + 6));
		EXPECT_EQ(0x60, toc[14]);
		// The last sector is given as layer1 + 0x30000 - 1 and stored high byte first in bytes 20
		// to 23.
		const uint32_t end = mid + 64 + 0x2FFFF;
		EXPECT_EQ((std::vector<uint8_t>{uint8_t(end >> 24), uint8_t(end >> 16), uint8_t(end >> 8), uint8_t(end)}),
			std::vector<uint8_t>(toc.begin() + 20, toc.begin() + 24));

		// The next open takes the cache; a stale entry is scanned again and replaced.
		cdvdSourceClose();
		// Cleared so that the missing "found" line proves that the second open did not scan.
		console.clear();
		ASSERT_TRUE(cdvdSourceOpen());
		EXPECT_TRUE(console.saw(wxString::Format(L"isoFile: loaded second layer from settings cache, sector=0x%08x", mid + 64)));
		EXPECT_FALSE(console.saw(L"isoFile: second layer found"));

		cdvdSourceClose();
		// The same path gives the same key, so the entry for mid + 64 is still found, but no
		// descriptor is there any more. The new one lies below the middle and has type 2, which is
		// reported and still accepted.
		Write(IsoMinDualLayerBlocks, mid - 32, 2);
		console.clear();
		ASSERT_TRUE(cdvdSourceOpen());
		EXPECT_TRUE(console.saw(L"isoFile: second layer info in the settings cache appears to be obsolete or invalid.  Ignoring..."));
		EXPECT_TRUE(console.saw(L"isoFile: Invalid partition type on layer 1!? (type=0x2)"));
		EXPECT_EQ(long(mid - 32), Cached());
	}

	TEST_F(LayerOne, OneBlockShortNeverSearches)
	{
		// A descriptor is placed near the middle all the same, so it is the block count alone that
		// keeps the search from starting.
		Write(IsoMinDualLayerBlocks - 1, ((IsoMinDualLayerBlocks - 1) / 2) & ~15u);
		cdvdSetIsoFile(wxString::FromUTF8(path));
		ASSERT_TRUE(cdvdSourceOpen());
		EXPECT_EQ(CDVD_TYPE_PS2DVD, cdvdDiscType);
		EXPECT_FALSE(console.saw(L"isoFile: searching for layer1..."));
		std::vector<uint8_t> toc(2048);
		EXPECT_EQ(0, cdvdIsoSource.getTOC(toc.data()));
		EXPECT_EQ((std::vector<uint8_t>{0x04, 0x02, 0xF2, 0x00, 0x86, 0x72}), std::vector<uint8_t>(toc.begin(), toc.begin() + 6));
		// The 5 is a marker: a single-layer disc has to overwrite it with 0, and layer1 is then
		// the full block count.
		int32_t kind = 5;
		uint32_t layer1 = 0;
		cdvdIsoSource.getDualInfo(&kind, &layer1);
		EXPECT_EQ(0, kind);
		EXPECT_EQ(IsoMinDualLayerBlocks - 1, layer1);
	}

	TEST_F(LayerOne, NoSecondDescriptorIsReported)
	{
		Write(IsoMinDualLayerBlocks, 0);
		cdvdSetIsoFile(wxString::FromUTF8(path));
		ASSERT_TRUE(cdvdSourceOpen());
		EXPECT_TRUE(console.saw(L"isoFile: Couldn't find layer1... iso image is probably corrupt or incomplete."));
		// A failed search must leave no entry, or the next open would start from a wrong position.
		EXPECT_EQ(-1, Cached());
	}

	TEST_F(IsoSource, AnOpenWithBlockDumpsOnWritesEverySectorRead)
	{
		char cwd[4096];
		ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
		// The dump is created in the current directory, so the test moves into the temporary
		// folder and returns at its end.
		ASSERT_EQ(0, chdir(folder.path().c_str()));
		const bool saved = EmuConfig.CdvdDumpBlocks;
		EmuConfig.CdvdDumpBlocks = true;

		const std::vector<uint8_t> image = Image("SYSTEM.CNF;1", Ps2Cnf);
		const bool opened = Open(image, "game.iso");
		// Put back before the first assertion that could leave the test. The writer was set up by
		// the open, so later reads are still dumped.
		EmuConfig.CdvdDumpBlocks = saved;
		ASSERT_TRUE(opened);
		EXPECT_TRUE(blockDumpFile.IsOpened());
		EXPECT_TRUE(blockDumpFile.GetFilename().StartsWith(wxString::FromUTF8(folder.path()) + L"/game ("));
		EXPECT_TRUE(blockDumpFile.GetFilename().EndsWith(L").dump"));
		// 2352 bytes of raw sector and 96 bytes after it.
		EXPECT_EQ(2448u, blockDumpFile.GetBlockSize()) << "a CD";

		uint8_t sector[2352];
		ASSERT_EQ(0, cdvdSourceReadTrack(30, CDVD_MODE_2352));
		ASSERT_EQ(0, cdvdSourceGetBuffer(sector));
		const std::vector<uint8_t> dump = ReadWholeFile(std::string(blockDumpFile.GetFilename().utf8_str()));
		// A block's place in the dump follows from its LSN: sector 30 starts at 30 * 2448, so the
		// file ends after 31 blocks.
		ASSERT_EQ(31u * 2448, dump.size());
		EXPECT_EQ(0, std::memcmp(&dump[30 * 2448], sector, 2352));
		EXPECT_EQ(std::vector<uint8_t>(96, 0), std::vector<uint8_t>(dump.begin() + 30 * 2448 + 2352, dump.end()));

		// A second dump within the same second gets a number; the first stays.
		const wxString first = blockDumpFile.GetFilename();
		const std::string firstPath(first.utf8_str());
		cdvdSourceClose();
		EmuConfig.CdvdDumpBlocks = true;
		ASSERT_TRUE(Open(image, "game.iso"));
		EmuConfig.CdvdDumpBlocks = saved;
		EXPECT_NE(first, blockDumpFile.GetFilename());
		// The name carries the time, and the clock may move on between the two opens. The number
		// is therefore expected only if both names share the same stem.
		if (blockDumpFile.GetFilename().StartsWith(first.BeforeLast(L'.')))
			EXPECT_TRUE(blockDumpFile.GetFilename().EndsWith(L") 2.dump")) << blockDumpFile.GetFilename();
		// The second dump must go to a file of its own, so the first still has its 31 blocks.
		EXPECT_EQ(31u * 2448, ReadWholeFile(firstPath).size()) << "the first dump was not truncated";

		// An open without dumps stops the writer.
		cdvdSourceClose();
		ASSERT_TRUE(Open(image, "game.iso"));
		// A block size of 0 marks the writer as stopped, so the size from the earlier dump must
		// not remain.
		EXPECT_EQ(0u, blockDumpFile.GetBlockSize());
		ASSERT_EQ(0, chdir(cwd));
	}
} // namespace
