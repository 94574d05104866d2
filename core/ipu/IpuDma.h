#pragma once

// The IPU's two DMA channels: fromIPU (channel 3, EE event 3) drains the
// output FIFO into memory, toIPU (channel 4, EE event 4) fills the input
// FIFO in normal or source-chain mode and sleeps while the FIFO is full.

#include <cstdint>

class SaveStateBase;

// Stall marks of fromIPU as the stall-control source, by the drain channel.
typedef uint32_t IpuDmaFlags;
enum IpuDmaFlagBits : uint32_t
{
	IpuDmaFlag_Gif = 1u << 0,
	IpuDmaFlag_Vif1 = 1u << 7,
	IpuDmaFlag_Sif1 = 1u << 8,
};

struct Ipu1DmaStatus
{
	uint8_t inProgress;  // the current block is not fully moved
	uint8_t dmaMode;     // 0 normal, 1 chain, 2 finished
	uint8_t dmaFinished; // the block in progress is the last
	uint8_t reserved0[10];
	uint8_t chainMode; // ID of the tag read last
	uint8_t reserved1[6];
};
static_assert(sizeof(Ipu1DmaStatus) == 20, "saved as 20 bytes");

extern IpuDmaFlags ipuDmaFlags;
extern Ipu1DmaStatus ipu1DmaStatus;

// Channel starts (CHCR.STR written with the DMAC enabled, or a queued start).
void ipu0DmaStart();
void ipu1DmaStart();
// EE event 3: one fromIPU step, or its completion once QWC is 0.
void ipu0DmaTransfer();
// EE event 4: completes toIPU after its last block, else steps it.
void ipu1DmaEvent();
// One toIPU step; the quadwords moved.
int ipu1DmaTransfer();

// The savestate section "IPUdma".
void ipuDmaFreeze(SaveStateBase& state);
void ipuDmaReset();
