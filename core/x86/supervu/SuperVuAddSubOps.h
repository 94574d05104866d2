#pragma once

// SuperVU's add and subtract upper emitters: ADD, SUB into VF[fd] and ADDA,
// SUBA into the accumulator, each by the full vector VF[ft], a broadcast
// lane of it, I or Q; with the VF00 shortcuts, and the truncating add of the
// "VuAddSubHack" game fix for ADDi and ADDq of one field.

#include <cstdint>

struct VuRegisters;

// The family emitters: the vector form, the broadcast form (lane bc, 0 x ..
// 3 w) and the I/Q form (the operand's cell).
void svuEmitADD(VuRegisters& regs, uint32_t info);
void svuEmitADDbc(VuRegisters& regs, unsigned bc, uint32_t info);
void svuEmitADDiq(VuRegisters& regs, const uint32_t* cell, uint32_t info);
void svuEmitSUB(VuRegisters& regs, uint32_t info);
void svuEmitSUBbc(VuRegisters& regs, unsigned bc, uint32_t info);
void svuEmitSUBiq(VuRegisters& regs, const uint32_t* cell, uint32_t info);
void svuEmitADDA(VuRegisters& regs, uint32_t info);
void svuEmitADDAbc(VuRegisters& regs, unsigned bc, uint32_t info);
void svuEmitADDAiq(VuRegisters& regs, const uint32_t* cell, uint32_t info);
void svuEmitSUBA(VuRegisters& regs, uint32_t info);
void svuEmitSUBAbc(VuRegisters& regs, unsigned bc, uint32_t info);
void svuEmitSUBAiq(VuRegisters& regs, const uint32_t* cell, uint32_t info);

// The table entries, one per mnemonic.
void svuADD(VuRegisters& regs, uint32_t info);
void svuADDx(VuRegisters& regs, uint32_t info);
void svuADDy(VuRegisters& regs, uint32_t info);
void svuADDz(VuRegisters& regs, uint32_t info);
void svuADDw(VuRegisters& regs, uint32_t info);
void svuADDi(VuRegisters& regs, uint32_t info);
void svuADDq(VuRegisters& regs, uint32_t info);
void svuSUB(VuRegisters& regs, uint32_t info);
void svuSUBx(VuRegisters& regs, uint32_t info);
void svuSUBy(VuRegisters& regs, uint32_t info);
void svuSUBz(VuRegisters& regs, uint32_t info);
void svuSUBw(VuRegisters& regs, uint32_t info);
void svuSUBi(VuRegisters& regs, uint32_t info);
void svuSUBq(VuRegisters& regs, uint32_t info);
void svuADDA(VuRegisters& regs, uint32_t info);
void svuADDAx(VuRegisters& regs, uint32_t info);
void svuADDAy(VuRegisters& regs, uint32_t info);
void svuADDAz(VuRegisters& regs, uint32_t info);
void svuADDAw(VuRegisters& regs, uint32_t info);
void svuADDAi(VuRegisters& regs, uint32_t info);
void svuADDAq(VuRegisters& regs, uint32_t info);
void svuSUBA(VuRegisters& regs, uint32_t info);
void svuSUBAx(VuRegisters& regs, uint32_t info);
void svuSUBAy(VuRegisters& regs, uint32_t info);
void svuSUBAz(VuRegisters& regs, uint32_t info);
void svuSUBAw(VuRegisters& regs, uint32_t info);
void svuSUBAi(VuRegisters& regs, uint32_t info);
void svuSUBAq(VuRegisters& regs, uint32_t info);

// The working block of the truncating add: the two lane masks, the two
// operands as they were, and ECX, whose CL holds the shift counts.
struct alignas(16) SvuAddTruncScratch
{
	uint32_t maskA[4];
	uint32_t maskB[4];
	uint32_t savedA[4];
	uint32_t savedB[4];
	uint32_t savedEcx;
};
extern SvuAddTruncScratch svuAddTruncScratch;
