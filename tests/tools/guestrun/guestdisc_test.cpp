// guestrun --disc: an IOP guest program reads sectors 16-18 of an ISO made
// here with N-command 0x06 and DMA channel 3, and prints each sector's word
// sum; the sums must be those of the file's own bytes. The BIOS-shaped ROM
// boots a disc's ELF through the drive: from the name the boot hook gives,
// or (its menu) from SYSTEM.CNF's BOOT2 line, and says why when it cannot.

#include "support/DiscImageFiles.h"
#include "support/GuestRun.h"
#include "support/GzipImageFiles.h"
#include "support/IsoImageBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

TEST(GuestDisc, CdReadDeliversTheImageBytes)
{
	const char* rom = "cdvdread";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << KvTest::GuestRomPath(rom) << " is not built";
	KvTest::IsoImageBuilder builder;
	std::string content;
	for (int i = 0; i < 3 * 2048; i++)
		content += char(i * 31 + i / 2048);
	builder.AddFile("DATA.BIN", content);
	const std::vector<uint8_t> image = builder.Build(40);
	KvTest::TempDir dir("guestdisc");
	const std::string path = dir.write("disc.iso", std::string(image.begin(), image.end()));

	for (const char* iop : {" --iop=interp", " --iop=rec"})
	{
		int exitCode;
		const auto r = KvTest::RunGuestProgram(rom, exitCode, std::string(iop) + " --cycles 2000000000 --disc " + path);
		ASSERT_EQ(exitCode, 0) << iop;
		for (uint32_t sector = 16; sector < 19; sector++)
		{
			uint32_t sum = 0;
			for (uint32_t i = 0; i < 2048; i += 4)
			{
				uint32_t word;
				std::memcpy(&word, image.data() + sector * 2048 + i, 4);
				sum += word;
			}
			char label[16];
			std::snprintf(label, sizeof(label), "SUM%08x", sector);
			ASSERT_EQ(r.count(label), 1u) << iop << " " << label;
			EXPECT_EQ(r.at(label), sum) << iop << " " << label;
		}
	}
}

namespace
{
	// The consoles' text is Shift-JIS, where 0x5C is the yen sign.
	const std::string Yen = "\xC2\xA5";
	const std::string BootName = "cdrom0:" + Yen + "GAME" + Yen + "DEMO.ELF;1";
	const char* const BootCnf = "BOOT2 = cdrom0:\\GAME\\DEMO.ELF;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";

	std::string DemoElfPath() { return std::string(KV_BUILD_DIR) + "/roms/demo.elf"; }

	std::string DemoElf()
	{
		const std::vector<uint8_t> bytes = KvTest::ReadWholeFile(DemoElfPath());
		return std::string(bytes.begin(), bytes.end());
	}

	// SYSTEM.CNF (when cnf is not null) and GAME/DEMO.ELF;1 (when elf is not
	// null), whose record lies in the second sector of its folder.
	KvTest::IsoImageBuilder BootDisc(const char* cnf, const std::string* elf)
	{
		KvTest::IsoImageBuilder builder;
		if (cnf)
			builder.AddFile("SYSTEM.CNF;1", cnf);
		for (int i = 0; i < 60; ++i)
		{
			char name[32];
			std::snprintf(name, sizeof(name), "GAME/A%03d.TXT;1", i);
			builder.AddFile(name, name);
		}
		builder.AddFile("GAME/README.TXT;1", "the folder holds more than the ELF");
		if (elf)
			builder.AddFile("GAME/DEMO.ELF;1", *elf);
		return builder;
	}

	// Moves GAME/DEMO.ELF;1's extent (both byte orders of its directory record) to lba.
	void MoveElf(std::vector<uint8_t>& image, const KvTest::IsoImageBuilder& builder, uint32_t lba)
	{
		for (uint32_t sector = 0; sector < 2; ++sector)
		{
			uint8_t* dir = &image[size_t(builder.LbaOf("GAME") + sector) * 2048];
			for (uint32_t at = 0; at + 33 < 2048 && dir[at] != 0; at += dir[at])
			{
				if (std::string(reinterpret_cast<char*>(dir + at + 33), dir[at + 32]) != "DEMO.ELF;1")
					continue;
				for (int i = 0; i < 4; ++i)
					dir[at + 2 + i] = dir[at + 9 - i] = uint8_t(lba >> (8 * i));
				return;
			}
		}
		ADD_FAILURE() << "no DEMO.ELF;1 record";
	}

	KvTest::GuestRunResult BootOsd(const std::string& disc, const std::string& options)
	{
		return KvTest::GuestRunnerRun("--bios " + KvTest::GuestRomPath("osdboot") + (disc.empty() ? "" : " --disc '" + disc + "'") + " --until END " + options);
	}

	// The demo's lines as it prints them when booted from the host.
	std::vector<std::string> DemoLines();

