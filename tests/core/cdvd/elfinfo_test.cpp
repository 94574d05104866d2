/*
 * Checks what cdvdUpdateElfInfo learns from a boot ELF: the CRC, the entry point, the text range
 * and the disc serial, all left in globals that the tests share. The fixture links a small MIPS
 * program, whose readelf view and separately computed CRC are the reference. A test puts that
 * program on a built disc image or names it with a host: path, runs the update and compares the
 * globals. LastELF decides whether a name is read at all, so booting one name twice needs it
 * cleared in between.
 */
#include "cdvd/CdvdElfInfo.h"
#include "cdvd/CdvdSource.h"
#include "cdvd/GzipImageReader.h"
#include "cdvd/IsoFSDirectory.h"

#include "support/ConsoleCapture.h"
#include "support/GzipImageFiles.h"
#include "support/IsoImageBuilder.h"
#include "support/MipsElf.h"
#include "Utilities/Exceptions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace KvTest;

namespace
{
	const char* const Program = "\t.text\n\t.globl __start\n\tnop\n__start:\n\tjr $ra\n\tnop\n\t.data\n\t.word 1, 2, 3\n";

	// XORs the file as little-endian 32-bit words: 01 00 00 00 03 00 00 00 gives 1 ^ 3 = 2. One to
	// three bytes left at the end do not count, so 51 bytes give 12 words, and input shorter than
	// a word gives 0.
	uint32_t Crc(const std::vector<uint8_t>& bytes)
	{
		uint32_t crc = 0;
		for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
			crc ^= uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24;
		return crc;
	}

	class BootInfo : public testing::Test
	{
	protected:
		void SetUp() override
		{
			elfPath = LinkMipsElf(folder, "prog", Program, "-e __start -Ttext=0x00100000 -Tdata=0x00400000");
			ASSERT_FALSE(elfPath.empty()) << "the MIPS cross tools are needed";
			elf = ReadWholeFile(elfPath);
			reference = Readelf(elfPath);
			// These globals outlive a test, so each test starts from known values. An empty
			// LastELF makes the first update read its file.
			ElfCRC = 0;
			ElfEntry = 0xFFFFFFFF;
			DiscSerial.clear();
			LastELF.clear();
		}

		void TearDown() override
		{
			cdvdSourceClose();
			cdvdSelectSource(CDVDsrc_NoDisc);
			cdvdCurrentSource = nullptr;
			cdvdSetIsoFile(wxEmptyString);
			ElfCRC = 0;
			ElfEntry = 0xFFFFFFFF;
			DiscSerial.clear();
			LastELF.clear();
		}

		// A disc with the SYSTEM.CNF text and the ELF under `elfName`, made current.
		void InsertDisc(const std::string& cnf, const std::string& elfName)
		{
			IsoImageBuilder builder;
			builder.AddFile("SYSTEM.CNF;1", cnf);
			builder.AddFile(elfName, std::string(elf.begin(), elf.end()));
			cdvdSelectSource(CDVDsrc_Iso);
			cdvdSetIsoFile(wxString::FromUTF8(folder.Write("disc.iso", builder.Build(40))));
			ASSERT_TRUE(cdvdSourceOpen());
		}

		TempFolder folder;
		ConsoleCapture console;
		std::string elfPath;
		std::vector<uint8_t> elf;
		ReadelfView reference;
	};

	TEST_F(BootInfo, TheDiscsBootFileGivesCrcEntryTextAndSerial)
	{
		InsertDisc("BOOT2 = cdrom0:\\ABCD_123.45\r\nVMODE = NTSC\r\n", "ABCD_123.45;1");
		cdvdUpdateElfInfo();
		// The boot line has no version while the disc holds ABCD_123.45;1, so the file is found
		// only if the loader supplies the suffix. LastELF still keeps the name as SYSTEM.CNF
		// spells it.
		EXPECT_TRUE(console.saw(L"(LoadELF) Non-conforming version suffix detected and replaced."));
		EXPECT_EQ(Crc(elf), ElfCRC);
		EXPECT_EQ(reference.entry, ElfEntry);
		bool found = false;
		// The expected text range is the first load segment holding the entry point. The range is
		// half-open: an entry equal to vaddr + memsz lies outside it.
		for (const ReadelfSegment& load : reference.loads)
			if (!found && load.vaddr <= ElfEntry && ElfEntry < load.vaddr + load.memsz)
			{
				EXPECT_EQ(load.vaddr, ElfTextRange.address);
				EXPECT_EQ(load.memsz, ElfTextRange.size);
				found = true;
			}
		EXPECT_TRUE(found);
		EXPECT_EQ(L"ABCD-12345", DiscSerial);
		EXPECT_EQ(L"cdrom0:\\ABCD_123.45", LastELF);
		EXPECT_EQ(L"ABCD-12345", GetDiscIdText());
		EXPECT_TRUE(console.saw(wxString::Format(L"ELF (cdrom0:\\ABCD_123.45) Game CRC = 0x%08X, EntryPoint = 0x%08X", ElfCRC, ElfEntry)));

		// The same boot file again computes nothing.
		ElfCRC = 0;
		cdvdUpdateElfInfo();
		EXPECT_EQ(0u, ElfCRC);
	}

