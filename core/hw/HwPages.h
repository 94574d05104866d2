#pragma once

// The 32-bit (and, for the IPU, 64-bit) accesses of the pages whose units
// own their registers: page 2 (IPU) and page 3 (GIF, VIF0, VIF1). The page
// handlers reduce every other width to these.

#include <cstdint>

uint32_t eeHwGifVifRead32(uint32_t addr);
void eeHwGifVifWrite32(uint32_t addr, uint32_t value);

// Reads let a busy IPU catch up first and repeat every 256 bytes; writes
// to IPU_CMD start a command.
uint32_t ipuRegisterRead32(uint32_t addr);
uint64_t ipuRegisterRead64(uint32_t addr);
void ipuRegisterWrite32(uint32_t addr, uint32_t value);
void ipuRegisterWrite64(uint32_t addr, uint64_t value);

// The command start of an IPU_CMD write.
void ipuStartCommand(uint32_t command);

// The GIF_STAT read counter of the OPHFlagHack game fix (1 at start, never reset).
extern uint32_t eeHwOphFlagCounter;
