#pragma once

// The SIO2 port's entry points used by the IOP hardware page 8, the IOP DMA
// channels 11 and 12 and the IOP events. The port itself is not written
// yet: its registers are plain image storage and its DMA moves nothing.

#include <cstdint>

void sio2SerialIn(uint8_t value);
uint8_t sio2FifoRead();
void sio2DmaIn(uint32_t madr, uint32_t bcr, uint32_t chcr);
void sio2DmaOut(uint32_t madr, uint32_t bcr, uint32_t chcr);
void sio2Dma11Interrupt();
void sio2Dma12Interrupt();
