// SuperVU's flag-register lower ops.

#include "x86/supervu/SuperVuFlagOps.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuLowerOps.h"

#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"

#include "x86emitter/x86emitter.h"

using namespace VuField;

namespace
{
	// The order matters: each value is added to REG_STATUS_FLAG to reach its register, so status,
	// MAC and clip must stay consecutive as they are there.
	enum SvuFlag
	{
		SvuStatus,
		SvuMac,
		SvuClip,
	};

	xMem svuFlagRead(SvuFlag flag)
	{
		return xMem::FromPointer(svuGetVIAddress(REG_STATUS_FLAG + flag, SvuViRead));
	}

	// EAX = the flag as the pair reads it.
	void svuLoadFlag(SvuFlag flag)
	{
		xMovRegInd(EAX, svuFlagRead(flag));
	}

	// VI[reg] = EAX (its low 16 bits).
	void svuViFromEax(unsigned reg)
	{
		// The value waits in EAX while the register is allocated. MODE_WRITE asks for no load of
		// the old VI value, since MOVZX replaces the whole host register and clears its upper
		// half.
		const int t = allocX86reg(-1, svuViType(), (int)reg, MODE_WRITE);
		xMOVZX.RegReg16(xReg32(t), AX);
	}

	// VI[reg] = the condition cc of the last comparison, as 0 or 1.
	void svuViFromCondition(unsigned reg, int cc)
	{
		// SETcc has to come first, while the host flags still hold the comparison; it writes only
		// AL, so the rest of EAX is stale until the MOVZX.
		xSetccReg(cc, AL);
		xMOVZX.RegReg8(EAX, AL);
		svuViFromEax(reg);
	}

	// The cell the pair's own flag goes to; null when the pair writes none.
	uint32_t* svuOwnCell(SvuFlag flag)
	{
		if (!svuCurInstr)
			return nullptr;
		return flag == SvuStatus ? svuCurInstr->statusCell : flag == SvuClip ? svuCurInstr->clipCell
																			 : svuCurInstr->macCell;
	}

	enum SvuMacOp
	{
		SvuMacEq,
		SvuMacAnd,
		SvuMacOr,
	};

	void svuMacOp(VuRegisters& regs, SvuMacOp op)
	{
		const unsigned it = It(regs.code), is = Is(regs.code);
		if (it == 0)
			return;
		// VI[is] is marked as needed before the allocations below, so that they don't evict it.
		addNeededX86reg(svuViType(), (int)is);
		// VI0 gets no host register: -1 stands for the constant 0, and the branches below fold it
		// in. Equality becomes a test for zero, AND gives 0, and OR leaves the flag as loaded.
		const int s = is == 0 ? -1 : allocX86reg(-1, svuViType(), (int)is, MODE_READ);
		svuLoadFlag(SvuMac);
		if (op == SvuMacEq)
		{
			if (s < 0)
				xTestRegReg(EAX, EAX);
			else
				xAluRegReg(7, EAX, xReg32(s));
			svuViFromCondition(it, Cond_E);
			return;
		}
		if (s < 0)
		{
			if (op == SvuMacAnd)
				xAluRegReg(6, EAX, EAX);
		}
		else
			xAluRegReg(op == SvuMacAnd ? 4 : 1, EAX, xReg32(s));
		// The source was already consumed into EAX, so `it` may equal `is`.
		svuViFromEax(it);
	}
} // namespace

void svuFCEQ(VuRegisters& regs, uint32_t)
{
	svuLoadFlag(SvuClip);
	// XOR leaves zero bits where flag and immediate agree; the TEST then ignores the top 8 bits.
	// Clip 0x41 against immediate 0x41 gives 0, so VI1 = 1.
	xAluRegImm(6, EAX, (int32_t)Imm24(regs.code));
	xTestRegImm(EAX, 0xFFFFFF);
	svuViFromCondition(1, Cond_E);
}

void svuFCAND(VuRegisters& regs, uint32_t)
{
	svuLoadFlag(SvuClip);
	xTestRegImm(EAX, (int32_t)Imm24(regs.code));
	svuViFromCondition(1, Cond_NE);
}

void svuFCOR(VuRegisters& regs, uint32_t)
{
	svuLoadFlag(SvuClip);
	// Presetting the top byte lets one compare with -1 check the low 24 bits. Clip 0xFFF000 with
	// immediate 0x000FFF gives 0xFFFFFFFF, so VI1 = 1.
	xAluRegImm(1, EAX, (int32_t)Imm24(regs.code) | (int32_t)0xFF000000);
	xCmpRegImm(EAX, -1);
	svuViFromCondition(1, Cond_E);
}

void svuFCSET(VuRegisters& regs, uint32_t)
{
	if (uint32_t* cell = svuOwnCell(SvuClip))
		xMovIndImm(xMem32::FromPointer(cell), (int32_t)Imm24(regs.code));
}

void svuFCGET(VuRegisters& regs, uint32_t)
{
	const unsigned it = It(regs.code);
	if (it == 0)
		return;
	svuLoadFlag(SvuClip);
	xAluRegImm(4, EAX, 0xFFF);
	svuViFromEax(it);
}

void svuFSEQ(VuRegisters& regs, uint32_t)
{
	const unsigned it = It(regs.code);
	if (it == 0)
		return;
	svuLoadFlag(SvuStatus);
	xAluRegImm(4, EAX, 0xFFF);
	xCmpRegImm(EAX, (int32_t)Imm12(regs.code));
	svuViFromCondition(it, Cond_E);
}

// Only the sticky bits come from the immediate.
void svuFSSET(VuRegisters& regs, uint32_t)
{
	uint32_t* cell = svuOwnCell(SvuStatus);
	if (!cell)
		return;
	svuLoadFlag(SvuStatus);
	// Bits 0-5 survive from the status read, bits 6-11 are replaced: status 0x0C3 with immediate
	// 0x400 stores 0x403.
	xAluRegImm(4, EAX, 0x3F);
	xAluRegImm(1, EAX, (int32_t)(Imm12(regs.code) & 0xFC0));
	xMovIndReg(xMem::FromPointer(cell), EAX);
}

void svuFSAND(VuRegisters& regs, uint32_t)
{
	const unsigned it = It(regs.code);
	if (it == 0)
		return;
	svuLoadFlag(SvuStatus);
	// The result is the masked bits themselves, not 0 or 1.
	xAluRegImm(4, EAX, (int32_t)(Imm12(regs.code) & 0xFFF));
	svuViFromEax(it);
}

void svuFSOR(VuRegisters& regs, uint32_t)
{
	const unsigned it = It(regs.code);
	if (it == 0)
		return;
	svuLoadFlag(SvuStatus);
	xAluRegImm(1, EAX, (int32_t)Imm12(regs.code));
	xAluRegImm(4, EAX, 0xFFF);
	svuViFromEax(it);
}

void svuFMEQ(VuRegisters& regs, uint32_t)
{
	svuMacOp(regs, SvuMacEq);
}

void svuFMAND(VuRegisters& regs, uint32_t)
{
	svuMacOp(regs, SvuMacAnd);
}

void svuFMOR(VuRegisters& regs, uint32_t)
{
	svuMacOp(regs, SvuMacOr);
}
