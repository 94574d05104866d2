// Stands in until the DMAC's MFIFO code is written.

#include "hw/DmacMfifo.h"

#include "hw/Hw.h"

void dmacMfifoEmptyInterrupt()
{
	dmacRaiseInterrupt(14);
	const uint32_t mfd = (eeHwReg32(DMAC_CTRL) >> 2) & 3;
	if (mfd == 2)
		eeHwReg32(0x10009000) &= ~(0x1Fu << 24);
	else if (mfd == 3)
		eeHwReg32(0x1000A000) &= ~(0x1Fu << 24);
}
