// SuperVU's FDIV lower ops and WAITQ.

#include "x86/supervu/SuperVuFdivOps.h"

#include "x86/FloatClampBounds.h"
#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuClamp.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEmitHelpers.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"

alignas(16) uint32_t svuRsqrtSaveSlot[4];

namespace
{
	// Status bits: I 0x10, D 0x20, IS 0x400, DS 0x800.
	constexpr int32_t SvuClearID = 0xFCF;
	constexpr int32_t SvuSetInvalid = 0x410;
	constexpr int32_t SvuSetDivide = 0x820;

	const xSimdOpcode svuMOVMSKPS(0x00, 0x50);

	unsigned svuFsf(const VuRegisters& regs) { return (regs.code >> 21) & 3; }
	unsigned svuFtf(const VuRegisters& regs) { return (regs.code >> 23) & 3; }

	xMem32 svuStatusCell()
	{
		return xMem32::FromPointer(svuStatusLast ? svuStatusLast : svuGetVIAddress(REG_STATUS_FLAG, SvuViLast));
	}

	void svuStatusOp(int aluOp, int32_t bits)
	{
		xAluIndImm(aluOp, svuStatusCell(), bits);
	}

	void svuStoreQ(int reg)
	{
		xMOVSSStore.RegInd(xRegXmm(reg), svuMem(svuGetVIAddress(REG_Q, SvuViWrite)));
	}

	// ZF clear when lane `lane` of reg is +-0 (uses `scratch` and EAX).
	void svuTestLaneZero(int scratch, int reg, unsigned lane)
	{
		xXORPS.RegReg(xRegXmm(scratch), xRegXmm(scratch));
		xCMPPS.RegRegImm(xRegXmm(scratch), xRegXmm(reg), 0);
		svuMOVMSKPS.RegReg(EAX, xRegXmm(scratch));
		xAluRegImm(4, EAX, 1 << lane);
	}

	// Lane 0 of reg to the finite range (a NaN to +max).
	void svuClampLane0(int reg)
	{
		xMINSS.RegInd(xRegXmm(reg), svuMem(maxFloatVec));
		xMAXSS.RegInd(xRegXmm(reg), svuMem(minFloatVec));
	}

	// Lane 0 of reg: the largest finite value with reg's sign.
	void svuSignedMax(int reg)
	{
		xANDPS.RegInd(xRegXmm(reg), svuMem(svuSignMask));
		xORPS.RegInd(xRegXmm(reg), svuMem(maxFloatVec));
	}

	// SQRT's steps, shared with RSQRT: tmp = sqrt(|Ft.ftf|), I for a set sign bit.
	void svuRootOfFt(const VuRegisters& regs, int t, int tmp)
	{
		svuMoveLaneToX(tmp, t, svuFtf(regs));
		svuStatusOp(4, SvuClearID);
		svuMOVMSKPS.RegReg(EAX, xRegXmm(tmp));
		xAluRegImm(4, EAX, 1);
		xFwdJump positive(1, Cond_E);
		svuStatusOp(1, SvuSetInvalid);
		positive.SetTarget(1);
		xANDPS.RegInd(xRegXmm(tmp), svuMem(svuMaxFloatsByMask[0].data())); // 0x7FFFFFFF in every lane
		if (EmuConfig.Cpu.Recompiler.vuOverflow)
			xMINSS.RegInd(xRegXmm(tmp), svuMem(maxFloatVec));
		xSQRTSS.RegReg(xRegXmm(tmp), xRegXmm(tmp));
	}
} // namespace

