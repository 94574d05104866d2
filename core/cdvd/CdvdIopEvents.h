#pragma once

// The disc units' IOP work: the IOP events of the CDVD drive and the PS1
// CD-ROM controller and the CD-ROM's DMA channel. The drive's command and
// read scheduling and the CD-ROM controller are not written yet: these stand
// in under their names and do nothing.

#include <cstdint>

void cdvdActionInterrupt();
void cdvdReadInterrupt();
void cdromInterrupt();
void cdromReadInterrupt();
void cdromDmaTransfer(uint32_t madr, uint32_t bcr, uint32_t chcr);
// The drive clock's per-vsync tick.
void cdvdClockTick();
