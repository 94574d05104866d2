/*
 * Gives the CD-ROM controller, the clock tick and the disc-change call empty bodies: writes and
 * events do nothing, and register reads return 0.
 */
#include "cdvd/CdvdIopEvents.h"

void cdromInterrupt() {}
void cdromReadInterrupt() {}
void cdromDmaTransfer(uint32_t, uint32_t, uint32_t) {}
void cdvdClockTick() {}
void cdvdOnDiscChange() {}
uint8_t cdromReadStatus() { return 0; }
uint8_t cdromReadResponse() { return 0; }
uint8_t cdromReadData() { return 0; }
uint8_t cdromReadInterruptFlags() { return 0; }
void cdromWriteControl(uint8_t) {}
void cdromWriteCommand(uint8_t) {}
void cdromWriteParam(uint8_t) {}
void cdromWriteRequest(uint8_t) {}
void cdromReset() {}
