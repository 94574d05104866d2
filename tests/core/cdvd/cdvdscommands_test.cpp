// The drive controller's S-commands through the registers (a conversation
// with the answers each gives, over NVM and MEC files in a temporary
// folder), the clock ticking with the vsyncs, the tray that closes itself,
// and the disc change that reloads the boot information.

#include "cdvd/Cdvd.h"
#include "cdvd/CdvdElfInfo.h"
#include "cdvd/CdvdIopEvents.h"
#include "cdvd/CdvdNvm.h"
#include "cdvd/CdvdSource.h"
#include "gs/Gs.h"
#include "settings/Config.h"
#include "system/BiosImage.h"

#include "support/ConsoleCapture.h"
#include "support/DiscImageFiles.h"
#include "support/IsoImageBuilder.h"
#include "support/MipsElf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
	using Bytes = std::vector<uint8_t>;

	// Each test starts from a reset drive with no disc and a known MEC file. The drive, the
	// display mode and the current source are process-wide, so TearDown restores what the fixture
	// saved and drops the cached disc type.
	class CdvdSCommands : public testing::Test
	{
	protected:
		KvTest::TempDir m_dir{"cdvdscmd"};
		KvTest::ConsoleCapture m_console{true};
		wxFileName m_savedBios = EmuConfig.BiosFilename;
		uint32_t m_savedVersion = BiosVersion;
		uint32_t m_savedDisplayMode = gsDisplayMode;
		CdvdSourceTable* m_savedSource = cdvdCurrentSource;

		void SetUp() override
		{
			EmuConfig.BiosFilename = wxFileName(wxString::FromUTF8(m_dir / "scph.bin"));
			BiosVersion = 0x146;
			// The file is there before any command asks for it, so the creation defaults, which
			// begin with 3, do not apply. The first byte is the region index: 2 gives the answer 1
			// << 2 = 4 and the name Europe.
			m_dir.write("scph.mec", std::string("\x02\x06\x02\x00", 4));
			cdvdCurrentSource = &cdvdNoDiscSource;
			// A type cached under the source that was current before must not carry over to the
			// no-disc source.
			cdvdForgetDiscType();
			cdvdReset();
		}
		void TearDown() override
		{
			EmuConfig.BiosFilename = m_savedBios;
			BiosVersion = m_savedVersion;
			gsDisplayMode = m_savedDisplayMode;
			cdvdCurrentSource = m_savedSource;
			cdvdForgetDiscType();
		}

		// Pushes the parameters, runs the command and reads the answer until
		// the FIFO reports itself empty.
		static Bytes run(uint8_t code, const Bytes& params = {})
		{
			// Parameters have to be queued through 0x17 first, because the write to 0x16 runs the
			// command at once with whatever is queued.
			for (uint8_t p : params)
				cdvdWrite(0x17, p);
			cdvdWrite(0x16, code);
			EXPECT_EQ(cdvd.paramCount, 0) << "the parameters are used up";
			Bytes answer;
			// Written, 0x17 takes a parameter; read, it gives a status whose bit 0x40 means that
			// no answer byte is left. The limit of 40 ends the loop if that bit never comes.
			for (int i = 0; i < 40 && !(cdvdRead(0x17) & 0x40); i++)
				answer.push_back(cdvdRead(0x18));
			EXPECT_EQ(cdvdRead(0x16), code);
			return answer;
		}

		// Takes plain binary numbers and stores them in the drive's order, with unused bytes at 0
		// and 4. The clock command answers in BCD, so year 24 is read back as 0x24.
		static void setClock(uint8_t hour, uint8_t minute, uint8_t second, uint8_t day, uint8_t month, uint8_t year)
		{
			const uint8_t clock[8] = {0, second, minute, hour, 0, day, month, year};
			std::memcpy(cdvd.clock, clock, sizeof(clock));
		}
		// Skips byte 0, leaving second, minute, hour, pad, day, month and year.
		static Bytes clock() { return Bytes(cdvd.clock + 1, cdvd.clock + 8); }

		std::string nvm() const { return KvTest::TempDir::read(m_dir / "scph.nvm"); }

		// The rate has to match gsDisplayMode, 50 for mode 1 and 60 for the others used here, or
		// the ticks do not add up to whole seconds.
		static void tickSeconds(int seconds, int framesPerSecond)
		{
			for (int i = 0; i < seconds * framesPerSecond; i++)
				cdvdClockTick();
		}
	};

	// Counts up from first: range(11, 8) gives 11 to 18, which the NVM file shows as 0x0B to 0x12.
	Bytes range(uint8_t first, unsigned count)
	{
		Bytes b;
		for (unsigned i = 0; i < count; i++)
			b.push_back(uint8_t(first + i));
		return b;
	}
	// The first argument is a copy, so appending to it leaves the caller's bytes as they were.
	Bytes cat(Bytes a, const Bytes& b)
	{
		a.insert(a.end(), b.begin(), b.end());
		return a;
	}

	TEST_F(CdvdSCommands, AnswersInOrder)
	{
		// Word 0x10 lies at byte 0x20, low byte first. The read command sends the high byte first,
		// hence the answer 0x12, 0x34.
		const uint8_t nvmWord[2] = {0x34, 0x12};
		cdvdWriteNvm(nvmWord, 0x20, 2);
		setClock(3, 4, 5, 2, 1, 24);

		const Bytes region = {'A', 'b', 'C', 'd', 'E', 'f', 'G', 'h'};
		// The rows are one conversation and their order counts: reads return what earlier rows
		// wrote, and a block command works on the area opened before it. A new row must not
		// disturb the state that later rows expect.
		struct Case
		{
			const char* what;
			uint8_t code;
			// The first answer byte is a status in most rows. Clock parameters are BCD: month 0x92
			// loses bit 7 and becomes 0x12, minute 0x75 becomes 75 - 60 = 15, and hour 0x25
			// becomes 25 - 24 = 1. NVM word 0x200 would start at byte 1024, just past the file, so
			// it answers 0xFF. Command 0x40 takes mode, area and block count.
			Bytes params, answer;
		} cases[] = {
			{"unknown 0x00", 0x00, {}, {0}},
			{"tray closed", 0x05, {}, {0}},
			{"read clock", 0x08, {}, {0, 0x05, 0x04, 0x03, 0, 0x02, 0x01, 0x24}},
			{"write clock: the last 7 of 8 bytes", 0x09, {0x77, 0x45, 0x30, 0x12, 0x66, 0x31, 0x92, 0x25}, {0}},
			{"month bit 7 dropped", 0x08, {}, {0, 0x45, 0x30, 0x12, 0, 0x31, 0x12, 0x25}},
			{"minute and hour wrap", 0x09, {0x00, 0x75, 0x25, 0x00, 0x01, 0x01, 0x26}, {0}},
			{"read back", 0x08, {}, {0, 0x00, 0x15, 0x01, 0, 0x01, 0x01, 0x26}},
			{"fewer than 7 bytes", 0x09, {1, 2, 3, 4, 5, 6}, {0x80}},
			{"clock kept", 0x08, {}, {0, 0x00, 0x15, 0x01, 0, 0x01, 0x01, 0x26}},
			{"NVM word 0x10", 0x0A, {0x00, 0x10}, {0, 0x12, 0x34}},
			{"NVM word 0x200", 0x0A, {0x02, 0x00}, {0xFF}},
			{"NVM word write, bytes swapped", 0x0B, {0x00, 0x11, 0xAB, 0xCD}, {0}},
			{"NVM word read back", 0x0A, {0x00, 0x11}, {0, 0xAB, 0xCD}},
			{"NVM word write 0xFFFF", 0x0B, {0xFF, 0xFF, 1, 2}, {0xFF}},
			{"fixed 0x0F", 0x0F, {}, {0}},
			{"fixed 0x31", 0x31, {}, {0}},
			{"fixed 0x15", 0x15, {}, {5}},
			{"fixed 0x1A", 0x1A, {}, {1}},
			{"fixed 0x1E", 0x1E, {}, {0x00, 0x14, 0x00, 0x00, 0x00}},
			{"fixed 0x20", 0x20, {}, {0x00, 0x01, 0x00}},
			{"fixed 0x22", 0x22, {}, Bytes(10, 0)},
			{"field 5 write", 0x13, cat({0}, range(1, 8)), {0}},
			{"field 5 read", 0x12, {}, cat({0}, range(1, 8))},
			{"field 6 + 4 write", 0x18, cat({4}, range(11, 8)), {0}},
			{"field 6 + 4 read", 0x17, {4}, cat({0}, range(11, 8))},
			{"field 8 write", 0x38, range(21, 8), {0}},
			{"field 8 read", 0x37, {}, cat({0}, range(21, 8))},
			{"region parameters write", 0x3E, cat({0, 0}, region), {0}},
			{"region: MEC byte 2 answers 1 << 2", 0x36, {}, cat(cat({0, 0x04, 0}, region), {0, 0, 0, 0})},
			{"MEC version", 0x03, {0x00}, {2, 6, 2, 0}},
			{"controller 0xFD", 0x03, {0xFD}, {0x00, 0x04, 0x12, 0x10, 0x01, 0x30}},
			{"controller 0x44 write", 0x03, cat({0x44}, range(31, 8)), {0}},
			{"controller 0x45 read", 0x03, {0x45}, cat({0}, range(31, 8))},
			{"controller unknown", 0x03, {0x99}, {0x80}},
			{"0x32 keeps R[1]", 0x32, {}, {0, 31}},
			{"open area 1 for writing", 0x40, {1, 1, 2}, {0}},
			{"write a block", 0x42, Bytes(16, 0x5A), {0}},
			{"close", 0x43, {}, {0}},
			{"open area 1 for reading", 0x40, {0, 1, 1}, {0}},
			{"read the block", 0x41, {}, Bytes(16, 0x5A)},
			{"close again", 0x43, {}, {0}},
			{"open the tray", 0x06, {0}, {0}},
			{"tray open", 0x05, {}, {1}},
			{"close the tray", 0x06, {1}, {0}},
			{"tray closed again", 0x05, {}, {0}},
		};
		for (const Case& c : cases)
			EXPECT_EQ(run(c.code, c.params), c.answer) << c.what;

		const std::string file = nvm();
		ASSERT_EQ(file.size(), 1024u);
		// Word 0x11 is at byte 0x22. The parameters 0xAB, 0xCD came high byte first and are stored
		// the other way round.
		EXPECT_EQ(file.substr(0x22, 2), "\xCD\xAB");
		EXPECT_EQ(file.substr(0x1E0, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)) << "layout B";
		// The parameter 4 of commands 0x17 and 0x18 is added to the field's start: 0x1B0 + 4 =
		// 0x1B4.
		EXPECT_EQ(file.substr(0x1B4, 8), std::string("\x0B\x0C\x0D\x0E\x0F\x10\x11\x12", 8));
		EXPECT_EQ(file.substr(0x180, 8), "AbCdEfGh");
		EXPECT_EQ(file.substr(0x2B0, 16), std::string(16, '\x5A'));
		// The last close clears the open area's state. Joining the four with OR gives 0 only if
		// each of them is 0.
		EXPECT_EQ(cdvd.nvmMode | cdvd.nvmArea | cdvd.nvmBlockCount | cdvd.nvmBlock, 0);

		EXPECT_EQ(m_console.count(L"SCMD Unknown 0"), 1);
		EXPECT_TRUE(m_console.saw(L"*Unknown Mecacon Command param[0]=99"));
		EXPECT_TRUE(m_console.saw(L"REGION PARAMS = Europe AbCdEfGh"));
		EXPECT_EQ(m_console.count(L"Open virtual disk tray", ConsoleColor::Green), 1);
		EXPECT_EQ(m_console.count(L"Close virtual disk tray", ConsoleColor::Green), 1);
	}

	TEST_F(CdvdSCommands, RegionIndexBeyondTheNamesAndUnterminatedParameters)
	{
		// Replaces the fixture's file after cdvdReset has run, and the command still has to answer
		// from the new bytes.
		m_dir.write("scph.mec", std::string("\x09\x06\x02\x00", 4));
		// The first two bytes are not part of the text. The eight after them have no terminator,
		// so the log line must stop by length, and the unprintable 1 is shown as a dot.
		run(0x3E, {0, 0, 'x', 1, 'y', 'z', 'w', 'v', 'u', 't'});
		const Bytes answer = run(0x36);
		// One status byte, the region bit, a zero, the eight parameter bytes and four zeros make
		// 15.
		ASSERT_EQ(answer.size(), 15u);
		EXPECT_EQ(answer[1], 0) << "1 << 9 does not fit the byte";
		EXPECT_TRUE(m_console.saw(L"REGION PARAMS = (unknown) x.yzwvut"));
	}

	// Puts the low byte of the LSN into discF, so the answer shows which sector the drive asked
	// for. The LSN 0xBAD stands for a failed read.
	int32_t KV_PLUGIN_CALL subQ(uint32_t lsn, CdvdSubQ* q)
	{
		std::memset(q, 0, sizeof(*q));
		q->ctrlAdr = 0x41;
		q->trackNum = 1;
		q->discF = uint8_t(lsn);
		return lsn == 0xBAD ? -1 : 0;
	}

	TEST_F(CdvdSCommands, SubChannelFromTheSourceAndItsError)
	{
		// Only readSubQ is filled in and the other entries are null, so nothing else may be called
		// through this table. It is a local object, and the current source has to point elsewhere
		// before the test returns.
		CdvdSourceTable source{};
		source.readSubQ = subQ;
		cdvdCurrentSource = &source;
		cdvd.sector = 0x33;
		// The status is followed by ten bytes of the sub-channel data, ending with discF = 0x33.
		EXPECT_EQ(run(0x02), (Bytes{0, 0x41, 1, 0, 0, 0, 0, 0, 0, 0, 0x33}));
		cdvd.sector = 0xBAD;
		EXPECT_EQ(run(0x02)[0], 0x80);
		cdvdCurrentSource = &cdvdNoDiscSource;
		EXPECT_EQ(run(0x02)[0], 0x80) << "a source without the entry";
	}

	TEST_F(CdvdSCommands, ClockCountsFiftyVsyncsInPalAndSixtyOtherwise)
	{
		// The display mode is read while ticking, so changing it between passes is enough: mode 1
		// needs 50 ticks for a second, modes 0 and 2 need 60.
		for (const auto& [mode, frames] : {std::pair{1u, 50}, std::pair{0u, 60}, std::pair{2u, 60}})
		{
			gsDisplayMode = mode;
			setClock(10, 20, 30, 5, 6, 24);
			cdvd.frameCounter = 0;
			// Stops one tick short of a second, which shows that the next tick and no earlier one
			// moves the clock.
			for (int i = 0; i < frames - 1; i++)
				cdvdClockTick();
			EXPECT_EQ(cdvd.clock[1], 30) << "mode " << mode;
			cdvdClockTick();
			EXPECT_EQ(cdvd.clock[1], 31) << "mode " << mode;
			EXPECT_EQ(cdvd.frameCounter, 0);
		}
	}

	TEST_F(CdvdSCommands, ClockRollsOverInEveryField)
	{
		struct Case
		{
			// A field at or above its limit goes to its first value and carries one on. Second,
			// minute and hour 99 all become 0 and move day 1 to 2, while month 0 with day 31
			// becomes day 1 of month 1.
			Bytes from, to; // second, minute, hour, pad, day, month, year
		} cases[] = {
			{{59, 59, 23, 0, 28, 2, 24}, {0, 0, 0, 0, 29, 2, 24}}, // leap year
			{{59, 59, 23, 0, 28, 2, 23}, {0, 0, 0, 0, 1, 3, 23}},
			{{59, 59, 23, 0, 29, 2, 24}, {0, 0, 0, 0, 1, 3, 24}},
			{{59, 59, 23, 0, 28, 2, 0}, {0, 0, 0, 0, 29, 2, 0}}, // 2000
			{{59, 59, 23, 0, 30, 4, 24}, {0, 0, 0, 0, 1, 5, 24}},
			{{59, 59, 23, 0, 30, 5, 24}, {0, 0, 0, 0, 31, 5, 24}},
			{{59, 59, 23, 0, 31, 12, 99}, {0, 0, 0, 0, 1, 1, 0}}, // year 100 is 0
			{{59, 10, 5, 0, 3, 3, 24}, {0, 11, 5, 0, 3, 3, 24}},
			{{59, 59, 5, 0, 3, 3, 24}, {0, 0, 6, 0, 3, 3, 24}},
			// Out of range, as a guest may write them: they roll over, bounded.
			{{59, 59, 23, 0, 31, 0, 24}, {0, 0, 0, 0, 1, 1, 24}},
			{{59, 59, 23, 0, 99, 99, 99}, {0, 0, 0, 0, 1, 1, 0}},
			{{99, 99, 99, 0, 1, 1, 1}, {0, 0, 0, 0, 2, 1, 1}},
		};
		gsDisplayMode = 0;
		for (const Case& c : cases)
		{
			std::memcpy(cdvd.clock + 1, c.from.data(), 7);
			// With 59 of 60 frames already counted, a single tick completes the second and starts
			// the carry.
			cdvd.frameCounter = 59;
			cdvdClockTick();
			EXPECT_EQ(clock(), c.to) << int(c.from[4]) << "." << int(c.from[5]) << "." << int(c.from[6]);
		}
	}

	TEST_F(CdvdSCommands, TheTrayClosesItselfOnTheFourthSecond)
	{
		gsDisplayMode = 0;
		// Command 0x06 opens the tray with parameter 0 and closes it with 1.
		run(0x06, {0});
		EXPECT_EQ(cdvdRead(0x0A), CdvdStatus_TrayOpen);
		EXPECT_EQ(cdvdRead(0x05), 0);
		EXPECT_EQ(cdvdRead(0x0B), 1);
		tickSeconds(3, 60);
		EXPECT_EQ(cdvdRead(0x0A), CdvdStatus_TrayOpen) << "still open after 3 seconds";
		EXPECT_EQ(cdvd.trayOpenSeconds, 3);
		// After 180 ticks, 59 more make 239, still inside the fourth second. Tick 240 completes it
		// and closes the tray.
		for (int i = 0; i < 59; i++)
			cdvdClockTick();
		EXPECT_EQ(cdvdRead(0x0A), CdvdStatus_TrayOpen);
		cdvdClockTick();
		EXPECT_EQ(cdvdRead(0x0A), CdvdStatus_Paused);
		EXPECT_EQ(cdvdRead(0x05), 0x40);
		EXPECT_EQ(cdvd.trayOpenSeconds, 0);
		EXPECT_EQ(m_console.count(L"Close virtual disk tray"), 1);
		tickSeconds(10, 60);
		EXPECT_EQ(m_console.count(L"Close virtual disk tray"), 1) << "a closed tray stays as it is";
	}

	// A hot swap: the tray opens, another disc becomes the source, and the
	// close four seconds later detects it and reads its boot file.
	TEST_F(CdvdSCommands, DiscChangeDetectsTheDiscAndReloadsItsBootInformation)
	{
		KvTest::TempFolder folder;
		const std::string elfPath = KvTest::LinkMipsElf(folder, "prog", "\t.text\n\t.globl __start\n__start:\n\tjr $ra\n\tnop\n",
			"-e __start -Ttext=0x00200000");
		ASSERT_FALSE(elfPath.empty()) << "the MIPS cross tools are needed";
		const std::vector<uint8_t> elf = KvTest::ReadWholeFile(elfPath);
		KvTest::IsoImageBuilder builder;
		builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\WXYZ_987.65;1\r\nVER = 1.00\r\nVMODE = PAL\r\n");
		builder.AddFile("WXYZ_987.65;1", std::string(elf.begin(), elf.end()));
		// Emptied first, so that the values checked later can only come from the reload.
		LastELF.clear();
		DiscSerial.clear();

		gsDisplayMode = 1;
		// With the tray open and no source set, the type is "no disc". The new source is selected
		// and opened only after that, while the tray is still open.
		cdvdCurrentSource = nullptr;
		cdvdOpenTray();
		EXPECT_EQ(cdvdGetDiscType(), CDVD_TYPE_NODISC);
		cdvdSourceClose();
		cdvdSelectSource(CDVDsrc_Iso);
		cdvdSetIsoFile(wxString::FromUTF8(folder.Write("swap.iso", builder.Build(40))));
		ASSERT_TRUE(cdvdSourceOpen());
		// Mode 1 was set above, so a second is 50 ticks and the tray closes on tick 200.
		tickSeconds(4, 50);

		EXPECT_EQ(cdvdRead(0x0A), CdvdStatus_Paused);
		EXPECT_EQ(cdvd.discType, CDVD_TYPE_PS2CD);
		EXPECT_EQ(cdvdRead(0x0F), CDVD_TYPE_PS2CD);
		// The serial is made from the boot file's name: the underscore becomes a dash and the dot
		// is dropped.
		EXPECT_EQ(DiscSerial, L"WXYZ-98765");
		EXPECT_EQ(LastELF, L"cdrom0:\\WXYZ_987.65;1");
		EXPECT_NE(ElfEntry, 0xFFFFFFFFu);

		// The source's own new-disc callback takes the same road.
		LastELF.clear();
		DiscSerial.clear();
		// Wiped once more, so the callback alone has to bring back the type and the serial.
		cdvd.discType = 0;
		cdvdNewDiskCallback();
		EXPECT_EQ(cdvd.discType, CDVD_TYPE_PS2CD);
		EXPECT_EQ(DiscSerial, L"WXYZ-98765");

		cdvdSourceClose();
		cdvdSelectSource(CDVDsrc_NoDisc);
		cdvdSetIsoFile(wxEmptyString);
		// TearDown does not cover these globals. They are emptied here so that later tests do not
		// see this disc's boot information.
		LastELF.clear();
		DiscSerial.clear();
		ElfCRC = 0;
		ElfEntry = 0xFFFFFFFF;
	}
} // namespace
