// The FDIV (Q) and EFU (P) ops: their analysis and emission. FDIV results are
// exact SSE divisions and roots with the VU's flag rules; EFU results are
// single-precision series through the clamped arithmetic. Q and P live in
// XMM7: lane 0 Q instance 0, 1 Q instance 1, 2 P instance 0, 3 P instance 1.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErClamp.h"
#include "x86/zaveder/ZavedErFields.h"

#include "settings/Config.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"

using namespace ZavedErField;

namespace
{
	// DIV, SQRT, RSQRT: lanes fsf of Fs and ftf of Ft; a new Q result.
	void analyzeFdiv(ZavedErState& state, bool readsFs, uint8_t latency)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		if (readsFs)
			dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), laneMask(fsf(word)));
		dOV_AnalyzeVfRead(state, pair.lowerRead[1], ft(word), laneMask(ftf(word)));
		dOV_AnalyzeQStall(state);
		state.compileState.pairLatencies.qLatency = latency;
	}

	// The EFU ops read Fs in the lanes of the mask or in lane fsf; a new P result.
	enum EfuOperand
	{
		EfuMaskLanes,
		EfuOneLane,
	};

	void analyzeEfu(ZavedErState& state, EfuOperand operand, uint8_t latency)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		const int lanes = operand == EfuMaskLanes ? dest(word) : laneMask(fsf(word));
		dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), lanes);
		dOV_AnalyzePStall(state);
		state.compileState.pairLatencies.pLatency = latency;
	}
} // namespace

namespace
{
	const ZavedErConstants& k = zavedErConstants;
	const xRegXmm None(-1);
	const xSimdOpcode movmskps(0x00, 0x50);

	// The EFU's series constants, each in four lanes.
	struct alignas(16) EfuConstants
	{
		uint32_t quarterPi[4];
		uint32_t arctan[8][4];   // T1-T8
		uint32_t sine[4][4];     // S2-S5
		uint32_t exponent[6][4]; // E1-E6
	};
// A brace initialiser as a macro body, kept as written.
// clang-format off
#define KV_FOUR(v) {v, v, v, v}
	// clang-format on
	const EfuConstants efu = {
		KV_FOUR(0x3F490FDB),
		{KV_FOUR(0x3F7FFFF5), KV_FOUR(0xBEAAA61C), KV_FOUR(0x3E4C40A6), KV_FOUR(0xBE0E6C63), KV_FOUR(0x3DC577DF),
			KV_FOUR(0xBD6501C4), KV_FOUR(0x3CB31652), KV_FOUR(0xBB84D7E7)},
		{KV_FOUR(0xBE2AAAA4), KV_FOUR(0x3C08873E), KV_FOUR(0xB94FB21F), KV_FOUR(0x362E9C14)},
		{KV_FOUR(0x3E7FFFA8), KV_FOUR(0x3D0007F4), KV_FOUR(0x3B29D3FF), KV_FOUR(0x3933E553), KV_FOUR(0x36B63510),
			KV_FOUR(0x353961AC)},
	};
#undef KV_FOUR

	constexpr int32_t DivInvalid = 0x1040000;
	constexpr int32_t DivByZero = 0x2080000;

	bool hasSse41()
	{
		return HostCpuCaps.Has(CpuFeature_SSE41);
	}

	MicroRegAllocator& alloc(ZavedErState& state)
	{
		return *state.regAlloc;
	}

	// A copy of one lane of VF[reg] in lane x, never written back.
	xRegXmm laneCopy(ZavedErState& state, int reg, int lane)
	{
		return alloc(state).Acquire(reg, 0, laneMask(lane), true);
	}

	void setDivStatus(ZavedErState& state, int32_t bits)
	{
		xMovIndImm(xMem32::FromPointer(&state.divStatusBits), bits);
	}

	// Sets the host zero flag exactly when lane x of r is not zero (-0
	// counts as zero, a NaN does not); the caller follows with a JZ.
	void emitZeroLaneCompare(const xRegXmm& z, const xRegXmm& r)
	{
		xXORPS.RegReg(z, z);
		xCmpeqssRegReg(z, r);
		if (hasSse41())
			xPTEST.RegReg(z, z);
		else
		{
			movmskps.RegReg(EAX, z);
			xTestRegImm(EAX, 1);
		}
	}

