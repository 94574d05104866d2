#pragma once

// The EE's 128-bit FIFO windows onto VIF0, VIF1 and the GIF (the IPU's are
// the IPU FIFOs themselves): a quadword written feeds the unit, a quadword
// read from VIF1 comes from a GS download.

#include <cstdint>

void WriteFIFO_VIF0(const uint32_t* value);
void WriteFIFO_VIF1(const uint32_t* value);
void WriteFIFO_GIF(const uint32_t* value);
// One quadword of the pending GS download (zero when VIF1 faces the other way).
void ReadFIFO_VIF1(uint32_t* destination);
