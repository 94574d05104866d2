// The FPU's single-precision division, square roots and multiply-accumulate.
// DIV, SQRT and RSQRT are the single-precision instructions that set FCR31
// flags: I and D are cleared first, then I/SI (0/0, a negative root) or D/SD
// (x/0) set; a zero divisor gives +-0x7F7FFFFF where SSE gives an infinity or
// a NaN. The multiply-accumulate forms add with recFpuAddSub's truncation.
// Cached sources are never changed: the bodies work on copies.

#include "x86/ee/EeRecFpu.h"

#include "x86/FloatClampBounds.h"

#include "ee/FPU.h"
#include "ee/R5900.h"
#include "settings/Config.h"

namespace
{
	int FieldFt() { return int((cpuRegs.code >> 16) & 31); }
	int FieldFs() { return int((cpuRegs.code >> 11) & 31); }

	const xMem128 Vec(const void* p) { return xMem128::FromPointer(p); }

	bool Overflow() { return EmuConfig.Cpu.Recompiler.fpuOverflow; }
	bool Extra() { return EmuConfig.Cpu.Recompiler.fpuExtraOverflow; }

	void Fcr31And(uint32_t mask) { xAND.IndImm(fpuFcr31Mem(), int32_t(mask)); }
	void Fcr31Or(uint32_t bits) { xOR.IndImm(fpuFcr31Mem(), int32_t(bits)); }

	void Movmskps(const xReg32& r, int xmm) { xSimdOpcode(0x00, 0x50).RegReg(r, xRegXmm(xmm)); }

	// v <- fpuRegs or an XMM register.
	void Load(const FpuTempXmm& v, bool inXmm, int xmmreg, const xMem32& mem)
	{
		if (inXmm)
			xMOVSS.RegReg(v.xmm(), xRegXmm(xmmreg));
		else
			xMOVSS.RegInd(v.xmm(), mem);
	}
} // namespace

void recFpuDivBody(int d, int t)
{
	freeX86reg(EAX.Id);
	FpuTempXmm z("FPU: DIV Allocation Error!", {d, t});
	Fcr31And(FPU_CLEAR_ID);
	fpuTestZero(z.reg(), t);
	const xFwdJump divisorNotZero(4, Cond_E);

	fpuZeroDivisorFlags(z.reg(), d);
	xXORPS.RegReg(xRegXmm(d), xRegXmm(t));
	xANDPS.RegInd(xRegXmm(d), Vec(fpuSignMask));
	xORPS.RegInd(xRegXmm(d), Vec(maxFloatVec));
	const xFwdJump end(4);

	divisorNotZero.SetTarget(4);
	fpuClampOperands(d, t);
	xDIVSS.RegReg(xRegXmm(d), xRegXmm(t));
	fpuClamp(d);
	end.SetTarget(4);
	z.Release();
}

void recFpuRsqrtBody(int d, int t)
{
	freeX86reg(EAX.Id);
	FpuTempXmm z("FPU: RSQRT Allocation Error!", {d, t});
	Fcr31And(FPU_CLEAR_ID);
	Movmskps(EAX, t);
	xAND.RegImm(EAX, 1);
	uint8_t* const notNegative = fpuJump8(Cond_E);
	Fcr31Or(FPU_I_SI);
	xANDPS.RegInd(xRegXmm(t), Vec(fpuAbsMask));
	xPatchJ8(notNegative);

	fpuTestZero(z.reg(), t);
	uint8_t* const rootNotZero = fpuJump8(Cond_E);
	fpuZeroDivisorFlags(z.reg(), d);
	xANDPS.RegInd(xRegXmm(d), Vec(fpuSignMask));
	xORPS.RegInd(xRegXmm(d), Vec(maxFloatVec));
	const xFwdJump end(4);

	xPatchJ8(rootNotZero);
	if (Extra())
	{
		xMINSS.RegInd(xRegXmm(t), Vec(maxFloatVec));
		if (Overflow())
			fpuFloat2(d);
	}
	xSQRTSS.RegReg(xRegXmm(t), xRegXmm(t));
	xDIVSS.RegReg(xRegXmm(d), xRegXmm(t));
	fpuClamp(d);
	end.SetTarget(4);
	z.Release();
}

