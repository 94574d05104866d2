#pragma once

// The disc units' IOP work: the IOP events of the CDVD drive and the PS1
// CD-ROM controller, the CD-ROM's registers and DMA channel, and the drive
// clock's vsync tick.

#include <cstdint>

void cdvdActionInterrupt();
void cdvdReadInterrupt();
void cdromInterrupt();
void cdromReadInterrupt();
void cdromDmaTransfer(uint32_t madr, uint32_t bcr, uint32_t chcr);
// The CD-ROM controller's registers 0x1F801800-0x1F801803 (8-bit).
uint8_t cdromReadStatus();
uint8_t cdromReadResponse();
uint8_t cdromReadData();
uint8_t cdromReadInterruptFlags();
void cdromWriteControl(uint8_t value);
void cdromWriteCommand(uint8_t value);
void cdromWriteParam(uint8_t value);
void cdromWriteRequest(uint8_t value);
void cdromReset();
// The drive clock's per-vsync tick (50 make a second in PAL mode, else 60);
// it also closes an open tray on the fourth second.
void cdvdClockTick();
