// SuperVU's integer lower ops and JALR.

#include "x86/supervu/SuperVuLowerOps.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVU.h"
#include "x86/supervu/SuperVuBranchOps.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuPipeline.h"

#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"

#include "x86emitter/IntegerForms.h"

namespace
{
	// Emits host code for the integer VI operations and JALR. The register forms share
	// svuIntegerOp and the immediate forms share svuAddImmediateVI; both treat VI0 as the constant
	// 0 and drop writes to it. Results are produced either with 16-bit operations, which leave the
	// zero upper half of the host register alone, or with 32-bit ones whose result is cut back to
	// 16 bits where it can overflow.
	unsigned svuIt(const VuRegisters& regs) { return (regs.code >> 16) & 15; }
	unsigned svuIs(const VuRegisters& regs) { return (regs.code >> 11) & 15; }
	unsigned svuId(const VuRegisters& regs) { return (regs.code >> 6) & 15; }

	int svuAllocVi(unsigned reg, int mode)
	{
		return allocX86reg(-1, svuViType(), (int)reg, mode);
	}

	enum SvuIntegerOp
	{
		SvuIadd,
		SvuIsub,
		SvuIand,
		SvuIor,
	};

	void svuIntegerOp(VuRegisters& regs, SvuIntegerOp op)
	{
		const unsigned id = svuId(regs), is = svuIs(regs), it = svuIt(regs);
		if (id == 0)
			return;
		// With both sources VI0 all four operations give 0, and IAND does so with just one.
		if ((is == 0 && it == 0) || (op == SvuIand && (is == 0 || it == 0)))
		{
			const int d = svuAllocVi(id, MODE_WRITE);
			xAluRegReg(6, xReg32(d), xReg32(d)); // XOR
			return;
		}
		// The sources are marked before the destination is allocated, since that allocation could
		// otherwise take a host register holding one of them.
		addNeededX86reg(svuViType(), (int)is);
		addNeededX86reg(svuViType(), (int)it);
		if (is == 0 || it == 0)
		{
			const int d = svuAllocVi(id, MODE_WRITE);
			svuCopyVi(d, is == 0 ? it : is);
			// 0 - It: the 16-bit negate turns 1 into 0xFFFF without touching the upper half.
			if (op == SvuIsub && is == 0)
				xNEG.Reg(xReg16(d));
			return;
		}
		const int d = svuAllocVi(id, MODE_WRITE);
		const int s = svuAllocVi(is, MODE_READ);
		const int t = svuAllocVi(it, MODE_READ);
		const xReg32 d32(d), s32(s), t32(t);
		const xReg16 d16(d), s16(s), t16(t);
		switch (op)
		{
			case SvuIadd:
				if (d == s)
					xAluRegReg(0, d32, t32);
				else if (d == t)
					xAluRegReg(0, d32, s32);
				else
					xLea(d32, xMem(s32 + t32));
				// The 32-bit sum can carry into bit 16: 0xFFFF + 1 = 0x10000 has to become 0.
				xMOVZX.RegReg16(d32, d16);
				break;
			case SvuIsub:
				if (d == s)
					xAluRegReg(5, d16, t16);
				else if (d == t)
				{
					// Subtraction does not commute, so t - s is formed in place and negated: s =
					// 5, t = 7 gives 2, then 0xFFFE.
					xAluRegReg(5, d16, s16);
					xNEG.Reg(d16);
				}
				else
				{
					xMovRegReg(d32, s32);
					xAluRegReg(5, d16, t16);
				}
				break;
			case SvuIand:
			case SvuIor:
			{
				// Operation numbers of the x86 ALU group: 4 is AND, 1 is OR. Neither can set upper
				// bits when both inputs are zero-extended, so either width works.
				const int alu = op == SvuIand ? 4 : 1;
				if (d == s)
					xAluRegReg(alu, d16, t16);
				else if (d == t)
					xAluRegReg(alu, d16, s16);
				else
				{
					xMovRegReg(d32, s32);
					xAluRegReg(alu, d32, t32);
				}
				break;
			}
		}
	}
} // namespace

