#pragma once

// SIF DMA: the three one-way links between the EE and the IOP, each an EE
// DMA channel and an IOP DMA channel joined by a 128-word FIFO, and the
// transfer loop that steps both sides of a link to a standstill whenever
// either side starts.
//
// | link | direction | EE channel | IOP channel | EE event | IOP event |
// | SIF0 | IOP to EE | 5          | 9           | 5        | 9         |
// | SIF1 | EE to IOP | 6          | 10          | 6        | 10        |
// | SIF2 | IOP to EE | 7          | 2           | 7        | 2         |

#include <cstdint>

class SaveStateBase;

constexpr int32_t SifFifoSize = 128;

struct SifFifo
{
	uint32_t data[SifFifoSize];
	int32_t readPos;  // 0-127
	int32_t writePos; // 0-127
	int32_t count;    // words held

	int32_t Free() const { return SifFifoSize - count; }
};

// One link's state; also its savestate layout.
struct SifRecord
{
	SifFifo fifo;
	uint8_t eeEnd;  // the EE side's current block is its last
	uint8_t eeBusy; // the EE side takes part in the loop
	uint8_t resume; // the loop stopped at its bound: the EE event runs it again
	uint8_t eePad;
	int32_t eeCycles; // quadwords moved by the EE side in this loop run
	uint8_t iopEnd;
	uint8_t iopBusy;
	uint8_t iopPad[2];
	int32_t iopCycles;  // words / 4 moved by the IOP side in this loop run
	int32_t iopCounter; // words left in the IOP side's current block
	uint32_t iopTag[4]; // address and end flags, word count, the EE tag
};
static_assert(sizeof(SifRecord) == 560, "the SIF record is a stored format of 560 bytes");

extern SifRecord sif0, sif1, sif2;

// The ring operations; the caller makes sure that a write fits into the free
// words and a read into the words held.
void sifFifoWrite(SifFifo& fifo, const uint32_t* words, int32_t count);
void sifFifoRead(SifFifo& fifo, uint32_t* words, int32_t count);

void sif0TransferLoop();
void sif1TransferLoop();
void sif2TransferLoop();

// The passes one loop call makes at most. A pass moves at most one tag per
// side and one FIFO of words, so this bounds the work a guest's chain (tags
// with no data, pointing at each other) or word count makes one store do; the
// link's EE event goes on from there.
constexpr unsigned SifPassesPerCall = 256;

// The SIF2 IOP side has ended and has no words left (IOP event 2 completes
// the channel then), and the step event 2 runs otherwise.
bool sif2IopSideFinished();
void sif2IopStep();

// EE events 5, 6 and 7: a loop that stopped at its bound goes on;
// otherwise the channel's DMAC interrupt, then STR cleared.
void sif0DmaEvent();
void sif1DmaEvent();
void sif2DmaEvent();

// The EE-side channel starts (channels 5, 6 and 7).

void sif0DmaStart();
void sif1DmaStart();
void sif2DmaStart();

// Clears the three links' records.
void sifReset();

// The savestate section "SIFdma": the SIF0 and SIF1 records.
void sifDmaFreeze(SaveStateBase& state);
