#pragma once

// Scratchpad DMA: fromSPR (channel 8, scratchpad to memory, also the writer
// of the MFIFO ring) and toSPR (channel 9, memory to scratchpad), in normal,
// chain and interleave modes, with their own map of memory addresses.

#include <cstdint>

class SaveStateBase;

// fromSPR / toSPR has reached its last block.
extern uint8_t spr0Finished;
extern uint8_t spr1Finished;
// Quadwords fromSPR wrote into the MFIFO ring and has not handed to the drain yet.
extern int32_t mfifoTransferred;

// Channel starts (CHCR.STR written with the DMAC enabled).
void spr0DmaStart();
void spr1DmaStart();
// EE events 8 and 9.
void spr0DmaEvent();
void spr1DmaEvent();
void spr1DmaTransfer();

// The quadwords moved by one block step; -1 for an address outside the map.
int32_t spr0CopyBlock();
int32_t spr1CopyBlock();

// Micro-code invalidation and mirror warnings for q quadwords at MADR m in
// the VU windows; `sprIndex` is 0 for fromSPR, 1 for toSPR.
void sprVuMemoryCheck(uint32_t m, uint32_t q, bool writing, unsigned sprIndex);

// The savestate section "SPRdma".
void sprDmaFreeze(SaveStateBase& state);
