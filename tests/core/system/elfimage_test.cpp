/*
 * Links small MIPS programs and writes damaged or made-up files, then checks what the ELF loader
 * reports for headers, entry segment, checksum and size errors, and which boot kind and path a
 * SYSTEM.CNF gives. The ELF tests put a file in a temporary folder, load it with its real or a
 * chosen size, and compare the result with readelf or with values worked out in the test. The
 * SYSTEM.CNF tests go through a disc image built in memory instead. Where log lines matter, the
 * console capture has to exist before the load, because the messages come out during it.
 */
#include "system/ElfImage.h"
#include "system/SystemCnf.h"

#include "cdvd/IsoFSFile.h"
#include "support/ConsoleCapture.h"
#include "support/IsoImageBuilder.h"
#include "support/MipsElf.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	// The nop before __start puts the entry point 4 bytes into .text, so the entry segment can
	// only be found by testing a range, not by comparing the entry with a segment's address.
	const char* const TwoSegments = R"(
	.text
	.globl __start
	nop
__start:
	jr $ra
	nop
	.data
	.word 1, 2, 3, 4
)";

	std::unique_ptr<ElfImage> Load(const std::string& path)
	{
		// The size passed is the file's real length, so a failure met through this helper is never
		// a wrong size. The size limits are tested by building ElfImage directly.
		return std::unique_ptr<ElfImage>(new ElfImage(wxString::FromUTF8(path), int64_t(ReadWholeFile(path).size())));
	}

	TEST(ElfImage, AgreesWithReadelfOnLinkedPrograms)
	{
		const struct
		{
			const char* name;
			const char* ldArgs;
			// The fewest loadable segments the link must give. It is a lower bound, as the linker
			// may add segments of its own. In the last case -N stops the data from being
			// page-aligned into a segment apart.
			size_t segments;
		} cases[] = {
			{"text and data apart", "-e __start -Ttext=0x00100000 -Tdata=0x00400000", 2},
			{"entry in the later segment", "-e __start -Tdata=0x00100000 -Ttext=0x00200000", 2},
			{"one segment", "-e __start -Ttext=0x00100000 -Tdata=0x00100100 -N", 1},
		};
		TempFolder folder;
		ConsoleCapture console;
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			const std::string path = LinkMipsElf(folder, "prog", TwoSegments, c.ldArgs);
			ASSERT_FALSE(path.empty()) << "the MIPS cross tools are needed";
			const ReadelfView reference = Readelf(path);
			ASSERT_GE(reference.loads.size(), c.segments);

			const std::unique_ptr<ElfImage> elf = Load(path);
			EXPECT_EQ(reference.entry, elf->GetHeader().e_entry);
			// 8 is the ELF machine number for MIPS.
			EXPECT_EQ(8, elf->GetHeader().e_machine);
			ElfSegment expected = {0, 0};
			// The end of a segment is exclusive. With data at 0x00100000 and text at 0x00200000,
			// the entry lies past the data segment, so the search has to go on to the text
			// segment.
			for (const ReadelfSegment& load : reference.loads)
				if (load.vaddr <= reference.entry && reference.entry < load.vaddr + load.memsz)
				{
					expected = {load.vaddr, load.memsz};
					break;
				}
			const ElfSegment segment = elf->GetEntrySegment();
			EXPECT_EQ(expected.address, segment.address);
			EXPECT_EQ(expected.size, segment.size);
			// Without this, a reference search and a loader that both found nothing would agree on
			// zeros and pass.
			EXPECT_NE(0u, segment.size);
		}
	}

	void Patch16(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
	{
		bytes[at] = uint8_t(v);
		bytes[at + 1] = uint8_t(v >> 8);
	}
	// Little-endian, as the linked file is: 0xFFFFFFF0 is stored as F0 FF FF FF.
	void Patch32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			bytes[at + i] = uint8_t(v >> (8 * i));
	}

	TEST(ElfImage, HeadersAndSegmentsPastTheFileAreNotThere)
	{
		TempFolder folder;
		const std::string linked = LinkMipsElf(folder, "prog", TwoSegments, "-Ttext=0x00100000 -Tdata=0x00400000");
		ASSERT_FALSE(linked.empty());
		const std::vector<uint8_t> good = ReadWholeFile(linked);
		// Only the low two bytes of the four-byte e_phoff are read, which is enough while the
		// program headers start below 64 KB.
		const uint32_t phoff = good[28] | good[29] << 8;
		const uint32_t size = uint32_t(good.size());
		const uint32_t headers = good[44];
		// The program header that holds the entry point.
		ConsoleCapture quiet;
		const std::unique_ptr<ElfImage> reference = Load(linked);
		uint32_t entryHeader = 0;
		while (entryHeader < headers && reference->GetProgramHeader(entryHeader).p_vaddr != reference->GetEntrySegment().address)
			++entryHeader;
		ASSERT_LT(entryHeader, headers);
		// An ELF32 program header is 32 bytes, so header 1 starts at phoff + 32.
		const uint32_t entryAt = phoff + entryHeader * 32;

		const struct
		{
			const char* name;
			size_t cut; // the file's length, 0: whole
			// Offsets in the ELF32 header: 28 is e_phoff, 32 e_shoff, 42 e_phentsize and 44
			// e_phnum. Within a program header, 4 is p_offset and 16 is p_filesz.
			size_t field;
			uint32_t value;
			int bytes;
			// The table counts whole or not at all: size - 40 and phoff + 40 both leave room for
			// one 32-byte header, yet 0 is expected.
			uint32_t programHeaders;
			bool segmentFound;
			const wchar_t* message;
		} cases[] = {
			{"e_phnum 0", 0, 44, 0, 2, 0, false, nullptr},
			{"program headers past the end", 0, 28, size - 40, 4, 0, false, L"Program headers of"},
			{"their count past the end", 0, 44, 0xFFFF, 2, 0, false, L"Program headers of"},
			{"their entry size past the end", 0, 42, 0xFFFF, 2, 0, false, L"Program headers of"},
			{"section headers past the end", 0, 32, 0xFFFFFFF0u, 4, headers, true, L"Section headers of"},
			{"a segment's data past the end", 0, entryAt + 4, size, 4, headers, false, L"runs past the end of the file and is skipped"},
			{"a segment's size past the end", 0, entryAt + 16, 0xFFFFFFFFu, 4, headers, false, L"runs past the end of the file and is skipped"},
			{"cut inside the program headers", phoff + 40, 0, 0, 0, 0, false, L"Program headers of"},
			{"shorter than its header", 20, 0, 0, 0, 0, false, L"is shorter than an ELF header"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			std::vector<uint8_t> bytes = good;
			if (c.bytes == 2)
				Patch16(bytes, c.field, c.value);
			else if (c.bytes == 4)
				Patch32(bytes, c.field, c.value);
			if (c.cut)
				bytes.resize(c.cut);
			ConsoleCapture console;
			const std::unique_ptr<ElfImage> elf = Load(folder.Write("hostile.elf", bytes));
			EXPECT_EQ(c.programHeaders, elf->GetProgramHeaderCount());
			EXPECT_EQ(c.segmentFound, elf->GetEntrySegment().size != 0);
			if (c.message)
			{
				EXPECT_TRUE(console.saw(c.message));
			}
			// The value is not compared; the call shows that the checksum can still be taken from
			// a damaged file, even one of 20 bytes.
			elf->GetCRC();
		}
	}

	TEST(ElfImage, TheCrcTakesWholeWordsOnly)
	{
		TempFolder folder;
		for (size_t size : {size_t(1001), size_t(4001), size_t(1003), size_t(3)})
		{
			std::vector<uint8_t> bytes(size);
			for (size_t i = 0; i < size; ++i)
				bytes[i] = uint8_t(i * 37 + 11);
			uint32_t crc = 0;
			// For 1003 bytes the last word starts at 996 and bytes 1000 to 1002 are left out; for
			// 3 bytes there is no word and the checksum stays 0.
			for (size_t i = 0; i + 4 <= size; i += 4)
				crc ^= uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24;
			ConsoleCapture console;
			EXPECT_EQ(crc, Load(folder.Write("crc.elf", bytes))->GetCRC()) << size;
		}
	}

	TEST(ElfImage, SizesOutsideTheLimitsAreRefused)
	{
		TempFolder folder;
		const std::string path = folder.Write("small.elf", std::vector<uint8_t>(100, 1));
		const wxString name = wxString::FromUTF8(path);
		const struct
		{
			int64_t size;
			const wchar_t* message;
		} cases[] = {
			{0x10000000, L"Illegal ELF file size over 2GB!"},
			{-1, L"ELF file does not exist!"},
			{0, L"Unexpected end of ELF file."},
		};
		for (const auto& c : cases)
		{
			try
			{
				ElfImage elf(name, c.size);
				// Reached only if the constructor accepted the size.
				ADD_FAILURE() << c.size;
			}
			catch (const Exception::BadStream& ex)
			{
				EXPECT_EQ(c.message, ex.DiagnosticMessage()) << c.size;
				EXPECT_TRUE(ex.UserMessage().StartsWith(L"Cannot load ELF binary image.  The file may be corrupt or incomplete.\n\n"));
			}
		}
		// The largest size passes the check; this file is shorter than that.
		EXPECT_THROW(ElfImage(name, ElfMaxFileSize), Exception::EndOfStream);
		EXPECT_THROW(ElfImage(wxString::FromUTF8(folder.File("none.elf")), 10), Exception::FileNotFound);
	}

	struct CnfResult
	{
		// 2 for a BOOT2 line, 1 for a BOOT line, 0 when neither is found.
		int kind;
		wxString path;
	};

	CnfResult ReadCnf(const std::string& text)
	{
		IsoImageBuilder builder;
		builder.AddFile("SYSTEM.CNF;1", text);
		const std::vector<uint8_t> image = builder.Build();
		MemorySectorSource source(image);
		IsoFSFile file(source, L"SYSTEM.CNF;1");
		CnfResult result = {0, wxEmptyString};
		result.kind = ReadSystemCnf(file, result.path);
		return result;
	}

	TEST(SystemCnf, BootLinesGiveTheKindAndPath)
	{
		const struct
		{
			const char* name;
			std::string text;
			int kind;
			const wchar_t* path;
			// Lines that must be among those logged; others may appear, and an empty list checks
			// nothing.
			std::vector<const wchar_t*> logged;
		} cases[] = {
			{"PS2 with version", "BOOT2 = cdrom0:\\SLUS_200.02;1\r\nVMODE = NTSC\r\n", 2, L"cdrom0:\\SLUS_200.02;1",
				{L"(SYSTEM.CNF) Detected PS2 Disc = cdrom0:\\SLUS_200.02;1", L"(SYSTEM.CNF) Disc region type = NTSC"}},
			{"PS2 without version, LF", "BOOT2=cdrom0:\\SLES_123.45\nVER = 1.01\n", 2, L"cdrom0:\\SLES_123.45",
				{L"(SYSTEM.CNF) Software version = 1.01"}},
			{"PS1", "BOOT = cdrom:\\SLPS_000.01;1\r\n", 1, L"cdrom:\\SLPS_000.01;1", {L"(SYSTEM.CNF) Detected PSX/PSone Disc = cdrom:\\SLPS_000.01;1"}},
			{"a later boot line wins", "BOOT = a\r\nBOOT2 = b\r\n", 2, L"b", {}},
			{"keys are case-sensitive", "boot2 = cdrom0:\\X;1\r\n", 0, L"", {L"(GetElfName) Disc image is *not* a Playstation or PS2 game!"}},
			{"missing boot key", "VER = 1.00\r\nVMODE = PAL\r\n", 0, L"", {L"(GetElfName) Disc image is *not* a Playstation or PS2 game!"}},
			{"a key without a value", "BOOT2\r\nBOOT2 = ok\r\n", 2, L"ok", {L"(SYSTEM.CNF) Unusual or malformed entry in SYSTEM.CNF ignored:", L"BOOT2"}},
			{"comments and blank lines", "; comment\r\n\r\n-- note\r\nBOOT2 = z\r\n", 2, L"z", {}},
			{"no final line break", "BOOT2 = last", 2, L"last", {}},
			{"only the start of a long file", "BOOT2 = first\n" + std::string(SystemCnfMaxBytes, 'x') + "\nBOOT = late\n", 2, L"first",
				{L"(SYSTEM.CNF) Only the first 65536 bytes of SYSTEM.CNF are read."}},
		};
		// In the long-file case "BOOT2 = first" and its line break take 14 bytes and the filler
		// alone reaches the limit, so the BOOT line lies beyond it. Were it read, the later line
		// would win and the kind would be 1.
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ConsoleCapture console;
			const CnfResult result = ReadCnf(c.text);
			EXPECT_EQ(c.kind, result.kind);
			EXPECT_EQ(wxString(c.path), result.path);
			for (const wchar_t* line : c.logged)
				EXPECT_TRUE(console.saw(line)) << wxString(line);
		}
	}

	// A host path starts with lower-case "host", then digits or nothing, then a colon. "hostx:a"
	// fails on the letter, "host" on the missing colon, and "cdrom0:\\host:x" because the word is
	// not at the start.
	TEST(SystemCnf, HostPathsAreRecognised)
	{
		for (const wchar_t* host : {L"host:a.elf", L"host0:a", L"host12:/x"})
			EXPECT_TRUE(IsHostPath(host)) << wxString(host);
		for (const wchar_t* other : {L"cdrom0:\\host:x", L"hostx:a", L"host", L"HOST:a", L"hos:t"})
			EXPECT_FALSE(IsHostPath(other)) << wxString(other);
	}
} // namespace
