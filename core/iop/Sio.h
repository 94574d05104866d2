#pragma once

// The SIO port: the serial link to the devices of the two controller and
// memory-card ports. Every byte SIO2 sends goes through the command state
// machine here (controllers through the PAD plug-in, multitaps, PS2 and PS1
// memory cards through the memory-card plug-in), and one response byte is
// read back for it. The eight card slots carry the automatic ejection that
// follows a savestate load with changed cards.

#include <cstdint>

class SaveStateBase;

constexpr unsigned SioBufferSize = 256;
constexpr uint16_t SioPositionAborted = 0xFFFF;

// Saved whole ("sio", 284 bytes).
struct SioState
{
	uint16_t status;  // bit 0 transmit ready, 1 receive data ready, 2 transmit empty, 9 interrupt request
	uint16_t mode;    // the MODE register
	uint16_t control; // the CTRL register
	uint16_t baud;    // the BAUD register
	uint8_t reserved0[4];
	uint32_t mcdLastResult;     // the last memory-card RECV3 value read through SIO2
	uint8_t buf[SioBufferSize]; // response bytes of the current transfer, by position
	uint8_t fillByte;           // read when no response is ready: 0xFF with a device present, 0 without
	uint8_t mcdCommand;         // the command byte of the current memory-card transfer
	uint16_t position;          // the next response byte
	uint16_t lastPosition;
	uint8_t port;    // 0 or 1
	uint8_t slot[2]; // the selected multitap slot of each port (0-3)
	uint8_t reserved1[3];
};
static_assert(sizeof(SioState) == 284, "the SIO state is a stored format of 284 bytes");

enum SioMode : uint8_t
{
	SioMode_Start = 0,
	SioMode_Controller = 1,
	SioMode_Multitap = 2,
	SioMode_Infrared = 3,
	SioMode_McdCommand = 4,
	SioMode_McdErase = 5,
	SioMode_McdWrite = 6,
	SioMode_McdRead = 7,
	SioMode_McdAddress = 8,
	SioMode_Ps1Mcd = 9,
	SioMode_Ignore = 10, // bytes are dropped until the next transfer starts
};

// One memory-card slot (port 0-1, slot 0-3).
struct McdSlotState
{
	uint8_t terminator;
	bool goodSector;
	uint32_t sectorAddr;
	uint32_t transferAddr; // byte offset into the card file
	uint8_t ps1Flag;
	uint8_t port;
	uint8_t slot;
	uint32_t ejectCounter; // 0: inserted
	uint64_t ejectTime;    // milliseconds
};

constexpr uint32_t McdEjectAccesses = 128;

extern SioState sio;
extern SioMode sioMode;
extern McdSlotState mcdSlots[2][4];

// The millisecond clock of the auto-eject timing; tests put their own in.
extern uint64_t (*sioClockMs)();

void sioInit();
void sioWrite8(uint8_t value);
uint8_t sioRead8();
void sioWriteCtrl16(uint16_t value);

// Ejects every card for the next 128 accesses (the card configuration changed).
void mcdForceEjectAll();

void sioFreeze(SaveStateBase& state);