	// divStatusBits: the invalid bits when lane x of t is negative (its sign
	// bit), else 0.
	void emitInvalidIfNegative(ZavedErState& state, const xRegXmm& t)
	{
		setDivStatus(state, 0);
		movmskps.RegReg(EAX, t);
		xTestRegImm(EAX, 1);
		xFwdJump positive(1, Cond_E);
		setDivStatus(state, DivInvalid);
		positive.SetTarget(1);
	}

	// Lane x of r into the Q instance the pair writes.
	void writeQ(ZavedErState& state, const xRegXmm& r)
	{
		if (dOV_CurrentPair(state).qWriteInstance & 1)
		{
			if (hasSse41())
				xINSERTPS.RegRegImm(XMM7, r, 0x10);
			else
			{
				xPSHUFD.RegRegImm(XMM7, XMM7, 0xE1);
				xMOVSS.RegReg(XMM7, r);
				xPSHUFD.RegRegImm(XMM7, XMM7, 0xE1);
			}
		}
		else
			xMOVSS.RegReg(XMM7, r);
	}

	// ±Fmax in s: the sign already in s's sign bit.
	void signedMax(const xRegXmm& s)
	{
		xANDPS.RegInd(s, dOV_Constant(k.signMask));
		xORPS.RegInd(s, dOV_Constant(k.positiveMax));
	}

	// After a zero divisor: invalid when the dividend s is zero too (tested
	// through z), a division by zero otherwise.
	void setZeroDivisorStatus(ZavedErState& state, const xRegXmm& z, const xRegXmm& s)
	{
		emitZeroLaneCompare(z, s);
		xFwdJump sNotZero(1, Cond_E);
		setDivStatus(state, DivInvalid);
		xFwdJump done(1);
		sNotZero.SetTarget(1);
		setDivStatus(state, DivByZero);
		done.SetTarget(1);
	}

	// Q = Fs.fsf / Ft.ftf; 0 / 0 is invalid, x / 0 a division by zero, both
	// give ±Fmax with the sign of Fs XOR Ft.
	void emitDiv(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		MicroRegAllocator& a = alloc(state);
		const xRegXmm s = laneCopy(state, fs(word), fsf(word));
		const xRegXmm t = ftf(word) == 0 && !EmuConfig.Cpu.Recompiler.vuExtraOverflow ? a.Acquire(ft(word))
																					  : laneCopy(state, ft(word), ftf(word));
		{
			OptionalTempXmm z(state, None);
			emitZeroLaneCompare(z.reg, t);
			xFwdJump tNotZero(4, Cond_E);
			setZeroDivisorStatus(state, z.reg, s);
			xXORPS.RegReg(s, t);
			signedMax(s);
			xFwdJump done(4);
			tNotZero.SetTarget(4);
			setDivStatus(state, 0);
			clampedDivSS(state, s, t, z.reg, None);
			clampOverflow(s, 8, true);
			done.SetTarget(4);
		}
		writeQ(state, s);
		a.clearNeeded(t);
		a.clearNeeded(s);
	}

	// Q = sqrt(|Ft.ftf|); a negative input is invalid.
	void emitSqrt(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		const xRegXmm t = laneCopy(state, ft(word), ftf(word));
		emitInvalidIfNegative(state, t);
		xANDPS.RegInd(t, dOV_Constant(k.absMask));
		if (EmuConfig.Cpu.Recompiler.vuOverflow)
			xMINSS.RegInd(t, dOV_Constant(k.positiveMax));
		xSQRTSS.RegReg(t, t);
		writeQ(state, t);
		alloc(state).clearNeeded(t);
	}

