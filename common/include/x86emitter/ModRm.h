#pragma once

// ModRM, SIB, displacement and immediate encoding shared by every form.

#include "x86emitter/x86types.h"
#include "x86emitter/xWriter.h"

// The immediate in the operand's size: 1, 2 or 4 bytes; for size 8 the value
// followed by its sign word.
void xWriteImmSized(int size, int32_t value);
inline void xWriteImm(const xRegBase& operand, int32_t value)
{
	xWriteImmSized(operand.GetOperandSize(), value);
}
inline void xWriteImm(const xMem& operand, int32_t value)
{
	xWriteImmSized(operand.GetOperandSize(), value);
}

inline bool xIsByteDisplacement(int32_t n)
{
	return n == static_cast<int8_t>(n);
}

inline void xWriteModRm(int mod, int reg, int rm)
{
	*xWritePtr++ = static_cast<uint8_t>((mod << 6) | ((reg & 7) << 3) | (rm & 7));
}

inline void xWriteModRmRegReg(const xRegBase& r1, const xRegBase& r2)
{
	xWriteModRm(3, r1.Id, r2.Id);
}

inline void xWriteModRmExtReg(int ext, const xRegBase& reg)
{
	xWriteModRm(3, ext, reg.Id);
}

void xWriteModRmDisp32(int regField, uint32_t address);

// ModRM, SIB and displacement of a normalised memory operand; regField is a
// register number or an opcode extension.
void xWriteModRmSib(int regField, const xMem& mem);

inline void xWriteModRmSibReg(const xRegBase& reg, const xMem& mem)
{
	xWriteModRmSib(reg.Id, mem);
}
