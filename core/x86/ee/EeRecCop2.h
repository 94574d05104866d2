#pragma once

// The COP2 (VU0 macro mode) translations of the EE recompiler.

#include <cstdint>

// Compiles the current EE word, a COP2 instruction (dispatched on rs).
void recCOP2();

// The frame of one VU0 operation compiled with zavedER's emitters. Mode bits:
// 0x01 the operation reads Q (loaded into XMM7 lane 0 first), 0x02 it writes
// Q (stored back after), 0x08 it writes the clip flag (from and into VI[18]),
// 0x10 it writes the MAC and status flags (MAC into VI[17]; the status word
// in EBX during the operation, converted from and back to the console's
// value in VI[16]). VU0's allocator starts empty and is written back at the
// end; cop2Mode is 1 only in between.
void beginCop2Operation(uint32_t mode);
void finishCop2Operation(uint32_t mode);

// With the FBRST value in EAX: the guarded call of target when its unit's
// reset bit is set (bit 9 for VU1, bit 1 for VU0); EAX is reloaded after.
void emitCallIfBitSet(void (*target)(), bool isVu1);
