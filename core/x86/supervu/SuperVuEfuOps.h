#pragma once

// SuperVU's EFU lower ops with SSE sequences: every result goes to the
// pending P, which the pipeline model commits to VI[23], so WAITP emits
// nothing and MFP reads the committed P. An op writing P gets two distinct
// temporaries from register assignment: Rtmp (bits 24-27) and R2 (16-19).

#include <cstdint>

struct VuRegisters;

// Lane 0 of d = (x*x + y*y) + z*z of s (DPPS with SSE4.1, HADDPS with SSE3);
// s is kept, t and d's other lanes are overwritten.
void svuSumSquares(int d, int s, int t);

void svuESADD(VuRegisters& regs, uint32_t info);
void svuERSADD(VuRegisters& regs, uint32_t info);
void svuELENG(VuRegisters& regs, uint32_t info);
void svuERLENG(VuRegisters& regs, uint32_t info);
void svuESQRT(VuRegisters& regs, uint32_t info);
void svuERSQRT(VuRegisters& regs, uint32_t info);
void svuERCPR(VuRegisters& regs, uint32_t info);
void svuESUM(VuRegisters& regs, uint32_t info);
void svuWAITP(VuRegisters& regs, uint32_t info);
void svuMFP(VuRegisters& regs, uint32_t info);
