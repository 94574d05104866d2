// The drive controller's S-commands (answered at once through the result
// FIFO: clock, tray, sub-channel, NVM, versions), the clock that runs with
// the emulated vsyncs, and the virtual tray that closes by itself.

#include "cdvd/Cdvd.h"

#include "cdvd/CdAddress.h"
#include "cdvd/CdvdElfInfo.h"
#include "cdvd/CdvdIopEvents.h"
#include "cdvd/CdvdNvm.h"
#include "cdvd/CdvdSource.h"
#include "gs/Gs.h"
#include "settings/Config.h"
#include "system/SysCoreThread.h"
#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

static_assert(sizeof(CdvdSubQ) == 10, "the sub-channel fills result bytes 1-10");

namespace
{
	constexpr uint32_t GsDisplayModePal = 1;
	constexpr uint8_t ErrorAnswer = 0x80;
	constexpr uint8_t NvmAddressError = 0xFF;
	// Counted in 16-bit words: 0x200 of them make the 1024 bytes of the NVM file.
	constexpr uint32_t NvmWordLimit = 0x200;

	const char* const RegionNames[] = {"Japan", "USA", "Europe", "Oceania", "Asia", "Russia", "China", "Mexico"};

	// Clock bytes: pad, second, minute, hour, pad, day, month, year - 2000.
	enum ClockByte : unsigned
	{
		Clock_Second = 1,
		Clock_Minute = 2,
		Clock_Hour = 3,
		Clock_Pad = 4,
		Clock_Day = 5,
		Clock_Month = 6,
		Clock_Year = 7,
	};

	// Handlers fill the answer in place through R and read the guest's parameters through P, both
	// inside the one drive state.
	uint8_t* const R = cdvd.result;
	const uint8_t* const P = cdvd.param;

	// Sets how many bytes the guest may take and rewinds the read position. The bytes themselves
	// are not touched, so a handler that only calls this answers with the zero cdvdSCommand put in
	// R[0].
	void results(uint8_t count)
	{
		cdvd.resultCount = count;
		cdvd.resultPos = 0;
	}

	void answer(std::initializer_list<uint8_t> bytes)
	{
		std::copy(bytes.begin(), bytes.end(), R);
		results(uint8_t(bytes.size()));
	}

	void mecaconCommand()
	{
		// P[0] holds the sub-command, so the data of 0x44 starts at P + 1. The version answer of
		// 0x00 has no leading status byte: its four bytes start at R[0] itself.
		switch (P[0])
		{
			case 0x00:
				cdvdReadMecVersion(R);
				results(4);
				break;
			case 0x44:
				cdvdWriteNvmField(P + 1, NvmWord_SubCodes);
				results(1);
				break;
			case 0x45:
				cdvdReadNvmField(R + 1, NvmWord_SubCodes);
				results(9);
				break;
			case 0xFD: answer({0x00, 0x04, 0x12, 0x10, 0x01, 0x30}); break;
			default:
				Console.Warning("*Unknown Mecacon Command param[0]=%02X", P[0]);
				answer({ErrorAnswer});
				break;
		}
	}

	void readClock()
	{
		const uint8_t* c = cdvd.clock;
		// The clock is kept in plain binary and leaves in BCD: minute 59 goes out as 0x59.
		answer({0, ToBcd(c[Clock_Second]), ToBcd(c[Clock_Minute]), ToBcd(c[Clock_Hour]), 0, ToBcd(c[Clock_Day]),
			ToBcd(c[Clock_Month]), ToBcd(c[Clock_Year])});
	}

	// From the last 7 parameter bytes.
	void writeClock()
	{
		results(1);
		const unsigned n = std::min<unsigned>(cdvd.paramPos, sizeof(cdvd.param));
		if (n < 7)
		{
			R[0] = ErrorAnswer;
			return;
		}
		// Counted back from the end, so extra leading bytes are skipped: with 8 parameters the
		// seconds come from P[1].
		const uint8_t* p = P + n - 7;
		uint8_t* c = cdvd.clock;
		c[Clock_Second] = FromBcd(p[0]);
		// Minute and hour are brought into range at once, so BCD 0x75 becomes minute 15. Second,
		// day, month and year are stored as decoded and left to advanceClock.
		c[Clock_Minute] = FromBcd(p[1]) % 60;
		c[Clock_Hour] = FromBcd(p[2]) % 24;
		c[Clock_Pad] = 0;
		c[Clock_Day] = FromBcd(p[4]);
		// Bit 7 is not part of the month: 0x92 is read as 0x12, December.
		c[Clock_Month] = FromBcd(p[5] & 0x7F);
		c[Clock_Year] = FromBcd(p[6]);
	}

	// NVM words are stored low byte first; the FIFO holds them high byte first.
	uint32_t nvmWordOffset() { return 2 * (uint32_t(P[0]) << 8 | P[1]); }

