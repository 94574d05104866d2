// The CDVD drive's registers, N-commands and read scheduling.

#include "cdvd/Cdvd.h"

#include "cdvd/CdAddress.h"
#include "cdvd/Cdrom.h"
#include "cdvd/CdvdIopEvents.h"
#include "cdvd/CdvdSource.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "settings/Config.h"
#include "savestate/SaveStateStream.h"
#include "Utilities/Console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Carries out the drive's commands over simulated time and hands disc sectors to the IOP.
// Parameter bytes collect in cdvd until a command write runs runNCommand, which finishes at once
// or schedules an event, often with a delay from cdvdBeginSeek. cdvdActionInterrupt ends standby,
// seek, stop and break. cdvdReadInterrupt ends the seek if there was one, then fetches one sector
// per event into cdrom.transfer, lets cdvdDmaTransfer copy it to IOP RAM and asks the source for
// the next. Completion sets a bit in interruptReason and raises the interrupt.
CdvdState cdvd;

namespace
{
	constexpr uint32_t Dma3Madr = 0x10B0;
	constexpr uint32_t Dma3Bcr = 0x10B4;
	constexpr uint32_t Dma3Chcr = 0x10B8;
	constexpr unsigned Dma3Channel = 3;

	constexpr uint32_t ContiguousDistance[2] = {8, 16};
	constexpr uint32_t FastSeekDistance[2] = {4371, 14764};

	uint32_t readTimeFor(uint32_t bytesPerSecond)
	{
		// A speed of at least 1 keeps the divisor from zero, and the 64-bit product keeps block
		// size times clock from overflowing. Speed and block size must be set before the call.
		const uint64_t speed = std::max<int32_t>(cdvd.speed, 1);
		return uint32_t(uint64_t(std::max<int32_t>(cdvd.blockSize, 0)) * CdvdIopClock / (speed * bytesPerSecond));
	}

	uint32_t paramWord(unsigned at)
	{
		return uint32_t(cdvd.param[at]) | uint32_t(cdvd.param[at + 1]) << 8 | uint32_t(cdvd.param[at + 2]) << 16 |
			uint32_t(cdvd.param[at + 3]) << 24;
	}

	void pushParam(uint8_t value)
	{
		if (cdvd.paramCount >= sizeof(cdvd.param) || cdvd.paramPos >= sizeof(cdvd.param))
			return;
		cdvd.param[cdvd.paramPos++] = value;
		cdvd.paramCount++;
	}

	// The source takes no CD-DA-with-subchannel mode: it reads the 2352 bytes.
	int32_t sourceMode() { return cdvd.readMode == CdvdMode_2368 ? CDVD_MODE_2352 : cdvd.readMode; }

	void finishDma3()
	{
		uint32_t& chcr = iopHwReg32(Dma3Chcr);
		chcr &= ~IopChcr_Busy;
		iopDmaInterrupt(Dma3Channel);
	}

	void raiseCommandComplete()
	{
		cdvd.interruptReason |= 2;
		iopRaiseInterrupt(IopInt_Cdrom);
	}

	enum class ReadKind
	{
		Cd,
		CdDa,
		Dvd
	};

