#pragma once

// The IOP DMA channels: the register block of each channel in the hardware
// image, the enable bits, the start rule run by CHCR writes, and the channels
// the IOP moves itself (SPU2 cores 0 and 1, DEV9, the ordering-table clear
// and the IOP sides of the SIF links).

#include <cstdint>

constexpr unsigned IopDmaChannelCount = 14;
constexpr uint32_t IopDmaMadrOffset = 0;
constexpr uint32_t IopDmaBcrOffset = 4;
constexpr uint32_t IopDmaChcrOffset = 8;
constexpr uint32_t IopDmaTadrOffset = 12;

// Image offset of channel n's block.
constexpr uint32_t iopDmaChannelBase(unsigned n)
{
	return n < 7 ? 0x1080 + 16 * n : 0x1500 + 16 * (n - 7);
}

// The channel whose CHCR word holds the image offset, or -1.
int iopDmaChannelOfChcr(uint32_t offset);

// Whether DPCR/DPCR2 enables channel n.
bool iopDmaEnabled(unsigned n);

// The start rule, after a write has stored channel n's CHCR.
void iopDmaChcrWritten(unsigned n);

// The end of channel n's transfer: CHCR's busy bit cleared, then the
// channel's interrupt through DICR or DICR2.
void iopDmaFinish(unsigned n);

void iopSpu2DmaCore0(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopSpu2DmaCore1(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopDev9Dma(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopOtClearDma(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopSif0DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopSif1DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopSif2DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
