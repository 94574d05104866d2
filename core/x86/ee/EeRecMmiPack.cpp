// MMI rearrangements: extend/interleave, pack, copy, exchange, reverse and
// rotate; the 1:5:5:5 pixel conversions; PLZCW; QFSRV.

#include "x86/ee/EeRecMmi.h"

#include "x86/ee/EeRecTranslations.h"

#include "ee/R5900Fields.h"

#include <optional>

namespace
{
	const uint32_t TwoOperands = RECOP_WRITES_RD | RECOP_READS_RS | RECOP_READS_RT;
	const uint32_t RtOnly = RECOP_WRITES_RD | RECOP_READS_RT;
	const uint32_t RsOnly = RECOP_WRITES_RD | RECOP_READS_RS;

	// 128-bit scratch of QFSRV: rt, then rs.
	alignas(16) uint8_t qfsrvScratch[32];

	const xSimdOpcode MovqXmm(0xF3, 0x7E); // MOVQ xmm, xmm: the low 64 bits, the rest cleared
	const xSimdOpcode MovdFromXmm(0x66, 0x7E);
	const xSimdOpcode MovdFromMmx(0x00, 0x7E);

	// D <- T's and S's lanes interleaved, T first; with rs = r0 the S lanes are 0.
	template <const xSimdOpcode& Unpack, uint8_t Bits>
	void recInterleave()
	{
		if (EeField::Rd() == 0)
			return;
		if (EeField::Rs() == 0)
		{
			const MmiOpInfo info = recMmiOp(RtOnly);
			const xRegXmm d = mmiX(info.dReg());
			Unpack.RegReg(d, mmiX(info.tReg())); // T lanes in the upper halves
			const xSimdShiftOp& shift = Bits == 8 ? xPSRL.W : Bits == 16 ? xPSRL.D
																		 : xPSRL.Q;
			shift.XmmImm(d, Bits);
			mmiDone();
			return;
		}
		const MmiOpInfo info = recMmiOp(TwoOperands);
		int s = info.sReg();
		std::optional<MmiTempXmm> saved;
		if (info.dReg() == s && s != info.tReg())
		{
			saved.emplace(info);
			mmiCopy(saved->reg(), s);
			s = saved->reg();
		}
		mmiCopy(info.dReg(), info.tReg());
		Unpack.RegReg(mmiX(info.dReg()), mmiX(s));
		mmiDone();
	}

	void recPPACW()
	{
		if (EeField::Rd() == 0)
			return;
		if (EeField::Rs() == 0)
		{
			const MmiOpInfo info = recMmiOp(RtOnly);
			const xRegXmm d = mmiX(info.dReg());
			xPSHUFD.RegRegImm(d, mmiX(info.tReg()), 0x88);
			xPSRL.DqImm(d, 8);
			mmiDone();
			return;
		}
		const MmiOpInfo info = recMmiOp(TwoOperands);
		MmiTempXmm t(info);
		xPSHUFD.RegRegImm(t.xmm(), mmiX(info.tReg()), 0x88);
		xPSHUFD.RegRegImm(mmiX(info.dReg()), mmiX(info.sReg()), 0x88);
		xPUNPCKLQDQ.RegReg(t.xmm(), mmiX(info.dReg()));
		t.BecomeRd(info.dReg());
		mmiDone();
	}

	// Halfwords 0, 2 | 4, 6 of x in its words 0 and 1 (from src).
	void EvenHalfwordsLow(const xRegXmm& x, const xRegXmm& src)
	{
		xPSHUFLW.RegRegImm(x, src, 0x88);
		xPSHUFHW.RegRegImm(x, x, 0x88);
	}

