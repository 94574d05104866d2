/*
 * Writes the operand bytes that follow an opcode: ModRM, SIB, displacement and immediate. Memory
 * operands must already be normalized, with a lone unscaled register other than ESP in Index, Base
 * empty, and Scale as a shift count from 0 to 3.
 */
#include "x86emitter/ModRm.h"

#include "Utilities/Assertions.h"
#include "x86emitter/xWriter.h"

void xWriteImmSized(int size, int32_t value)
{
	switch (size)
	{
		case 1: xWrite8(static_cast<uint8_t>(value)); break;
		case 2: xWrite16(static_cast<uint16_t>(value)); break;
		case 4: xWrite32(static_cast<uint32_t>(value)); break;
		case 8:
			// The value is sign-extended to 64 bits, low half first: -2 becomes 0xFFFFFFFE, then
			// 0xFFFFFFFF.
			xWrite32(static_cast<uint32_t>(value));
			xWrite32(value < 0 ? 0xFFFFFFFFu : 0u);
			break;
		default: kvFail(L"immediate of an unsized operand"); break;
	}
}

void xWriteModRmDisp32(int regField, uint32_t address)
{
	xWriteModRm(0, regField, 5);
	xWrite32(address);
}

void xWriteModRmSib(int regField, const xMem& mem)
{
	const int ebp = 5, sibFollows = 4;

	if (mem.Index.IsEmpty())
	{
		xWriteModRmDisp32(regField, static_cast<uint32_t>(mem.Displacement));
		return;
	}

	if (mem.Base.IsEmpty() && mem.Scale > 0)
	{
		// A scaled index without base always carries a 32-bit displacement.
		xWriteModRm(0, regField, sibFollows);
		xWriteModRm(mem.Scale, mem.Index.Id, ebp);
		xWrite32(static_cast<uint32_t>(mem.Displacement));
		return;
	}

	// The register whose number sits where mod 00 would mean "no base".
	const int anchor = mem.Base.IsEmpty() ? mem.Index.Id : mem.Base.Id;
	int mod;
	// EBP's number under mod 00 means a bare 32-bit displacement, so [EBP] is written as mod 01
	// with a zero byte.
	if (mem.Displacement == 0 && anchor != ebp)
		mod = 0;
	else if (xIsByteDisplacement(mem.Displacement))
		mod = 1;
	else
		mod = 2;

	if (mem.Base.IsEmpty())
	{
		kvAssertMsg(mem.Index != ESP, L"ESP as a lone register must be a SIB base");
		xWriteModRm(mod, regField, mem.Index.Id);
	}
	else
	{
		xWriteModRm(mod, regField, sibFollows);
		xWriteModRm(mem.Scale, mem.Index.Id, mem.Base.Id);
	}

	if (mod == 1)
		xWrite8(static_cast<uint8_t>(mem.Displacement));
	else if (mod == 2)
		xWrite32(static_cast<uint32_t>(mem.Displacement));
}
