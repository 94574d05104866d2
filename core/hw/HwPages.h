#pragma once

// What the page handlers share: which counter-page words are counter
// registers, and the 32-bit (and, for the IPU, 64-bit) accesses of the pages
// whose units own their registers: page 2 (IPU) and page 3 (GIF, VIF0,
// VIF1). The page handlers reduce every other width to these.

#include <cstdint>

// Counters 0-3: COUNT, MODE, TARGET (and HOLD of 0 and 1) live in the
// counter records; every other word of pages 0 and 1 in the image.
inline bool eeHwIsCounterRegister(uint32_t addr)
{
	const uint32_t offset = addr & 0x7FF;
	const unsigned index = (addr >> 11) & 3;
	return offset == 0x00 || offset == 0x10 || offset == 0x20 || (offset == 0x30 && index < 2);
}

uint32_t eeHwGifVifRead32(uint32_t addr);
void eeHwGifVifWrite32(uint32_t addr, uint32_t value);

// Reads let a busy IPU catch up first and repeat every 256 bytes; writes
// to IPU_CMD start a command.
uint32_t ipuRegisterRead32(uint32_t addr);
uint64_t ipuRegisterRead64(uint32_t addr);
void ipuRegisterWrite32(uint32_t addr, uint32_t value);
void ipuRegisterWrite64(uint32_t addr, uint64_t value);

// The GIF_STAT read counter of the OPHFlagHack game fix (1 at start, never reset).
extern uint32_t eeHwOphFlagCounter;
