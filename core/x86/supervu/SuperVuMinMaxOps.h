#pragma once

// SuperVU's MAX and MINI (vector, broadcast and I forms) and ABS: upper ops
// that set no flags and copy the chosen operand's bits unchanged. MAX and
// MINI order the singles by their bit patterns in sign-magnitude order (-0
// below +0, infinities and NaNs above every finite value of their sign), by
// turning each pair of lanes into doubles that order the same way.

#include "x86/supervu/SuperVuClamp.h"

#include <cstdint>

struct VuRegisters;

// A lane in double form: the single's full pattern in the low word, its
// sign with exponent 0x400 in the high word.
alignas(16) extern const uint32_t svuMinMaxKeepMask[4];
alignas(16) extern const uint32_t svuMinMaxExponent[4];
// 16 rows by mask: 0x7FFFFFFF in the selected lanes, else 0xFFFFFFFF.
alignas(16) extern const SvuMaskRows svuAbsMaskByMask;
// Where MAX and MINI save an XMM register they borrow when none is free.
alignas(16) extern uint32_t svuMinMaxSpillSlot[4];

// Where the second operand of MAX and MINI comes from.
enum class SvuMinMaxForm
{
	Vector,    // VF[ft], lane by lane
	Broadcast, // lane bc of VF[ft]
	I,         // the I register
};

// MAX (`max`) or MINI into VF[fd] under the instruction's mask; nothing for fd = 0 or mask 0.
void svuEmitMinMax(VuRegisters& regs, uint32_t info, bool max, SvuMinMaxForm form, unsigned bc);
void svuEmitMAXbc(VuRegisters& regs, uint32_t info, unsigned bc);
void svuEmitMINIbc(VuRegisters& regs, uint32_t info, unsigned bc);
// |VF[fs]| into VF[ft]: only the sign bits of the written lanes change.
void svuEmitABS(VuRegisters& regs, uint32_t info);

// The upper-table entries.
void svuMAXx(VuRegisters& regs, uint32_t info);
void svuMAXy(VuRegisters& regs, uint32_t info);
void svuMAXz(VuRegisters& regs, uint32_t info);
void svuMAXw(VuRegisters& regs, uint32_t info);
void svuMAXi(VuRegisters& regs, uint32_t info);
void svuMAX(VuRegisters& regs, uint32_t info);
void svuMINIx(VuRegisters& regs, uint32_t info);
void svuMINIy(VuRegisters& regs, uint32_t info);
void svuMINIz(VuRegisters& regs, uint32_t info);
void svuMINIw(VuRegisters& regs, uint32_t info);
void svuMINIi(VuRegisters& regs, uint32_t info);
void svuMINI(VuRegisters& regs, uint32_t info);
void svuABS(VuRegisters& regs, uint32_t info);
