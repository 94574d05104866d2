#pragma once

// The EE's shift translations. The 32-bit shifts and the shifts by 32 or
// more work on the register file with EAX and EDX; the 64-bit shifts by
// 0-31 and by a register compute in MMX registers and leave the result in
// the MMX register the allocator holds for rd (dirty).

#include <cstdint>

enum RecShiftKind
{
	RecShiftLeft,
	RecShiftRightLogical,
	RecShiftRightArithmetic,
};

void recSLL();
void recSRL();
void recSRA();
void recDSLL();
void recDSRL();
void recDSRA();
void recDSLL32();
void recDSRL32();
void recDSRA32();
void recSLLV();
void recSRLV();
void recSRAV();
void recDSLLV();
void recDSRLV();
void recDSRAV();

// rd = rt's low word shifted by amount (0-31), sign-extended.
void recEmitShift32(RecShiftKind kind, uint32_t amount);
// rd = rt shifted by amount (0-31), in MMX registers.
void recEmitShift64(RecShiftKind kind, uint32_t amount);
// rd = rt shifted by 32 + amount (amount 0-31).
void recEmitShift64Hi(RecShiftKind kind, uint32_t amount);