	// The demo boots from the disc: the ROM prints the name the boot hook gave it, then the demo's lines.
	void ExpectTheDemoBoots(const std::string& disc, const std::string& cpus, const std::string& bootName = BootName)
	{
		static const std::vector<std::string> demo = DemoLines();
		std::vector<std::string> expected = demo;
		expected.insert(expected.begin(), bootName);
		const KvTest::GuestRunResult r = BootOsd(disc, "--cycles 1000000000 " + cpus);
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_EQ(KvTest::GuestOutputLines(r.out), expected) << r.err;
	}

	std::vector<std::string> DemoLines()
	{
		const KvTest::GuestRunResult r = KvTest::GuestRunnerRun(
			"--bios " + KvTest::GuestRomPath("osdboot") + " --elf " + DemoElfPath() + " --until END --cycles 400000000");
		std::vector<std::string> out = KvTest::GuestOutputLines(r.out);
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_GT(out.size(), 2u);
		if (!out.empty())
			out.erase(out.begin()); // the host: name
		return out;
	}

	void Put32(std::vector<uint8_t>& out, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			out.push_back(uint8_t(v >> (8 * i)));
	}

	// The image as a block dump of 2048-byte records, last sector first.
	std::vector<uint8_t> BlockDump(const std::vector<uint8_t>& image)
	{
		const uint32_t blocks = uint32_t(image.size() / 2048);
		std::vector<uint8_t> dump = {'B', 'D', 'V', '2'};
		Put32(dump, 2048);
		Put32(dump, blocks);
		Put32(dump, 24);
		for (uint32_t lsn = blocks; lsn-- > 0;)
		{
			Put32(dump, lsn);
			dump.insert(dump.end(), image.begin() + size_t(lsn) * 2048, image.begin() + size_t(lsn + 1) * 2048);
		}
		return dump;
	}

	bool OsdbootBuilt()
	{
		return KvTest::GuestRomBuilt("osdboot") && !KvTest::ReadWholeFile(DemoElfPath()).empty();
	}
} // namespace

