// MMI multiplies into HI and LO: the halfword forms, the word forms (the
// signed ones need SSE4.1's PMULDQ, else the interpreter serves) and the
// divides, always through the interpreter. All are compiled with rd = 0 too;
// then only LO and HI are produced.

#include "x86/ee/EeRecMmi.h"

#include "x86/ee/EeRecTranslations.h"

#include "ee/R5900Fields.h"

namespace
{
	const uint32_t Sources = RECOP_READS_RS | RECOP_READS_RT;
	const uint32_t WritesHiLo = RECOP_WRITES_LO | RECOP_WRITES_HI;
	const uint32_t ReadsHiLo = RECOP_READS_LO | RECOP_READS_HI;

	// The operands of a multiply; rd only when it is not r0.
	MmiOpInfo MultiplyOperands(bool accumulates)
	{
		const uint32_t flags = Sources | WritesHiLo | (accumulates ? ReadsHiLo : 0);
		return recMmiOp(flags | (EeField::Rd() != 0 ? RECOP_WRITES_RD : 0));
	}

	// rd <- {LO.w0, HI.w0, LO.w2, HI.w2}.
	void EvenWordsOfHiLo(const MmiOpInfo& info)
	{
		const xRegXmm d = mmiX(info.dReg());
		MmiTempXmm t(info);
		xPSHUFD.RegRegImm(d, mmiX(info.loReg()), 0x88);
		xPSHUFD.RegRegImm(t.xmm(), mmiX(info.hiReg()), 0x88);
		xPUNPCKLDQ.RegReg(d, t.xmm());
	}

	// lowGroup <- {p0, p1, p4, p5}, highGroup <- {p2, p3, p6, p7}; spare is
	// clobbered. S and T are read before any of the three is written.
	void HalfwordProducts(const MmiOpInfo& info, int lowGroup, int highGroup, int spare)
	{
		const xRegXmm lo = mmiX(lowGroup), hi = mmiX(highGroup), x = mmiX(spare);
		mmiCopy(lowGroup, info.sReg());
		mmiCopy(highGroup, info.sReg());
		xPMULLW.RegReg(lo, mmiX(info.tReg()));
		xPMULHW.RegReg(hi, mmiX(info.tReg()));
		mmiCopy(spare, lowGroup);
		xPUNPCKLWD.RegReg(lo, hi); // {p0..p3}
		xPUNPCKHWD.RegReg(x, hi);  // {p4..p7}
		mmiCopy(highGroup, lowGroup);
		xPUNPCKLQDQ.RegReg(lo, x);
		xPUNPCKHQDQ.RegReg(hi, x);
	}

	void recPMULTH()
	{
		const MmiOpInfo info = MultiplyOperands(false);
		{
			MmiTempXmm spare(info);
			HalfwordProducts(info, info.loReg(), info.hiReg(), spare.reg());
		}
		if (EeField::Rd() != 0)
			EvenWordsOfHiLo(info);
		mmiDone();
	}

	// With rd = 0: the products of one group by PMADDWD, rs's halfwords
	// zero-extended against rt's duplicated.
	void GroupByMadd(const MmiOpInfo& info, int acc, bool high, const xSimdOpcode& accumulate)
	{
		MmiTempXmm t(info), u(info, {t.reg()});
		const xSimdOpcode& unpack = high ? xPUNPCKHWD : xPUNPCKLWD;
		xPXOR.RegReg(t.xmm(), t.xmm());
		xPSHUFD.RegRegImm(u.xmm(), mmiX(info.sReg()), 0xD8);
		unpack.RegReg(u.xmm(), t.xmm());
		xPSHUFD.RegRegImm(t.xmm(), mmiX(info.tReg()), 0xD8);
		unpack.RegReg(t.xmm(), t.xmm());
		xPMADDWD.RegReg(t.xmm(), u.xmm());
		accumulate.RegReg(mmiX(acc), t.xmm());
	}

	template <bool Subtract>
	void recMultiplyAddHalfwords()
	{
		const MmiOpInfo info = MultiplyOperands(true);
		const xSimdOpcode& accumulate = Subtract ? xPSUBD : xPADDD;
		if (EeField::Rd() == 0)
		{
			GroupByMadd(info, info.loReg(), false, accumulate);
			GroupByMadd(info, info.hiReg(), true, accumulate);
			mmiDone();
			return;
		}
		{
			// D serves as the third temporary: S and T are read first.
			MmiTempXmm low(info), high(info, {low.reg()});
			HalfwordProducts(info, low.reg(), high.reg(), info.dReg());
			accumulate.RegReg(mmiX(info.loReg()), low.xmm());
			accumulate.RegReg(mmiX(info.hiReg()), high.xmm());
		}
		EvenWordsOfHiLo(info);
		mmiDone();
	}

	// LO <- {sums.w0, others.w0, sums.w2, others.w2}, HI the same with
	// words 1 and 3.
	void InterleaveIntoHiLo(const MmiOpInfo& info, int sums, int others)
	{
		const xRegXmm lo = mmiX(info.loReg()), hi = mmiX(info.hiReg());
		mmiCopy(info.loReg(), sums);
		mmiCopy(info.hiReg(), sums);
		xShufpsRegRegImm(lo, mmiX(others), 0x88);
		xShufpsRegRegImm(lo, lo, 0xD8);
		xShufpsRegRegImm(hi, mmiX(others), 0xDD);
		xShufpsRegRegImm(hi, hi, 0xD8);
	}