void recFpuMaddBody(FpuOpInfo info, int d, bool subtract)
{
	// The product of copies of fs and ft in p; the accumulator's value in q.
	const int S = info.Has(FpuOpInfo::FsInXmm) ? info.fsReg() : -1;
	const int T = info.Has(FpuOpInfo::FtInXmm) ? info.ftReg() : -1;
	const int A = info.Has(FpuOpInfo::AccInXmm) ? info.accReg() : -1;
	FpuTempXmm p("fpuFloat2() allocation error", {d, S, T, A});
	FpuTempXmm q("fpuFloat2() allocation error", {d, S, T, A, p.reg()});
	Load(p, S >= 0, S, fpuRegMem(FieldFs()));
	Load(q, T >= 0, T, fpuRegMem(FieldFt()));
	const bool clampOperands = fpuClampsOperands();
	if (clampOperands)
	{
		fpuFloat2(p.reg());
		fpuFloat2(q.reg());
	}
	xMULSS.RegReg(p.xmm(), q.xmm());
	Load(q, A >= 0, A, xMem32::FromPointer(&fpuRegs.ACC));
	if (clampOperands)
		for (const FpuTempXmm* v : {&p, &q})
		{
			xMINSS.RegInd(v->xmm(), Vec(maxFloatVec));
			xMAXSS.RegInd(v->xmm(), Vec(minFloatVec));
		}
	if (subtract)
		recFpuAddSub(q.reg(), p.reg(), true);
	else
		recFpuAddSub(p.reg(), q.reg(), false);
	xMOVSS.RegReg(xRegXmm(d), subtract ? q.xmm() : p.xmm());
	fpuClamp(d);
	q.Release();
	p.Release();
}

void recDIV_S_xmm(FpuOpInfo info)
{
	const bool rounding = fpuSetTemporaryRounding(EmuConfig.Gamefixes.FpuNegDivHack);
	const int d = info.fdReg();
	const int S = info.Has(FpuOpInfo::FsInXmm) ? info.fsReg() : -1;
	const int T = info.Has(FpuOpInfo::FtInXmm) ? info.ftReg() : -1;
	FpuTempXmm t("FPU: DIV Allocation Error!", {d, S, T});
	int divisor = fpuPlaceOperands(info, d, t);
	if (divisor != t.reg())
	{
		// ft's own register: the body clamps its divisor.
		xMOVSS.RegReg(t.xmm(), xRegXmm(divisor));
		divisor = t.reg();
	}
	recFpuDivBody(d, divisor);
	fpuRestoreRounding(rounding);
	t.Release();
}

void recSQRT_S_xmm(FpuOpInfo info)
{
	const bool rounding = fpuSetTemporaryRounding(false);
	const int d = info.fdReg();
	const xRegXmm xd(d);
	if (info.Has(FpuOpInfo::FtInXmm))
		xMOVSS.RegReg(xd, xRegXmm(info.ftReg()));
	else
		xMOVSS.RegInd(xd, fpuRegMem(FieldFt()));
	freeX86reg(EAX.Id);
	Fcr31And(FPU_CLEAR_ID);
	Movmskps(EAX, d);
	xAND.RegImm(EAX, 1);
	uint8_t* const notNegative = fpuJump8(Cond_E);
	Fcr31Or(FPU_I_SI); // -0 included
	xANDPS.RegInd(xd, Vec(fpuAbsMask));
	xPatchJ8(notNegative);
	if (Overflow())
		xMINSS.RegInd(xd, Vec(maxFloatVec));
	xSQRTSS.RegReg(xd, xd);
	if (Extra())
		fpuClamp(d);
	fpuRestoreRounding(rounding);
}

void recRSQRT_S_xmm(FpuOpInfo info)
{
	const int d = info.fdReg();
	const int S = info.Has(FpuOpInfo::FsInXmm) ? info.fsReg() : -1;
	const int T = info.Has(FpuOpInfo::FtInXmm) ? info.ftReg() : -1;
	FpuTempXmm t("FPU: RSQRT Allocation Error!", {d, S, T});
	// ft always into the temporary (the body changes it), then fs into d.
	Load(t, T >= 0, T, fpuRegMem(FieldFt()));
	if (S >= 0)
		xMOVSS.RegReg(xRegXmm(d), xRegXmm(S));
	else
		xMOVSS.RegInd(xRegXmm(d), fpuRegMem(FieldFs()));
	recFpuRsqrtBody(d, t.reg());
	t.Release();
}

void recMADD_S_xmm(FpuOpInfo info) { recFpuMaddBody(info, info.fdReg(), false); }
void recMSUB_S_xmm(FpuOpInfo info) { recFpuMaddBody(info, info.fdReg(), true); }
void recMADDA_S_xmm(FpuOpInfo info) { recFpuMaddBody(info, info.accReg(), false); }
void recMSUBA_S_xmm(FpuOpInfo info) { recFpuMaddBody(info, info.accReg(), true); }
