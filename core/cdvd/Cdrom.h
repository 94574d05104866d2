#pragma once

// The first-generation console's CD-ROM controller on the IOP (registers
// 0x1F801800-0x1F801803, DMA channel 3 in its CD-ROM mode): commands answered
// through interrupts and queued result bytes, 2340-byte sectors read through
// the current disc source, and the savestate section "cdrom". Its transfer
// buffer is also where the CDVD drive receives its sectors. The register,
// event and DMA entries the IOP calls are declared in cdvd/CdvdIopEvents.h.

#include <cstddef>
#include <cstdint>

class SaveStateBase;

struct CdromState
{
	uint8_t busyAck;
	uint8_t request;
	uint8_t commandInProgress;
	uint8_t control;         // bits 0-1 register bank, bit 5 result ready, bit 7 busy
	uint8_t interruptStatus; // CdromIrq_*
	uint8_t driveStatus;     // CdromDrive_*

	uint8_t transfer[2352];
	uint32_t transferPos; // offset into transfer

	uint8_t previousLocation[3]; // BCD minute, second, frame of the last sector read

	uint8_t param[8];
	uint8_t result[8];
	uint8_t paramCount;
	uint8_t paramPos;
	uint8_t resultCount;
	uint8_t resultPos;
	uint8_t resultReady;

	uint8_t command;
	uint8_t sectorRead; // the data FIFO may be read
	int32_t reading;    // 0 no, 1 normal read, 2 whole-sector read

	uint8_t trackNumbers[2]; // first, last
	uint8_t trackStart[3];   // BCD minute, second, frame
	uint8_t setLocation[4];  // binary minute, second, frame
	uint8_t seekLocation[4];
	uint8_t track;

	int32_t play;
	int32_t currentTrack;
	int32_t mode;
	int32_t file;
	int32_t channel;
	int32_t mute;
	int32_t sourceError;
	int32_t firstSector;

	uint8_t reserved[36896]; // the section keeps this space; unused
	uint8_t pendingCode;     // 0xFF: none
	int32_t delay;           // of the next interrupt, released by the acknowledgement
};

// The savestate section's size: the whole record.
constexpr size_t CdromFreezeSize = 39348;

extern CdromState cdrom;

// IOP cycles per sector at normal speed (mode bit 7 halves it); set at reset.
extern uint32_t cdromReadTime;

enum CdromInterruptStatus : uint8_t
{
	CdromIrq_None = 0,
	CdromIrq_DataReady = 1,
	CdromIrq_Complete = 2,
	CdromIrq_Acknowledge = 3,
	CdromIrq_Error = 5,
};

enum CdromDriveStatus : uint8_t
{
	CdromDrive_Error = 0x01,
	CdromDrive_MotorOn = 0x02,
	CdromDrive_Reading = 0x20,
	CdromDrive_Playing = 0x80,
};

enum CdromMode : int32_t
{
	CdromMode_AutoPause = 0x02,
	CdromMode_WholeSector = 0x20, // bits 4-5 = 10: the data FIFO starts at the header
	CdromMode_DoubleSpeed = 0x80,
};

constexpr uint8_t CdromNoPendingCode = 0xFF;

// Starts the source read of the set location (mode 2340).
void cdromReadTrack();
void cdromFreeze(SaveStateBase& state);
