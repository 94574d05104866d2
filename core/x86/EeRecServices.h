#pragma once

// The EE recompiler's code-generation services that the memory-access
// generators need: the register flush before an emitted call.

#include <cstdint>

// Flags: 0x001 write pending constants, 0x002 write back dirty XMM registers
// (kept), 0x004 write back and free every XMM register, 0x008 / 0x010 the
// same for MMX.
const uint32_t FLUSH_CONSTANT_REGS = 0x001;
const uint32_t FLUSH_FLUSH_XMM = 0x002;
const uint32_t FLUSH_FREE_XMM = 0x004;
const uint32_t FLUSH_FLUSH_MMX = 0x008;
const uint32_t FLUSH_FREE_MMX = 0x010;

// Frees EAX, ECX and EDX (writing them back), applies the flags, and ends
// the MMX state (EMMS, or FEMMS with 3DNow!) when MMX registers were used.
void recFlushBeforeCall(uint32_t flags);