	// The order matters: block size and speed feed readTimeFor, the read time feeds cdvdBeginSeek,
	// and that call clears reading, which is therefore set last. The parameters hold the start
	// sector, the sector count, then retries, spindle control and sector format in bytes 8 to 10.
	void startRead(ReadKind kind)
	{
		cdvd.seekTarget = paramWord(0);
		cdvd.sectorsLeft = int32_t(paramWord(4));
		cdvd.retryCount = cdvd.param[8] ? cdvd.param[8] : 256;
		cdvd.spindleControl = cdvd.param[9];
		const uint8_t selector = cdvd.param[10];
		const char* name = "CdRead";
		CdvdMedium medium = CdvdMedium_Cd;
		switch (kind)
		{
			case ReadKind::Cd:
				cdvd.speed = 24;
				if (selector == 1)
					cdvd.readMode = CDVD_MODE_2328, cdvd.blockSize = 2328;
				else if (selector == 2)
					cdvd.readMode = CDVD_MODE_2340, cdvd.blockSize = 2340;
				else
					cdvd.readMode = CDVD_MODE_2048, cdvd.blockSize = 2048;
				break;
			case ReadKind::CdDa:
			{
				static const int32_t speeds[5] = {24, 1, 2, 4, 12};
				cdvd.speed = cdvd.param[9] <= 4 ? speeds[cdvd.param[9]] : 24;
				if (selector == 0 || selector == 2)
					cdvd.readMode = CDVD_MODE_2352, cdvd.blockSize = 2352;
				else if (selector == 1)
					cdvd.readMode = CdvdMode_2368, cdvd.blockSize = 2368;
				name = "CdAudioRead";
				break;
			}
			case ReadKind::Dvd:
				cdvd.speed = 4;
				// The source delivers 2048 bytes of data; cdvdDmaTransfer puts 12 bytes before and
				// 4 after them to make the 2064 that go out.
				cdvd.readMode = CDVD_MODE_2048;
				cdvd.blockSize = 2064;
				medium = CdvdMedium_Dvd;
				name = "DvdRead";
				break;
		}
		if (EmuConfig.CdvdVerboseReads)
		{
			const uint32_t first = kind == ReadKind::CdDa ? cdvd.sector : cdvd.seekTarget;
			Console.WriteLn(ConsoleColor::Gray, "%s: Reading Sector %d(%d Blocks of Size %d) at Speed=%dx", name,
				int(first), int(cdvd.sectorsLeft), int(cdvd.blockSize), int(cdvd.speed));
		}
		cdvd.readTime = readTimeFor(medium == CdvdMedium_Dvd ? CdvdDvdBytesPerSecond : CdvdCdBytesPerSecond);
		cdvdScheduleReadInterrupt(cdvdBeginSeek(cdvd.seekTarget, medium));
		cdvd.sourceError = cdvdSourceReadTrack(cdvd.seekTarget, sourceMode());
		cdvd.reading = 1;
	}

