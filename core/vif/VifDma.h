#pragma once

// The VIF DMA channels (0 VIF0, 1 VIF1): starts, normal and source-chain
// transfers one block per EE event, VIF1's GS download, VIF1 fed from the
// MFIFO ring, and the events that resume a VIF waiting for its VU.

#include <cstdint>

// Host pointer of a VIF DMA address (MADR or TADR): scratch pad, EE RAM, or
// the dummy read area (the dummy write area when `write`) for the range
// nothing backs; null, with an error line, above. `bytes` (optional) gets
// the bytes from the pointer to the end of its region.
uint8_t* vifDmaAddress(uint32_t addr, bool write, uint32_t* bytes = nullptr);

// CHCR.STR written: prepare the transfer and schedule the first step.
void vif0DmaStart();
void vif1DmaStart();

// Moves the current block into the command processor; false when the VIF
// stopped on a stall.
bool vif0DmaTransfer();
bool vif1DmaTransfer();

// VIF1 towards memory: one block of GS data read back through the GS plug-in.
void vif1DownloadTransfer();

// EE events 0 and 1: one DMA step.
void vif0DmaEvent();
void vif1DmaEvent();

// EE events 17 and 18: the VU a VIF waited for has finished.
void vif0VuFinishEvent();
void vif1VuFinishEvent();

// The scratch-pad DMA added qwc quadwords to the MFIFO ring (0: read the
// next tag from the ring).
void vifMFIFOTransfer(uint32_t qwc);
// EE event 10: one MFIFO step of VIF1.
void vifMFIFOInterrupt();
