#pragma once

// SuperVU's FDIV lower ops: DIV, SQRT and RSQRT write the pending Q (or VI[22]
// itself under svuQWriteDirect) and set I/D with their sticky copies in the
// pair's status cell; a zero divisor gives the largest finite value of the
// result's sign. WAITQ emits nothing: the pipeline model commits Q.

#include <cstdint>

struct VuRegisters;

// Where RSQRT saves an XMM register it borrows when none is free.
alignas(16) extern uint32_t svuRsqrtSaveSlot[4];

void svuDIV(VuRegisters& regs, uint32_t info);
void svuSQRT(VuRegisters& regs, uint32_t info);
void svuRSQRT(VuRegisters& regs, uint32_t info);
void svuWAITQ(VuRegisters& regs, uint32_t info);
