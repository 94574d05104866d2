// Multiplies, divides and multiply-adds of both pipelines. Pipeline 0 writes
// bytes 0-7 of HI and LO, pipeline 1 bytes 8-15; every result is a 32-bit
// value sign-extended. Known operands fold into constant stores; the
// divide's special cases (by 0, of 0x80000000 by -1) are tested at run time.

#include "x86/ee/EeRecMultDiv.h"

#include "ee/R5900Fields.h"
#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecRuntime.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"

namespace
{
	using EeField::Sext32;

	int Rs() { return int(EeField::Rs()); }
	int Rt() { return int(EeField::Rt()); }
	int Rd() { return int(EeField::Rd()); }

	const xSimdOpcode MovqStoreXmm(0x66, 0xD6); // MOVQ m64, xmm

	// The pipeline's low and high words of HI or LO.
	xMem32 HiLoWord(int gpr, int pipeline, int word)
	{
		const EeReg128& reg = gpr == REC_GPR_HI ? cpuRegs.HI : cpuRegs.LO;
		return xMem32::FromPointer(&reg.UL[2 * pipeline + word]);
	}

	bool Live(int gpr, int pipeline)
	{
		return (recUsageGpr(gpr) & (pipeline ? EEINST_LIVE2 : EEINST_LIVE0)) != 0;
	}

	int XmmOf(int gpr)
	{
		for (int i = 0; i < RegTableSize; ++i)
			if (xmmRegTable[i].inuse && xmmRegTable[i].type == XMMTYPE_GPRREG && xmmRegTable[i].reg == gpr)
				return i;
		return -1;
	}

	// HI or LO about to be stored in memory: the half the pipeline does not
	// write goes home from its XMM copy, which is released.
	void ReleaseCachedHiLo(int gpr, int pipeline)
	{
		const int x = XmmOf(gpr);
		if (x < 0)
			return;
		const xMem32 other = HiLoWord(gpr, 1 - pipeline, 0);
		if (pipeline == 0)
			xMOVHPS.IndReg(other, xRegXmm(x));
		else
			MovqStoreXmm.RegInd(xRegXmm(x), other);
		xmmRegTable[x].inuse = 0;
	}

	struct HiLoPair
	{
		uint32_t low, high; // LO and HI
	};

