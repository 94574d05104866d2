// The FPU compares (C.F, C.EQ, C.LT, C.LE: FCR31's C bit) and conversions
// (CVT.S.W, CVT.W.S), single precision. The compares clamp their operands
// first, so that NaN and infinity compare like the largest finite values;
// CVT.W.S saturates what the host cannot represent by the source's sign.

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

	struct CompareConditions
	{
		const char* defaultNotice;
		int direct;   // C set on this condition after UCOMISS fs, ft
		int reversed; // after UCOMISS ft, fs
	};

	void EmitCompare(FpuOpInfo info, const CompareConditions& cc)
	{
		const int fs = FieldFs(), ft = FieldFt();
		const bool sIn = info.Has(FpuOpInfo::FsInXmm), tIn = info.Has(FpuOpInfo::FtInXmm);
		int condition = cc.direct;
		if (sIn && tIn)
		{
			CompareClamp(info.fsReg());
			CompareClamp(info.ftReg());
			xUCOMISS.RegReg(xRegXmm(info.fsReg()), xRegXmm(info.ftReg()));
		}
		else if (sIn || tIn)
		{
			// The cached one is clamped in place; the other comes from memory into a temporary.
			const int cached = sIn ? info.fsReg() : info.ftReg();
			const int other = sIn ? ft : fs;
			CompareClamp(cached);
			const int t = _allocTempXMMreg(true, -1);
			if (t >= 0)
			{
				xMOVSS.RegInd(xRegXmm(t), fpuRegMem(other));
				CompareClamp(t);
				if (sIn)
					xUCOMISS.RegReg(xRegXmm(cached), xRegXmm(t));
				else
					xUCOMISS.RegReg(xRegXmm(t), xRegXmm(cached));
				_freeXMMreg(t);
			}
			else
			{
				xUCOMISS.RegInd(xRegXmm(cached), fpuRegMem(other)); // unclamped
				if (!sIn)
					condition = cc.reversed;
			}
		}
		else
		{
			Console.WriteLn(ConsoleColor::Magenta, cc.defaultNotice);
			FpuTempXmm s(nullptr), t(nullptr, {s.reg()});
			xMOVSS.RegInd(s.xmm(), fpuRegMem(fs));
			xMOVSS.RegInd(t.xmm(), fpuRegMem(ft));
			CompareClamp(s.reg());
			CompareClamp(t.reg());
			xUCOMISS.RegReg(s.xmm(), t.xmm());
			t.Release();
			s.Release();
		}

		// MOVAPS of a borrowed register's restore leaves the flags alone.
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
		_freeX86reg(EAX.Id);
		_freeX86reg(EDX.Id);
		const int s = _checkXMMreg(XMMTYPE_FPREG, fs, MODE_READ);
		if (s < 0)
		{
			xSimdOpcode(0xF3, 0x2C).RegInd(EAX, fpuRegMem(fs)); // CVTTSS2SI
			xMovRegInd(EDX, fpuRegMem(fs));
			xSHR.RegImm(EDX, 31);
		}
		else
		{
			if (fpuClampsOperands())
				fpuFloat2(s);
			CvttssToEax(xRegXmm(s));
			xSimdOpcode(0x00, 0x50).RegReg(EDX, xRegXmm(s)); // MOVMSKPS
			xAND.RegImm(EDX, 1);
		}
		_deleteXMMforFP(fd, 2);
		xADD.RegImm(EDX, 0x7FFFFFFF);
		xCmpRegImm(EAX, int32_t(0x80000000));
		xCMOVE.RegReg(EAX, EDX);
		xMovIndReg(fpuRegMem(fd), EAX);
	}
} // namespace

void recC_EQ_xmm(FpuOpInfo info) { EmitCompare(info, {"recC_EQ_xmm: Default", Cond_E, Cond_E}); }
void recC_LT_xmm(FpuOpInfo info) { EmitCompare(info, {"recC_LT_xmm: Default", Cond_B, Cond_A}); }
void recC_LE_xmm(FpuOpInfo info) { EmitCompare(info, {"recC_LE_xmm: Default", Cond_BE, Cond_AE}); }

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
	recTranslate(0x46000030, recC_F);
	recTranslate(0x46000024, recCVT_W);
}
