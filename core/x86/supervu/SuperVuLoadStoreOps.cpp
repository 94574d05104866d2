// SuperVU's load, store and VF/VI move lower ops.

#include "x86/supervu/SuperVuLoadStoreOps.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVU.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuLiveness.h"
#include "x86/supervu/SuperVuLowerOps.h"
#include "x86/supervu/SuperVuOpInfo.h"
#include "x86/supervu/SuperVuPipeline.h"

#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"

#include "x86emitter/x86emitter.h"

using namespace VuField;

namespace
{
	bool svuLaneSelected(unsigned dest, unsigned lane) { return (dest >> (3 - lane)) & 1; }

	int svuAllocVi(unsigned reg, int mode)
	{
		return allocX86reg(-1, svuViType(), (int)reg, mode);
	}

	// A host register for the address, kept apart from the VI registers the op names.
	int svuAddressReg(unsigned viA, unsigned viB)
	{
		addNeededX86reg(svuViType(), (int)viA);
		addNeededX86reg(svuViType(), (int)viB);
		return allocX86reg(-1, X86TYPE_TEMP, 0, MODE_WRITE);
	}

	// reg = the host address of VI[base] + offset in the unit's memory.
	void svuFormAddress(int reg, unsigned base, int32_t offset)
	{
		if (base == 0)
			xMovRegImm(xReg32(reg), offset & 0xFFFF);
		else
		{
			svuCopyVi(reg, base);
			if (offset != 0)
				xAluRegImm(0, xReg32(reg), offset);
		}
		svuVuMemAddress(reg, svuCurUnit & 1);
	}

	// VI[reg] += delta (16 bits); VI0 stays 0.
	void svuStepVi(unsigned reg, int delta)
	{
		if (reg == 0)
			return;
		const int r = svuAllocVi(reg, MODE_READ | MODE_WRITE);
		xAluRegImm(0, xReg16(r), delta);
	}

	alignas(16) uint32_t svuOldVfCopy[4];

	// Sends every XMM register home and returns where VF[fs] is read from:
	// the register file, or, when the pair's upper op writes fs, a copy of
	// the old value the block compiler kept in the spare register that the
	// S field names.
	const uint32_t* svuFlushForRead(VuRegisters& regs, unsigned fs, uint32_t info)
	{
		const SuperVuInstr* pair = svuCurInstr;
		const int s = (int)svuInfoS(info);
		const bool old = pair && fs != 0 && pair->upperUsage.vfDest == fs && pair->xmmSpare[SvuLowerHalf] == s;
		if (old)
			xMOVAPS.IndReg(xMem::FromPointer(svuOldVfCopy), xRegXmm(s));
		freeXMMregs();
		return old ? svuOldVfCopy : regs.VF[fs].UL;
	}

	enum SvuIncrement
	{
		SvuNoStep,
		SvuStepAfter,  // LQI/SQI: the register steps up after the access
		SvuStepBefore, // LQD/SQD: it steps down before it
	};

	// The VF side of LQ/SQ and their stepping forms; `base` is the VI register
	// that forms the address, `vf` the register loaded or stored.
	void svuQuadAccess(VuRegisters& regs, uint32_t info, bool store, unsigned vf, unsigned base, int32_t offset,
		SvuIncrement step)
	{
		const uint32_t* const stored = store ? svuFlushForRead(regs, vf, info) : nullptr;
		if (!store)
			freeXMMregs();
		if (step == SvuStepBefore)
			svuStepVi(base, -1);
		if (store || vf != 0)
		{
			const int a = svuAddressReg(base, base);
			svuFormAddress(a, base, offset);
			if (store)
				svuStoreLanes(a, stored, Dest(regs.code));
			else
				svuLoadLanes(regs.VF[vf].UL, a, Dest(regs.code));
			freeX86reg(a);
		}
		if (step == SvuStepAfter)
			svuStepVi(base, 1);
	}

	// ILW/ILWR (the last selected lane wins) and ISW/ISWR.
	void svuIntegerAccess(VuRegisters& regs, bool store, int32_t offset)
	{
		const unsigned it = It(regs.code), is = Is(regs.code), dest = Dest(regs.code);
		if (dest == 0 || (!store && it == 0))
			return;
		const int a = svuAddressReg(is, it);
		svuFormAddress(a, is, offset);
		if (store)
		{
			if (it == 0)
				xAluRegReg(6, EAX, EAX);
			else
				svuCopyVi(0, it); // EAX holds no VI
			for (unsigned f = 0; f < 4; ++f)
				if (svuLaneSelected(dest, f))
					xMovIndReg(xMem(xReg32(a) + (int32_t)(4 * f)), EAX);
		}
		else
		{
			unsigned last = 3;
			while (!svuLaneSelected(dest, last))
				--last;
			const int t = svuAllocVi(it, MODE_WRITE);
			xMOVZX.RegInd16(xReg32(t), xMem(xReg32(a) + (int32_t)(4 * last)));
		}
		freeX86reg(a);
	}

	void svuMoveLanes(uint32_t* to, const uint32_t* from, unsigned dest)
	{
		for (unsigned f = 0; f < 4; ++f)
			if (svuLaneSelected(dest, f))
			{
				xMovRegInd(EAX, xMem::FromPointer(&from[f]));
				xMovIndReg(xMem::FromPointer(&to[f]), EAX);
			}
	}
} // namespace

