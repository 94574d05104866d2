#pragma once

// The SIO2 port: the IOP's packet interface to the controller and
// memory-card ports. A table of command words says how many bytes each device
// command sends; every byte sent goes at once through the SIO state machine
// (iop/Sio.h) and its response byte is appended to the response buffer, so a
// transfer is complete when the driver starts it. Bytes go in through a
// register or DMA channel 11 and come out through the FIFO or channel 12.

#include <cstdint>

constexpr unsigned Sio2CommandCount = 16;
constexpr uint32_t Sio2BufferSize = 0x2100;

// Saved whole ("sio2", 8,628 bytes).
struct Sio2State
{
	uint32_t recv1;    // device status of the last command
	uint32_t send1[4]; // port parameters at 0x1F808240 + 8i
	uint32_t send2[4]; // port parameters at 0x1F808244 + 8i
	uint8_t reserved0[4];
	uint32_t send3[Sio2CommandCount]; // command words at 0x1F808200 + 4i
	uint32_t recv3;                   // memory-card result code
	int32_t sendSize;                 // response bytes in the buffer
	uint8_t reserved1[36];
	uint32_t ctrl;
	uint32_t intr;
	uint32_t reg8278;
	uint32_t reg827C;
	int32_t readPos; // next response byte to hand out
	uint8_t reserved2[4];
	uint32_t cmdIndex; // the next command word to use
	uint32_t cmdBytesLeft;
	uint8_t buf[Sio2BufferSize];
};
static_assert(sizeof(Sio2State) == 8628, "the SIO2 state is a stored format of 8,628 bytes");

extern Sio2State sio2;

// Command word fields.
inline uint32_t sio2CommandPort(uint32_t word) { return word & 1; }
inline uint32_t sio2CommandSendBytes(uint32_t word) { return (word >> 8) & 0x1FF; }
inline uint32_t sio2CommandResponseBytes(uint32_t word) { return (word >> 18) & 0x1FF; }

class SaveStateBase;

// The command word whose bytes are being sent (the last one started).
uint32_t sio2CommandInUse();

// 32-bit accesses of the registers 0x1F808200-0x1F808280; false for an
// address that is plain image storage.
bool sio2Read32(uint32_t addr, uint32_t& value);
bool sio2Write32(uint32_t addr, uint32_t value);

// One byte sent: to the SIO, its answer to the response buffer. `fromDma`
// only changes how a full buffer is reported.
void sio2SerialIn(uint8_t value, bool fromDma = false);
uint8_t sio2FifoRead();
void sio2WriteCtrl(uint32_t value);
uint32_t sio2ReadRecv3();

// DMA channels 11 (bytes in) and 12 (responses out), and their completion events.
void sio2DmaIn(uint32_t madr, uint32_t bcr, uint32_t chcr);
void sio2DmaOut(uint32_t madr, uint32_t bcr, uint32_t chcr);
void sio2Dma11Interrupt();
void sio2Dma12Interrupt();

void sio2Freeze(SaveStateBase& state);
