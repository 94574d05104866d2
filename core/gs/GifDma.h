#pragma once

// The GIF DMA channel (DMAC channel 2): normal, chain and stall-controlled
// transfers from EE memory into PATH3, and the MFIFO drain of the ring that
// the scratch-pad DMA fills. Each step charges EE cycles and schedules the
// next one (EE event 2, event 11 for the MFIFO).

#include <cstdint>

class SaveStateBase;

// Flags of gifMfifoState.
enum GifMfifoFlags : uint32_t
{
	GifMfifo_Finished = 0x01, // the transfer ends at the next event
	GifMfifo_LastTag = 0x02,  // the chain's last tag has been read
	GifMfifo_Empty = 0x10,    // no data at TADR
};

// Tags read in one event at most: a chain that never ends goes on at the next.
constexpr int GifDmaTagsPerEvent = 256;

extern bool gifChainEnded;
extern int32_t gifCycles;
extern int32_t gifStallCycles;
extern int32_t gifMfifoCycles;
extern uint32_t gifMfifoState;
extern bool gifMfifoIrqTag;
extern uint32_t gifMfifoSavedWord;

// CHCR.STR written as 1 with the DMAC enabled, or a queued start released.
void gifDmaStart();
// EE event 2. Ends an active PATH3 or lets a waiting one go idle, wakes VIF1
// when it waits for the GIF, or goes on with the GIF DMA.
void gifDmaInterrupt();
// EE event 11.
void gifMFIFOInterrupt();
// qwc > 0: the scratch-pad DMA wrote that many quadwords into the ring;
// 0: one MFIFO step.
void gifMFIFOTransfer(int32_t qwc);

// One normal or chain step.
void gifDmaRun();
// Sends the block at MADR; the quadwords taken, -1 when MADR has no host address.
int32_t gifDmaTransferBlock();
// Up to qwc quadwords to PATH3 (sliced under IMT); the quadwords taken.
uint32_t gifDmaWritePath3(const uint8_t* data, uint32_t qwc);
void incGifAddr(uint32_t qwc);
// May PATH3 take data now; if not, event n again later unless PATH3 is masked.
bool gifDmaCheckPath3(unsigned event);
// The MFIFO quadwords available at ring address x.
uint32_t gifMfifoQwcAvailable(uint32_t x);

// The "GIFdma" savestate section.
void gifDmaFreeze(SaveStateBase& state);