void svuVuMemAddress(int reg, unsigned unit)
{
	const xReg32 r(reg);
	if (unit & 1)
	{
		xAluRegImm(4, r, 0x3FF);
		xSHL.RegImm(r, 4);
		xAluRegImm(0, r, (int32_t)(uintptr_t)VU1.dataMemory);
		return;
	}
	xTestRegImm(r, 0x400);
	const xFwdJump toWindow(1, Cond_NE);
	xAluRegImm(4, r, 0xFF);
	xSHL.RegImm(r, 4);
	xAluRegImm(0, r, (int32_t)(uintptr_t)VU0.dataMemory);
	const xFwdJump done(1);
	toWindow.SetTarget(1);
	static_assert(sizeof(VU1.VF) == 512 && offsetof(VuRegisters, VI) == 512, "the window sees VF then the VI slots");
	xAluRegImm(4, r, 0x3F);
	xSHL.RegImm(r, 4);
	xAluRegImm(0, r, (int32_t)(uintptr_t)&VU1);
	done.SetTarget(1);
}

void svuStoreLanes(int addressReg, const uint32_t* lanes, unsigned dest)
{
	for (unsigned f = 0; f < 4; ++f)
		if (svuLaneSelected(dest, f))
		{
			xMovRegInd(EAX, xMem::FromPointer(&lanes[f]));
			xMovIndReg(xMem(xReg32(addressReg) + (int32_t)(4 * f)), EAX);
		}
}

void svuLoadLanes(uint32_t* lanes, int addressReg, unsigned dest)
{
	for (unsigned f = 0; f < 4; ++f)
		if (svuLaneSelected(dest, f))
		{
			xMovRegInd(EAX, xMem(xReg32(addressReg) + (int32_t)(4 * f)));
			xMovIndReg(xMem::FromPointer(&lanes[f]), EAX);
		}
}

void svuLQ(VuRegisters& regs, uint32_t info)
{
	svuQuadAccess(regs, info, false, Ft(regs.code), Is(regs.code), Imm11(regs.code), SvuNoStep);
}

void svuSQ(VuRegisters& regs, uint32_t info)
{
	svuQuadAccess(regs, info, true, Fs(regs.code), It(regs.code), Imm11(regs.code), SvuNoStep);
}

void svuLQI(VuRegisters& regs, uint32_t info)
{
	svuQuadAccess(regs, info, false, Ft(regs.code), Is(regs.code), 0, SvuStepAfter);
}

void svuLQD(VuRegisters& regs, uint32_t info)
{
	svuQuadAccess(regs, info, false, Ft(regs.code), Is(regs.code), 0, SvuStepBefore);
}

void svuSQI(VuRegisters& regs, uint32_t info)
{
	svuQuadAccess(regs, info, true, Fs(regs.code), It(regs.code), 0, SvuStepAfter);
}

void svuSQD(VuRegisters& regs, uint32_t info)
{
	svuQuadAccess(regs, info, true, Fs(regs.code), It(regs.code), 0, SvuStepBefore);
}

void svuILW(VuRegisters& regs, uint32_t)
{
	svuIntegerAccess(regs, false, Imm11(regs.code));
}

void svuISW(VuRegisters& regs, uint32_t)
{
	svuIntegerAccess(regs, true, Imm11(regs.code));
}

void svuILWR(VuRegisters& regs, uint32_t)
{
	svuIntegerAccess(regs, false, 0);
}

void svuISWR(VuRegisters& regs, uint32_t)
{
	svuIntegerAccess(regs, true, 0);
}

void svuMOVE(VuRegisters& regs, uint32_t info)
{
	const unsigned ft = Ft(regs.code), fs = Fs(regs.code);
	if (ft == 0 || ft == fs)
		return;
	svuMoveLanes(regs.VF[ft].UL, svuFlushForRead(regs, fs, info), Dest(regs.code));
}

void svuMR32(VuRegisters& regs, uint32_t info)
{
	const unsigned ft = Ft(regs.code), fs = Fs(regs.code), dest = Dest(regs.code);
	if (ft == 0 || dest == 0)
		return;
	const uint32_t* const source = svuFlushForRead(regs, fs, info);
	// x of the source is read last, after it may have been overwritten: it is kept first.
	const int keep = allocX86reg(-1, X86TYPE_TEMP, 0, MODE_WRITE);
	xMovRegInd(xReg32(keep), xMem::FromPointer(&source[0]));
	for (unsigned f = 0; f < 3; ++f)
		if (svuLaneSelected(dest, f))
		{
			xMovRegInd(EAX, xMem::FromPointer(&source[f + 1]));
			xMovIndReg(xMem::FromPointer(&regs.VF[ft].UL[f]), EAX);
		}
	if (svuLaneSelected(dest, 3))
		xMovIndReg(xMem::FromPointer(&regs.VF[ft].UL[3]), xReg32(keep));
	freeX86reg(keep);
}

void svuMFIR(VuRegisters& regs, uint32_t)
{
	const unsigned ft = Ft(regs.code), is = Is(regs.code), dest = Dest(regs.code);
	if (ft == 0 || dest == 0)
		return;
	freeXMMregs();
	if (is == 0)
		xAluRegReg(6, EAX, EAX);
	else
	{
		svuCopyVi(0, is);
		xMOVSX.RegReg16(EAX, AX);
	}
	for (unsigned f = 0; f < 4; ++f)
		if (svuLaneSelected(dest, f))
			xMovIndReg(xMem::FromPointer(&regs.VF[ft].UL[f]), EAX);
}

void svuMTIR(VuRegisters& regs, uint32_t info)
{
	const unsigned it = It(regs.code);
	if (it == 0)
		return;
	const uint32_t* const source = svuFlushForRead(regs, Fs(regs.code), info);
	const int t = svuAllocVi(it, MODE_WRITE);
	xMOVZX.RegInd16(xReg32(t), xMem::FromPointer(&source[Fsf(regs.code)]));
}
