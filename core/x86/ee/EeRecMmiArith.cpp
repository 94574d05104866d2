// MMI lane-wise arithmetic, logic and compares: the single-instruction
// table, the saturating word forms, PMAXW/PMINW, PABSW/PABSH, PADSBH, POR
// and PNOR.

#include "x86/ee/EeRecMmi.h"

#include "x86/ee/EeRecTranslations.h"

#include "ee/R5900Fields.h"

#include <optional>

namespace
{
	const uint32_t TwoOperands = RECOP_WRITES_RD | RECOP_READS_RS | RECOP_READS_RT;
	const uint32_t RtOnly = RECOP_WRITES_RD | RECOP_READS_RT;
	const uint32_t RsOnly = RECOP_WRITES_RD | RECOP_READS_RS;

	// D <- S op T with one host instruction.
	template <const xSimdOpcode& Op, bool Commutative>
	void recSingleOp()
	{
		// A write to r0 has no effect, so nothing is emitted and no operand is placed.
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(TwoOperands);
		mmiBinary(Op, info, Commutative);
		mmiDone();
	}

	// t <- all ones.
	void AllOnes(const xRegXmm& t)
	{
		xPCMPEQD.RegReg(t, t);
	}

	// Makes a wrapping add, then picks the sum or a bound in each word. For 0x7FFFFFFF + 1 the sum
	// wraps to 0x80000000, whose sign differs from that of both operands, so the word becomes
	// 0x7FFFFFFF.
	void recPADDSW()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(TwoOperands);
		const xRegXmm d = mmiX(info.dReg());
		MmiTempXmm t(info), u(info, {t.reg()}), v(info, {t.reg(), u.reg()});
		// Both sources are copied before D is written, because D may be the register of S or T.
		mmiCopy(t.reg(), info.sReg());
		mmiCopy(u.reg(), info.tReg());
		mmiCopy(info.dReg(), info.sReg());
		xPADDD.RegReg(d, u.xmm());
		// Overflow where S and T have the same sign and the sum another.
		xPXOR.RegReg(t.xmm(), u.xmm());
		xPXOR.RegReg(u.xmm(), d);
		// PANDN inverts its destination, so t becomes NOT (S XOR T) AND (T XOR sum). Bit 31 of
		// that marks overflow, and the shift spreads it over the word.
		xPANDN.RegReg(t.xmm(), u.xmm());
		xPSRA.D.XmmImm(t.xmm(), 31);
		AllOnes(u.xmm());
		xPXOR.RegReg(t.xmm(), u.xmm()); // no-overflow mask
		xPSLL.D.XmmImm(u.xmm(), 31);
		mmiCopy(v.reg(), info.dReg());
		// An overflowed sum that looks negative came from two positive operands: 0x80000000 XOR
		// all ones gives 0x7FFFFFFF. One that looks non-negative leaves 0x80000000.
		xPSRA.D.XmmImm(v.xmm(), 31);
		xPXOR.RegReg(u.xmm(), v.xmm()); // the bound on the side of the operands' sign
		xPAND.RegReg(d, t.xmm());
		xPANDN.RegReg(t.xmm(), u.xmm());
		xPOR.RegReg(d, t.xmm());
		mmiDone();
	}

	// Makes a wrapping subtraction and selects by sign bits moved down to 0 or 1. For 0x80000000 -
	// 1 the signs are 1 for S, 0 for T and 0 for the result 0x7FFFFFFF, so the bound 0x80000000
	// replaces it.
	void recPSUBSW()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(TwoOperands);
		const xRegXmm d = mmiX(info.dReg());
		MmiTempXmm t(info), u(info, {t.reg()}), v(info, {t.reg(), u.reg()});
		mmiCopy(t.reg(), info.sReg());
		mmiCopy(u.reg(), info.tReg());
		mmiCopy(info.dReg(), info.sReg());
		xPSUBD.RegReg(d, u.xmm());
		xPSRL.D.XmmImm(t.xmm(), 31);
		xPSRL.D.XmmImm(u.xmm(), 31);
		mmiCopy(v.reg(), info.dReg());
		xPSRL.D.XmmImm(v.xmm(), 31);
		// No overflow where the operands' signs agree or the result keeps S's sign.
		xPCMPEQD.RegReg(u.xmm(), t.xmm());
		xPCMPEQD.RegReg(v.xmm(), t.xmm());
		xPOR.RegReg(v.xmm(), u.xmm());
		AllOnes(u.xmm());
		xPSRL.D.XmmImm(u.xmm(), 1);
		xPADDD.RegReg(u.xmm(), t.xmm()); // 0x7FFFFFFF, or 0x80000000 for a negative S
		xPAND.RegReg(d, v.xmm());
		xPANDN.RegReg(v.xmm(), u.xmm());
		xPOR.RegReg(d, v.xmm());
		mmiDone();
	}

	// t <- 0x80000000 in every word.
	void SignBits(const xRegXmm& t)
	{
		xPCMPEQB.RegReg(t, t);
		xPSLL.D.XmmImm(t, 31);
	}

	// The wrapped sum is below S exactly when the add carried. For 0xFFFFFFFF + 2 the sum is 1,
	// the mask is all ones, and ORing it in gives 0xFFFFFFFF.
	void recPADDUW()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(TwoOperands);
		const xRegXmm d = mmiX(info.dReg());
		MmiTempXmm t(info), u(info, {t.reg()});
		SignBits(t.xmm());
		mmiCopy(u.reg(), t.reg());
		// PCMPGTD compares signed values, so bit 31 is flipped on both sides to get unsigned
		// order. S is read here because the add may overwrite it.
		xPXOR.RegReg(t.xmm(), mmiX(info.sReg()));
		mmiBinary(xPADDD, info, true);
		xPXOR.RegReg(u.xmm(), d);
		xPCMPGTD.RegReg(t.xmm(), u.xmm()); // S above the sum: a carry
		xPOR.RegReg(d, t.xmm());
		mmiDone();
	}

	// The mask keeps the difference only where S is above T as unsigned, so 3 - 5 gives 0. Equal
	// words are masked too, but their difference is 0 anyway.
	void recPSUBUW()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(TwoOperands);
		MmiTempXmm t(info), u(info, {t.reg()});
		SignBits(t.xmm());
		mmiCopy(u.reg(), t.reg());
		xPXOR.RegReg(t.xmm(), mmiX(info.sReg()));
		xPXOR.RegReg(u.xmm(), mmiX(info.tReg()));
		xPCMPGTD.RegReg(t.xmm(), u.xmm()); // S above T
		// u is given back first because mmiBinary needs a temporary of its own when rd has rt's
		// register and rs another.
		u.Release();
		mmiBinary(xPSUBD, info, false);
		xPAND.RegReg(mmiX(info.dReg()), t.xmm());
		mmiDone();
	}

	// D <- the greater (max) or smaller (min) signed word.
	void MaxMinWords(bool max)
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(TwoOperands);
		if (mmiHasSse41())
		{
			mmiBinary(max ? xPMAXSD : xPMINSD, info, true);
			mmiDone();
			return;
		}
		const int s = info.sReg(), t = info.tReg(), d = info.dReg();
		if (s == t)
		{
			mmiCopy(d, s);
			mmiDone();
			return;
		}
		MmiTempXmm mask(info);
		// The mask is S > T for max and T > S for min. Equal words leave it clear and take T,
		// which is the same value.
		mmiCopy(mask.reg(), max ? s : t);
		xPCMPGTD.RegReg(mask.xmm(), mmiX(max ? t : s)); // where S is taken
		std::optional<MmiTempXmm> saved;
		int other = t;
		if (d == t)
		{
			// Copying S into D would destroy T, which the PANDN below still needs.
			saved.emplace(info, std::initializer_list<int>{mask.reg()});
			mmiCopy(saved->reg(), t);
			other = saved->reg();
		}
		mmiCopy(d, s);
		xPAND.RegReg(mmiX(d), mask.xmm());
		xPANDN.RegReg(mask.xmm(), mmiX(other));
		xPOR.RegReg(mmiX(d), mask.xmm());
		mmiDone();
	}

	void recPMAXW() { MaxMinWords(true); }
	void recPMINW() { MaxMinWords(false); }

	// |T| per lane, the most negative value giving the most positive.
	void AbsLanes(bool words)
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(RtOnly);
		const xRegXmm d = mmiX(info.dReg()), tr = mmiX(info.tReg());
		MmiTempXmm t(info);
		const xSimdOpcode& compare = words ? xPCMPEQD : xPCMPEQW;
		compare.RegReg(t.xmm(), t.xmm());
		(words ? xPSLL.D : xPSLL.W).XmmImm(t.xmm(), words ? 31 : 15);
		// This must come before D is written, since D may be T's register.
		compare.RegReg(t.xmm(), tr); // lanes holding the minimum
		if (mmiHasSsse3())
			(words ? xPABSD : xPABSW).RegReg(d, tr);
		else
		{
			// Without SSSE3, u is 0 or -1 by sign, and (T XOR u) - u negates the negative lanes:
			// -5 becomes 4, then 5.
			MmiTempXmm u(info, {t.reg()});
			mmiCopy(u.reg(), info.tReg());
			mmiCopy(info.dReg(), info.tReg());
			(words ? xPSRA.D : xPSRA.W).XmmImm(u.xmm(), words ? 31 : 15);
			xPXOR.RegReg(d, u.xmm());
			(words ? xPSUBD : xPSUBW).RegReg(d, u.xmm());
		}
		// The minimum has no positive counterpart and comes through unchanged, so XOR with its
		// all-ones mask turns 0x8000 into 0x7FFF.
		xPXOR.RegReg(d, t.xmm());
		mmiDone();
	}

	void recPABSW() { AbsLanes(true); }
	void recPABSH() { AbsLanes(false); }

	// Halfwords 0-3: S - T; 4-7: S + T.
	void recPADSBH()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(TwoOperands);
		const xRegXmm d = mmiX(info.dReg());
		if (info.sReg() == info.tReg())
		{
			// With one shared register S - T is 0 and S + T is S doubled, so one add is enough.
			// The two byte shifts clear halfwords 0-3.
			mmiCopy(info.dReg(), info.sReg());
			xPADDW.RegReg(d, d);
			xPSRL.DqImm(d, 8);
			xPSLL.DqImm(d, 8);
			mmiDone();
			return;
		}
		MmiTempXmm sum(info);
		// The sums are built before mmiBinary writes D, which may be the register of S or T.
		mmiCopy(sum.reg(), info.tReg());
		xPADDW.RegReg(sum.xmm(), mmiX(info.sReg()));
		mmiBinary(xPSUBW, info, false);
		xPSRL.DqImm(sum.xmm(), 8);
		xMOVHPS.RegReg(d, sum.xmm()); // MOVLHPS: the sums' high half on top
		mmiDone();
	}

	// D <- S OR T; with r0 on one side only the other is read.
	void recPOR()
	{
		if (EeField::Rd() == 0)
			return;
		if (EeField::Rs() == 0 || EeField::Rt() == 0)
		{
			const bool rsZero = EeField::Rs() == 0;
			const MmiOpInfo info = recMmiOp(rsZero ? RtOnly : RsOnly);
			mmiCopy(info.dReg(), rsZero ? info.tReg() : info.sReg());
		}
		else
			mmiBinary(xPOR, recMmiOp(TwoOperands), true);
		mmiDone();
	}

	// NOR is an OR followed by inversion. With r0 on one side the OR shrinks to a copy of the
	// other.
	void recPNOR()
	{
		if (EeField::Rd() == 0)
			return;
		MmiOpInfo info;
		if (EeField::Rs() == 0 || EeField::Rt() == 0)
		{
			const bool rsZero = EeField::Rs() == 0;
			info = recMmiOp(rsZero ? RtOnly : RsOnly);
			const int other = rsZero ? info.tReg() : info.sReg();
			mmiCopy(info.dReg(), other);
		}
		else
		{
			info = recMmiOp(TwoOperands);
			mmiBinary(xPOR, info, true);
		}
		MmiTempXmm ones(info);
		AllOnes(ones.xmm());
		xPXOR.RegReg(mmiX(info.dReg()), ones.xmm());
		mmiDone();
	}
} // namespace