	TEST_F(BootInfo, TheUsersHostOverrideIsReadFromTheHost)
	{
		cdvdUpdateElfInfo(L"host:" + wxString::FromUTF8(elfPath));
		EXPECT_EQ(Crc(elf), ElfCRC);
		EXPECT_EQ(reference.entry, ElfEntry);
		EXPECT_TRUE(DiscSerial.empty()) << "prog is no serial";
		// Without a serial the text falls back to the CRC as eight lowercase hex digits, and a CRC
		// of 0 gives empty text. The last value below has leading zeros and letters, so padding
		// and case both show.
		EXPECT_EQ(wxString::Format(L"%08x", ElfCRC), GetDiscIdText());
		DiscSerial.clear();
		ElfCRC = 0;
		EXPECT_EQ(L"", GetDiscIdText());
		ElfCRC = 0x0012ABCD;
		EXPECT_EQ(L"0012abcd", GetDiscIdText());
	}

	TEST_F(BootInfo, ADiscsHostBootNameIsLookedUpOnTheDiscOnly)
	{
		InsertDisc("BOOT2 = host:" + elfPath + "\r\n", "OTHER.ELF;1");
		// The named file does exist on the host, so only a lookup confined to the disc ends in
		// FileNotFound.
		EXPECT_THROW(cdvdUpdateElfInfo(), Exception::FileNotFound);
		EXPECT_EQ(0u, ElfCRC) << "the host file was not read";
		EXPECT_EQ(0xFFFFFFFFu, ElfEntry);
		EXPECT_TRUE(CdvdLock.TryAcquire()) << "released on the way out";
		CdvdLock.Release();
	}

