// SuperVU's random-number lower ops.

#include "x86/supervu/SuperVuRandomOps.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVU.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuLiveness.h"
#include "x86/supervu/SuperVuLowerOps.h"

#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"

#include "x86emitter/x86emitter.h"

using namespace VuField;

namespace
{
	constexpr int32_t SvuRandomMantissa = 0x7FFFFF;
	constexpr int32_t SvuRandomExponent = 0x3F800000;

	int svuAllocR(int mode)
	{
		return allocX86reg(-1, svuViType(), REG_R, mode);
	}

	// r = 1.0's exponent over r's 23 mantissa bits, then home (kept cached).
	void svuFinishR(int r)
	{
		xAluRegImm(4, xReg32(r), SvuRandomMantissa);
		xAluRegImm(1, xReg32(r), SvuRandomExponent);
		deleteX86reg(svuViType(), REG_R, 1);
	}

	// The XMM register caching VF[vf] (the table holds the compiled unit's only), or -1.
	int svuCachedVf(unsigned vf)
	{
		for (int i = 0; i < RegTableSize; ++i)
			if (xmmRegTable[i].inuse && xmmRegTable[i].type == XMMTYPE_VFREG && xmmRegTable[i].reg == vf)
				return i;
		return -1;
	}

	// Lane `lane` of VF[fs] as the lower op sees it, at its home: made current
	// from a modified cached copy (which stays cached, now clean), except when
	// the pair's upper op writes VF[fs]: then the cached copy holds the upper
	// op's result, and the block compiler has put the value from before it
	// home (and into the pair's spare register, Rs).
	xMem svuVfLane(VuRegisters& regs, unsigned fs, unsigned lane, uint32_t info)
	{
		const int s = (int)((info >> 8) & 15);
		const SuperVuInstr* pair = svuCurInstr;
		const bool upperWritesIt = fs != 0 && pair && pair->upperUsage.vfDest == fs && pair->xmmSpare[SvuLowerHalf] == s;
		const int held = svuCachedVf(fs);
		if (!upperWritesIt && held >= 0 && (xmmRegTable[held].mode & MODE_WRITE))
		{
			xMOVAPS.IndReg(xMem::FromPointer(&regs.VF[fs]), xRegXmm(held));
			xmmRegTable[held].mode &= ~MODE_WRITE;
		}
		return xMem::FromPointer(&regs.VF[fs].UL[lane]);
	}

	// The dest lanes of VF[ft] = R, with R home already; a cached copy of
	// VF[ft] goes home first and is dropped.
	void svuStoreR(VuRegisters& regs)
	{
		const unsigned ft = Ft(regs.code), dest = Dest(regs.code);
		if (ft == 0 || dest == 0)
			return;
		freeXMMreg(svuCachedVf(ft));
		const int held = checkX86reg(svuViType(), REG_R, MODE_READ);
		const xReg32 value = held >= 0 ? xReg32(held) : EAX;
		if (held < 0)
			xMovRegInd(EAX, xMem::FromPointer(&regs.VI[REG_R].UL));
		for (unsigned f = 0; f < 4; ++f)
			if (DestHas(regs.code, f))
				xMovIndReg(xMem::FromPointer(&regs.VF[ft].UL[f]), value);
	}
} // namespace

void svuRINIT(VuRegisters& regs, uint32_t info)
{
	const xMem lane = svuVfLane(regs, Fs(regs.code), Fsf(regs.code), info);
	const int r = svuAllocR(MODE_WRITE);
	xMovRegInd(xReg32(r), lane);
	svuFinishR(r);
}

void svuRXOR(VuRegisters& regs, uint32_t info)
{
	const xMem lane = svuVfLane(regs, Fs(regs.code), Fsf(regs.code), info);
	const int r = svuAllocR(MODE_READ | MODE_WRITE);
	xAluRegInd(6, xReg32(r), lane);
	svuFinishR(r);
}

void svuRNEXT(VuRegisters& regs, uint32_t info)
{
	const int r = svuAllocR(MODE_READ | MODE_WRITE);
	const int a = allocX86reg(-1, X86TYPE_TEMP, 0, MODE_WRITE);
	const int b = allocX86reg(-1, X86TYPE_TEMP, 1, MODE_WRITE); // a temporary of its own
	const xReg32 r32(r), a32(a), b32(b);
	// The new bit 0 is bit 4 XOR bit 22 of the old state.
	xMovRegReg(a32, r32);
	xSHR.RegImm(a32, 4);
	xAluRegImm(4, a32, 1);
	xMovRegReg(b32, r32);
	xSHR.RegImm(b32, 22);
	xAluRegImm(4, b32, 1);
	xSHL.RegImm(r32, 1);
	xAluRegReg(6, r32, a32);
	xAluRegReg(6, r32, b32);
	freeX86reg(a);
	freeX86reg(b);
	svuFinishR(r);
	svuRGET(regs, info);
}

void svuRGET(VuRegisters& regs, uint32_t)
{
	deleteX86reg(svuViType(), REG_R, 1);
	svuStoreR(regs);
}