	void recPPACH()
	{
		if (EeField::Rd() == 0)
			return;
		if (EeField::Rs() == 0)
		{
			const MmiOpInfo info = recMmiOp(RtOnly);
			const xRegXmm d = mmiX(info.dReg());
			EvenHalfwordsLow(d, mmiX(info.tReg()));
			xPSLL.DqImm(d, 4);
			xPSRL.DqImm(d, 8);
			mmiDone();
			return;
		}
		const MmiOpInfo info = recMmiOp(TwoOperands);
		const xRegXmm d = mmiX(info.dReg());
		MmiTempXmm t(info);
		EvenHalfwordsLow(t.xmm(), mmiX(info.sReg()));
		EvenHalfwordsLow(d, mmiX(info.tReg()));
		xPSRL.DqImm(t.xmm(), 4);
		xPSRL.DqImm(d, 4);
		xPUNPCKLQDQ.RegReg(d, t.xmm());
		mmiDone();
	}

	void recPPACB()
	{
		if (EeField::Rd() == 0)
			return;
		const bool rsZero = EeField::Rs() == 0;
		const MmiOpInfo info = recMmiOp(rsZero ? RtOnly : TwoOperands);
		const xRegXmm d = mmiX(info.dReg());
		MmiTempXmm t(info);
		if (rsZero)
			xPXOR.RegReg(t.xmm(), t.xmm());
		else
			mmiCopy(t.reg(), info.sReg());
		mmiCopy(info.dReg(), info.tReg());
		xPSLL.W.XmmImm(t.xmm(), 8);
		xPSLL.W.XmmImm(d, 8);
		xPSRL.W.XmmImm(t.xmm(), 8);
		xPSRL.W.XmmImm(d, 8);
		xPACKUSWB.RegReg(d, t.xmm());
		mmiDone();
	}