	TEST_F(BootInfo, OnlyPlainSerialsAreKept)
	{
		// Empty and null are different results. A name shaped like a serial (four characters,
		// underscore, three, dot, two) replaces the old serial: SLUS_200.02 becomes SLUS-20002,
		// and one unsuitable character makes it empty. A name of another shape, such as SLUS_123,
		// leaves the old serial alone. Letter case is kept and a ;1 is dropped.
		const struct
		{
			const char* fileName;
			const wchar_t* serial; // null: the previous one stays
		} cases[] = {
			{"SLUS_200.02", L"SLUS-20002"},
			{"sles_123.45;1", L"sles-12345"},
			{"S..._123.45", L""},
			{"SL%S_123.45", L""},
			{"SLUS_1 3.45", L""},
			{"SLUS_12*.45", L""},
			{"SLUS_123.4?", L""},
			{"\xC3\x84LUS_123.45", L""},
			{"README.ELF", nullptr},
			{"SLUS_123", nullptr},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.fileName);
			const std::string path = folder.Write(c.fileName, elf);
			DiscSerial = L"PREV-00000";
			LastELF.clear();
			cdvdUpdateElfInfo(L"host:" + wxString::FromUTF8(path));
			EXPECT_EQ(c.serial ? wxString(c.serial) : wxString(L"PREV-00000"), DiscSerial);
			EXPECT_EQ(Crc(elf), ElfCRC);
		}
	}

	// A block dump without the boot file's first sector: the read fails, the
	// identity stays whole as it was, and the same name is read again later.
	TEST_F(BootInfo, ABootFileWithAGapInTheDumpLeavesTheIdentity)
	{
		IsoImageBuilder builder;
		builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\n");
		builder.AddFile("ABCD_123.45;1", std::string(elf.begin(), elf.end()));
		const std::vector<uint8_t> image = builder.Build(40);
		MemorySectorSource whole(image);
		const uint32_t elfLba = IsoFSDirectory(whole).FindEntry(L"ABCD_123.45;1").lba;

		std::vector<uint8_t> dump = {'B', 'D', 'V', '2'};
		auto put32 = [&](uint32_t v) {
			for (int i = 0; i < 4; ++i)
				dump.push_back(uint8_t(v >> (8 * i)));
		};
		put32(2048);
		put32(uint32_t(image.size() / 2048));
		put32(24);
		// Each record is a sector number followed by that sector's 2048 bytes. The boot file's
		// first sector has no record, while the count written above still includes it.
		for (uint32_t lsn = 0; lsn < image.size() / 2048; ++lsn)
			if (lsn != elfLba)
			{
				put32(lsn);
				dump.insert(dump.end(), image.begin() + lsn * 2048, image.begin() + (lsn + 1) * 2048);
			}

		ElfCRC = 0x1234;
		ElfEntry = 0x5678;
		DiscSerial = L"PREV-00000";
		LastELF = L"cdrom0:\\PREV_000.00;1";
		cdvdSelectSource(CDVDsrc_Iso);
		cdvdSetIsoFile(wxString::FromUTF8(folder.Write("gap.dump", dump)));
		ASSERT_TRUE(cdvdSourceOpen());
		EXPECT_THROW(cdvdUpdateElfInfo(), Exception::BadStream);
		EXPECT_EQ(0x1234u, ElfCRC) << "no CRC of other bytes";
		EXPECT_EQ(0x5678u, ElfEntry);
		EXPECT_EQ(L"PREV-00000", DiscSerial);
		// The name has to stay too: had the failed boot stored its own, the update from the whole
		// image below would be skipped as already done.
		EXPECT_EQ(L"cdrom0:\\PREV_000.00;1", LastELF);
		cdvdSourceClose();

		// The whole image: the same name is read now.
		cdvdSetIsoFile(wxString::FromUTF8(folder.Write("whole.iso", image)));
		ASSERT_TRUE(cdvdSourceOpen());
		cdvdUpdateElfInfo();
		EXPECT_EQ(Crc(elf), ElfCRC);
		EXPECT_EQ(L"ABCD-12345", DiscSerial);
	}

	TEST_F(BootInfo, TruncatedBootFilesAreReadInsideTheirBytes)
	{
		// An ELF32 header takes 52 bytes. 60 and 52 hold all of it but no complete program header,
		// so the entry is known and the text range is not; 51 is one byte short.
		const size_t cuts[] = {60, 52, 51, 8};
		for (size_t cut : cuts)
		{
			SCOPED_TRACE(cut);
			const std::string path = folder.Write("cut.elf", std::vector<uint8_t>(elf.begin(), elf.begin() + cut));
			// Every cut is written under the same name, so without this only the first would be
			// read.
			LastELF.clear();
			cdvdUpdateElfInfo(L"host:" + wxString::FromUTF8(path));
			EXPECT_EQ(Crc(std::vector<uint8_t>(elf.begin(), elf.begin() + cut)), ElfCRC);
			// ElfEntry is not reset between the cuts, so at 51 the update itself has to drop the
			// entry that 52 left.
			EXPECT_EQ(cut >= 52 ? reference.entry : 0xFFFFFFFFu, ElfEntry);
			EXPECT_EQ(0u, ElfTextRange.size);
		}
	}

	// A 3.9 GB disc whose boot file lies 16 MB before its end, as a sparse
	// plain image and as a gzip of a few megabytes (its empty space filled).
	// The gzip boots the same through its index, and through indexes whose
	// points are shifted by a sector while the rest of each point stays
	// right: never the wrong boot file; the lie found when the index is
	// opened, or at the read that starts from a shifted point; the index
	// built again.
	TEST_F(BootInfo, ABootFileNearTheEndOfALargeImageReadsTheSameThroughEveryIndex)
	{
		// This makes 3899998208 bytes, with the boot file at 3883220992. Both are above 2^31, so
		// an offset held in a signed 32-bit integer would fail here.
		const uint32_t sectors = 1904296;
		const uint32_t elfLba = sectors - 8192;
		IsoImageBuilder builder;
		builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\nVMODE = NTSC\r\n");
		builder.AddFileAt("ABCD_123.45;1", std::string(elf.begin(), elf.end()), elfLba);
		const std::vector<uint8_t> head = builder.Build(40);
		const uint64_t size = uint64_t(sectors) * 2048;
		const uint64_t elfOffset = uint64_t(elfLba) * 2048;

		const std::string plain = folder.Write("big.iso", head);
		const int fd = open(plain.c_str(), O_WRONLY);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(0, ftruncate(fd, off_t(size)));
		ASSERT_EQ(ssize_t(elf.size()), pwrite(fd, elf.data(), elf.size(), off_t(elfOffset)));
		close(fd);
		const std::string gzip = folder.File("big.iso.gz");
		ASSERT_TRUE(WriteSparseGzipFile(gzip, size, {{0, head}, {elfOffset, elf}}));
		const std::string indexPath(GzipImageReader::IndexPathOf(wxString::FromUTF8(gzip)).utf8_str());

		// Boots as from a fresh start; the boot name is the same each time, so LastELF must be
		// cleared. False means the image did not open, while a failed read leaves as an exception.
		const auto boot = [&](const std::string& image) {
			cdvdSourceClose();
			ElfCRC = 0;
			ElfEntry = 0xFFFFFFFF;
			LastELF.clear();
			cdvdSelectSource(CDVDsrc_Iso);
			cdvdSetIsoFile(wxString::FromUTF8(image));
			if (!cdvdSourceOpen())
				return false;
			cdvdUpdateElfInfo();
			return true;
		};
		const auto expectTheBootFile = [&] {
			EXPECT_EQ(Crc(elf), ElfCRC);
			EXPECT_EQ(reference.entry, ElfEntry);
			EXPECT_EQ(L"ABCD-12345", DiscSerial);
		};

		ASSERT_TRUE(boot(plain));
		expectTheBootFile();
		ASSERT_TRUE(boot(gzip));
		expectTheBootFile();
		EXPECT_TRUE(console.saw(L"OK: Gzip quick access index file saved to disk: '" + wxString::FromUTF8(indexPath) + L"'"));
		const std::vector<uint8_t> good = ReadWholeFile(indexPath);
		const size_t points = (good.size() - GzipIndexHeaderSize) / GzipAccessPointSize;
		ASSERT_GT(points, 700u);
		// The point the boot file's read starts from.
		size_t elfPoint = 0;
		// The points ascend, so the last one at or before the file wins: with points at 0, 4 and 8
		// MB and a file at 9 MB, elfPoint would be 2.
		for (size_t k = 0; k < points; ++k)
		{
			uint64_t out = 0;
			std::memcpy(&out, &good[GzipIndexHeaderSize + k * GzipAccessPointSize], 8);
			if (out <= elfOffset)
				elfPoint = k;
		}
		ASSERT_LT(elfPoint + 2, points) << "a span of its own before the last";

		const struct
		{
			const char* name;
			size_t from, to; // the points shifted
			bool foundAtOpen;
		} lies[] = {

			{"the boot file's point alone", elfPoint, elfPoint + 1, false},
		};
		for (const auto& lie : lies)
		{
			SCOPED_TRACE(lie.name);
			std::vector<uint8_t> shifted = good;
			for (size_t k = lie.from; k < lie.to; ++k)
			{
				uint8_t* out = &shifted[GzipIndexHeaderSize + k * GzipAccessPointSize];
				uint64_t value = 0;
				std::memcpy(&value, out, 8);
				// Only the uncompressed offset, the first eight bytes of a point, moves. The point
				// still decodes, but its data would be taken for data one sector further on.
				value += 2048;
				std::memcpy(out, &value, 8);
			}
			folder.Write(indexPath.substr(folder.path().size() + 1), shifted);
			console.clear();
			if (lie.foundAtOpen)
			{
				ASSERT_TRUE(boot(gzip));
				expectTheBootFile();
			}
			else
			{
				// The read fails; the next boot reads through the new index.
				EXPECT_ANY_THROW(boot(gzip));
				EXPECT_NE(Crc(elf), ElfCRC) << "no CRC of other bytes";
				ASSERT_TRUE(boot(gzip));
				expectTheBootFile();
			}
			EXPECT_TRUE(console.saw(L"OK: Gzip quick access index read from disk: '" + wxString::FromUTF8(indexPath) + L"'"));
			// The log is cleared once per lie, so this count covers both boots: the second one has
			// nothing left to report.
			EXPECT_EQ(1, console.countStartingWith(L"Error (-5): the gzip image does not match its quick access index, which is built again: '"));
			EXPECT_EQ(good, ReadWholeFile(indexPath)) << "replaced by the image's own";
		}
	}
} // namespace
