#pragma once

// SuperVU's XTOP, XITOP and XGKICK. XTOP and XITOP read the TOP and ITOP of
// the VIF that feeds the unit. XGKICK sends a GS packet from VU1 data memory
// to PATH1 a few pairs later than it stands: the emitter computes the byte
// address into ECX, which the allocator keeps reserved; the block compiler's
// pair loop counts the pairs down and emits the transfer call where the
// count ends (at once for a kick in the block's last pair). The call clobbers
// EAX, ECX, EDX and every XMM register, so no guest value is assumed there
// after it. The pending state is svuXgkickCountdown and svuXgkickReg (ECX,
// or -1 when no transfer is pending).

#include "Utilities/FastCall.h"

#include <cstdint>

struct VuRegisters;
struct SuperVuInstr;

// Run-time: the pending kick's byte address, stored beside its register in
// case the allocator gives that register away before the transfer.
extern uint32_t svuXgkickAddress;

void svuXTOP(VuRegisters& regs, uint32_t info);
void svuXITOP(VuRegisters& regs, uint32_t info);
void svuXGKICK(VuRegisters& regs, uint32_t info);

// Emits the pending transfer, if any: every dirty host register written
// back, the XMM registers freed, the call, and the mappings of ECX and EDX
// dropped.
void svuXgkickFlush();

// The pair loop's part: before a pair the kick's register is kept needed;
// after a real pair (markers are not counted) the countdown steps and the
// transfer is emitted when it reaches 0.
void svuXgkickBeforePair();
void svuXgkickAfterPair(const SuperVuInstr& pair);

// Run-time, called from generated code with the byte address in ECX: hands
// the packet at (address AND 0x3FFF) of VU1 data memory to PATH1.
KV_FASTCALL void svuXgkickTransfer(uint32_t address);