	// {T.h0, S.h4, T.h1, S.h5, T.h2, S.h6, T.h3, S.h7}
	void recPINTH()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(TwoOperands);
		const int s = info.sReg(), t = info.tReg(), d = info.dReg();
		if (d == s)
		{
			MmiTempXmm high(info);
			xMOVLPS.RegReg(high.xmm(), mmiX(s)); // MOVHLPS: S's high half
			MovqXmm.RegReg(mmiX(d), mmiX(t));
			xPUNPCKLWD.RegReg(mmiX(d), high.xmm());
		}
		else
		{
			xMOVHPS.RegReg(mmiX(d), mmiX(t)); // MOVLHPS: T's low half on top
			xPUNPCKHWD.RegReg(mmiX(d), mmiX(s));
		}
		mmiDone();
	}

	// Each word: S's low halfword above T's.
	void recPINTEH()
	{
		if (EeField::Rd() == 0)
			return;
		if (EeField::Rs() == 0)
		{
			const MmiOpInfo info = recMmiOp(RtOnly);
			mmiCopy(info.dReg(), info.tReg());
			xPAND.RegInd(mmiX(info.dReg()), xMem128::FromPointer(mmiLowHalfwordMask));
		}
		else if (EeField::Rt() == 0)
		{
			const MmiOpInfo info = recMmiOp(RsOnly);
			mmiCopy(info.dReg(), info.sReg());
			xPSLL.D.XmmImm(mmiX(info.dReg()), 16);
		}
		else
		{
			const MmiOpInfo info = recMmiOp(TwoOperands);
			const xRegXmm d = mmiX(info.dReg());
			MmiTempXmm t(info);
			mmiCopy(t.reg(), info.tReg());
			mmiCopy(info.dReg(), info.sReg());
			xPSLL.D.XmmImm(t.xmm(), 16);
			xPSLL.D.XmmImm(d, 16);
			xPSRL.D.XmmImm(t.xmm(), 16);
			xPOR.RegReg(d, t.xmm());
		}
		mmiDone();
	}

	// {T low 64 bits, S low 64 bits}
	void recPCPYLD()
	{
		if (EeField::Rd() == 0)
			return;
		if (EeField::Rs() == 0)
		{
			const MmiOpInfo info = recMmiOp(RtOnly);
			MovqXmm.RegReg(mmiX(info.dReg()), mmiX(info.tReg()));
			mmiDone();
			return;
		}
		const MmiOpInfo info = recMmiOp(TwoOperands);
		const xRegXmm d = mmiX(info.dReg());
		if (info.dReg() == info.sReg() && info.sReg() != info.tReg())
		{
			xPUNPCKLQDQ.RegReg(d, mmiX(info.tReg())); // {S, T}, then swapped
			xPSHUFD.RegRegImm(d, d, 0x4E);
		}
		else
		{
			MovqXmm.RegReg(d, mmiX(info.tReg()));
			xPUNPCKLQDQ.RegReg(d, mmiX(info.sReg()));
		}
		mmiDone();
	}

	// {S high 64 bits, T high 64 bits}
	void recPCPYUD()
	{
		if (EeField::Rd() == 0)
			return;
		if (EeField::Rt() == 0)
		{
			const MmiOpInfo info = recMmiOp(RsOnly);
			const xRegXmm d = mmiX(info.dReg());
			xMOVLPS.RegReg(d, mmiX(info.sReg())); // MOVHLPS
			MovqXmm.RegReg(d, d);
			mmiDone();
			return;
		}
		const MmiOpInfo info = recMmiOp(TwoOperands);
		const xRegXmm d = mmiX(info.dReg());
		if (info.dReg() == info.tReg() && info.sReg() != info.tReg())
		{
			xPUNPCKHQDQ.RegReg(d, mmiX(info.sReg())); // {T, S}, then swapped
			xPSHUFD.RegRegImm(d, d, 0x4E);
		}
		else
		{
			mmiCopy(info.dReg(), info.sReg());
			xPUNPCKHQDQ.RegReg(d, mmiX(info.tReg()));
		}
		mmiDone();
	}

	// One-operand shuffles of rt: PSHUFD, or PSHUFLW then PSHUFHW.
	template <uint8_t Imm, bool Halfwords>
	void recShuffle()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(RtOnly);
		const xRegXmm d = mmiX(info.dReg());
		if (Halfwords)
		{
			xPSHUFLW.RegRegImm(d, mmiX(info.tReg()), Imm);
			xPSHUFHW.RegRegImm(d, d, Imm);
		}
		else
			xPSHUFD.RegRegImm(d, mmiX(info.tReg()), Imm);
		mmiDone();
	}

	// 1:5:5:5 in each word's low halfword to 8:8:8:8.
	void recPEXT5()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(RtOnly);
		const xRegXmm d = mmiX(info.dReg());
		MmiTempXmm t(info), u(info, {t.reg()});
		const xRegXmm tx = t.xmm(), ux = u.xmm();
		mmiCopy(t.reg(), info.tReg());
		mmiCopy(u.reg(), info.tReg());
		xPSLL.D.XmmImm(tx, 22);
		xPSRL.W.XmmImm(ux, 15);
		xPSRL.D.XmmImm(tx, 27);
		xPSLL.D.XmmImm(ux, 20);
		xPOR.RegReg(tx, ux); // G in bits 0-4, A in bit 20
		mmiCopy(u.reg(), info.tReg());
		mmiCopy(info.dReg(), info.tReg());
		xPSLL.D.XmmImm(d, 27);
		xPSLL.D.XmmImm(ux, 17);
		xPSRL.D.XmmImm(d, 27);
		xPSRL.W.XmmImm(ux, 11);
		xPOR.RegReg(d, ux); // R in bits 0-4, B in bits 16-20
		xPSLL.W.XmmImm(d, 3);
		xPSLL.W.XmmImm(tx, 11);
		xPOR.RegReg(d, tx);
		mmiDone();
	}

	// 8:8:8:8 to 1:5:5:5 in each word's low halfword.
	void recPPAC5()
	{
		if (EeField::Rd() == 0)
			return;
		const MmiOpInfo info = recMmiOp(RtOnly);
		const xRegXmm d = mmiX(info.dReg());
		MmiTempXmm t(info), u(info, {t.reg()});
		const xRegXmm tx = t.xmm(), ux = u.xmm();
		mmiCopy(t.reg(), info.tReg());
		mmiCopy(u.reg(), info.tReg());
		xPSLL.D.XmmImm(tx, 8);
		xPSRL.D.XmmImm(ux, 31);
		xPSRL.D.XmmImm(tx, 17);
		xPSLL.D.XmmImm(ux, 15);
		xPOR.RegReg(tx, ux); // B in bits 10-14, A in bit 15
		mmiCopy(u.reg(), info.tReg());
		mmiCopy(info.dReg(), info.tReg());
		xPSLL.D.XmmImm(d, 24);
		xPSRL.D.XmmImm(ux, 11);
		xPSRL.D.XmmImm(d, 27);
		xPSLL.D.XmmImm(ux, 5);
		xPOR.RegReg(d, ux); // R in bits 0-4, G in bits 5-9
		xPCMPEQD.RegReg(ux, ux);
		xPSRL.D.XmmImm(ux, 22); // 0x000003FF
		xPAND.RegReg(d, ux);
		xPANDN.RegReg(ux, tx);
		xPOR.RegReg(d, ux);
		mmiDone();
	}

	// The leading bits equal to the sign bit, the sign bit not counted.
	uint32_t LeadingSignBits(uint32_t word)
	{
		const uint32_t sign = word >> 31;
		uint32_t count = 0;
		for (int bit = 30; bit >= 0 && ((word >> bit) & 1) == sign; --bit)
			++count;
		return count;
	}

	// ECX <- the count of EAX's word, stored to rd's word `word`.
	void EmitLeadingSignBits(int rd, int word)
	{
		xMovRegImm(ECX, 31);
		xTestRegReg(EAX, EAX);
		xWrite8(0x79); // JNS over the NOT
		xWrite8(2);
		xNOT.Reg(EAX);
		xBsrRegReg(EAX, EAX);
		xWrite8(0x74); // JZ to the store (a word of all sign bits counts 31)
		uint8_t* const jz = xWritePtr;
		xWrite8(0);
		xSUB.RegReg(ECX, EAX);
		xDEC.Reg(ECX);
		*jz = uint8_t(xWritePtr - jz - 1);
		xMovIndReg(xMem32::FromPointer(&cpuRegs.GPR[rd].UL[word]), ECX);
	}

	// rd's low two words from rs's: it leaves rd's upper 64 bits as they are.
	void recPLZCW()
	{
		const int rd = int(EeField::Rd()), rs = int(EeField::Rs());
		if (rd == 0)
			return;
		if (recIsConst(rs))
		{
			const uint64_t value = uint64_t(LeadingSignBits(recConstHi(rs))) << 32 | LeadingSignBits(recConstLo(rs));
			mmiSetRdConst(rd, value);
			return;
		}
		recClearConstBit(rd);
		const int xmm = checkXMMreg(XMMTYPE_GPRREG, rs, MODE_READ);
		const int mmx = xmm < 0 ? checkMMXreg(MMX_GPR + rs, MODE_READ) : -1;
		if (xmm >= 0)
		{
			MovdFromXmm.RegReg(mmiX(xmm), EAX);
			xPSHUFD.RegRegImm(mmiX(xmm), mmiX(xmm), 0xE1);
			MovdFromXmm.RegReg(mmiX(xmm), EDX);
			xPSHUFD.RegRegImm(mmiX(xmm), mmiX(xmm), 0xE1);
		}
		else if (mmx >= 0)
		{
			setMmxUsed();
			MovdFromMmx.RegReg(xRegMmx(mmx), EAX);
			xPshufwSwapHalves(xRegMmx(mmx), xRegMmx(mmx));
			MovdFromMmx.RegReg(xRegMmx(mmx), EDX);
			xPshufwSwapHalves(xRegMmx(mmx), xRegMmx(mmx));
		}
		else
		{
			xMovRegInd(EAX, recGprLo(rs));
			xMovRegInd(EDX, recGprHi(rs));
		}
		deleteGPRtoXMMreg(rd, 0);
		deleteMMXreg(MMX_GPR + rd, 2);
		EmitLeadingSignBits(rd, 0);
		xMovRegReg(EAX, EDX);
		EmitLeadingSignBits(rd, 1);
		clearNeededXMMregs();
		clearNeededMMXregs();
	}

	// rd <- 128 bits from byte sa of rs:rt. sa is masked to 0-15: a larger
	// value (from a savestate) must not move the read outside the pair.
	void recQFSRV()
	{
		const int rd = int(EeField::Rd()), rs = int(EeField::Rs()), rt = int(EeField::Rt());
		if (rd == 0)
			return;
		if (rs == rt + 1)
		{
			// The pair lies in the register file as it is, rt first.
			recFlushGprToMemory(rs);
			recFlushGprToMemory(rt);
			const MmiOpInfo info = recMmiOp(RECOP_WRITES_RD);
			xMovRegInd(EAX, xMem32::FromPointer(&cpuRegs.sa));
			xAND.RegImm(EAX, 15);
			xMOVUPS.RegInd(mmiX(info.dReg()), xMem(EAX + int32_t(uintptr_t(&cpuRegs.GPR[rt]))));
			mmiDone();
			return;
		}
		const MmiOpInfo info = recMmiOp(TwoOperands);
		xMovRegInd(EAX, xMem32::FromPointer(&cpuRegs.sa));
		xAND.RegImm(EAX, 15);
		xMOVAPS.IndReg(xMem128::FromPointer(qfsrvScratch), mmiX(info.tReg()));
		xMOVAPS.IndReg(xMem128::FromPointer(qfsrvScratch + 16), mmiX(info.sReg()));
		xMOVUPS.RegInd(mmiX(info.dReg()), xMem(EAX + int32_t(uintptr_t(qfsrvScratch))));
		mmiDone();
	}
} // namespace