void svuCopyVi(int dest, unsigned source)
{
	const int held = checkX86reg(svuViType(), (int)source, MODE_READ);
	if (held == dest)
		return;
	if (held >= 0)
		xMovRegReg(xReg32(dest), xReg32(held));
	else
		xMOVZX.RegInd16(xReg32(dest), xMem(xMem16::FromPointer(svuGetVIAddress(source, SvuViRead))));
}

int svuViType()
{
	return X86TYPE_VI | ((svuCurUnit & 1) ? X86TYPE_VU1 : 0);
}

void svuIADD(VuRegisters& regs, uint32_t)
{
	svuIntegerOp(regs, SvuIadd);
}

void svuISUB(VuRegisters& regs, uint32_t)
{
	svuIntegerOp(regs, SvuIsub);
}

void svuIAND(VuRegisters& regs, uint32_t)
{
	svuIntegerOp(regs, SvuIand);
}

void svuIOR(VuRegisters& regs, uint32_t)
{
	svuIntegerOp(regs, SvuIor);
}

// The immediate is added modulo 65536, so a subtraction is passed as its two's complement.
void svuAddImmediateVI(VuRegisters& regs, uint16_t immediate, uint32_t)
{
	const unsigned it = svuIt(regs), is = svuIs(regs);
	if (it == 0)
		return;
	if (is == 0)
	{
		const int t = svuAllocVi(it, MODE_WRITE);
		if (immediate == 0)
			xAluRegReg(6, xReg32(t), xReg32(t));
		else
			xMovRegImm(xReg32(t), immediate);
		return;
	}
	addNeededX86reg(svuViType(), (int)it);
	const int s = svuAllocVi(is, MODE_READ);
	const int t = svuAllocVi(it, MODE_WRITE);
	if (is == it)
	{
		// The 16-bit add wraps inside the low half, so no zero-extension is needed afterwards.
		if (immediate != 0)
			xAluRegImm(0, xReg16(t), (int16_t)immediate);
		return;
	}
	if (immediate == 0)
	{
		if (s != t)
			xMovRegReg(xReg32(t), xReg32(s));
		return;
	}
	// LEA leaves Is intact. Is = 1 with immediate 0xFFFE (-2) gives 0xFFFFFFFF, which the MOVZX
	// cuts to 0xFFFF.
	xLea(xReg32(t), xMem(xReg32(s) + (int32_t)(int16_t)immediate));
	xMOVZX.RegReg16(xReg32(t), xReg16(t));
}

void svuIADDI(VuRegisters& regs, uint32_t info)
{
	if (svuIt(regs) != 0)
		svuAddImmediateVI(regs, (uint16_t)VuField::Imm5(regs.code), info);
}

void svuIADDIU(VuRegisters& regs, uint32_t info)
{
	if (svuIt(regs) != 0)
		svuAddImmediateVI(regs, (uint16_t)VuField::Imm15(regs.code), info);
}

void svuISUBIU(VuRegisters& regs, uint32_t info)
{
	// Subtracting 5 becomes adding 0xFFFB.
	if (svuIt(regs) != 0)
		svuAddImmediateVI(regs, (uint16_t)(0 - VuField::Imm15(regs.code)), info);
}

void svuJALR(VuRegisters& regs, uint32_t)
{
	const unsigned it = svuIt(regs), is = svuIs(regs);
	const unsigned unit = svuCurUnit & 1;
	// The target is read into EAX before the link is written, so with It = Is the jump still uses
	// the old value.
	svuLoadViForBranch(is);
	xLea(EAX, xMem(EAX * 8));
	// Wraps the byte address to micro memory: with 16 KB, Is = 0x801 gives 0x4008 and then 0x0008.
	xAluRegImm(4, EAX, (int32_t)(svuMicroMemSize(unit) - 1));
	if (it != 0)
	{
		// The link goes straight to memory, so a cached copy of It must be gone first or later
		// reads would see the old value.
		deleteX86reg(svuViType(), (int)it, 2);
		xMovIndImm(xMem16::FromPointer(&regs.VI[it].UL), (int32_t)(((svuCurPc + 8) >> 3) & 0xFFFF));
	}
	// Both units store the target: either can leave at the budget here.
	xMovIndReg(xMem32::FromPointer(&regs.VI[REG_TPC].UL), EAX);
	xMovIndReg(xMem32::FromPointer(&svuJumpPc), EAX);
	svuBlockEnd |= 4;
}
