#include "iop/Sio2.h"

void sio2SerialIn(uint8_t) {}
uint8_t sio2FifoRead() { return 0; }
void sio2DmaIn(uint32_t, uint32_t, uint32_t) {}
void sio2DmaOut(uint32_t, uint32_t, uint32_t) {}
void sio2Dma11Interrupt() {}
void sio2Dma12Interrupt() {}
