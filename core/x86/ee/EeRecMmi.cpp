// The MMI conventions and the moves between the general registers and
// HI/LO: PMFHI, PMFLO, PMTHI, PMTLO, PMFHL and PMTHL.

#include "x86/ee/EeRecMmi.h"

#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecTranslations.h"

#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"

#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "x86emitter/CpuDetect.h"

alignas(16) const uint32_t mmiLowHalfwordMask[4] = {0x0000FFFF, 0x0000FFFF, 0x0000FFFF, 0x0000FFFF};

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
namespace
{
	int Listed(std::initializer_list<int> regs, size_t i)
	{
		return i < regs.size() ? regs.begin()[i] : -1;
	}
} // namespace

// The listed registers must not be picked as the temporary, since the operation still needs them.
// HI and LO are listed only when their flags are set, as their fields mean nothing otherwise.
MmiTempXmm::MmiTempXmm(const MmiOpInfo& info, std::initializer_list<int> keep)
	: m_temp("MMI: no temporary XMM register, one is borrowed",
		  {info.sReg(), info.tReg(), info.dReg(), info.Has(MmiOpInfo::LoInXmm) ? info.loReg() : -1,
			  info.Has(MmiOpInfo::HiInXmm) ? info.hiReg() : -1, Listed(keep, 0), Listed(keep, 1)})
{
	kvAssertMsg(keep.size() <= 2, L"at most two registers kept besides the operands");
	if (!m_temp.borrowed())
		xXmmHoldsFloat[m_temp.reg()] = 0;
}

// Makes the temporary's value rd's new value and returns the register that now holds rd. Callers
// must go on with the returned number, since a free temporary takes over rd's allocator entry and
// dReg is then given up.
int MmiTempXmm::BecomeRd(int dReg)
{
	const int t = m_temp.reg();
	if (m_temp.borrowed())
	{
		mmiCopy(dReg, t);
		m_temp.Release();
		return dReg;
	}
	// Released first, so that the release cannot clear the entry copied from rd in the next step.
	m_temp.Release();
	xmmRegTable[t] = xmmRegTable[dReg];
	xXmmHoldsFloat[t] = 0;
	xmmRegTable[dReg].inuse = 0;
	xmmRegTable[dReg].mode = 0;
	return t;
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
		// Copying s into d first would destroy t. For a subtraction with s = 7 and t = 2, the copy
		// keeps 2, d becomes 7 and the result is 5.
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
	clearNeededXMMregs();
}

// Cached copies go before the constant is recorded, so no older value competes with it. The
// cleared written bit leaves it pending for a later flush, and value covers only the low 64 bits.
void mmiSetRdConst(int rd, uint64_t value)
{
	deleteGPRtoXMMreg(rd, 0);
	deleteMMXreg(MMX_GPR + rd, 2);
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
		// With LO words A0 to A3 and HI words B0 to B3, 0x88 gives A0, B0, A2, B2 and 0xDD gives
		// A1, B1, A3, B3.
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
			case 3:                               // LH: the even halfwords
			{
				// The shuffles pair halfwords 0, 2 and 4, 6, and the 4-byte shift brings both
				// pairs into the low 64 bits. The result is LO 0, 2, HI 0, 2, LO 4, 6, HI 4, 6.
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
				// Packing yields LO's four halfwords, then HI's; 0xD8 swaps the middle words to
				// give LO 0, 1, HI 0, 1, LO 2, 3, HI 2, 3. A word of 0x00012345 becomes 0x7FFF.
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
		// LO and HI are read as well as written because their words 1 and 3 survive.
		const MmiOpInfo info = recMmiOp(RECOP_READS_RS | RECOP_READS_LO | RECOP_READS_HI | RECOP_WRITES_LO | RECOP_WRITES_HI);
		const xRegXmm s = mmiX(info.sReg()), lo = mmiX(info.loReg()), hi = mmiX(info.hiReg());
		if (mmiHasSse41())
			xBLENDPS.RegRegImm(lo, s, 0x05);
		else
		{
			// The first shuffle leaves LO 1, LO 3, rs 0, rs 2; the second reorders them to rs 0,
			// LO 1, rs 2, LO 3, the same as the blend.
			xShufpsRegRegImm(lo, s, 0x8D);
			xShufpsRegRegImm(lo, lo, 0x72);
		}
		// Words 0 and 2 of HI take words 1 and 3 of rs in the same two steps.
		xShufpsRegRegImm(hi, s, 0xDD);
		xShufpsRegRegImm(hi, hi, 0x72);
		mmiDone();
	}
} // namespace

void recInstallMmiMoveTranslations()
{
	recTranslate(EeOp::PMFHI, recPMFHI);
	recTranslate(EeOp::PMFLO, recPMFLO);
	recTranslate(EeOp::PMTHI, recPMTHI);
	recTranslate(EeOp::PMTLO, recPMTLO);
	recTranslate(EeOp::PMFHL, recPMFHL);
	recTranslate(EeOp::PMTHL, recPMTHL);
}
