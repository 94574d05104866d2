#pragma once

// The 32-bit (and, for the IPU, 64-bit) accesses of the pages whose units
// own their registers: page 2 (IPU) and page 3 (GIF, VIF0, VIF1). The page
// handlers reduce every other width to these.

#include <cstdint>

uint32_t eeHwGifVifRead32(uint32_t addr);
void eeHwGifVifWrite32(uint32_t addr, uint32_t value);

uint32_t eeHwIpuRead32(uint32_t addr);
uint64_t eeHwIpuRead64(uint32_t addr);
void eeHwIpuWrite32(uint32_t addr, uint32_t value);
void eeHwIpuWrite64(uint32_t addr, uint64_t value);

// The GIF_STAT read counter of the OPHFlagHack game fix (1 at start, never reset).
extern uint32_t eeHwOphFlagCounter;