void svuDIV(VuRegisters& regs, uint32_t info)
{
	const unsigned fsf = svuFsf(regs), ftf = svuFtf(regs);
	const int s = (int)svuInfoS(info), t = (int)svuInfoT(info), tmp = (int)svuInfoTemp(info);
	const auto& rec = EmuConfig.Cpu.Recompiler;

	svuStatusOp(4, SvuClearID);
	svuTestLaneZero(tmp, t, ftf);
	xFwdJump divides(4, Cond_E);

	// A zero divisor: I for 0 / 0, else D; the result is +-max.
	svuTestLaneZero(tmp, s, fsf);
	xFwdJump onlyDivisor(1, Cond_E);
	svuStatusOp(1, SvuSetInvalid);
	xFwdJump flagged(1);
	onlyDivisor.SetTarget(1);
	svuStatusOp(1, SvuSetDivide);
	flagged.SetTarget(1);
	svuMoveLaneToX(tmp, s, fsf);
	svuSwapLaneWithX(t, ftf);
	xXORPS.RegReg(xRegXmm(tmp), xRegXmm(t));
	svuSwapLaneWithX(t, ftf);
	svuSignedMax(tmp);
	xFwdJump store(4);

	divides.SetTarget(4);
	if (rec.vuExtraOverflow)
	{
		svuClampSource(s, tmp, 8u >> fsf);
		svuClampSource(t, tmp, 8u >> ftf);
	}
	svuMoveLaneToX(tmp, s, fsf);
	svuSwapLaneWithX(t, ftf);
	xDIVSS.RegReg(xRegXmm(tmp), xRegXmm(t));
	svuSwapLaneWithX(t, ftf);
	if (rec.vuOverflow)
		svuClampLane0(tmp);

	store.SetTarget(4);
	svuStoreQ(tmp);
}

void svuSQRT(VuRegisters& regs, uint32_t info)
{
	const int tmp = (int)svuInfoTemp(info);
	svuRootOfFt(regs, (int)svuInfoT(info), tmp);
	svuStoreQ(tmp);
}

void svuRSQRT(VuRegisters& regs, uint32_t info)
{
	const unsigned fsf = svuFsf(regs);
	const int s = (int)svuInfoS(info), tmp = (int)svuInfoTemp(info);
	const auto& rec = EmuConfig.Cpu.Recompiler;
	svuRootOfFt(regs, (int)svuInfoT(info), tmp);

	int r2 = svuAllocScratchXmm(info);
	const bool borrowed = r2 < 0;
	if (borrowed)
	{
		r2 = 0;
		while (r2 == tmp || r2 == s)
			++r2;
		xMOVAPS.IndReg(svuMem(svuRsqrtSaveSlot), xRegXmm(r2));
	}

	xXORPS.RegReg(xRegXmm(r2), xRegXmm(r2));
	xCMPSS.RegRegImm(xRegXmm(r2), xRegXmm(tmp), 0);
	svuMOVMSKPS.RegReg(EAX, xRegXmm(r2));
	xAluRegImm(4, EAX, 1);
	xFwdJump divides(1, Cond_E);

	// A zero root: I for 0 / 0, else D; the result is max with the sign of Fs.
	svuMoveLaneToX(tmp, s, fsf);
	svuTestLaneZero(r2, tmp, 0);
	xFwdJump onlyDivisor(1, Cond_E);
	svuStatusOp(1, SvuSetInvalid);
	xFwdJump flagged(1);
	onlyDivisor.SetTarget(1);
	svuStatusOp(1, SvuSetDivide);
	flagged.SetTarget(1);
	svuSignedMax(tmp);
	svuStoreQ(tmp);
	xFwdJump done(1);

	divides.SetTarget(1);
	svuMoveLaneToX(r2, s, fsf);
	if (rec.vuExtraOverflow && rec.vuOverflow)
		svuClampLane0(r2);
	xDIVSS.RegReg(xRegXmm(r2), xRegXmm(tmp));
	if (rec.vuOverflow)
		svuClampLane0(r2);
	svuStoreQ(r2);
	done.SetTarget(1);

	if (borrowed)
		xMOVAPS.RegInd(xRegXmm(r2), svuMem(svuRsqrtSaveSlot));
	else
		freeXMMreg(r2);
}

void svuWAITQ(VuRegisters&, uint32_t)
{
}
