// The MMI conventions and the moves between the general registers and
// HI/LO: PMFHI, PMFLO, PMTHI, PMTLO, PMFHL and PMTHL.

#include "x86/ee/EeRecMmi.h"

#include "x86/EeRecServices.h"
#include "x86/ee/EeRecTranslations.h"

#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"

#include "Utilities/Console.h"
#include "x86emitter/CpuDetect.h"

alignas(16) const uint32_t mmiLowHalfwordMask[4] = {0x0000FFFF, 0x0000FFFF, 0x0000FFFF, 0x0000FFFF};

namespace
{
	// What borrowed temporaries held, one slot per temporary borrowed at once.
	const int BorrowSlots = 4;
	alignas(16) uint8_t borrowSlot[BorrowSlots][16];
	int borrowedReg[BorrowSlots] = {-1, -1, -1, -1};

	bool Listed(int reg, std::initializer_list<int> regs)
	{
		for (int r : regs)
			if (r == reg)
				return true;
		return false;
	}

	bool Borrowed(int reg)
	{
		for (int r : borrowedReg)
			if (r == reg)
				return true;
		return false;
	}

	xMem128 Slot(int slot)
	{
		return xMem128::FromPointer(borrowSlot[slot]);
	}
} // namespace

void mmiCopy(int d, int s)
{
	xMOVAPS.RegReg(mmiX(d), mmiX(s));
}

bool mmiHasSse41()
{
	return HostCpuCaps.Has(CpuFeature_SSE41);
}

bool mmiHasSsse3()
{
	return HostCpuCaps.Has(CpuFeature_SSSE3);
}

// --------------------------------------------------------------------------------------
//  Temporaries
// --------------------------------------------------------------------------------------
MmiTempXmm::MmiTempXmm(const MmiOpInfo& info, std::initializer_list<int> keep)
{
	m_reg = _allocTempXMMreg(false, -1);
	if (m_reg >= 0)
		return;
	Console.Error(L"MMI: no temporary XMM register, one is borrowed");
	m_slot = 0;
	while (m_slot < BorrowSlots - 1 && borrowedReg[m_slot] >= 0)
		++m_slot;
	const int lo = info.Has(MmiOpInfo::LoInXmm) ? info.loReg() : -1;
	const int hi = info.Has(MmiOpInfo::HiInXmm) ? info.hiReg() : -1;
	m_reg = 0;
	while (m_reg < RegTableSize - 1 &&
		   (Listed(m_reg, {info.sReg(), info.tReg(), info.dReg(), lo, hi}) || Listed(m_reg, keep) || Borrowed(m_reg)))
		++m_reg;
	borrowedReg[m_slot] = m_reg;
	xMOVAPS.IndReg(Slot(m_slot), xRegXmm(m_reg));
}

void MmiTempXmm::Release()
{
	if (m_released)
		return;
	m_released = true;
	if (m_slot >= 0)
	{
		xMOVAPS.RegInd(xRegXmm(m_reg), Slot(m_slot));
		borrowedReg[m_slot] = -1;
		return;
	}
	_freeXMMreg(m_reg);
}

int MmiTempXmm::BecomeRd(int dReg)
{
	if (m_slot >= 0)
	{
		mmiCopy(dReg, m_reg);
		Release();
		return dReg;
	}
	m_released = true;
	xmmRegTable[m_reg] = xmmRegTable[dReg];
	xXmmHoldsFloat[m_reg] = 0;
	xmmRegTable[dReg].inuse = 0;
	xmmRegTable[dReg].mode = 0;
	return m_reg;
}

// --------------------------------------------------------------------------------------
//  Shared shapes
// --------------------------------------------------------------------------------------
void mmiBinary(const xSimdOpcode& op, const MmiOpInfo& info, int d, int s, int t, bool commutative)
{
	if (d == s)
		op.RegReg(mmiX(d), mmiX(t));
	else if (d == t && commutative)
		op.RegReg(mmiX(d), mmiX(s));
	else if (d == t)
	{
		MmiTempXmm copy(info);
		mmiCopy(copy.reg(), t);
		mmiCopy(d, s);
		op.RegReg(mmiX(d), copy.xmm());
	}
	else
	{
		mmiCopy(d, s);
		op.RegReg(mmiX(d), mmiX(t));
	}
}

void mmiCallInterpreter(bool writesRd)
{
	const int rd = int(EeField::Rd());
	// rd may be a source too: a known value goes to the register file first.
	if (writesRd && rd != 0)
		recDeleteGpr(rd, true);
	recCallInterp(r5900OpcodeLookup(cpuRegs.code).interpret);
}

void mmiDone()
{
	_clearNeededXMMregs();
}

