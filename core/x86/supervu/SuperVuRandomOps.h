#pragma once

// SuperVU's random-number lower ops. R (VI[20]) is a float in [1, 2): its
// 23 mantissa bits are the state of a shift-register generator. While a
// block is compiled R may stay in a host register, cached by the allocator
// as VI register 20, which it loads and stores as a full 32-bit value; every
// update ends with the state masked to 23 bits under the exponent of 1.0,
// and is written back at once (the register stays cached).

#include <cstdint>

struct VuRegisters;

// R = the Fs.fsf lane's mantissa.
void svuRINIT(VuRegisters& regs, uint32_t info);
// R = R XOR the Fs.fsf lane, mantissa kept.
void svuRXOR(VuRegisters& regs, uint32_t info);
// R advances one step; the dest lanes of Ft receive the new R.
void svuRNEXT(VuRegisters& regs, uint32_t info);
// The dest lanes of Ft receive R.
void svuRGET(VuRegisters& regs, uint32_t info);