	void getToc()
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn("CDGetToc Param[0]=%d, Param[1]=%d", cdvd.param[0], cdvd.param[1]);
		// Zeroed, so a source without getTOC yields a table of zeros. The command completes at
		// once, with no seek time.
		uint8_t toc[CdvdTocSize] = {};
		if (CdvdSourceTable& source = cdvdSource(); source.getTOC)
			source.getTOC(toc);
		if (iopMem)
		{
			const uint32_t madr = iopHwReg32(Dma3Madr);
			for (size_t i = 0; i < sizeof(toc); i++)
				iopMem->Main[(madr + i) & IopRamMask] = toc[i];
			iopMemRamWritten(madr, CdvdTocSize);
		}
		cdvdSignalCommandDone();
		finishDma3();
	}

	void runNCommand(uint8_t command)
	{
		cdvd.nCommand = command;
		cdvd.interruptReason = 0;
		cdvd.status = cdvd.spinning ? CdvdStatus_Spinning : CdvdStatus_Stopped;
		switch (command)
		{
			case 0x00:
			case 0x01:
			case 0x04: cdvdSignalCommandDone(); break;
			case 0x02:
				if (DevConsoleEnabled)
					DevConsole.WriteLn("CdStandby : %d", command);
				cdvd.action = CdvdAction_Standby;
				// Needed before cdvdBeginSeek, which returns multiples of it for short distances.
				cdvd.readTime = readTimeFor(CdvdDvdBytesPerSecond);
				cdvdScheduleCommandInterrupt(cdvdBeginSeek(0, CdvdMedium_Dvd));
				break;
			case 0x03:
				if (DevConsoleEnabled)
					DevConsole.WriteLn("CdStop : %d", command);
				cdvd.action = CdvdAction_Stop;
				cdvdScheduleCommandInterrupt(CdvdStopCycles);
				break;
			case 0x05:
				cdvd.action = CdvdAction_Seek;
				cdvd.readTime = readTimeFor(CdvdDvdBytesPerSecond);
				cdvdScheduleCommandInterrupt(cdvdBeginSeek(paramWord(0), CdvdMedium_Dvd));
				break;
			case 0x06: startRead(ReadKind::Cd); break;
			case 0x07:
			case 0x0E: startRead(ReadKind::CdDa); break;
			case 0x08: startRead(ReadKind::Dvd); break;
			case 0x09: getToc(); break;
			case 0x0F:
				Console.WriteLn("sceCdChgSpdlCtrl(%d)", cdvd.param[0]);
				cdvdSignalCommandDone();
				break;
			default:
				Console.Warning("NCMD Unknown %x", command);
				cdvdSignalCommandDone();
				break;
		}
		// Emptied after the command has read them, so the next command's bytes start at index 0.
		cdvd.paramCount = 0;
		cdvd.paramPos = 0;
	}

	void breakCommand()
	{
		if (cdvd.nReady != 0 || cdvd.action == CdvdAction_Break)
			return;
		// Drops the running command's events first, so it cannot complete after the break; the
		// schedule call below then sets the action event anew.
		iopRegs.eventMask &= ~((1u << IopEvent_CdvdRead) | (1u << IopEvent_CdvdAction));
		cdvd.action = CdvdAction_Break;
		cdvdScheduleCommandInterrupt(CdvdBreakCycles);
		cdvd.sectorReady = 0;
		cdvd.reading = 0;
		cdvd.status = CdvdStatus_Stopped;
	}

	void enterPs1Mode(uint8_t value)
	{
		if (value == 0xFE)
			Console.Warning("*KOLVO*: go PS1 mode DISC SPEED = FAST");
		else
			Console.Warning("*KOLVO*: go PS1 mode DISC SPEED = %dX", value);
		// The cycle count is carried across the reset, so the next event, 4 cycles ahead, fits the
		// time already run. The two registers are written after the reset so that it cannot undo
		// them.
		const uint32_t cycle = iopRegs.cycle;
		iopReset();
		iopRegs.cycle = cycle;
		iopNextEventCycle = cycle + 4;
		iopHwReg32(0x1450) = 8;
		iopHwReg32(IopHw_ICtrl) = 1;
	}

	// Sets the clock from the host: second and minute of the local time, the
	// rest in the drive's fixed zone (UTC+9).
	void setClockFromHost()
	{
		const time_t now = time(nullptr);
		tm local{};
		tm zone{};
		localtime_r(&now, &local);
		// 32400 seconds are nine hours, and gmtime_r adds no zone of its own: 20:00 UTC gives
		// 05:00 of the next day, with day, month and year following.
		const time_t shifted = now + 32400;
		gmtime_r(&shifted, &zone);
		cdvd.clock[1] = uint8_t(local.tm_sec);
		cdvd.clock[2] = uint8_t(local.tm_min);
		cdvd.clock[3] = uint8_t(zone.tm_hour);
		cdvd.clock[5] = uint8_t(zone.tm_mday);
		// tm_mon counts from 0 and tm_year from 1900: a tm_year of 124 is stored as 24. The values
		// are binary, not BCD.
		cdvd.clock[6] = uint8_t(zone.tm_mon + 1);
		cdvd.clock[7] = uint8_t(zone.tm_year + 1900 - 2000);
	}

	// A savestate is hostile input: its indices must stay inside the buffers.
	void clampRestoredState()
	{
		cdvd.paramCount = std::min<uint8_t>(cdvd.paramCount, sizeof(cdvd.param));
		cdvd.paramPos = std::min<uint8_t>(cdvd.paramPos, sizeof(cdvd.param) - 1);
		cdvd.resultCount = std::min<uint8_t>(cdvd.resultCount, sizeof(cdvd.result));
		cdvd.resultPos = std::min<uint8_t>(cdvd.resultPos, cdvd.resultCount);
		cdvd.blockSize = std::clamp<int32_t>(cdvd.blockSize, 0, CdvdMaxBlockSize);
		cdvd.readMode = std::clamp<int32_t>(cdvd.readMode, CDVD_MODE_2352, CdvdMode_2368);
		cdvd.frameCounter = std::clamp<int32_t>(cdvd.frameCounter, 0, 60);
		// One block a second is slower than any drive speed gives.
		cdvd.readTime = std::min(cdvd.readTime, CdvdIopClock);
		if (cdvd.action > CdvdAction_Break)
			cdvd.action = CdvdAction_None;
		// Track 0's LSN is taken as the number of sectors, so the target is held at the last one;
		// the test above 0 keeps the subtraction from wrapping.
		CdvdTrackPosition whole = {};
		if (CdvdSourceTable& source = cdvdSource(); source.getTD && source.getTD(0, &whole) == 0 && whole.lsn > 0)
			cdvd.seekTarget = std::min(cdvd.seekTarget, whole.lsn - 1);
	}
} // namespace