void recInstallMmiPackTranslations()
{
	recTranslate({
		{EeOp::PEXTLW, recInterleave<xPUNPCKLDQ, 32>},
		{EeOp::PEXTLH, recInterleave<xPUNPCKLWD, 16>},
		{EeOp::PEXTLB, recInterleave<xPUNPCKLBW, 8>},
		{EeOp::PEXTUW, recInterleave<xPUNPCKHDQ, 32>},
		{EeOp::PEXTUH, recInterleave<xPUNPCKHWD, 16>},
		{EeOp::PEXTUB, recInterleave<xPUNPCKHBW, 8>},
		{EeOp::PPACW, recPPACW},
		{EeOp::PPACH, recPPACH},
		{EeOp::PPACB, recPPACB},
		{EeOp::PINTH, recPINTH},
		{EeOp::PINTEH, recPINTEH},
		{EeOp::PCPYLD, recPCPYLD},
		{EeOp::PCPYUD, recPCPYUD},
		{EeOp::PCPYH, recShuffle<0x00, true>},
		{EeOp::PEXCH, recShuffle<0xD8, true>},
		{EeOp::PEXEH, recShuffle<0xC6, true>},
		{EeOp::PREVH, recShuffle<0x1B, true>},
		{EeOp::PEXCW, recShuffle<0xD8, false>},
		{EeOp::PEXEW, recShuffle<0xC6, false>},
		{EeOp::PROT3W, recShuffle<0xC9, false>},
		{EeOp::PEXT5, recPEXT5},
		{EeOp::PPAC5, recPPAC5},
		{EeOp::PLZCW, recPLZCW},
		{EeOp::QFSRV, recQFSRV},
	});
}
