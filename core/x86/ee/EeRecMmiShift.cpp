// MMI shifts: halfwords and words by the sa field, and the variable word
// shifts of words 0 and 2 with sign-extended 32-bit results.

#include "x86/ee/EeRecMmi.h"

#include "x86/ee/EeRecTranslations.h"

#include "ee/R5900Fields.h"

namespace
{
	enum class Kind
	{
		Left,
		RightLogical,
		RightArithmetic,
	};

	const xSimdShiftFamily& Family(Kind kind)
	{
		return kind == Kind::Left ? xPSLL : kind == Kind::RightLogical ? xPSRL
																	   : xPSRA;
	}

	// rt shifted by sa (halfword counts AND 15); a count of 0 only copies.
	template <Kind K, bool Halfwords>
	void recShiftImmediate()
	{
		if (EeField::Rd() == 0)
			return;
		const uint8_t count = uint8_t(Halfwords ? EeField::Sa() & 15 : EeField::Sa());
		const MmiOpInfo info = recMmiOp(RECOP_WRITES_RD | RECOP_READS_RT);
		mmiCopy(info.dReg(), info.tReg());
		if (count != 0)
			(Halfwords ? Family(K).W : Family(K).D).XmmImm(mmiX(info.dReg()), count);
		mmiDone();
	}

	// D's words 0 and 1 as two sign-extended doublewords.
	void SignExtendLowWords(const MmiOpInfo& info)
	{
		const xRegXmm d = mmiX(info.dReg());
		if (mmiHasSse41())
		{
			xPmovsxdqRegReg(d, d);
			return;
		}
		MmiTempXmm sign(info);
		mmiCopy(sign.reg(), info.dReg());
		xPSRA.D.XmmImm(sign.xmm(), 31);
		xPUNPCKLDQ.RegReg(d, sign.xmm());
	}

	template <Kind K>
	void recShiftVariable()
	{
		if (EeField::Rd() == 0)
			return;
		const xSimdShiftOp& shift = Family(K).D;
		if (EeField::Rt() == 0)
		{
			const MmiOpInfo info = recMmiOp(RECOP_WRITES_RD);
			xPXOR.RegReg(mmiX(info.dReg()), mmiX(info.dReg()));
			mmiDone();
			return;
		}
		if (EeField::Rs() == 0)
		{
			const MmiOpInfo info = recMmiOp(RECOP_WRITES_RD | RECOP_READS_RT);
			xPSHUFD.RegRegImm(mmiX(info.dReg()), mmiX(info.tReg()), 0x88);
			SignExtendLowWords(info);
			mmiDone();
			return;
		}
		const MmiOpInfo info = recMmiOp(RECOP_WRITES_RD | RECOP_READS_RS | RECOP_READS_RT);
		const xRegXmm d = mmiX(info.dReg());
		MmiTempXmm counts(info), high(info, {counts.reg()});
		// Both operands are copied before D is written.
		mmiCopy(counts.reg(), info.sReg());
		xPSLL.Q.XmmImm(counts.xmm(), 59);
		xPSRL.Q.XmmImm(counts.xmm(), 59);              // each half: its word's count AND 31
		xMOVLPS.RegReg(high.xmm(), mmiX(info.tReg())); // MOVHLPS: word 2 at the bottom
		mmiCopy(info.dReg(), info.tReg());
		shift.RegReg(d, counts.xmm());
		xMOVLPS.RegReg(counts.xmm(), counts.xmm()); // MOVHLPS: word 2's count
		shift.RegReg(high.xmm(), counts.xmm());
		xPUNPCKLDQ.RegReg(d, high.xmm());
		counts.Release();
		high.Release();
		SignExtendLowWords(info);
		mmiDone();
	}
} // namespace

void recInstallMmiShiftTranslations()
{
	recTranslate({
		{EeOp::PSLLH, recShiftImmediate<Kind::Left, true>},
		{EeOp::PSRLH, recShiftImmediate<Kind::RightLogical, true>},
		{EeOp::PSRAH, recShiftImmediate<Kind::RightArithmetic, true>},
		{EeOp::PSLLW, recShiftImmediate<Kind::Left, false>},
		{EeOp::PSRLW, recShiftImmediate<Kind::RightLogical, false>},
		{EeOp::PSRAW, recShiftImmediate<Kind::RightArithmetic, false>},
		{EeOp::PSLLVW, recShiftVariable<Kind::Left>},
		{EeOp::PSRLVW, recShiftVariable<Kind::RightLogical>},
		{EeOp::PSRAVW, recShiftVariable<Kind::RightArithmetic>},
	});
}