	void recPHMADH()
	{
		const MmiOpInfo info = MultiplyOperands(false);
		MmiTempXmm odd(info);
		mmiCopy(odd.reg(), info.sReg());
		xPSRL.D.XmmImm(odd.xmm(), 16);
		xPSLL.D.XmmImm(odd.xmm(), 16);
		xPMADDWD.RegReg(odd.xmm(), mmiX(info.tReg())); // {p1, p3, p5, p7}
		const int sums = EeField::Rd() != 0 ? info.dReg() : info.loReg();
		mmiBinary(xPMADDWD, info, sums, info.tReg(), info.sReg(), true); // {p0+p1, ...}
		InterleaveIntoHiLo(info, sums, odd.reg());
		mmiDone();
	}

	void recPHMSBH()
	{
		const MmiOpInfo info = MultiplyOperands(false);
		const int m = info.loReg(), e = info.hiReg();
		const xRegXmm mx = mmiX(m), ex = mmiX(e), s = mmiX(info.sReg()), t = mmiX(info.tReg());
		xPCMPEQD.RegReg(mx, mx);
		xPSRL.D.XmmImm(mx, 16); // 0x0000FFFF
		mmiCopy(e, info.sReg());
		xPAND.RegReg(ex, mx);
		xPMADDWD.RegReg(ex, t); // even products
		xPSLL.D.XmmImm(mx, 16);
		xPAND.RegReg(mx, s);
		xPMADDWD.RegReg(mx, t); // odd products
		MmiTempXmm notOdd(info);
		mmiCopy(notOdd.reg(), m);
		xPSUBD.RegReg(mx, ex); // odd - even
		xPCMPEQD.RegReg(ex, ex);
		xPXOR.RegReg(notOdd.xmm(), ex);
		if (EeField::Rd() != 0)
			mmiCopy(info.dReg(), m);
		InterleaveIntoHiLo(info, m, notOdd.reg());
		mmiDone();
	}

	enum class WordMul
	{
		Signed,
		Unsigned,
		AddSigned,
		AddUnsigned,
		SubSigned,
	};

	bool IsUnsigned(WordMul kind)
	{
		return kind == WordMul::Unsigned || kind == WordMul::AddUnsigned;
	}

	template <WordMul K>
	void recMultiplyWords()
	{
		if (!IsUnsigned(K) && !mmiHasSse41())
		{
			mmiCallInterpreter(true);
			return;
		}
		const bool accumulates = K == WordMul::AddSigned || K == WordMul::AddUnsigned || K == WordMul::SubSigned;
		const MmiOpInfo info = MultiplyOperands(accumulates);
		const xRegXmm lo = mmiX(info.loReg()), hi = mmiX(info.hiReg());
		if (accumulates)
		{
			// LO <- the two 64-bit accumulators HI.w0:LO.w0 and HI.w2:LO.w2.
			xShufpsRegRegImm(lo, hi, 0x88);
			xPSHUFD.RegRegImm(lo, lo, 0xD8);
		}
		const int p = EeField::Rd() != 0 ? info.dReg() : info.hiReg();
		const xRegXmm px = mmiX(p);
		mmiBinary(IsUnsigned(K) ? xPMULUDQ : xPMULDQ, info, p, info.sReg(), info.tReg(), true);
		if (K == WordMul::AddSigned || K == WordMul::AddUnsigned)
			xPADDQ.RegReg(px, lo);
		else if (K == WordMul::SubSigned)
		{
			xPSUBQ.RegReg(lo, px);
			mmiCopy(p, info.loReg());
		}
		if (mmiHasSse41())
		{
			xPSHUFD.RegRegImm(lo, px, 0x88);
			xPSHUFD.RegRegImm(hi, px, 0xDD);
			xPmovsxdqRegReg(lo, lo);
			xPmovsxdqRegReg(hi, hi);
		}
		else
		{
			MmiTempXmm t(info);
			xPSHUFD.RegRegImm(t.xmm(), px, 0xD8);
			mmiCopy(info.loReg(), t.reg());
			mmiCopy(info.hiReg(), t.reg());
			xPSRA.D.XmmImm(t.xmm(), 31);
			xPUNPCKLDQ.RegReg(lo, t.xmm());
			xPUNPCKHDQ.RegReg(hi, t.xmm());
		}
		mmiDone();
	}

	void recDivide()
	{
		mmiCallInterpreter(false);
	}
} // namespace

void recInstallMmiMultiplyTranslations()
{
	recTranslate({
		{EeOp::PMULTH, recPMULTH},
		{EeOp::PMADDH, recMultiplyAddHalfwords<false>},
		{EeOp::PMSUBH, recMultiplyAddHalfwords<true>},
		{EeOp::PHMADH, recPHMADH},
		{EeOp::PHMSBH, recPHMSBH},
		{EeOp::PMULTW, recMultiplyWords<WordMul::Signed>},
		{EeOp::PMULTUW, recMultiplyWords<WordMul::Unsigned>},
		{EeOp::PMADDW, recMultiplyWords<WordMul::AddSigned>},
		{EeOp::PMADDUW, recMultiplyWords<WordMul::AddUnsigned>},
		{EeOp::PMSUBW, recMultiplyWords<WordMul::SubSigned>},
		{EeOp::PDIVW, recDivide},
		{EeOp::PDIVUW, recDivide},
		{EeOp::PDIVBW, recDivide},
	});
}
