/*
 * Puts the address described by a memory operand into a register, using MOV, ADD or SHL for simple
 * shapes and a real LEA for the rest. The simple shapes can change the flags, which LEA never
 * does, so callers must not carry flags across this call.
 */
#include "x86emitter/IntegerForms.h"

void xLea(const xReg32& dst, const xMem& mem)
{
	const int32_t x = mem.Displacement;

	if (mem.Index.IsEmpty())
	{
		xMovRegImm(dst, x);
		return;
	}

	if (mem.Base.IsEmpty())
	{
		if (mem.Scale == 0)
		{
			xMovRegReg(dst, mem.Index);
			if (x != 0)
				xAluRegImm(0, dst, x);
			return;
		}
		if (x == 0)
		{
			xMovRegReg(dst, mem.Index);
			xSHL.RegImm(dst, static_cast<uint8_t>(mem.Scale));
			return;
		}
		xWrite8(0x8D);
		xWriteModRm(0, dst.Id, 4);
		xWriteModRm(mem.Scale, mem.Index.Id, 5);
		xWrite32(static_cast<uint32_t>(x));
		return;
	}

	if (mem.Scale == 0)
	{
		if (mem.Index == ESP)
		{
			xMovRegReg(dst, mem.Base);
			if (x != 0)
				xAluRegImm(0, dst, x);
			return;
		}
		// If dst were the index, the move would overwrite it before the add.
		if (x == 0 && dst != mem.Index)
		{
			xMovRegReg(dst, mem.Base);
			xAluRegReg(0, dst, mem.Index);
			return;
		}
	}

	int mod = x == 0 ? 0 : xIsByteDisplacement(x) ? 1
												  : 2;
	if (mod == 0 && mem.Base == EBP)
		mod = 1;
	xWrite8(0x8D);
	xWriteModRm(mod, dst.Id, 4);
	xWriteModRm(mem.Scale, mem.Index.Id, mem.Base.Id);
	if (mod == 1)
		xWrite8(static_cast<uint8_t>(x));
	else if (mod == 2)
		xWrite32(static_cast<uint32_t>(x));
}