	// Q = Fs.fsf / sqrt(|Ft.ftf|); a zero root gives ±Fmax with the sign of
	// Fs, invalid for 0 / 0, a division by zero otherwise.
	void emitRsqrt(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		MicroRegAllocator& a = alloc(state);
		const xRegXmm s = laneCopy(state, fs(word), fsf(word));
		const xRegXmm t = laneCopy(state, ft(word), ftf(word));
		{
			OptionalTempXmm z(state, None);
			emitInvalidIfNegative(state, t);
			xANDPS.RegInd(t, dOV_Constant(k.absMask));
			xSQRTSS.RegReg(t, t);
			emitZeroLaneCompare(z.reg, t);
			xFwdJump tNotZero(4, Cond_E);
			setZeroDivisorStatus(state, z.reg, s);
			signedMax(s);
			xFwdJump done(4);
			tNotZero.SetTarget(4);
			clampedDivSS(state, s, t, z.reg, None);
			clampOverflow(s, 8, true);
			done.SetTarget(4);
		}
		writeQ(state, s);
		a.clearNeeded(t);
		a.clearNeeded(s);
	}
} // namespace

namespace
{
	// Between the two swaps, lane x of XMM7 is the P instance the pair writes.
	const xRegXmm& P = XMM7;

	// The P swap: lanes 0 and 3 (instance 1) or 0 and 2 (instance 0).
	void swapP(ZavedErState& state)
	{
		xPSHUFD.RegRegImm(XMM7, XMM7, (dOV_CurrentPair(state).pWriteInstance & 1) ? 0x27 : 0xC6);
	}

	void mulSS(ZavedErState& state, const xRegXmm& d, const xRegXmm& s) { clampedMulSS(state, d, s, None, None); }
	void addSS(ZavedErState& state, const xRegXmm& d, const xRegXmm& s) { clampedAddSS(state, d, s, None, None); }
	void subSS(ZavedErState& state, const xRegXmm& d, const xRegXmm& s) { clampedSubSS(state, d, s, None, None); }
	void divSS(ZavedErState& state, const xRegXmm& d, const xRegXmm& s) { clampedDivSS(state, d, s, None, None); }

	// P = 1 / P, through r.
	void reciprocalOfP(ZavedErState& state, const xRegXmm& r)
	{
		xMOVSS.RegInd(r, dOV_Constant(k.one));
		divSS(state, r, P);
		xMOVSS.RegReg(P, r);
	}

	// P = x² + y² + z² of r (r is changed).
	void squaredLengthXyz(ZavedErState& state, const xRegXmm& r)
	{
		if (hasSse41())
		{
			xDPPS.RegRegImm(r, r, 0x71);
			xMOVSS.RegReg(P, r);
			return;
		}
		clampedMulPS(state, r, r, None, None);
		xMOVSS.RegReg(P, r);
		xPSHUFD.RegRegImm(r, r, 0xE1);
		addSS(state, P, r);
		xPSHUFD.RegRegImm(r, r, 0xD2);
		addSS(state, P, r);
	}

	// P = π/4 + Σ Tk·t^(2k−1), k = 1 … 8.
	void arctanPolynomial(ZavedErState& state, const xRegXmm& t)
	{
		OptionalTempXmm a(state, None), b(state, None);
		xMOVSS.RegReg(P, t);
		xMULSS.RegInd(P, dOV_Constant(efu.arctan[0]));
		xMOVAPS.RegReg(b.reg, t);
		for (int i = 1; i < 8; ++i)
		{
			mulSS(state, b.reg, t);
			mulSS(state, b.reg, t);
			xMOVAPS.RegReg(a.reg, b.reg);
			xMULSS.RegInd(a.reg, dOV_Constant(efu.arctan[i]));
			addSS(state, P, a.reg);
		}
		xADDSS.RegInd(P, dOV_Constant(efu.quarterPi));
	}

