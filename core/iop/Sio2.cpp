#include "iop/Sio2.h"

Sio2State sio2;

uint32_t sio2CommandInUse()
{
	const uint32_t index = sio2.cmdIndex ? sio2.cmdIndex - 1 : 0;
	return index < Sio2CommandCount ? sio2.send3[index] : 0;
}

void sio2SerialIn(uint8_t) {}
uint8_t sio2FifoRead() { return 0; }
void sio2DmaIn(uint32_t, uint32_t, uint32_t) {}
void sio2DmaOut(uint32_t, uint32_t, uint32_t) {}
void sio2Dma11Interrupt() {}
void sio2Dma12Interrupt() {}