void recInstallMmiArithTranslations()
{
	// EE words are 32 bits, so PADDW maps to the host's PADDD and PADDH to its PADDW. The flag is
	// false where swapping S and T would change the result.
	recTranslate({
		{EeOp::PADDW, recSingleOp<xPADDD, true>},
		{EeOp::PADDH, recSingleOp<xPADDW, true>},
		{EeOp::PADDB, recSingleOp<xPADDB, true>},
		{EeOp::PADDSH, recSingleOp<xPADDSW, true>},
		{EeOp::PADDSB, recSingleOp<xPADDSB, true>},
		{EeOp::PADDUH, recSingleOp<xPADDUSW, true>},
		{EeOp::PADDUB, recSingleOp<xPADDUSB, true>},
		{EeOp::PSUBW, recSingleOp<xPSUBD, false>},
		{EeOp::PSUBH, recSingleOp<xPSUBW, false>},
		{EeOp::PSUBB, recSingleOp<xPSUBB, false>},
		{EeOp::PSUBSH, recSingleOp<xPSUBSW, false>},
		{EeOp::PSUBSB, recSingleOp<xPSUBSB, false>},
		{EeOp::PSUBUH, recSingleOp<xPSUBUSW, false>},
		{EeOp::PSUBUB, recSingleOp<xPSUBUSB, false>},
		{EeOp::PCGTW, recSingleOp<xPCMPGTD, false>},
		{EeOp::PCGTH, recSingleOp<xPCMPGTW, false>},
		{EeOp::PCGTB, recSingleOp<xPCMPGTB, false>},
		{EeOp::PCEQW, recSingleOp<xPCMPEQD, true>},
		{EeOp::PCEQH, recSingleOp<xPCMPEQW, true>},
		{EeOp::PCEQB, recSingleOp<xPCMPEQB, true>},
		{EeOp::PMAXH, recSingleOp<xPMAXSW, true>},
		{EeOp::PMINH, recSingleOp<xPMINSW, true>},
		{EeOp::PAND, recSingleOp<xPAND, true>},
		{EeOp::PXOR, recSingleOp<xPXOR, true>},
		{EeOp::PADDSW, recPADDSW},
		{EeOp::PSUBSW, recPSUBSW},
		{EeOp::PADDUW, recPADDUW},
		{EeOp::PSUBUW, recPSUBUW},
		{EeOp::PMAXW, recPMAXW},
		{EeOp::PMINW, recPMINW},
		{EeOp::PABSW, recPABSW},
		{EeOp::PABSH, recPABSH},
		{EeOp::PADSBH, recPADSBH},
		{EeOp::POR, recPOR},
		{EeOp::PNOR, recPNOR},
	});
}
