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
		{mmiWord(0x34), recShiftImmediate<Kind::Left, true>},                  // PSLLH
		{mmiWord(0x36), recShiftImmediate<Kind::RightLogical, true>},          // PSRLH
		{mmiWord(0x37), recShiftImmediate<Kind::RightArithmetic, true>},       // PSRAH
		{mmiWord(0x3C), recShiftImmediate<Kind::Left, false>},                 // PSLLW
		{mmiWord(0x3E), recShiftImmediate<Kind::RightLogical, false>},         // PSRLW
		{mmiWord(0x3F), recShiftImmediate<Kind::RightArithmetic, false>},      // PSRAW
		{mmiWord(MMI_FN_MMI2, 0x02), recShiftVariable<Kind::Left>},            // PSLLVW
		{mmiWord(MMI_FN_MMI2, 0x03), recShiftVariable<Kind::RightLogical>},    // PSRLVW
		{mmiWord(MMI_FN_MMI3, 0x03), recShiftVariable<Kind::RightArithmetic>}, // PSRAVW
	});
}
