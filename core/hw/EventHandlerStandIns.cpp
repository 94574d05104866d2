#include "hw/EventHandlerStandIns.h"

void vif0DmaEvent() {}
void vif1DmaEvent() {}
void gifDmaEvent() {}
void ipu0DmaTransfer() {}
void ipu1DmaEvent() {}
void vifMFIFOInterrupt() {}
void gifMFIFOInterrupt() {}
void vif0VuFinishEvent() {}
void vif1VuFinishEvent() {}