uint8_t cdvdRead(uint8_t reg)
{
	switch (reg)
	{
		case 0x04: return cdvd.nCommand;
		case 0x05: return cdvd.nReady;
		case 0x06: return cdvd.error;
		case 0x07: return 0;
		case 0x08:
		case 0x0A: return cdvd.status;
		case 0x0B: return cdvd.status == CdvdStatus_TrayOpen ? 1 : 0;
		case 0x0C: return ToBcd(cdvd.sector / 4500);
		case 0x0D: return ToBcd((cdvd.sector / 75) % 60 + 2);
		case 0x0E: return ToBcd(cdvd.sector % 75);
		case 0x0F: return cdvdGetDiscType();
		case 0x13: return 4;
		case 0x15: return 1;
		case 0x16: return cdvd.sCommand;
		case 0x17: return cdvd.sStatus;
		case 0x18:
		{
			// Bit 0x40 of sStatus means no result byte is left. It is set when the last byte goes
			// out, and reads after that return 0.
			if ((cdvd.sStatus & 0x40) || cdvd.resultPos >= cdvd.resultCount || cdvd.resultPos >= sizeof(cdvd.result))
				return 0;
			const uint8_t value = cdvd.result[cdvd.resultPos++];
			if (cdvd.resultPos >= cdvd.resultCount)
				cdvd.sStatus |= 0x40;
			return value;
		}
		default:
			Console.Error("IOP Unknown 8bit read from addr 0x1f4020%x", reg);
			return 0;
	}
}

void cdvdWrite(uint8_t reg, uint8_t value)
{
	switch (reg)
	{
		case 0x04: runNCommand(value); break;
		case 0x05:
		case 0x17: pushParam(value); break;
		case 0x06: cdvd.howTo = value; break;
		case 0x07: breakCommand(); break;
		// Writing a 1 clears that bit: a reason of 0x02 becomes 0 when 0x02 is written and stays
		// when 0x01 is.
		case 0x08: cdvd.interruptReason &= uint8_t(~value); break;
		case 0x0A: break;
		case 0x0F:
			if (DevConsoleEnabled)
				DevConsole.WriteLn("*KOLVO*: CDVD TYPE %x", value);
			break;
		case 0x14: enterPs1Mode(value); break;
		case 0x16: cdvdSCommand(value); break;
		case 0x18: Console.WriteLn("*KOLVO* SDATAOUT"); break;
		default: Console.Warning("IOP Unknown 8bit write to addr 0x1f4020%x = 0x%x", reg, value); break;
	}
}

void cdvdSignalCommandDone()
{
	raiseCommandComplete();
	iopCheckInterrupts();
	// The signed difference stays right when the 32-bit counter wraps: at cycle 0xFFFFFFF0 an
	// event at 0x10 is 32 cycles off and is drawn in to 0x04.
	if (int32_t(iopNextEventCycle - iopRegs.cycle) > 20)
		iopNextEventCycle = iopRegs.cycle + 20;
}

void cdvdScheduleCommandInterrupt(uint32_t cycles)
{
	if (cycles == 0)
		cdvdActionInterrupt();
	else
		iopScheduleEvent(IopEvent_CdvdAction, cycles);
}

void cdvdScheduleReadInterrupt(uint32_t cycles)
{
	// Waits of a full seek or longer keep their length; shorter ones take the fixed fast time.
	if (EmuConfig.Speedhacks.fastCDVD && cycles < CdvdFullSeekCycles)
		cycles = CdvdFastCdvdCycles;
	iopScheduleEvent(IopEvent_CdvdRead, cycles);
}

// Puts the drive into its seeking state and returns the cycles needed; the caller schedules the
// event. A stopped drive costs the spin-up time whatever the distance. Otherwise, with limits 8
// and 4371, a distance of 5 costs five read times, 1000 a fast seek and 5000 a full one.
uint32_t cdvdBeginSeek(uint32_t sector, CdvdMedium medium)
{
	cdvd.seekTarget = sector;
	const uint32_t distance = sector > cdvd.sector ? sector - cdvd.sector : cdvd.sector - sector;
	cdvd.nReady = 0;
	cdvd.reading = 0;
	cdvd.sectorReady = 0;
	cdvd.status = CdvdStatus_Paused;
	if (!cdvd.spinning)
	{
		cdvd.spinning = true;
		return CdvdSpinUpCycles;
	}
	if (distance < ContiguousDistance[medium])
	{
		// Already there: sectorReady makes the first read event fetch the sector instead of ending
		// a seek. The read loop leaves sector one past the last block, so a read that continues
		// the previous one comes here.
		if (distance == 0)
		{
			cdvd.retriesDone = 0;
			cdvd.status = CdvdStatus_Reading;
			cdvd.sectorReady = 1;
			return cdvd.readTime;
		}
		return cdvd.readTime * distance;
	}
	return distance < FastSeekDistance[medium] ? CdvdFastSeekCycles : CdvdFullSeekCycles;
}

