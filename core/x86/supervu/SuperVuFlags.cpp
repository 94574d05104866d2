// SuperVU's MAC and status flag update.

#include "x86/supervu/SuperVuFlags.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuClamp.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"

alignas(16) uint32_t svuXmmSpillSlot[4];

namespace
{
	constexpr uint8_t svuReversedMask[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
	const xSimdOpcode svuMOVMSKPS(0x00, 0x50);

	enum SvuScratchKind
	{
		SvuScratchAllocated = 0,
		SvuScratchSpilled = 1,
		SvuScratchTemporary = 2,
	};

	bool svuSingleField(unsigned mask)
	{
		return mask == 8 || mask == 4 || mask == 2 || mask == 1;
	}
} // namespace

void svuUpdateFlags(const VuRegisters& regs, int reg, uint32_t info)
{
	const unsigned mask = (regs.code >> 21) & 15;
	const int temp = (int)svuInfoTemp(info);
	const auto& rec = EmuConfig.Cpu.Recompiler;
	if (!(info & SvuInfoComputesFlags))
	{
		if (rec.vuExtraOverflow && rec.vuOverflow)
		{
			if (reg != temp && temp < 8)
				svuClampTempTable[mask](reg, temp);
			else
				svuClampNoTempTable[mask](reg, reg);
		}
		return;
	}

	// 1. Where the flags go, and the status whose bits 4-11 carry over.
	uint32_t* statusAt = svuCurInstr ? svuCurInstr->statusCell : nullptr;
	uint32_t* macAt = svuCurInstr ? svuCurInstr->macCell : nullptr;
	uint32_t* const previous = svuStatusLast ? svuStatusLast : svuGetVIAddress(REG_STATUS_FLAG, SvuViLast);
	if (!statusAt)
		statusAt = previous;
	if (!macAt)
	{
		Console.Warning("VU ALLOCATION WARNING: Using Mac Flag Previous Address!");
		macAt = svuMacLast ? svuMacLast : svuGetVIAddress(REG_MAC_FLAG, SvuViLast);
	}

	// 2-3. Two host registers and a flag scratch XMM register.
	const int m = allocX86reg(-1, X86TYPE_TEMP, 0, 0);
	const int t = allocX86reg(-1, X86TYPE_TEMP, 1, 0); // a temporary of its own
	int f;
	SvuScratchKind kind;
	if (reg != temp && temp < 8)
	{
		f = temp;
		kind = SvuScratchTemporary;
	}
	else if ((f = svuAllocScratchXmm(info)) >= 0 && f != reg)
		kind = SvuScratchAllocated;
	else
	{
		if (f >= 0)
			freeXMMreg(f);
		f = reg == 0 ? 1 : 0;
		kind = SvuScratchSpilled;
		xMOVAPS.IndReg(xMem::FromPointer(svuXmmSpillSlot), xRegXmm(f));
	}
	const xRegXmm r(reg), fx(f);
	const xReg32 m32(m), t32(t);
	const xReg16 m16(m), t16(t);

	// 4-6. Lanes reversed, so the sign and zero bits come out in the mask's order.
	xSHUFPS.RegRegImm(r, r, 0x1B);
	xMovRegInd(t32, xMem32::FromPointer(previous));
	xAluRegImm(4, t16, 0x0FF0);
	if (rec.vuOverflow)
		svuClampTempTable[svuReversedMask[mask]](reg, f);

	// 7. Zero bits into EAX, sign bits of the non-zero lanes into M.
	xXORPS.RegReg(fx, fx);
	xCMPPS.RegRegImm(fx, r, 0);
	svuMOVMSKPS.RegReg(EAX, fx);
	xANDNPS.RegReg(fx, r);
	svuMOVMSKPS.RegReg(m32, fx);

	// 8-9. Sign, then zero.
	xAluRegImm(4, m16, (int32_t)mask);
	xFwdJump noSign(1, Cond_E);
	xAluRegImm(1, t16, 0x82);
	xSHL.RegImm(m16, 4);
	if (svuSingleField(mask))
	{
		xFwdJump done(1);
		noSign.SetTarget(1);
		xAluRegImm(4, AX, (int32_t)mask);
		xFwdJump noZero(1, Cond_E);
		xAluRegImm(1, t16, 0x41);
		xAluRegReg(1, m32, EAX);
		noZero.SetTarget(1);
		done.SetTarget(1);
	}
	else
	{
		noSign.SetTarget(1);
		xAluRegImm(4, AX, (int32_t)mask);
		xFwdJump noZero(1, Cond_E);
		xAluRegImm(1, t16, 0x41);
		xAluRegReg(1, m32, EAX);
		noZero.SetTarget(1);
	}

	// 10. The scratch register back; the result's lanes back unless it is the temporary.
	if (reg != temp)
		xSHUFPS.RegRegImm(r, r, 0x1B);
	if (kind == SvuScratchSpilled)
		xMOVAPS.RegInd(fx, xMem::FromPointer(svuXmmSpillSlot));
	else if (kind == SvuScratchAllocated)
		freeXMMreg(f);

	// 11. The stores.
	xMovIndReg(xMem16::FromPointer(macAt), m16);
	xMovIndReg(xMem16::FromPointer(statusAt), t16);
	freeX86reg(m);
	freeX86reg(t);
}
