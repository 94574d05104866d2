/*
 * Ends SIF0 and SIF1 transfers through one shared helper; the two scratch-pad handlers return
 * without touching any state.
 */
#include "hw/EventHandlerStandIns.h"

#include "hw/Dmac.h"
#include "hw/Hw.h"

void spr0DmaEvent() {}
void spr1DmaEvent() {}

namespace
{
	void sifDmaCompleted(unsigned n)
	{
		dmacRaiseInterrupt(n);
		dmaChannel(n).chcr &= ~DmaChcr_STR;
	}
} // namespace

void sif0DmaEvent() { sifDmaCompleted(5); }
void sif1DmaEvent() { sifDmaCompleted(6); }
