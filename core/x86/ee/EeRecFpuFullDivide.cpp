// The full-precision division and square roots. They clear and set I and D
// like the single-precision ones but never touch O or U; a zero divisor
// gives +-0x7FFFFFFF, the largest magnitude of this variant.

#include "x86/ee/EeRecFpuFull.h"

#include "ee/FPU.h"
#include "ee/R5900.h"
#include "settings/Config.h"

namespace
{
	int FieldFt() { return int((cpuRegs.code >> 16) & 31); }

	const xMem128 Vec(const void* p) { return xMem128::FromPointer(p); }
	void Fcr31And(uint32_t mask) { xAND.IndImm(fpuFcr31Mem(), int32_t(mask)); }
	void Fcr31Or(uint32_t bits) { xOR.IndImm(fpuFcr31Mem(), int32_t(bits)); }
	void Movmskps(const xReg32& r, int xmm) { xSimdOpcode(0x00, 0x50).RegReg(r, xRegXmm(xmm)); }

	// A negative reg (-0 included): I and SI, and its magnitude goes on.
	void NegativeRoot(int reg)
	{
		Movmskps(EAX, reg);
		xAND.RegImm(EAX, 1);
		uint8_t* const notNegative = fpuJump8(Cond_E);
		Fcr31Or(FPU_I_SI);
		xANDPS.RegInd(xRegXmm(reg), Vec(fpuAbsMask));
		xPatchJ8(notNegative);
	}

	// fd <- body(copy of fs, copy of ft) under the temporary rounding mode.
	void Into(FpuOpInfo info, bool negDiv, void (*body)(int d, int t))
	{
		const bool rounding = fpuSetTemporaryRounding(negDiv);
		FpuFullOperands op(info, nullptr, info.fdReg());
		body(op.t1.reg(), op.t2.reg());
		xMOVSS.RegReg(xRegXmm(info.fdReg()), op.t1.xmm());
		fpuRestoreRounding(rounding);
	}
} // namespace

void recFpuDivFullBody(int d, int t)
{
	freeX86reg(EAX.Id);
	FpuTempXmm z("FPU: DIV Allocation Error!", {d, t});
	Fcr31And(FPU_CLEAR_ID);
	fpuTestZero(z.reg(), t);
	const xFwdJump normal(4, Cond_E);

	fpuZeroDivisorFlags(z.reg(), d);
	xXORPS.RegReg(xRegXmm(d), xRegXmm(t));
	xORPS.RegInd(xRegXmm(d), Vec(fpuAbsMask));
	const xFwdJump done(4);

	normal.SetTarget(4);
	fpuWiden(d);
	fpuWiden(t);
	xDIVSD.RegReg(xRegXmm(d), xRegXmm(t));
	fpuNarrow(d, false, t, false, false);
	done.SetTarget(4);
	z.Release();
}

void recFpuRsqrtFullBody(int d, int t)
{
	freeX86reg(EAX.Id);
	FpuTempXmm z("FPU: RSQRT Allocation Error!", {d, t});
	Fcr31And(FPU_CLEAR_ID);
	NegativeRoot(t);

	fpuTestZero(z.reg(), t);
	const xFwdJump rootNotZero(4, Cond_E);
	fpuZeroDivisorFlags(z.reg(), d);
	xORPS.RegInd(xRegXmm(d), Vec(fpuAbsMask));
	const xFwdJump done(4);

	rootNotZero.SetTarget(4);
	fpuWiden(d);
	fpuWiden(t);
	xSQRTSD.RegReg(xRegXmm(t), xRegXmm(t));
	xDIVSD.RegReg(xRegXmm(d), xRegXmm(t));
	fpuNarrow(d, false, t, false, false);
	done.SetTarget(4);
	z.Release();
}

void recDIV_S_full(FpuOpInfo info) { Into(info, EmuConfig.Gamefixes.FpuNegDivHack, recFpuDivFullBody); }
void recRSQRT_S_full(FpuOpInfo info) { Into(info, false, recFpuRsqrtFullBody); }

void recSQRT_S_full(FpuOpInfo info)
{
	const int d = info.fdReg();
	freeX86reg(EAX.Id);
	FpuTempXmm z("FPU: SQRT Allocation Error!", {d, fpuCachedFt(info)});
	const bool rounding = fpuSetTemporaryRounding(false);
	fpuCopyOperand(d, fpuCachedFt(info), fpuRegMem(FieldFt()));
	Fcr31And(FPU_CLEAR_ID);
	NegativeRoot(d);
	fpuWiden(d);
	xSQRTSD.RegReg(xRegXmm(d), xRegXmm(d));
	fpuNarrow(d, false, z.reg(), false, false);
	fpuRestoreRounding(rounding);
	z.Release();
}
