#include "x86/ee/EeRecTemplates.h"

#include "ee/R5900Fields.h"
#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecCompileState.h"

namespace
{
	int FieldRs() { return int(EeField::Rs()); }
	int FieldRt() { return int(EeField::Rt()); }
	int FieldRd() { return int(EeField::Rd()); }

	// The destination becomes known: its cached copies go (an XMM copy's
	// upper half home first), its low 64 bits are the fold's to write.
	void BecomeConst(int gpr)
	{
		recReleaseGprForStore(gpr);
		eeConstKnownMask |= 1u << gpr;
		eeConstWrittenMask &= ~(1u << gpr);
	}

	// A source read from the register file: its dirty copies go home and stay.
	void WriteBackSource(int gpr)
	{
		deleteGPRtoXMMreg(gpr, 1);
		deleteMMXreg(MMX_GPR + gpr, 1);
	}

	// A destination whose low 64 bits are written at run time: an XMM copy
	// goes home first (an MMI result's bits 64-127 stay), an MMX copy is dropped.
	void DropDestination(int gpr)
	{
		deleteGPRtoXMMreg(gpr, 0);
		deleteMMXreg(MMX_GPR + gpr, 2);
	}

	// The two-operand templates: dest = src op something.
	void CompileUnaryForm(int src, int dest, RecFoldCode constCode, RecEmitCode generalCode)
	{
		if (dest == 0)
			return;
		if (recIsConst(src))
		{
			BecomeConst(dest);
			constCode();
			return;
		}
		WriteBackSource(src);
		DropDestination(dest);
		generalCode(0);
		recClearConstBit(dest);
	}

	const RecRegUsage& CurrentUsage()
	{
		static const RecRegUsage reset = [] {
			RecRegUsage r;
			r.Reset();
			return r;
		}();
		return eeRecCurUsage ? *eeRecCurUsage : reset;
	}
} // namespace

void recCompileRegOp(RecFoldCode constCode, RecEmitCode rsConstCode, RecEmitCode rtConstCode,
	RecEmitCode generalCode, uint32_t flags)
{
	const int rs = FieldRs(), rt = FieldRt(), rd = FieldRd();
	const bool writesRd = (flags & RECOP_WRITES_RD) != 0;
	if (writesRd && rd == 0)
		return;

	if (recIsConst(rs) && recIsConst(rt))
	{
		if (writesRd)
			BecomeConst(rd);
		constCode();
		return;
	}

	deleteGPRtoXMMreg(rs, 1);
	deleteGPRtoXMMreg(rt, 1);
	// rd's XMM copy always goes home: only the low 64 bits are written.
	if (writesRd)
		deleteGPRtoXMMreg(rd, 0);
	deleteMMXreg(MMX_GPR + rs, 1);
	deleteMMXreg(MMX_GPR + rt, 1);
	if (writesRd)
		deleteMMXreg(MMX_GPR + rd, (flags & RECOP_READS_RD) ? 0 : 2);

	if (recIsConst(rs))
		rsConstCode(0);
	else if (recIsConst(rt))
		rtConstCode(0);
	else
		generalCode(0);

	if (writesRd)
		recClearConstBit(rd);
}

void recCompileImmOp(RecFoldCode constCode, RecEmitCode generalCode)
{
	CompileUnaryForm(FieldRs(), FieldRt(), constCode, generalCode);
}

void recCompileShiftImmOp(RecFoldCode constCode, RecEmitCode generalCode)
{
	CompileUnaryForm(FieldRt(), FieldRd(), constCode, generalCode);
}

void recClearConstBit(int gpr)
{
	if (gpr > 0 && gpr < 32)
		eeConstKnownMask &= ~(1u << gpr);
}

void recFlushGprToMemory(int gpr)
{
	if (gpr == 0)
		return;
	if (recIsConst(gpr))
	{
		flushConstReg(gpr);
		return;
	}
	deleteGPRtoXMMreg(gpr, 1);
	deleteMMXreg(MMX_GPR + gpr, 1);
}

void recDeleteGpr(int gpr, bool flush)
{
	if (flush && recIsConst(gpr))
		flushConstReg(gpr);
	recClearConstBit(gpr);
	deleteGPRtoXMMreg(gpr, flush ? 0 : 2);
	deleteMMXreg(MMX_GPR + gpr, flush ? 0 : 2);
}

int recAllocGprXmmChecked(int gpr, int mode)
{
	if (!hasFreeXMMreg() && (recUsageGpr(gpr) & EEINST_LASTUSE))
		return -1;
	return allocGPRtoXMMreg(gpr, mode);
}

uint8_t recUsageGpr(int gpr)
{
	return CurrentUsage().regs[gpr];
}

uint8_t recUsageFloat(int fpreg)
{
	const RecRegUsage& usage = CurrentUsage();
	return fpreg == 32 ? usage.fpuacc : usage.fpuregs[fpreg];
}

bool recUsageGprLiveLow(int gpr)
{
	return (recUsageGpr(gpr) & EEINST_LIVE0) != 0;
}

bool recUsageGprLive(int gpr)
{
	return (recUsageGpr(gpr) & (EEINST_LIVE0 | EEINST_LIVE2)) != 0;
}

bool recUsageFloatLive(int fpreg)
{
	return (recUsageFloat(fpreg) & EEINST_LIVE0) != 0;
}

bool recUsageFloatLastUse(int fpreg)
{
	return (recUsageFloat(fpreg) >> 3) & 1;
}

void recXmmReassign(int xmmreg, int type, int reg, int mode)
{
	XMMRegInfo& info = xmmRegTable[xmmreg];
	info.inuse = 1;
	info.type = uint8_t(type);
	info.reg = uint8_t(reg);
	info.mode = uint8_t(mode & ~MODE_XMMLOW64);
	info.needed = 1;
	info.VU = 0;
	xXmmHoldsFloat[xmmreg] = type == XMMTYPE_FPREG || type == XMMTYPE_FPACC;
}
