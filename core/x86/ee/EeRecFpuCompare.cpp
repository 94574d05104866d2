// The FPU compares (C.F, C.EQ, C.LT, C.LE: FCR31's C bit) and conversions
// (CVT.S.W, CVT.W.S), single precision. The compares clamp copies of their
// operands first, so that NaN and infinity compare like the largest finite
// values; CVT.W.S saturates what the host cannot represent by the source's sign.

#include "x86/ee/EeRecFpu.h"

#include "x86/FloatClampBounds.h"
#include "x86/ee/EeRecTranslations.h"

#include "ee/FPU.h"
#include "ee/R5900.h"
#include "settings/Config.h"

#include "Utilities/Console.h"

namespace
{
	int FieldFt() { return int((cpuRegs.code >> 16) & 31); }
	int FieldFs() { return int((cpuRegs.code >> 11) & 31); }
	int FieldFd() { return int((cpuRegs.code >> 6) & 31); }

	// Whatever "fpuOverflow" says; from below only with "FpuCompareHack".
	void CompareClamp(int reg)
	{
		if (EmuConfig.Gamefixes.FpuCompareHack)
			xMAXSS.RegInd(xRegXmm(reg), xMem128::FromPointer(minFloatVec));
		else
			fpuFloat2(reg);
	}

	// The operand's value into a temporary: from its XMM register when cached.
	void LoadOperand(const FpuTempXmm& t, bool inXmm, int xmmreg, int fpreg)
	{
		if (inXmm)
			xMOVSS.RegReg(t.xmm(), xRegXmm(xmmreg));
		else
			xMOVSS.RegInd(t.xmm(), fpuRegMem(fpreg));
	}

	// Clamped copies of fs and ft are compared: the cached registers keep the
	// guest's values. C is set on `condition` after UCOMISS fs, ft.
	void EmitCompare(FpuOpInfo info, const char* defaultNotice, int condition)
	{
		const bool sIn = info.Has(FpuOpInfo::FsInXmm), tIn = info.Has(FpuOpInfo::FtInXmm);
		if (!sIn && !tIn)
			Console.WriteLn(ConsoleColor::Magenta, defaultNotice);
		const int keepS = sIn ? info.fsReg() : -1, keepT = tIn ? info.ftReg() : -1;
		FpuTempXmm a(nullptr, {keepS, keepT});
		FpuTempXmm b(nullptr, {keepS, keepT, a.reg()});
		LoadOperand(a, sIn, info.fsReg(), FieldFs());
		LoadOperand(b, tIn, info.ftReg(), FieldFt());
		CompareClamp(a.reg());
		CompareClamp(b.reg());
		xUCOMISS.RegReg(a.xmm(), b.xmm());
		b.Release(); // a borrowed register's restore (MOVAPS) leaves the flags alone
		a.Release();

		uint8_t* const setC = fpuJump8(condition);
		xAND.IndImm(fpuFcr31Mem(), int32_t(FPU_CLEAR_C));
		uint8_t* const done = fpuJump8(Cond_Always);
		xPatchJ8(setC);
		xOR.IndImm(fpuFcr31Mem(), int32_t(FPU_C));
		xPatchJ8(done);
	}

	void recC_F() { xAND.IndImm(fpuFcr31Mem(), int32_t(FPU_CLEAR_C)); }

	void CvttssToEax(const xRegXmm& reg) { xSimdOpcode(0xF3, 0x2C).RegReg(EAX, reg); }

	// Truncates toward zero; 0x80000000 from the host (|x| >= 2^31, infinity,
	// NaN) becomes 0x7FFFFFFF or 0x80000000 by the source's sign.
	void recCVT_W()
	{
		const int fs = FieldFs(), fd = FieldFd();
		freeX86reg(EAX.Id);
		freeX86reg(EDX.Id);
		const int s = checkXMMreg(XMMTYPE_FPREG, fs, MODE_READ);
		if (s < 0)
		{
			xSimdOpcode(0xF3, 0x2C).RegInd(EAX, fpuRegMem(fs)); // CVTTSS2SI
			xMovRegInd(EDX, fpuRegMem(fs));
			xSHR.RegImm(EDX, 31);
		}
		else
		{
			// The clamp works on a copy: the cached fs keeps the guest's value.
			FpuTempXmm copy(nullptr, {s});
			int source = s;
			// The full-precision variant has no clamp: exponent 255 saturates alike.
			if (fpuClampsOperands() && !EmuConfig.Cpu.Recompiler.fpuFullMode)
			{
				xMOVSS.RegReg(copy.xmm(), xRegXmm(s));
				fpuFloat2(copy.reg());
				source = copy.reg();
			}
			CvttssToEax(xRegXmm(source));
			xSimdOpcode(0x00, 0x50).RegReg(EDX, xRegXmm(source)); // MOVMSKPS
			xAND.RegImm(EDX, 1);
			copy.Release();
		}
		deleteXMMforFP(fd, 2);
		xADD.RegImm(EDX, 0x7FFFFFFF);
		xCmpRegImm(EAX, int32_t(0x80000000));
		xCMOVE.RegReg(EAX, EDX);
		xMovIndReg(fpuRegMem(fd), EAX);
	}
} // namespace

void recC_EQ_xmm(FpuOpInfo info) { EmitCompare(info, "recC_EQ_xmm: Default", Cond_E); }
void recC_LT_xmm(FpuOpInfo info) { EmitCompare(info, "recC_LT_xmm: Default", Cond_B); }
void recC_LE_xmm(FpuOpInfo info) { EmitCompare(info, "recC_LE_xmm: Default", Cond_BE); }

// The integer in fs's low lane when the register holds fs's current value
// that memory may lack (dirty) or is fd's; else fs from memory.
void recCVT_S_xmm(FpuOpInfo info)
{
	const xRegXmm d(info.fdReg());
	if (info.Has(FpuOpInfo::FsInXmm) && (info.fdReg() == info.fsReg() || info.Has(RecXmmOpInfo::SDirty)))
		xSimdOpcode(0x00, 0x5B).RegReg(d, xRegXmm(info.fsReg())); // CVTDQ2PS
	else
		xSimdOpcode(0xF3, 0x2A).RegInd(d, fpuRegMem(FieldFs())); // CVTSI2SS
}

void recInstallFpuCompareTranslations()
{
	recTranslate(EeOp::C_F, recC_F);
	recTranslate(EeOp::CVT_W, recCVT_W);
}
