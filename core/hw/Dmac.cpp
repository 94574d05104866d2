// DMA address translation and the SIF / scratch-pad DMA completions. The
// transfers themselves are not written yet: a scheduled event completes the
// channel at once.

#include "hw/Dmac.h"

#include "hw/Hw.h"
#include "memory/Memory.h"

#include "Utilities/Console.h"

uint8_t* dmaGetAddr(uint32_t addr, bool write)
{
	if (!eeMemBase)
		return nullptr;
	if ((addr & 0x80000000) || (addr >= 0x11000000 && addr < 0x11004000))
		return &eeMemBase->Scratch[addr & 0x3FF0];
	if (addr < EeRamSize)
		return &eeMemBase->Main[addr & ~15u];
	if (addr < 0x10000000)
	{
		uint8_t* zero = write ? eeMemBase->ZeroWrite : eeMemBase->ZeroRead;
		return &zero[addr & (sizeof(eeMemBase->ZeroRead) - 16)];
	}
	Console.Error("*Kolvo*: DMA error: %8.8x", addr);
	return nullptr;
}

namespace
{
	void dmaChannelDone(uint32_t chcr, unsigned channel)
	{
		dmacRaiseInterrupt(channel);
		eeHwReg32(chcr) &= ~DmaChcr_STR;
	}
} // namespace

void sif0DmaEvent() { dmaChannelDone(D5_CHCR, 5); }
void sif1DmaEvent() { dmaChannelDone(D6_CHCR, 6); }
void spr0DmaEvent() { dmaChannelDone(D8_CHCR, 8); }
void spr1DmaEvent() { dmaChannelDone(D9_CHCR, 9); }
