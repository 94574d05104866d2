#include "hw/EventHandlerStandIns.h"

void gifDmaEvent() {}
void ipu0DmaTransfer() {}
void ipu1DmaEvent() {}
void gifMFIFOInterrupt() {}
