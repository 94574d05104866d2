#pragma once

// The DMA controller's services to the core: guest-address translation for
// DMA and the handlers of the SIF and scratch-pad DMA events.

#include <cstdint>

// Host pointer to the 16-byte unit that holds the guest address: the scratch
// pad (bit 31 set, or 0x11000000-0x11003FFF), EE RAM below 32 MB, the
// ZeroRead/ZeroWrite buffer for other addresses below 0x10000000; anything
// else logs a DMA error and gives null.
uint8_t* dmaGetAddr(uint32_t addr, bool write);

// Handlers of EE event sources 5, 6, 8 and 9.
void sif0DmaEvent();
void sif1DmaEvent();
void spr0DmaEvent();
void spr1DmaEvent();
