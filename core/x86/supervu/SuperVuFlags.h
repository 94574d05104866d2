#pragma once

// The MAC and status flag update every SuperVU FMAC emitter ends with: the
// flags derived from the result register, stored into the pair's cells.

#include <cstdint>

struct VuRegisters;

// A 16-byte cell one XMM register is saved to when no scratch register is free.
alignas(16) extern uint32_t svuXmmSpillSlot[4];

// Emits the flag update for the result in XMM `reg` under the lane mask of
// the current instruction word. With information-word bit 4 clear (nobody
// reads the flags) only the result clamp that "vuExtraOverflow" asks for.
// MAC = (sign bits of non-zero lanes << 4) | zero bits, in the mask's lanes;
// status = (previous status & 0x0FF0) | 0x82 when a lane is negative |
// 0x41 when one is zero.
void svuUpdateFlags(const VuRegisters& regs, int reg, uint32_t info);