	HiLoPair Product(bool isSigned, uint32_t a, uint32_t b)
	{
		const uint64_t p = isSigned ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) : uint64_t(a) * b;
		return {uint32_t(p), uint32_t(p >> 32)};
	}

	HiLoPair Division(bool isSigned, uint32_t n, uint32_t d)
	{
		if (!isSigned)
			return d == 0 ? HiLoPair{0xFFFFFFFF, n} : HiLoPair{n / d, n % d};
		if (n == 0x80000000 && d == 0xFFFFFFFF)
			return {0x80000000, 0};
		if (d == 0)
			return {int32_t(n) < 0 ? 1u : 0xFFFFFFFF, n};
		return {uint32_t(int32_t(n) / int32_t(d)), uint32_t(int32_t(n) % int32_t(d))};
	}

	// The operand that goes into EAX and the one the instruction reads from
	// memory: by mode 0 rs and rt, 1 rs's constant and rt, 2 rt's constant and rs.
	void LoadFirstOperand(int mode)
	{
		if (mode == 0)
			xMovRegInd(EAX, recGprLo(Rs()));
		else
			xMovRegImm(EAX, int32_t(recConstLo(mode == 1 ? Rs() : Rt())));
	}

	xMem32 SecondOperand(int mode)
	{
		return recGprLo(mode == 2 ? Rs() : Rt());
	}

	// ---- MULT, MULTU and their pipeline-1 forms ----
	template <int pipeline, bool isSigned>
	void MultFold()
	{
		const HiLoPair q = Product(isSigned, recConstLo(Rs()), recConstLo(Rt()));
		recEmitHiLoConstants(pipeline, Rd() != 0, q.low, q.high);
	}
	template <int pipeline, bool isSigned, int mode>
	void MultRun(uint32_t)
	{
		recEmitMultiply(pipeline, isSigned, mode);
	}
	template <int pipeline, bool isSigned>
	void CompileMult()
	{
		const uint32_t flags = RECOP_READS_RS | RECOP_READS_RT | (Rd() ? RECOP_WRITES_RD : 0);
		recCompileRegOp(MultFold<pipeline, isSigned>, MultRun<pipeline, isSigned, 1>, MultRun<pipeline, isSigned, 2>,
			MultRun<pipeline, isSigned, 0>, flags);
	}

	// ---- DIV, DIVU and their pipeline-1 forms ----
	template <int pipeline, bool isSigned>
	void DivFold()
	{
		const HiLoPair q = Division(isSigned, recConstLo(Rs()), recConstLo(Rt()));
		recEmitHiLoConstants(pipeline, false, q.low, q.high);
	}
	template <int pipeline, bool isSigned, int mode>
	void DivRun(uint32_t)
	{
		recEmitDivide(pipeline, isSigned, mode);
	}
	template <int pipeline, bool isSigned>
	void CompileDiv()
	{
		// The pipeline-0 forms name HI and LO as written; the template acts on neither.
		const uint32_t flags = RECOP_READS_RS | RECOP_READS_RT | (pipeline ? 0 : RECOP_WRITES_LO | RECOP_WRITES_HI);
		recCompileRegOp(DivFold<pipeline, isSigned>, DivRun<pipeline, isSigned, 1>, DivRun<pipeline, isSigned, 2>,
			DivRun<pipeline, isSigned, 0>, flags);
	}

	// ---- MADD, MADDU and their pipeline-1 forms: HI:LO += rs * rt ----
	template <int pipeline, bool isSigned>
	void CompileMadd()
	{
		const int rs = Rs(), rt = Rt(), rd = Rd();
		const bool rsKnown = recIsConst(rs), rtKnown = recIsConst(rt);
		const uint32_t a = recConstLo(rs), b = recConstLo(rt);
		// The sources go home before rd's copies are dropped (rd may be one of them).
		if (!(rsKnown && rtKnown))
			for (int src : {rs, rt})
			{
				deleteGPRtoXMMreg(src, 1);
				deleteMMXreg(MMX_GPR + src, 1);
			}
		for (int hiLo : {REC_GPR_LO, REC_GPR_HI})
		{
			deleteGPRtoXMMreg(hiLo, 0);
			deleteMMXreg(hiLo, 0);
		}
		if (rd)
			recReleaseGprForStore(rd);

		const xMem32 lo = HiLoWord(REC_GPR_LO, pipeline, 0), lo4 = HiLoWord(REC_GPR_LO, pipeline, 1);
		const xMem32 hi = HiLoWord(REC_GPR_HI, pipeline, 0), hi4 = HiLoWord(REC_GPR_HI, pipeline, 1);
		if (rsKnown && rtKnown)
		{
			const HiLoPair p = Product(isSigned, a, b);
			xMovRegInd(EAX, lo);
			xMovRegInd(ECX, hi);
			xADD.RegImm(EAX, int32_t(p.low));
			xADC.RegImm(ECX, int32_t(p.high));
		}
		else
		{
			const int mode = rsKnown ? 1 : rtKnown ? 2
												   : 0;
			LoadFirstOperand(mode);
			(isSigned ? xIMUL : xMUL).Ind(SecondOperand(mode));
			xMovRegReg(ECX, EDX);
			xADD.RegInd(EAX, lo);
			xADC.RegInd(ECX, hi);
		}
		xWrite8(0x99); // CDQ
		if (rd)
		{
			xMovIndReg(recGprLo(rd), EAX);
			xMovIndReg(recGprHi(rd), EDX);
		}
		xMovIndReg(lo, EAX);
		xMovIndReg(lo4, EDX);
		xMovIndReg(hi, ECX);
		xMovRegReg(EAX, ECX);
		xWrite8(0x99);
		xMovIndReg(hi4, EDX);
	}
} // namespace

void recEmitHiLoConstants(int pipeline, bool writeRd, uint32_t low, uint32_t high)
{
	const struct
	{
		int gpr;
		uint32_t value;
	} results[] = {{REC_GPR_LO, low}, {REC_GPR_HI, high}};
	for (const auto& r : results)
	{
		if (!Live(r.gpr, pipeline))
			continue;
		const uint64_t value = Sext32(r.value);
		const int x = XmmOf(r.gpr);
		if (x >= 0)
		{
			const xMem constant = xMem::FromPointer(eeRecConst64(uint32_t(value >> 32), uint32_t(value)));
			if (pipeline == 0)
				xMOVLPS.RegInd(xRegXmm(x), constant);
			else
				xMOVHPS.RegInd(xRegXmm(x), constant);
			xmmRegTable[x].mode |= MODE_READ | MODE_WRITE;
			continue;
		}
		xMovIndImm(HiLoWord(r.gpr, pipeline, 0), int32_t(value));
		xMovIndImm(HiLoWord(r.gpr, pipeline, 1), int32_t(value >> 32));
	}
	if (writeRd)
		recConst(Rd()) = Sext32(low);
}

