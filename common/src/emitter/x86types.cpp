#include "x86emitter/x86types.h"

#include "Utilities/Assertions.h"

const xReg32 EAX(0), ECX(1), EDX(2), EBX(3), ESP(4), EBP(5), ESI(6), EDI(7);
const xReg16 AX(0), CX(1), DX(2);
const xReg8 AL(0), CL(1), DL(2);
const xRegMmx MM0(0), MM1(1), MM2(2), MM3(3), MM4(4), MM5(5), MM6(6), MM7(7);
const xRegXmm XMM0(0), XMM1(1), XMM2(2), XMM3(3), XMM4(4), XMM5(5), XMM6(6), XMM7(7);

xAddressExpr& xAddressExpr::AddReg(const xReg32& reg)
{
	if (reg == Index)
	{
		Scale = (Scale == 0 ? 1 : Scale) + 1;
	}
	else if (reg == Base)
	{
		// base + reg counts reg twice. A plain index (multiplier 1) takes the
		// freed base slot, so nothing is dropped.
		kvAssertMsg(Index.IsEmpty() || Scale <= 1, L"address needs a third register");
		Base = Index;
		Index = reg;
		Scale = 2;
	}
	else if (Base.IsEmpty())
	{
		Base = reg;
	}
	else
	{
		kvAssertMsg(Index.IsEmpty(), L"address needs a third register");
		Index = reg;
	}
	return *this;
}

void xMem::Normalize(xMem& mem)
{
	if (mem.Index == ESP)
	{
		// SIB index 100 means "no index": ESP can only be the base. A plain
		// base + ESP swaps the two.
		if (!mem.Base.IsEmpty() && mem.Base != ESP && mem.Scale <= 1)
		{
			mem.Index = mem.Base;
			mem.Base = ESP;
		}
		else
		{
			kvAssertMsg(mem.Scale <= 1 && (mem.Base.IsEmpty() || mem.Base == ESP), L"ESP cannot be a scaled index");
			mem.Base = ESP;
			mem.Scale = 0;
			return;
		}
	}

	if (mem.Index.IsEmpty())
	{
		mem.Index = mem.Base;
		mem.Scale = 0;
		if (mem.Base != ESP)
			mem.Base = xReg32(xRegEmpty);
		return;
	}

	switch (mem.Scale)
	{
		case 0:
		case 1: mem.Scale = 0; break;
		case 2: mem.Scale = 1; break;
		case 4: mem.Scale = 2; break;
		case 8: mem.Scale = 3; break;
		case 3:
		case 5:
		case 9:
			// reg*3 = reg + reg*2, and so on.
			kvAssertMsg(mem.Base.IsEmpty(), L"a multiplier of 3, 5 or 9 leaves no room for a base");
			mem.Base = mem.Index;
			mem.Scale = mem.Scale == 3 ? 1 : mem.Scale == 5 ? 2
															: 3;
			break;
		default:
			kvFail(L"invalid address multiplier");
			mem.Scale = 0;
			break;
	}
}
