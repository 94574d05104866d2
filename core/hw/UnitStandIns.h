#pragma once

// What the DMA controller and the hardware reset reach of units that are
// not written yet: GIF, SIF and scratch-pad DMA starts, the unit
// resets, and the IPU's DMA state with its two channel starts. Each stands
// in under its unit's name, one small function apiece, for the unit to
// replace in place.

#include <cstdint>

// DMA channel starts (CHCR.STR written with the DMAC enabled, or a queued
// start replayed).
void sif0DmaStart();
void sif1DmaStart();
void sif2DmaStart();
void spr0DmaStart();
void spr1DmaStart();

// Unit resets called by eeHwReset.
void vifGenerateUnpackSSE();
void sifReset();


// --------------------------------------------------------------------------------------
//  IPU DMA
// --------------------------------------------------------------------------------------
struct Ipu1DmaStatus
{
	uint8_t inProgress;  // the current block is not fully moved
	uint8_t dmaMode;     // 0 normal, 1 chain, 2 finished
	uint8_t dmaFinished; // the block in progress is the last
	uint8_t reserved0[10];
	uint8_t chainMode;   // ID of the tag read last
	uint8_t reserved1[6];
};
static_assert(sizeof(Ipu1DmaStatus) == 20, "layout");

extern Ipu1DmaStatus ipu1DmaStatus;
// Stall marks of fromIPU.
extern uint32_t IpuDmaFlags;

// Channel starts: fromIPU (3) and toIPU (4).
void ipu0DmaStart();
void ipu1DmaStart();
// One toIPU step; the quadwords moved.
int ipu1DmaTransfer();
// EE event 4: completes toIPU when its last block is moved, else steps it.
void ipu1DmaEvent();
void ipuDmaReset();