void mmiSetRdConst(int rd, uint64_t value)
{
	_deleteGPRtoXMMreg(rd, 0);
	_deleteMMXreg(MMX_GPR + rd, 2);
	eeConstKnownMask |= 1u << rd;
	eeConstWrittenMask &= ~(1u << rd);
	recConst(rd) = value;
}

// --------------------------------------------------------------------------------------
//  HI/LO moves
// --------------------------------------------------------------------------------------
namespace
{
	void recPMFHI()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(RECOP_WRITES_RD | RECOP_READS_HI);
		mmiCopy(info.dReg(), info.hiReg());
		mmiDone();
	}

	void recPMFLO()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(RECOP_WRITES_RD | RECOP_READS_LO);
		mmiCopy(info.dReg(), info.loReg());
		mmiDone();
	}

	void recPMTHI()
	{
		const MmiOpInfo info = recMmiOp(RECOP_READS_RS | RECOP_WRITES_HI);
		mmiCopy(info.hiReg(), info.sReg());
		mmiDone();
	}

	void recPMTLO()
	{
		const MmiOpInfo info = recMmiOp(RECOP_READS_RS | RECOP_WRITES_LO);
		mmiCopy(info.loReg(), info.sReg());
		mmiDone();
	}

	// Words 0 and 2 (0x88) or 1 and 3 (0xDD) of LO and HI, interleaved.
	void PickWords(const MmiOpInfo& info, uint8_t select)
	{
		MmiTempXmm t(info);
		xPSHUFD.RegRegImm(t.xmm(), mmiX(info.hiReg()), select);
		xPSHUFD.RegRegImm(mmiX(info.dReg()), mmiX(info.loReg()), select);
		xPUNPCKLDQ.RegReg(mmiX(info.dReg()), t.xmm());
	}

	void recPMFHL()
	{
		if (EeField::Rd() == 0)
			return;
		const uint32_t format = EeField::Sa();
		if (format == 2) // SLW saturates 64-bit values: the interpreter's
		{
			mmiCallInterpreter(true);
			return;
		}
		if (format > 4)
		{
			Console.Error(L"PMFHL??  *kolvo head esplode!*");
			return;
		}
		const MmiOpInfo info = recMmiOp(RECOP_WRITES_RD | RECOP_READS_LO | RECOP_READS_HI);
		const xRegXmm d = mmiX(info.dReg()), lo = mmiX(info.loReg()), hi = mmiX(info.hiReg());
		switch (format)
		{
			case 0: PickWords(info, 0x88); break; // LW
			case 1: PickWords(info, 0xDD); break; // UW
			case 3: // LH: the even halfwords
			{
				MmiTempXmm t(info);
				xPSHUFLW.RegRegImm(t.xmm(), hi, 0x88);
				xPSHUFLW.RegRegImm(d, lo, 0x88);
				xPSHUFHW.RegRegImm(t.xmm(), t.xmm(), 0x88);
				xPSHUFHW.RegRegImm(d, d, 0x88);
				xPSRL.DqImm(t.xmm(), 4);
				xPSRL.DqImm(d, 4);
				xPUNPCKLDQ.RegReg(d, t.xmm());
				break;
			}
			case 4: // SH: every word saturated to a halfword
				mmiCopy(info.dReg(), info.loReg());
				xPACKSSDW.RegReg(d, hi);
				xPSHUFD.RegRegImm(d, d, 0xD8);
				break;
		}
		mmiDone();
	}

	void recPMTHL()
	{
		if (EeField::Sa() != 0)
			return;
		const MmiOpInfo info = recMmiOp(RECOP_READS_RS | RECOP_READS_LO | RECOP_READS_HI | RECOP_WRITES_LO | RECOP_WRITES_HI);
		const xRegXmm s = mmiX(info.sReg()), lo = mmiX(info.loReg()), hi = mmiX(info.hiReg());
		if (mmiHasSse41())
			xBLENDPS.RegRegImm(lo, s, 0x05);
		else
		{
			xShufpsRegRegImm(lo, s, 0x8D);
			xShufpsRegRegImm(lo, lo, 0x72);
		}
		xShufpsRegRegImm(hi, s, 0xDD);
		xShufpsRegRegImm(hi, hi, 0x72);
		mmiDone();
	}
} // namespace

void recInstallMmiMoveTranslations()
{
	recTranslate(mmiWord(MMI_FN_MMI2, 0x08), recPMFHI);
	recTranslate(mmiWord(MMI_FN_MMI2, 0x09), recPMFLO);
	recTranslate(mmiWord(MMI_FN_MMI3, 0x08), recPMTHI);
	recTranslate(mmiWord(MMI_FN_MMI3, 0x09), recPMTLO);
	recTranslate(mmiWord(0x30), recPMFHL);
	recTranslate(mmiWord(0x31), recPMTHL);
}
