#include "cdvd/CdvdIopEvents.h"

void cdvdActionInterrupt() {}
void cdvdReadInterrupt() {}
void cdromInterrupt() {}
void cdromReadInterrupt() {}
void cdromDmaTransfer(uint32_t, uint32_t, uint32_t) {}
void cdvdClockTick() {}