void cdvdActionInterrupt()
{
	switch (cdvd.action)
	{
		case CdvdAction_Standby:
			if (DevConsoleEnabled)
				DevConsole.WriteLn("CDVD Standby Call");
			[[fallthrough]];
		case CdvdAction_Seek:
			cdvd.spinning = true;
			cdvd.nReady = 0x40;
			cdvd.sector = cdvd.seekTarget;
			cdvd.status = CdvdStatus_Paused;
			break;
		case CdvdAction_Stop:
			cdvd.spinning = false;
			cdvd.nReady = 0x40;
			cdvd.sector = 0;
			cdvd.status = CdvdStatus_Stopped;
			break;
		case CdvdAction_Break:
			if (DevConsoleEnabled)
				DevConsole.WriteLn("CDVD Break Call");
			cdvd.reading = 0;
			cdvd.sectorReady = 0;
			cdvd.nCommand = 0;
			cdvd.nReady = 0x4E;
			cdvd.sourceError = 0;
			cdvd.status = CdvdStatus_Stopped;
			break;
		default: break;
	}
	raiseCommandComplete();
	cdvd.action = CdvdAction_None;
}

void cdvdReadInterrupt()
{
	cdvd.nReady = 0;
	// First event after a real seek: the target becomes the position, and the sector itself is
	// collected one read time later.
	if (!cdvd.sectorReady)
	{
		cdvd.spinning = true;
		cdvd.retriesDone = 0;
		cdvd.reading = 1;
		cdvd.sectorReady = 1;
		cdvd.status = CdvdStatus_Reading;
		cdvd.sector = cdvd.seekTarget;
		cdvdScheduleReadInterrupt(cdvd.readTime);
		return;
	}

	if (cdvd.sourceError == 0)
		cdvd.sourceError = cdvdSourceFetchSector(cdrom.transfer);

	if (cdvd.sourceError == -1)
	{
		cdvd.retriesDone++;
		// With a retry count of 2, the first two errors request the sector again and the third
		// gives up. The count restarts once a sector has gone out.
		if (cdvd.retriesDone <= cdvd.retryCount)
		{
			cdvd.sourceError = cdvdSourceReadTrack(cdvd.sector, sourceMode());
			cdvdScheduleReadInterrupt(cdvd.readTime);
		}
		else
		{
			Console.Error("CDVD READ ERROR, sector = 0x%08x", cdvd.sector);
		}
		return;
	}

	cdvd.reading = 0;
	if (cdvd.sectorsLeft > 0)
	{
		// The block could not go out, for example because DMA channel 3 has no room programmed for
		// it. Position and count stay as they are, and the event returns after a quarter of a read
		// time.
		if (cdvdDmaTransfer() == -1)
		{
			cdvdScheduleReadInterrupt(cdvd.readTime / 4);
			return;
		}
		cdvd.sector++;
	}

	// A count of 3 goes 2, 1, 0 and ends at 0; a command that asked for 0 sectors ends here too,
	// without a transfer.
	if (--cdvd.sectorsLeft <= 0)
	{
		raiseCommandComplete();
		finishDma3();
		cdvd.nReady = 0x4E;
		cdvd.status = CdvdStatus_Paused;
		return;
	}
	cdvd.retriesDone = 0;
	cdvd.reading = 1;
	cdvd.sourceError = cdvdSourceReadTrack(cdvd.sector, sourceMode());
	cdvdScheduleReadInterrupt(cdvd.readTime);
}

