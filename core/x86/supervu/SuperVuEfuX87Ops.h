#pragma once

// SuperVU's transcendental EFU ops as x87 sequences: the operand is read
// from the register file in memory, the result stored to the pending P, and
// the x87 stack is left as it was found. svuExecute runs generated code under
// svuX87ControlWord so the bits do not depend on the host thread.

#include <cstdint>

struct VuRegisters;

// 53-bit precision, round to nearest, every exception masked.
constexpr uint16_t svuX87ControlWord = 0x027F;

void svuEEXP(VuRegisters& regs, uint32_t info);
void svuESIN(VuRegisters& regs, uint32_t info);
void svuEATAN(VuRegisters& regs, uint32_t info);
void svuEATANxy(VuRegisters& regs, uint32_t info);
void svuEATANxz(VuRegisters& regs, uint32_t info);