	// P = x + S2·x³ + S3·x⁵ + S4·x⁷ + S5·x⁹.
	void sine(ZavedErState& state, const xRegXmm& r)
	{
		OptionalTempXmm a(state, None), b(state, None);
		xMOVSS.RegReg(P, r);
		mulSS(state, r, r);
		xMOVAPS.RegReg(a.reg, r);
		mulSS(state, r, P);
		xMOVAPS.RegReg(b.reg, r);
		xMULSS.RegInd(r, dOV_Constant(efu.sine[0]));
		addSS(state, P, r);
		for (int i = 1; i < 4; ++i)
		{
			mulSS(state, b.reg, a.reg);
			const xRegXmm& product = i < 3 ? r : b.reg;
			if (i < 3)
				xMOVAPS.RegReg(r, b.reg);
			xMULSS.RegInd(product, dOV_Constant(efu.sine[i]));
			addSS(state, P, product);
		}
	}

	// P = 1 / (1 + E1·x + E2·x² + … + E6·x⁶)⁴.
	void exponent(ZavedErState& state, const xRegXmm& r)
	{
		OptionalTempXmm a(state, None), b(state, None);
		xMOVSS.RegReg(P, r);
		xMULSS.RegInd(P, dOV_Constant(efu.exponent[0]));
		xADDSS.RegInd(P, dOV_Constant(k.one));
		xMOVAPS.RegReg(a.reg, r);
		mulSS(state, a.reg, r);
		xMOVAPS.RegReg(b.reg, a.reg);
		for (int i = 1; i < 4; ++i)
		{
			xMULSS.RegInd(a.reg, dOV_Constant(efu.exponent[i]));
			addSS(state, P, a.reg);
			mulSS(state, b.reg, r);
			xMOVAPS.RegReg(a.reg, b.reg);
		}
		xMULSS.RegInd(a.reg, dOV_Constant(efu.exponent[4]));
		addSS(state, P, a.reg);
		mulSS(state, b.reg, r);
		xMULSS.RegInd(b.reg, dOV_Constant(efu.exponent[5]));
		addSS(state, P, b.reg);
		mulSS(state, P, P);
		mulSS(state, P, P);
		xMOVSS.RegInd(b.reg, dOV_Constant(k.one));
		divSS(state, b.reg, P);
		xMOVSS.RegReg(P, b.reg);
	}

	enum EfuKind
	{
		EfuEsadd,
		EfuErsadd,
		EfuEleng,
		EfuErleng,
		EfuEsum,
		EfuEsqrt,
		EfuErsqrt,
		EfuErcpr,
		EfuEsin,
		EfuEexp,
		EfuEatan,
		EfuEatanXy,
		EfuEatanXz,
	};

	bool readsOneLane(EfuKind kind)
	{
		return kind >= EfuEsqrt && kind <= EfuEatan;
	}

	// (Fs.second − Fs.x) / (Fs.x + Fs.second), its arctangent plus π/4.
	void arctanOfPair(ZavedErState& state, const xRegXmm& r, uint8_t second)
	{
		OptionalTempXmm u(state, None);
		xPSHUFD.RegRegImm(u.reg, r, second);
		xMOVSS.RegReg(P, u.reg);
		subSS(state, u.reg, r);
		addSS(state, r, P);
		divSS(state, u.reg, r);
		arctanPolynomial(state, u.reg);
	}

