// SuperVU's branch emitters.

#include "x86/supervu/SuperVuBranchOps.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVU.h"
#include "x86/supervu/SuperVuAnalysis.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuLowerOps.h"
#include "x86/supervu/SuperVuPipeline.h"

#include "vu/VUmicro.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/xWriter.h"

namespace
{
	// Emits x86 code for VU branches without jumping: each emitter writes the pc to continue at
	// into TPC and ORs an end kind into svuBlockEnd for the block's end to act on. The conditional
	// forms share one routine, which loads the first operand into EAX, tests it and records two
	// patch sites in svuCurBlock, taken at 0 and fall-through at 1. Register reads prefer the
	// branch's backup slot, then a held host register, then the VI memory.
	unsigned svuIt(const VuRegisters& regs) { return (regs.code >> 16) & 15; }
	unsigned svuIs(const VuRegisters& regs) { return (regs.code >> 11) & 15; }

	// While a pair is emitted svuCurPc is already the pc after it.
	uint32_t svuEmittedTarget(const VuRegisters& regs)
	{
		// Stepping back 8 gives the branch's own pc: with svuCurPc at 0x108 the target is worked
		// out from 0x100.
		return svuBranchTargetOf(svuCurPc - 8, regs.code);
	}

	void svuStoreTpc(VuRegisters& regs, uint32_t pc)
	{
		// Both units: either can leave at the budget where the block ends.
		xMovIndImm(xMem32::FromPointer(&regs.VI[REG_TPC].UL), (int32_t)pc);
	}

	// MOV [svuNextCodeHome], code address of the successor at `site`.
	void svuStoreNextCode(unsigned site)
	{
		xMovIndImm(xMem32::FromPointer(&svuNextCodeHome), 0);
		// The 32-bit immediate is the MOV's last four bytes, so the site must be taken before
		// anything else is emitted.
		svuCurBlock->jumpPatchSites[site] = (uint32_t)(uintptr_t)(xWritePtr - 4);
	}

	enum SvuBranchTest
	{
		SvuEqual,
		SvuNotEqual,
		SvuBelowZero,
		SvuAboveZero,
		SvuZeroOrBelow,
		SvuZeroOrAbove,
	};

	// The jump taken when the branch is not: the condition's opposite.
	int svuNotTaken(SvuBranchTest test)
	{
		switch (test)
		{
			case SvuEqual: return Cond_NE;
			case SvuNotEqual: return Cond_E;
			case SvuBelowZero: return Cond_GE;
			case SvuAboveZero: return Cond_LE;
			case SvuZeroOrBelow: return Cond_G;
			default: return Cond_L;
		}
	}

	void svuConditionalBranch(VuRegisters& regs, SvuBranchTest test)
	{
		const unsigned is = svuIs(regs), it = svuIt(regs);
		svuLoadViForBranch(is);
		// Tests use AX, not the zero-extended EAX, because 0xFFFF has to count as -1 in the sign
		// tests.
		if (test == SvuEqual || test == SvuNotEqual)
		{
			if (it == 0)
				xTestRegReg(AX, AX);
			else if (svuCurInstr && svuCurInstr->branchViBackup == (int8_t)it)
				xCmpRegInd(AX, xMem16::FromPointer(&svuViBackupSlot));
			else if (const int held = checkX86reg(svuViType(), (int)it, MODE_READ); held >= 0)
				xAluRegReg(7, AX, xReg16(held));
			else
				xCmpRegInd(AX, xMem16::FromPointer(&regs.VI[it].UL));
		}
		else
			xTestRegReg(AX, AX);

		const uint32_t target = svuEmittedTarget(regs);
		// The delay slot is stepped over: a branch at 0x100 has svuCurPc 0x108 and falls through
		// to 0x110. The mask wraps a pc past the end of micro memory back to 0.
		const uint32_t fallThrough = (svuCurPc + 8) & (svuMicroMemSize(svuCurUnit) - 8);
		xFwdJump notTaken(1, svuNotTaken(test));
		svuStoreTpc(regs, target);
		svuStoreNextCode(0);
		xFwdJump over(1);
		notTaken.SetTarget(1);
		svuStoreTpc(regs, fallThrough);
		svuStoreNextCode(1);
		over.SetTarget(1);
		svuNextCodeStored = true;
		svuBlockEnd |= 1;
	}
} // namespace

void svuLoadViForBranch(unsigned reg)
{
	reg &= 15;
	if (reg == 0)
	{
		xAluRegReg(6, EAX, EAX);
		return;
	}
	if (svuCurInstr && svuCurInstr->branchViBackup == (int8_t)reg)
	{
		xMOVZX.RegInd16(EAX, xMem(xMem16::FromPointer(&svuViBackupSlot)));
		return;
	}
	if (const int held = checkX86reg(svuViType(), (int)reg, MODE_READ); held >= 0)
		xMovRegReg(EAX, xReg32(held));
	else
		xMOVZX.RegInd16(EAX, xMem(xMem16::FromPointer(&vuUnitRegs(svuCurUnit & 1).VI[reg].UL)));
}

void svuB(VuRegisters& regs, uint32_t)
{
	svuStoreTpc(regs, svuEmittedTarget(regs));
	svuBlockEnd |= 3;
}

void svuBAL(VuRegisters& regs, uint32_t)
{
	svuStoreTpc(regs, svuEmittedTarget(regs));
	if (const unsigned it = svuIt(regs))
	{
		// The link goes straight to memory, so a host register with the old value has to be let go
		// first.
		deleteX86reg(svuViType(), (int)it, 2);
		// The link counts 8-byte pairs: a branch at 0x100 returns to 0x110 and stores 0x22.
		xMovIndImm(xMem16::FromPointer(&regs.VI[it].UL), (int32_t)(((svuCurPc + 8) >> 3) & 0xFFFF));
	}
	svuBlockEnd |= 3;
}

void svuJR(VuRegisters& regs, uint32_t)
{
	svuLoadViForBranch(svuIs(regs));
	xLea(EAX, xMem(EAX * 8));
	// Drops what the multiply carried beyond micro memory: with 4 KB, VI 0x0201 gives 0x1008 and
	// lands at 0x008.
	xAluRegImm(4, EAX, (int32_t)(svuMicroMemSize(svuCurUnit) - 1));
	xMovIndReg(xMem32::FromPointer(&regs.VI[REG_TPC].UL), EAX);
	xMovIndReg(xMem32::FromPointer(&svuJumpPc), EAX);
	svuBlockEnd |= 16;
}

void svuIBEQ(VuRegisters& regs, uint32_t) { svuConditionalBranch(regs, SvuEqual); }
void svuIBNE(VuRegisters& regs, uint32_t) { svuConditionalBranch(regs, SvuNotEqual); }
void svuIBLTZ(VuRegisters& regs, uint32_t) { svuConditionalBranch(regs, SvuBelowZero); }
void svuIBGTZ(VuRegisters& regs, uint32_t) { svuConditionalBranch(regs, SvuAboveZero); }
void svuIBLEZ(VuRegisters& regs, uint32_t) { svuConditionalBranch(regs, SvuZeroOrBelow); }
void svuIBGEZ(VuRegisters& regs, uint32_t) { svuConditionalBranch(regs, SvuZeroOrAbove); }