	void readNvmWord()
	{
		// Word address 0x1FF gives byte 1022, the last pair of the file; 0x200 gives 1024 and is
		// refused.
		if (nvmWordOffset() >= 2 * NvmWordLimit)
		{
			answer({NvmAddressError});
			return;
		}
		uint8_t word[2] = {};
		cdvdReadNvm(word, nvmWordOffset(), 2);
		R[1] = word[1];
		R[2] = word[0];
		results(3);
	}

	void writeNvmWord()
	{
		results(1);
		if (nvmWordOffset() >= 2 * NvmWordLimit)
		{
			R[0] = NvmAddressError;
			return;
		}
		const uint8_t word[2] = {P[3], P[2]};
		cdvdWriteNvm(word, nvmWordOffset(), 2);
	}

	void readSubQ()
	{
		// Starts as zeros, so a source that fails without filling it puts no leftover bytes into
		// the answer. A source with no readSubQ counts as failed.
		CdvdSubQ subq{};
		CdvdSourceTable& source = cdvdSource();
		const int32_t result = source.readSubQ ? source.readSubQ(cdvd.sector, &subq) : -1;
		std::memcpy(R + 1, &subq, sizeof(subq));
		R[0] = result == -1 ? ErrorAnswer : uint8_t(result);
		results(11);
	}

	// The region parameters need not end in a zero byte: at most 8 of them,
	// unprintable ones as '.'.
	void logRegion(uint8_t region, const uint8_t* params)
	{
		if (!DevConsoleEnabled)
			return;
		// Eight copied characters still leave the ninth byte as the terminating zero.
		char text[9] = {};
		for (unsigned i = 0; i < 8 && params[i]; i++)
			text[i] = params[i] >= 0x20 && params[i] < 0x7F ? char(params[i]) : '.';
		DevConsole.WriteLn("REGION PARAMS = %s %s", region < std::size(RegionNames) ? RegionNames[region] : "(unknown)",
			text);
	}

	void regionAnswer()
	{
		// The order matters. The version fills R[1] to R[4], then the region field overwrites R[3]
		// to R[10], so only the first two version bytes remain. Read the other way round, the
		// version would destroy the first two region bytes.
		cdvdReadMecVersion(R + 1);
		cdvdReadNvmField(R + 3, NvmWord_Region);
		const uint8_t region = R[1];
		logRegion(region, R + 3);
		// The region number becomes a single bit, region 2 giving 0x04; a number that has no bit
		// in the byte gives 0.
		R[1] = region < 8 ? uint8_t(1u << region) : 0;
		R[2] = 0;
		std::fill(R + 11, R + 15, 0);
		results(15);
	}

