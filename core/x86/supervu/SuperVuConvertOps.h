#pragma once

// SuperVU's integer/float conversions ITOF0/4/12/15 and FTOI0/4/12/15 from
// VF[fs] into VF[ft]; they set no flags. FTOI truncates, and a value out of
// the integer range gives 0x80000000 when negative and 0x7FFFFFFF when
// positive (svuFtoiSaturate).

#include <cstdint>

struct VuRegisters;

// Four lanes of each scale: ITOF multiplies by 2^-n, FTOI by 2^n (n = 4, 12, 15).
alignas(16) extern const uint32_t svuItof4Scale[4];
alignas(16) extern const uint32_t svuItof12Scale[4];
alignas(16) extern const uint32_t svuItof15Scale[4];
alignas(16) extern const uint32_t svuFtoi4Scale[4];
alignas(16) extern const uint32_t svuFtoi12Scale[4];
alignas(16) extern const uint32_t svuFtoi15Scale[4];
// Where FTOI saves the XMM registers it borrows when none is free.
alignas(16) extern uint32_t svuFtoiSpillSlots[2][4];

// ITOF or FTOI under the instruction's mask with the scale (null: none, the
// 0 forms); nothing for ft = 0.
void svuEmitITOF(VuRegisters& regs, uint32_t info, const uint32_t* scale);
void svuEmitFTOI(VuRegisters& regs, uint32_t info, const uint32_t* scale);
// Emits: lanes of `result` that came out as 0x80000000 from a source lane of
// `source` with its sign clear become 0x7FFFFFFF; u1 and u2 are scratch.
void svuFtoiSaturate(int source, int result, int u1, int u2);

// The sub-op table entries.
void svuITOF0(VuRegisters& regs, uint32_t info);
void svuITOF4(VuRegisters& regs, uint32_t info);
void svuITOF12(VuRegisters& regs, uint32_t info);
void svuITOF15(VuRegisters& regs, uint32_t info);
void svuFTOI0(VuRegisters& regs, uint32_t info);
void svuFTOI4(VuRegisters& regs, uint32_t info);
void svuFTOI12(VuRegisters& regs, uint32_t info);
void svuFTOI15(VuRegisters& regs, uint32_t info);