void recEmitHiLoWriteback(int pipeline, bool writeRd)
{
	const bool loLive = Live(REC_GPR_LO, pipeline);
	if (loLive)
	{
		ReleaseCachedHiLo(REC_GPR_LO, pipeline);
		xWrite8(0x99); // CDQ
		xMovIndReg(HiLoWord(REC_GPR_LO, pipeline, 0), EAX);
		xMovIndReg(HiLoWord(REC_GPR_LO, pipeline, 1), EDX);
	}
	if (writeRd)
	{
		if (!loLive)
			xWrite8(0x99);
		xMovIndReg(recGprLo(Rd()), EAX);
		xMovIndReg(recGprHi(Rd()), EDX);
	}
	if (Live(REC_GPR_HI, pipeline))
	{
		ReleaseCachedHiLo(REC_GPR_HI, pipeline);
		xMovIndReg(HiLoWord(REC_GPR_HI, pipeline, 0), ECX);
		xSAR.RegImm(ECX, 31);
		xMovIndReg(HiLoWord(REC_GPR_HI, pipeline, 1), ECX);
	}
}

void recEmitMultiply(int pipeline, bool isSigned, int mode)
{
	LoadFirstOperand(mode);
	(isSigned ? xIMUL : xMUL).Ind(SecondOperand(mode));
	if (Live(REC_GPR_HI, pipeline))
		xMovRegReg(ECX, EDX);
	recEmitHiLoWriteback(pipeline, Rd() != 0);
}

void recEmitDivide(int pipeline, bool isSigned, int mode)
{
	if (mode == 2)
		xMovRegImm(ECX, int32_t(recConstLo(Rt())));
	else
		xMovRegInd(ECX, recGprLo(Rt()));
	if (mode == 1)
		xMovRegImm(EAX, int32_t(recConstLo(Rs())));
	else
		xMovRegInd(EAX, recGprLo(Rs()));

	if (isSigned)
	{
		xCmpRegImm(EAX, int32_t(0x80000000));
		const xFwdJump notMin(1, Cond_NE);
		xCmpRegImm(ECX, -1);
		const xFwdJump notMinusOne(1, Cond_NE);
		xXOR.RegReg(EDX, EDX); // 0x80000000 / -1: the quotient stays, no remainder
		const xFwdJump doneMin(1);
		notMin.SetTarget(1);
		notMinusOne.SetTarget(1);
		xCmpRegImm(ECX, 0);
		const xFwdJump divide(1, Cond_NE);
		// By 0: the remainder is the dividend, the quotient 1 for a negative one, else -1.
		xMovRegReg(EDX, EAX);
		xSAR.RegImm(EAX, 31);
		xSHL.RegImm(EAX, 1);
		xNOT.Reg(EAX);
		const xFwdJump doneZero(1);
		divide.SetTarget(1);
		xWrite8(0x99); // CDQ
		xIDIV.Reg(ECX);
		doneMin.SetTarget(1);
		doneZero.SetTarget(1);
	}
	else
	{
		xCmpRegImm(ECX, 0);
		const xFwdJump divide(1, Cond_NE);
		xMovRegReg(EDX, EAX);
		xMovRegImm(EAX, -1);
		const xFwdJump done(1);
		divide.SetTarget(1);
		xXOR.RegReg(EDX, EDX);
		xDIV.Reg(ECX);
		done.SetTarget(1);
	}
	if (Live(REC_GPR_HI, pipeline))
		xMovRegReg(ECX, EDX);
	recEmitHiLoWriteback(pipeline, false);
}

void recMULT() { CompileMult<0, true>(); }
void recMULTU() { CompileMult<0, false>(); }
void recMULT1() { CompileMult<1, true>(); }
void recMULTU1() { CompileMult<1, false>(); }
void recDIV() { CompileDiv<0, true>(); }
void recDIVU() { CompileDiv<0, false>(); }
void recDIV1() { CompileDiv<1, true>(); }
void recDIVU1() { CompileDiv<1, false>(); }
void recMADD() { CompileMadd<0, true>(); }
void recMADDU() { CompileMadd<0, false>(); }
void recMADD1() { CompileMadd<1, true>(); }
void recMADDU1() { CompileMadd<1, false>(); }

void recInstallMultDivTranslations()
{
	recTranslate({
		{EeOp::MULT, recMULT},
		{EeOp::MULTU, recMULTU},
		{EeOp::DIV, recDIV},
		{EeOp::DIVU, recDIVU},
		{EeOp::MADD, recMADD},
		{EeOp::MADDU, recMADDU},
		{EeOp::MULT1, recMULT1},
		{EeOp::MULTU1, recMULTU1},
		{EeOp::DIV1, recDIV1},
		{EeOp::DIVU1, recDIVU1},
		{EeOp::MADD1, recMADD1},
		{EeOp::MADDU1, recMADDU1},
	});
}