	// Runs with R[0] already zero and the parameter counters still as the guest left them. Each
	// case must set the result count, through results, answer or its handler.
	void runSCommand(uint8_t code)
	{
		switch (code)
		{
			case 0x02: readSubQ(); break;
			case 0x03: mecaconCommand(); break;
			case 0x05: answer({uint8_t(cdvd.status == CdvdStatus_TrayOpen ? 1 : 0)}); break;
			case 0x06: answer({uint8_t(P[0] == 0 ? cdvdOpenTray() : cdvdCloseTray())}); break;
			case 0x08: readClock(); break;
			case 0x09: writeClock(); break;
			case 0x0A: readNvmWord(); break;
			case 0x0B: writeNvmWord(); break;
			case 0x0F:
			case 0x14:
			case 0x16:
			case 0x1B:
			case 0x1C:
			case 0x24:
			case 0x29:
			case 0x31: answer({0}); break;
			case 0x12:
				cdvdReadNvmField(R + 1, NvmWord_Field12);
				results(9);
				break;
			case 0x13:
				cdvdWriteNvmField(P + 1, NvmWord_Field12);
				results(1);
				break;
			case 0x15: answer({5}); break;
			case 0x17:
				// P[0] shifts the eight bytes by up to 255 from the word's offset, which stays
				// inside the file in both layouts.
				cdvdReadNvmField(R + 1, NvmWord_Field17, P[0]);
				results(9);
				break;
			case 0x18:
				cdvdWriteNvmField(P + 1, NvmWord_Field17, P[0]);
				results(1);
				break;
			case 0x1A: answer({1}); break;
			case 0x1E: answer({0x00, 0x14, 0x00, 0x00, 0x00}); break;
			case 0x20: answer({0x00, 0x01, 0x00}); break;
			case 0x22: answer({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); break;
			case 0x32:
				R[0] = 0;
				results(2);
				break;
			case 0x36: regionAnswer(); break;
			case 0x37:
				cdvdReadNvmField(R + 1, NvmWord_Field37);
				results(9);
				break;
			case 0x38:
				cdvdWriteNvmField(P, NvmWord_Field37);
				results(1);
				break;
			case 0x3E:
				cdvdWriteNvmField(P + 2, NvmWord_Region);
				results(1);
				break;
			case 0x40:
				// Sets up the cursor that 0x41 and 0x42 work on: mode 0 allows reading, mode 1
				// writing. The index restarts at the area's first block, so this command has to
				// come before the transfers.
				cdvd.nvmMode = P[0];
				cdvd.nvmArea = P[1];
				cdvd.nvmBlockCount = P[2];
				cdvd.nvmBlock = 0;
				results(1);
				break;
			case 0x41:
				cdvdReadConfigBlock(R);
				results(16);
				break;
			case 0x42:
				cdvdWriteConfigBlock(P);
				results(1);
				break;
			case 0x43:
				cdvd.nvmMode = 0;
				cdvd.nvmArea = 0;
				// With a count of zero both transfer commands are refused until 0x40 is sent
				// again.
				cdvd.nvmBlockCount = 0;
				cdvd.nvmBlock = 0;
				results(1);
				break;
			default:
				Console.WriteLn("SCMD Unknown %x", code);
				answer({0});
				break;
		}
	}

	uint8_t daysInMonth(uint8_t month, uint8_t year)
	{
		static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
		// The year counts from 2000, itself a leap year, so division by four is exact from 0 to
		// 99.
		if (month == 2 && year % 4 == 0)
			return 29;
		// A month written out of range by the guest counts 31 days until it rolls over.
		return month >= 1 && month <= 12 ? days[month - 1] : 31;
	}

	// Values the guest wrote out of range roll over at the next step.
	void advanceClock()
	{
		uint8_t* c = cdvd.clock;
		// Each unit carries into the next only when it overflows. From 23:59:59 on 28 February,
		// year 23 goes to 1 March, while year 24 stops at 29 February.
		if (++c[Clock_Second] < 60)
			return;
		c[Clock_Second] = 0;
		if (++c[Clock_Minute] < 60)
			return;
		c[Clock_Minute] = 0;
		if (++c[Clock_Hour] < 24)
			return;
		c[Clock_Hour] = 0;
		if (++c[Clock_Day] <= daysInMonth(c[Clock_Month], c[Clock_Year]))
			return;
		c[Clock_Day] = 1;
		if (++c[Clock_Month] < 13)
			return;
		c[Clock_Month] = 1;
		if (++c[Clock_Year] >= 100)
			c[Clock_Year] = 0;
	}
} // namespace

void cdvdSCommand(uint8_t code)
{
	cdvd.sCommand = code;
	// Many handlers rely on this zero as their success status, so it must be set before the
	// command runs.
	R[0] = 0;
	cdvd.sStatus &= uint8_t(~0x40);
	runSCommand(code);
	// Reset after the command, since writeClock needs paramPos to find its bytes.
	cdvd.paramCount = 0;
	cdvd.paramPos = 0;
}

int cdvdOpenTray()
{
	if (DevConsoleEnabled)
		DevConsole.WriteLn(ConsoleColor::Green, "Open virtual disk tray");
	cdvd.status = CdvdStatus_TrayOpen;
	// The count of open seconds is not restarted here; cdvdCloseTray leaves it at zero.
	cdvd.nReady = 0;
	return 0;
}

int cdvdCloseTray()
{
	if (DevConsoleEnabled)
		DevConsole.WriteLn(ConsoleColor::Green, "Close virtual disk tray");
	cdvd.status = CdvdStatus_Paused;
	cdvd.nReady = 0x40;
	cdvd.trayOpenSeconds = 0;
	cdvdOnDiscChange();
	// Per-game settings follow the new disc.
	GetCoreThread().ApplySettings(EmuConfig);
	return 0;
}

void cdvdOnDiscChange()
{
	cdvdGetDiscType();
	cdvdUpdateElfInfo();
}

uint8_t cdvdGetDiscType()
{
	// The listed disc types go up to 0xFF, so the narrowing to a byte keeps them whole.
	cdvd.discType = uint8_t(cdvdGetCachedDiscType());
	return cdvd.discType;
}

void cdvdClockTick()
{
	const int32_t framesPerSecond = gsDisplayMode == GsDisplayModePal ? 50 : 60;
	if (++cdvd.frameCounter < framesPerSecond)
		return;
	cdvd.frameCounter = 0;
	// Checked once per emulated second, so the tray closes at the fourth such step: between three
	// and four seconds after it opened, depending on where in the second that was.
	if (cdvd.status == CdvdStatus_TrayOpen && ++cdvd.trayOpenSeconds > 3)
	{
		cdvdCloseTray();
		cdvd.trayOpenSeconds = 0;
	}
	advanceClock();
}