int cdvdDmaTransfer()
{
	// A reference to the register: adding the block size below makes the next sector land behind
	// this one.
	uint32_t& madr = iopHwReg32(Dma3Madr);
	const uint32_t bcr = iopHwReg32(Dma3Bcr);
	const uint32_t bcrSize = bcr & 0xFFFF;
	const uint32_t bcrCount = bcr >> 16;
	const uint32_t blockSize = uint32_t(std::clamp<int32_t>(cdvd.blockSize, 0, CdvdMaxBlockSize));
	// The size is in 4-byte words: 32 blocks of 16 words give 2048 bytes, too few for 2064, while
	// 33 give 2112. A size of 0 fails here too, which keeps the division by bcrSize below from
	// dividing by zero.
	if (uint64_t(bcrSize) * bcrCount * 4 < blockSize || blockSize == 0 || !iopMem)
	{
		if (iopHwReg32(Dma3Chcr) & IopChcr_Busy)
			finishDma3();
		return -1;
	}

	// The block as it goes out, where it is more than the sector buffer holds.
	uint8_t formed[CdvdMaxBlockSize];
	const uint8_t* data = cdrom.transfer;
	if (blockSize == 2064)
	{
		int32_t dualType = 0;
		uint32_t layer1Start = 0;
		if (CdvdSourceTable& source = cdvdSource(); source.getDualInfo)
			source.getDualInfo(&dualType, &layer1Start);
		uint8_t layer = 0;
		// Sector ids start at 0x30000. For dual type 1 they start again at layer1Start: with
		// 0x1000 there, sector 0x1005 gets 0x30005 and layer 1.
		uint32_t id = cdvd.sector + 0x30000;
		if (dualType == 1 && cdvd.sector >= layer1Start)
			layer = 1, id = cdvd.sector - layer1Start + 0x30000;
		else if (dualType == 2 && cdvd.sector >= layer1Start)
			layer = 1, id = ~(layer1Start + 0x2FFFF);
		std::memset(formed, 0, blockSize);
		formed[0] = uint8_t(0x20 | layer);
		// Most significant byte first: sector 16 on layer 0 has the id 0x30010, so the block
		// begins 20 03 00 10. Bytes 4 to 11 and the last 4 stay zero.
		formed[1] = uint8_t(id >> 16);
		formed[2] = uint8_t(id >> 8);
		formed[3] = uint8_t(id);
		std::memcpy(formed + 12, cdrom.transfer, 2048);
		data = formed;
	}
	else if (blockSize > sizeof(cdrom.transfer))
	{
		// The source delivers no subchannel: those bytes go out as zeros.
		std::memcpy(formed, cdrom.transfer, sizeof(cdrom.transfer));
		std::memset(formed + sizeof(cdrom.transfer), 0, blockSize - sizeof(cdrom.transfer));
		data = formed;
	}

	// Wraps at the end of IOP RAM like every other IOP RAM writer.
	const uint32_t dest = madr & IopRamMask;
	for (uint32_t i = 0; i < blockSize; i++)
		iopMem->Main[(dest + i) & IopRamMask] = data[i];
	iopMemRamWritten(dest, blockSize);
	madr += blockSize;
	// Rounds down: 2064 bytes in blocks of 16 words are 2064 / 64 = 32, so a count of 33 drops to
	// 1. The 16-bit write at offset 2 changes the count and leaves the size.
	const uint32_t blocksUsed = blockSize / (4 * bcrSize);
	iopHwReg16(Dma3Bcr + 2) = uint16_t(bcrCount - std::min(bcrCount, blocksUsed));
	return 0;
}

void cdvdReset()
{
	std::memset(&cdvd, 0, sizeof(cdvd));
	cdvd.discType = 0;
	cdvd.spinning = false;
	// Marks the result buffer as empty, the way cdvdRead tests it.
	cdvd.sStatus = 0x40;
	cdvd.nReady = 0x4E;
	cdvd.speed = 4;
	cdvd.blockSize = 2064;
	cdvd.action = CdvdAction_None;
	cdvd.readTime = 11610;
	setClockFromHost();
}

void cdvdFreeze(SaveStateBase& state)
{
	static_assert(sizeof(CdvdState) <= CdvdFreezeSize, "the record fits its section");
	state.FreezeTag("cdvd");
	state.FreezeMem(&cdvd, sizeof(cdvd));
	// The rest of the section is zeros, ignored on load.
	uint8_t padding[CdvdFreezeSize - sizeof(CdvdState)] = {};
	state.FreezeMem(padding, sizeof(padding));
	if (state.IsLoading())
	{
		// The limits come first, since the request below uses the restored mode and target. The
		// source's own pending read is not in this section, so it is issued again: for the current
		// sector once the seek has ended, else for the target.
		clampRestoredState();
		if (cdvd.reading)
			cdvd.sourceError = cdvdSourceReadTrack(cdvd.sectorReady ? cdvd.sector : cdvd.seekTarget, sourceMode());
	}
}