	void emitEfu(ZavedErState& state, EfuKind kind)
	{
		const uint32_t word = state.currentWord;
		MicroRegAllocator& a = alloc(state);
		// The multi-lane forms take the whole register.
		const xRegXmm r = readsOneLane(kind) ? laneCopy(state, fs(word), fsf(word)) : a.Acquire(fs(word), 0, 0xF, true);
		swapP(state);
		switch (kind)
		{
			case EfuEsadd: squaredLengthXyz(state, r); break;
			case EfuErsadd:
				squaredLengthXyz(state, r);
				reciprocalOfP(state, r);
				break;
			case EfuEleng:
				squaredLengthXyz(state, r);
				xSQRTSS.RegReg(P, P);
				break;
			case EfuErleng:
				squaredLengthXyz(state, r);
				xSQRTSS.RegReg(P, P);
				reciprocalOfP(state, r);
				break;
			case EfuEsum:
			{
				// (x + w) + (y + z).
				OptionalTempXmm t(state, None);
				xPSHUFD.RegRegImm(t.reg, r, 0x1B);
				clampedAddPS(state, r, t.reg, None, None);
				xPSHUFD.RegRegImm(t.reg, r, 0x01);
				addSS(state, r, t.reg);
				xMOVSS.RegReg(P, r);
				break;
			}
			case EfuEsqrt:
				xANDPS.RegInd(r, dOV_Constant(k.absMask));
				xSQRTSS.RegReg(P, r);
				break;
			case EfuErsqrt:
				xANDPS.RegInd(r, dOV_Constant(k.absMask));
				xSQRTSS.RegReg(P, r);
				reciprocalOfP(state, r);
				break;
			case EfuErcpr:
				xMOVSS.RegReg(P, r);
				reciprocalOfP(state, r);
				break;
			case EfuEsin: sine(state, r); break;
			case EfuEexp: exponent(state, r); break;
			case EfuEatan:
				// t = (x − 1) / (x + 1).
				xMOVSS.RegReg(P, r);
				xSUBSS.RegInd(r, dOV_Constant(k.one));
				xADDSS.RegInd(P, dOV_Constant(k.one));
				divSS(state, r, P);
				arctanPolynomial(state, r);
				break;
			case EfuEatanXy: arctanOfPair(state, r, 0x01); break;
			case EfuEatanXz: arctanOfPair(state, r, 0x02); break;
		}
		// No infinity or NaN of the operand stays in P (MFP would take it
		// into a VF register).
		clampOverflow(P, 8, true);
		swapP(state);
		a.clearNeeded(r);
	}
} // namespace

#define ZAVEDER_FDIV(name, readsFs, latency, emission) \
	void dOV_##name(ZavedErState& state, int pass) \
	{ \
		if (pass == MicroPass_Analyze) \
			analyzeFdiv(state, readsFs, latency); \
		else if (pass == MicroPass_Emit) \
			emission(state); \
	}
#define ZAVEDER_EFU(name, operand, latency, kind) \
	void dOV_##name(ZavedErState& state, int pass) \
	{ \
		if (pass == MicroPass_Analyze) \
			analyzeEfu(state, operand, latency); \
		else if (pass == MicroPass_Emit) \
			emitEfu(state, kind); \
	}

ZAVEDER_FDIV(DIV, true, MicroLatency::Div, emitDiv)
ZAVEDER_FDIV(SQRT, false, MicroLatency::Div, emitSqrt)
ZAVEDER_FDIV(RSQRT, true, MicroLatency::Rsqrt, emitRsqrt)

ZAVEDER_EFU(ESADD, EfuMaskLanes, MicroLatency::Esadd, EfuEsadd)
ZAVEDER_EFU(ESUM, EfuMaskLanes, MicroLatency::Esum, EfuEsum)
ZAVEDER_EFU(ESQRT, EfuOneLane, MicroLatency::Esum, EfuEsqrt)
ZAVEDER_EFU(ERCPR, EfuOneLane, MicroLatency::Esum, EfuErcpr)
ZAVEDER_EFU(ERSQRT, EfuOneLane, MicroLatency::Ersqrt, EfuErsqrt)
ZAVEDER_EFU(ERSADD, EfuMaskLanes, MicroLatency::Ersqrt, EfuErsadd)
ZAVEDER_EFU(ELENG, EfuMaskLanes, MicroLatency::Ersqrt, EfuEleng)
ZAVEDER_EFU(ERLENG, EfuMaskLanes, MicroLatency::Erleng, EfuErleng)
ZAVEDER_EFU(ESIN, EfuOneLane, MicroLatency::Esin, EfuEsin)
ZAVEDER_EFU(EEXP, EfuOneLane, MicroLatency::Eexp, EfuEexp)
ZAVEDER_EFU(EATAN, EfuOneLane, MicroLatency::Eatan, EfuEatan)
ZAVEDER_EFU(EATANxy, EfuMaskLanes, MicroLatency::Eatan, EfuEatanXy)
ZAVEDER_EFU(EATANxz, EfuMaskLanes, MicroLatency::Eatan, EfuEatanXz)

#undef ZAVEDER_EFU
#undef ZAVEDER_FDIV
