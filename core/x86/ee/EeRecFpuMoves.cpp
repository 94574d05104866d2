// The FPU register transfers (MFC1, CFC1, MTC1, CTC1) and the branches on
// FCR31's C bit (BC1F, BC1T, BC1FL, BC1TL). A transfer writes to the copy
// that stays authoritative and drops every copy that becomes stale.

#include "x86/ee/EeRecFpu.h"

#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecCoprocessorBranch.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"

#include "ee/FPU.h"
#include "ee/R5900.h"

namespace
{
	int FieldRt() { return int((cpuRegs.code >> 16) & 31); }
	int FieldFs() { return int((cpuRegs.code >> 11) & 31); }

	// MOVD r/m32, mm (0F 7E); MOVDQ2Q mm, xmm (F2 0F D6); MOVQ2DQ xmm, mm (F3 0F D6).
	void MovdFromMmx(const xMem& mem, int mm)
	{
		xWrite8(0x0F);
		xWrite8(0x7E);
		xWriteModRmSib(mm, mem);
	}

	void MovRegRegD6(uint8_t prefix, int dst, int src)
	{
		xWrite8(prefix);
		xWrite8(0x0F);
		xWrite8(0xD6);
		xWriteModRm(3, dst, src);
	}

	int XmmOfGpr(int gpr)
	{
		for (int i = 0; i < RegTableSize; ++i)
			if (xmmRegTable[i].inuse && xmmRegTable[i].type == XMMTYPE_GPRREG && xmmRegTable[i].reg == gpr)
				return i;
		return -1;
	}

	int MmxOfGpr(int gpr)
	{
		for (int i = 0; i < RegTableSize; ++i)
			if (mmxRegTable[i].inuse && mmxRegTable[i].reg == MMX_GPR + gpr)
				return i;
		return -1;
	}

	void recMFC1()
	{
		const int rt = FieldRt(), fs = FieldFs();
		if (rt == 0)
			return;
		recFreeScratchRegs();
		recClearConstBit(rt);

		const int x = checkXMMreg(XMMTYPE_FPREG, fs, MODE_READ);
		if (x >= 0)
		{
			deleteGPRtoXMMreg(rt, 0);
			const int m = checkMMXreg(MMX_GPR + rt, MODE_WRITE);
			if (m >= 0)
			{
				MovRegRegD6(0xF2, m, x);
				storeMMXregLo(m, rt);
			}
			else
				signExtendXMMtoMem(recGprLo(rt), x);
			return;
		}

		const int held = XmmOfGpr(rt);
		if (held >= 0 && (xmmRegTable[held].mode & MODE_WRITE))
			xMOVHPS.IndReg(xMem::FromPointer(&cpuRegs.GPR[rt].UL[2]), xRegXmm(held)); // bits 64-127 survive
		deleteGPRtoXMMreg(rt, 2);
		deleteMMXreg(MMX_GPR + rt, 2);
		xMovRegInd(EAX, fpuRegMem(fs));
		recStoreSignExtended(rt, false);
	}

	void recCFC1()
	{
		const int rt = FieldRt(), fs = FieldFs();
		if (rt == 0 || (fs != 0 && fs != 31))
			return;
		recFreeScratchRegs();
		xMovRegInd(EAX, xMem32::FromPointer(&fpuRegs.fprc[fs]));
		recReleaseGprForStore(rt);
		if (fs == 31)
		{
			xAND.RegImm(EAX, int32_t(FPU_FCR31_READ_MASK));
			xOR.RegImm(EAX, int32_t(FPU_FCR31_READ_SET));
		}
		recStoreSignExtended(rt, false);
	}

	// fs's XMM register for a write: allocated when fs is wanted in XMM, else only found.
	int FsForWrite(int fs)
	{
		if (recUsageFloat(fs) & EEINST_XMM)
			return allocFPtoXMMreg(-1, fs, MODE_WRITE);
		return checkXMMreg(XMMTYPE_FPREG, fs, MODE_WRITE);
	}

	void recMTC1()
	{
		const int rt = FieldRt(), fs = FieldFs();
		recFreeScratchRegs();
		if (recIsConst(rt))
		{
			deleteXMMforFP(fs, 0);
			xMovIndImm(fpuRegMem(fs), int32_t(recConstLo(rt)));
			return;
		}

		const int x = XmmOfGpr(rt);
		if (x >= 0)
		{
			if (recUsageGpr(rt) & EEINST_LASTUSE)
			{
				// rt's register becomes fs's: only rt's write-back is emitted.
				deleteGPRtoXMMreg(rt, 0);
				deleteXMMforFP(fs, 2);
				recXmmReassign(x, XMMTYPE_FPREG, fs, MODE_WRITE);
				return;
			}
			addNeededGPRtoXMMreg(rt);
			const int y = FsForWrite(fs);
			if (y >= 0)
				xMOVSS.RegReg(xRegXmm(y), xRegXmm(x));
			else
				xMOVSSStore.RegInd(xRegXmm(x), fpuRegMem(fs));
			return;
		}

		const int m = MmxOfGpr(rt);
		if (m >= 0)
			addNeededMMXreg(MMX_GPR + rt);
		const int y = FsForWrite(fs);
		if (m >= 0)
		{
			setMmxUsed();
			if (y >= 0)
				MovRegRegD6(0xF3, y, m);
			else
				MovdFromMmx(fpuRegMem(fs), m);
		}
		else if (y >= 0)
			xMOVSS.RegInd(xRegXmm(y), recGprLo(rt));
		else
		{
			xMovRegInd(EAX, recGprLo(rt));
			xMovIndReg(fpuRegMem(fs), EAX);
		}
	}

	// FCR31 gets every bit of rt's low word.
	void recCTC1()
	{
		if (FieldFs() != 31)
			return;
		recFreeScratchRegs();
		recStoreGprToMem(fpuFcr31Mem(), FieldRt());
	}

	void EmitBc1(bool onTrue, bool likely)
	{
		if (recCopBranchInDelaySlot(likely))
			return;
		recFlushCachedRegs();
		recFreeScratchRegs();
		xMovRegInd(EAX, fpuFcr31Mem());
		xTestRegImm(EAX, int32_t(FPU_C));
		recCopBranchCommon(xFwdJump(4, onTrue ? Cond_E : Cond_NE), likely);
	}

	void recBC1F() { EmitBc1(false, false); }
	void recBC1T() { EmitBc1(true, false); }
	void recBC1FL() { EmitBc1(false, true); }
	void recBC1TL() { EmitBc1(true, true); }
} // namespace

void recInstallFpuMoveTranslations()
{
	recTranslate(EeOp::MFC1, recMFC1);
	recTranslate(EeOp::CFC1, recCFC1);
	recTranslate(EeOp::MTC1, recMTC1);
	recTranslate(EeOp::CTC1, recCTC1);
	recTranslate(EeOp::BC1F, recBC1F);
	recTranslate(EeOp::BC1T, recBC1T);
	recTranslate(EeOp::BC1FL, recBC1FL);
	recTranslate(EeOp::BC1TL, recBC1TL);
}
