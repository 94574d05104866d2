#pragma once

// The CDVD drive: its byte registers at 0x1F402004-0x1F40203A, the
// N-commands (drive mechanics, finished later by IOP events 5 and 19), the
// seek and read timing, the DMA of sectors into IOP RAM on channel 3, the
// reset and the savestate section "cdvd"; the S-commands (answered at once),
// the clock and the virtual tray. Sectors arrive in the CD-ROM controller's
// transfer buffer (cdvd/Cdrom.h), which both drives share.

#include <cstdint>

class SaveStateBase;

struct CdvdState
{
	uint8_t nCommand;
	uint8_t nReady; // 0x40 ready, 0x4E ready after reset or a read, 0 busy
	uint8_t error;
	uint8_t interruptReason; // bit 1: command complete
	uint8_t status;
	uint8_t discType;
	uint8_t sCommand;
	uint8_t sStatus; // bit 6: result FIFO empty
	uint8_t sDataOut;
	uint8_t howTo;

	uint8_t param[32];
	uint8_t result[32];
	uint8_t paramCount;
	uint8_t paramPos;
	uint8_t resultCount;
	uint8_t resultPos;

	uint8_t nvmBlock;
	uint8_t nvmArea;
	uint8_t nvmMode; // 0 read, 1 write
	uint8_t nvmBlockCount;

	int32_t frameCounter;
	uint8_t clock[8]; // pad, second, minute, hour, pad, day, month, year - 2000

	uint32_t sector;
	int32_t sectorsLeft;
	int32_t sectorReady;
	int32_t reading;
	int32_t readMode; // the source's 0-3, or CdvdMode_2368
	int32_t blockSize;
	int32_t speed;
	int32_t retryCount;
	int32_t retriesDone;
	int32_t sourceError;
	int32_t spindleControl;

	uint8_t trayOpenSeconds;
	uint8_t action;
	uint32_t seekTarget;
	uint32_t readTime; // IOP cycles per block
	bool spinning;
};

extern CdvdState cdvd;

// The drive's own read mode beside the source's: CD-DA with subchannel.
constexpr int32_t CdvdMode_2368 = 4;

enum CdvdStatus : uint8_t
{
	CdvdStatus_Stopped = 0x00,
	CdvdStatus_TrayOpen = 0x01,
	CdvdStatus_Spinning = 0x02,
	CdvdStatus_Reading = 0x06,
	CdvdStatus_Paused = 0x0A,
};

enum CdvdAction : uint8_t
{
	CdvdAction_None = 0,
	CdvdAction_Seek = 1,
	CdvdAction_Standby = 2,
	CdvdAction_Stop = 3,
	CdvdAction_Break = 4,
};

enum CdvdMedium : int
{
	CdvdMedium_Cd = 0,
	CdvdMedium_Dvd = 1,
};

// Timing in IOP cycles.
constexpr uint32_t CdvdIopClock = 36864000;
constexpr uint32_t CdvdCdBytesPerSecond = 307200;
constexpr uint32_t CdvdDvdBytesPerSecond = 1638400;
constexpr uint32_t CdvdSpinUpCycles = 12288000;
constexpr uint32_t CdvdFastSeekCycles = 1105920;
constexpr uint32_t CdvdFullSeekCycles = 3686400;
constexpr uint32_t CdvdStopCycles = 6144000;
constexpr uint32_t CdvdBreakCycles = 64;
constexpr uint32_t CdvdFastCdvdCycles = 3000;

// The savestate section's size (the record fills its start).
constexpr int CdvdFreezeSize = 65756;
// The largest block the drive delivers (CD-DA with subchannel).
constexpr int32_t CdvdMaxBlockSize = 2368;

// `reg` is the low byte of the address.
uint8_t cdvdRead(uint8_t reg);
void cdvdWrite(uint8_t reg, uint8_t value);

void cdvdReset();
void cdvdFreeze(SaveStateBase& state);

void cdvdSignalCommandDone();
void cdvdScheduleCommandInterrupt(uint32_t cycles);
void cdvdScheduleReadInterrupt(uint32_t cycles);
uint32_t cdvdBeginSeek(uint32_t sector, CdvdMedium medium);
// 0, or -1 when channel 3 cannot take a whole block.
int cdvdDmaTransfer();

// Runs the S-command written to 0x1F402016: its answer is in the result FIFO.
void cdvdSCommand(uint8_t code);
// Both answer 0.
int cdvdOpenTray();
// Re-detects the disc, reloads its boot information and re-applies the settings.
int cdvdCloseTray();
// Takes the source's disc type and reloads the boot information.
void cdvdOnDiscChange();
// The source's cached disc type (detected when unknown), kept in the state.
uint8_t cdvdGetDiscType();