// The ELF in a subfolder boots from the name the boot hook takes from
// SYSTEM.CNF, on both kinds of CPU, from a plain image, a gzip-compressed one
// and a block dump alike.
TEST(GuestDisc, OsdbootBootsTheDiscElfThroughTheDrive)
{
	if (!OsdbootBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	const std::string elf = DemoElf();
	const std::vector<uint8_t> image = BootDisc(BootCnf, &elf).Build();
	KvTest::TempFolder folder;
	const struct
	{
		const char* form;
		std::string path;
	} discs[] = {
		{"plain", folder.Write("demo.iso", image)},
		{"gzip", folder.File("demo.iso.gz")},
		{"block dump", folder.Write("demo.dump", BlockDump(image))},
	};
	ASSERT_TRUE(KvTest::WriteGzipFile(discs[1].path, image));
	for (const auto& disc : discs)
	{
		for (const char* cpus : {"--ee=interp --iop=interp", "--ee=rec --iop=rec"})
		{
			SCOPED_TRACE(std::string(disc.form) + " " + cpus);
			ExpectTheDemoBoots(disc.path, cpus);
		}
	}
}

// A BOOT2 name the boot hook does not find (lower case, '/' between folders,
// no version) leaves the menu's name; the menu boots the disc from SYSTEM.CNF.
TEST(GuestDisc, OsdbootsMenuBootsTheDiscFromSystemCnf)
{
	if (!OsdbootBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	const std::string elf = DemoElf();
	KvTest::TempFolder folder;
	const std::string path = folder.Write("menu.iso", BootDisc("VMODE = NTSC\nBOOT2 = cdrom0:/game/demo.elf\n", &elf).Build());
	ExpectTheDemoBoots(path, "", "rom0:OSDSYS");
}

// An ELF past sector 2^20 of a sparse image: no sector number is cut to 16 bits.
TEST(GuestDisc, OsdbootBootsAnElfPastSectorTwoToTheTwenty)
{
	if (!OsdbootBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	const std::string elf = DemoElf();
	KvTest::IsoImageBuilder builder = BootDisc(BootCnf, &elf);
	std::vector<uint8_t> image = builder.Build();
	const uint32_t farLba = (1u << 20) + 0x10001;
	MoveElf(image, builder, farLba);
	KvTest::TempFolder folder;
	const std::string path = folder.Write("far.iso", image);
	{
		std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
		out.seekp(std::streamoff(farLba) * 2048);
		out.write(elf.data(), std::streamsize(elf.size()));
		out.write(std::string(2048 - elf.size() % 2048, '\0').data(), std::streamsize(2048 - elf.size() % 2048));
		ASSERT_TRUE(out.good());
	}
	ExpectTheDemoBoots(path, "");
}

// Each disc that cannot boot: the ROM prints the boot name it was given, then
// one line that says why, and stops (the run ends at its cycle limit).
TEST(GuestDisc, OsdbootSaysWhyADiscDoesNotBoot)
{
	if (!OsdbootBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	const std::string elf = DemoElf();
	const std::string notElf = std::string(3000, 'x');
	KvTest::TempFolder folder;
	KvTest::IsoImageBuilder unreadable = BootDisc(BootCnf, &elf);
	std::vector<uint8_t> unreadableImage = unreadable.Build();
	const uint32_t pastTheEnd = uint32_t(unreadableImage.size() / 2048) + 100;
	MoveElf(unreadableImage, unreadable, pastTheEnd);
	char unreadableLine[80];
	std::snprintf(unreadableLine, sizeof(unreadableLine), "osdboot: the drive did not finish reading sector 0x%08x", pastTheEnd);

	const struct
	{
		const char* what;
		std::string disc;
		std::string line;
		const char* cycles = "--cycles 200000000";
		const char* hookWarning = nullptr; // the boot hook could not read the boot file and left the menu
	} cases[] = {
		{"no disc", "", "osdboot: no disc in the drive"},
		{"not ISO9660", folder.Write("zero.iso", std::vector<uint8_t>(40 * 2048, 0)), "osdboot: the disc is not ISO9660"},
		{"no SYSTEM.CNF", folder.Write("nocnf.iso", BootDisc(nullptr, &elf).Build()), "osdboot: no SYSTEM.CNF on the disc"},
		{"no BOOT2 line", folder.Write("noboot2.iso", BootDisc("VMODE = NTSC\nboot2 = cdrom0:\\GAME\\DEMO.ELF;1\nBOOT2\n", &elf).Build()),
			"osdboot: SYSTEM.CNF has no BOOT2 line"},
		{"BOOT2 off the disc", folder.Write("hostboot.iso", BootDisc("BOOT2 = host:demo.elf\n", &elf).Build()),
			"osdboot: SYSTEM.CNF's BOOT2 names no cdrom0: file: host:demo.elf", "--cycles 200000000", "Fast boot: the disc's boot file could not be read"},
		{"the ELF missing", folder.Write("noelf.iso", BootDisc(BootCnf, nullptr).Build()),
			"osdboot: " + BootName + " is not on the disc", "--cycles 200000000", "Fast boot: the disc's boot file could not be read"},
		{"not an ELF", folder.Write("notelf.iso", BootDisc(BootCnf, &notElf).Build()),
			"osdboot: " + BootName + " is not an ELF"},
		// The ROM gives up after its longest wait, which outlasts a spin-up.
		{"a sector the drive cannot read", folder.Write("unreadable.iso", unreadableImage), unreadableLine, "--cycles 700000000"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		const KvTest::GuestRunResult r = BootOsd(c.disc, c.cycles);
		EXPECT_EQ(r.exitCode, 2) << r.err;
		const std::vector<std::string> out = KvTest::GuestOutputLines(r.out);
		ASSERT_EQ(out.size(), 2u) << r.out << r.err;
		EXPECT_EQ(out[1], c.line) << r.err;
		if (c.hookWarning)
		{
			EXPECT_NE(r.err.find(c.hookWarning), std::string::npos) << r.err;
		}
	}
}

// With --debugger the ".sym" beside the image loads on the boot path, so a
// --break naming one of its functions stops there: the demo's entry point.
TEST(GuestDisc, ABreakAtAFunctionOfTheDiscsSymbolFileStopsThere)
{
	if (!OsdbootBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	const std::string elf = DemoElf();
	ASSERT_GE(elf.size(), 28u);
	uint32_t entry = 0;
	std::memcpy(&entry, elf.data() + 24, 4);
	KvTest::TempFolder folder;
	const std::string disc = folder.Write("game.iso", BootDisc(BootCnf, &elf).Build());
	char sym[64];
	std::snprintf(sym, sizeof(sym), "%08x demo_entry,00000010\n", entry);
	folder.Write("game.sym", std::vector<uint8_t>(sym, sym + std::strlen(sym)));
	char stop[40];
	std::snprintf(stop, sizeof(stop), "debugger stop at %08X", entry);
	for (const char* cpus : {"--ee=interp", "--ee=rec"})
	{
		SCOPED_TRACE(cpus);
		const KvTest::GuestRunResult r = BootOsd(disc, std::string("--cycles 1000000000 --debugger --break demo_entry ") + cpus);
		EXPECT_EQ(r.exitCode, 3) << r.err;
		EXPECT_NE(r.err.find(stop), std::string::npos) << r.err;

		// Without --debugger the symbol file is not read and the label is unknown.
		const KvTest::GuestRunResult plain = BootOsd(disc, std::string("--break demo_entry ") + cpus);
		EXPECT_EQ(plain.exitCode, 1) << plain.err;
	}
}
