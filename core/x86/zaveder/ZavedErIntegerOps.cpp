// Integer, move, random-number, wait, GIF-kick and VIF-register ops: their
// analysis, and the emission of the 16-bit ALU ops and the VF moves.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErBlockCompiler.h"
#include "x86/zaveder/ZavedErClamp.h"
#include "x86/zaveder/ZavedErFields.h"
#include "x86/ZavedErLaneHelpers.h"

#include "settings/Config.h"
#include "vif/Vif.h"
#include "vu/MTVU.h"
#include "vu/VUmicro.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/SimdForms.h"

using namespace ZavedErField;

namespace
{
	void nopWhenZero(ZavedErState& state, int reg)
	{
		if (reg == 0)
			dOV_CurrentPair(state).lowerIsNop = 1;
	}

	// IADD, ISUB, IAND, IOR: id = is op it.
	void analyzeViArith(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		dOV_AnalyzeViRead(state, 0, is(word));
		dOV_AnalyzeViRead(state, 1, it(word));
		dOV_AnalyzeViWrite(state, id(word), MicroLatency::ViWrite);
		nopWhenZero(state, id(word));
	}

	// IADDI, IADDIU, ISUBIU: it = is op immediate.
	void analyzeViImmediate(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		dOV_AnalyzeViRead(state, 0, is(word));
		dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViWrite);
		nopWhenZero(state, it(word));
	}

	// The lanes MR32 reads: x reads y, y z, z w, w x.
	int rotatedLanes(int xyzw)
	{
		return ((xyzw >> 1) & 7) | ((xyzw & 1) << 3);
	}

	// XTOP, XITOP: it from a VIF register.
	void analyzeViFromVif(ZavedErState& state)
	{
		dOV_AnalyzeViWrite(state, it(state.currentWord), MicroLatency::ViWrite);
		nopWhenZero(state, it(state.currentWord));
	}

	void analyzeR(ZavedErState& state)
	{
		state.compileState.pairLatencies.rLatency = MicroLatency::RWrite;
	}

	// RINIT, RXOR: R from one lane of VF[fs].
	void analyzeRFromLane(ZavedErState& state)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), laneMask(fsf(word)));
		analyzeR(state);
	}
} // namespace

namespace
{
	enum ViArith
	{
		ViAdd,
		ViSub,
		ViAnd,
		ViOr,
	};

	// id = is op it, 16 bits.
	void emitViArith(ZavedErState& state, ViArith op)
	{
		const uint32_t word = state.currentWord;
		const int s = is(word), t = it(word);
		if (op == ViSub && s == t)
			xXOR.RegReg(EAX, EAX);
		else
		{
			dOV_LoadVi(state, EAX, s);
			if (op == ViAdd && s == t)
				xADD.RegReg(AX, AX);
			else
			{
				dOV_LoadVi(state, ECX, t);
				switch (op)
				{
					case ViAdd: xADD.RegReg(AX, CX); break;
					case ViSub: xSUB.RegReg(AX, CX); break;
					case ViAnd: xAND.RegReg(EAX, ECX); break;
					case ViOr: xOR.RegReg(EAX, ECX); break;
				}
			}
		}
		dOV_WriteVi(state, id(word));
	}

	// it = is + or - an immediate, 16 bits.
	void emitViImmediate(ZavedErState& state, int32_t immediate)
	{
		const uint32_t word = state.currentWord;
		dOV_LoadVi(state, EAX, is(word));
		xADD.RegImm(AX, immediate);
		dOV_WriteVi(state, it(word));
	}

	void viArithOp(ZavedErState& state, int pass, ViArith op)
	{
		if (pass == MicroPass_Analyze)
			analyzeViArith(state);
		else if (pass == MicroPass_Emit)
			emitViArith(state, op);
	}

	void viImmediateOp(ZavedErState& state, int pass, int32_t immediate)
	{
		if (pass == MicroPass_Analyze)
			analyzeViImmediate(state);
		else if (pass == MicroPass_Emit)
			emitViImmediate(state, immediate);
	}
} // namespace

void dOV_IADD(ZavedErState& state, int pass) { viArithOp(state, pass, ViAdd); }
void dOV_ISUB(ZavedErState& state, int pass) { viArithOp(state, pass, ViSub); }
void dOV_IAND(ZavedErState& state, int pass) { viArithOp(state, pass, ViAnd); }
void dOV_IOR(ZavedErState& state, int pass) { viArithOp(state, pass, ViOr); }
void dOV_IADDI(ZavedErState& state, int pass) { viImmediateOp(state, pass, imm5(state.currentWord)); }
void dOV_IADDIU(ZavedErState& state, int pass) { viImmediateOp(state, pass, int32_t(imm15(state.currentWord))); }
void dOV_ISUBIU(ZavedErState& state, int pass) { viImmediateOp(state, pass, -int32_t(imm15(state.currentWord))); }

// The allocator's copy is the move.
void dOV_MOVE(ZavedErState& state, int pass)
{
	const uint32_t word = state.currentWord;
	if (pass == MicroPass_Emit)
	{
		state.regAlloc->clearNeeded(state.regAlloc->Acquire(fs(word), ft(word), dest(word), true));
		return;
	}
	if (pass != MicroPass_Analyze)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), dest(word));
	dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
	if (ft(word) == 0 || ft(word) == fs(word))
		pair.lowerIsNop = 1;
}

namespace
{
	// ft = fs rotated: x from y, y from z, z from w, w from x.
	void emitMr32(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		MicroRegAllocator& a = *state.regAlloc;
		const xRegXmm f = a.Acquire(fs(word));
		const xRegXmm r = a.Acquire(-1, ft(word), xyzw, true);
		if (xyzw == 8 || xyzw == 4 || xyzw == 2 || xyzw == 1)
			broadcastLane(r, f, xyzw == 8 ? 1 : xyzw == 4 ? 2
					: xyzw == 2                           ? 3
														  : 0);
		else
			xPSHUFD.RegRegImm(r, f, 0x39);
		// The result first: releasing a read-only slot of the same register
		// would drop it.
		a.clearNeeded(r);
		a.clearNeeded(f);
	}
} // namespace

void dOV_MR32(ZavedErState& state, int pass)
{
	if (pass == MicroPass_Emit)
		emitMr32(state);
	if (pass != MicroPass_Analyze)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	const uint32_t word = state.currentWord;
	dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), rotatedLanes(dest(word)));
	dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
	nopWhenZero(state, ft(word));
}

namespace
{
	const xSimdOpcode movdToXmm(0x66, 0x6E);
	const xSimdOpcode movdFromXmm(0x66, 0x7E);

	// Lane fsf of VF[fs] into EAX, through a scratch copy never written back.
	void laneToEax(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		MicroRegAllocator& a = *state.regAlloc;
		const xRegXmm r = a.Acquire(fs(word), 0, laneMask(fsf(word)), true);
		movdFromXmm.RegReg(r, EAX);
		a.clearNeeded(r);
	}

	// `value` into the lanes dest of VF[ft].
	void putIntoFt(ZavedErState& state, const xReg32& value)
	{
		const uint32_t word = state.currentWord;
		MicroRegAllocator& a = *state.regAlloc;
		const xRegXmm r = a.Acquire(-1, ft(word), dest(word), true);
		movdToXmm.RegReg(r, value);
		if (!dOV_IsOneLane(dest(word)))
			xPSHUFD.RegRegImm(r, r, 0x00);
		a.clearNeeded(r);
	}

	xMem32 rRegister(const ZavedErState& state)
	{
		return xMem32::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[REG_R]);
	}

	constexpr int32_t RMantissa = 0x7FFFFF;
	constexpr int32_t ROne = 0x3F800000;
} // namespace

// MFIR sign-extends VI[is] into the lanes.
void dOV_MFIR(ZavedErState& state, int pass)
{
	const uint32_t word = state.currentWord;
	if (pass == MicroPass_Emit)
	{
		if (is(word) == 0)
			xXOR.RegReg(EAX, EAX);
		else
			xMOVSX.RegInd16(EAX, xMem16::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[is(word)]));
		putIntoFt(state, EAX);
		return;
	}
	if (pass != MicroPass_Analyze)
		return;
	dOV_AnalyzeViRead(state, 0, is(word));
	dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
	nopWhenZero(state, ft(word));
}

// MTIR keeps the low 16 bits of the lane's raw bits.
void dOV_MTIR(ZavedErState& state, int pass)
{
	const uint32_t word = state.currentWord;
	if (pass == MicroPass_Emit)
	{
		laneToEax(state);
		dOV_WriteVi(state, it(word));
		return;
	}
	if (pass != MicroPass_Analyze)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), laneMask(fsf(word)));
	dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViWrite);
	nopWhenZero(state, it(word));
}

// MFP reads the P instance of its pair and does not stall on P.
void dOV_MFP(ZavedErState& state, int pass)
{
	const uint32_t word = state.currentWord;
	if (pass == MicroPass_Emit)
	{
		MicroRegAllocator& a = *state.regAlloc;
		const xRegXmm r = a.Acquire(-1, ft(word), dest(word), true);
		broadcastLane(r, XMM7, 2 + int(dOV_CurrentPair(state).pReadInstance & 1));
		a.clearNeeded(r);
		return;
	}
	if (pass != MicroPass_Analyze)
		return;
	dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
	nopWhenZero(state, ft(word));
}

namespace
{
	// VF0's x, y and z are 0, its w 1.0.
	bool readsVf0Zero(uint32_t word)
	{
		return fs(word) == 0 && fsf(word) != 3;
	}

	void emitRinit(ZavedErState& state)
	{
		if (readsVf0Zero(state.currentWord))
		{
			xMovIndImm(rRegister(state), ROne);
			return;
		}
		laneToEax(state);
		xAND.RegImm(EAX, RMantissa);
		xOR.RegImm(EAX, ROne);
		xMovIndReg(rRegister(state), EAX);
	}

	// R keeps its exponent bits.
	void emitRxor(ZavedErState& state)
	{
		if (readsVf0Zero(state.currentWord))
			return;
		laneToEax(state);
		xAND.RegImm(EAX, RMantissa);
		xXOR.IndReg(rRegister(state), EAX);
	}

	// R advances as a 23-bit shift register: the new bit 0 is bit 4 XOR
	// bit 22 of the old value.
	void emitRnext(ZavedErState& state)
	{
		xMovRegInd(EDX, rRegister(state));
		xMovRegReg(EAX, EDX);
		xSHR.RegImm(EAX, 4);
		xAND.RegImm(EAX, 1);
		xMovRegReg(ECX, EDX);
		xSHR.RegImm(ECX, 22);
		xAND.RegImm(ECX, 1);
		xSHL.RegImm(EDX, 1);
		xXOR.RegReg(EAX, ECX);
		xXOR.RegReg(EDX, EAX);
		xAND.RegImm(EDX, RMantissa);
		xOR.RegImm(EDX, ROne);
		xMovIndReg(rRegister(state), EDX);
		if (!dOV_CurrentPair(state).lowerSkipsVfWrite)
			putIntoFt(state, EDX);
	}

	void emitRget(ZavedErState& state)
	{
		if (dOV_CurrentPair(state).lowerSkipsVfWrite)
			return;
		xMovRegInd(EAX, rRegister(state));
		putIntoFt(state, EAX);
	}

	void rOp(ZavedErState& state, int pass, void (*analysis)(ZavedErState&), void (*emission)(ZavedErState&))
	{
		if (pass == MicroPass_Analyze)
			analysis(state);
		else if (pass == MicroPass_Emit)
			emission(state);
	}

	// RNEXT: R advances even when nothing is written.
	void analyzeRnext(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
		analyzeR(state);
		if (ft(word) == 0)
			dOV_CurrentPair(state).lowerSkipsVfWrite = 1;
	}

	void analyzeRget(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
		analyzeR(state);
		nopWhenZero(state, ft(word));
	}
} // namespace

void dOV_RINIT(ZavedErState& state, int pass) { rOp(state, pass, analyzeRFromLane, emitRinit); }
void dOV_RXOR(ZavedErState& state, int pass) { rOp(state, pass, analyzeRFromLane, emitRxor); }
void dOV_RNEXT(ZavedErState& state, int pass) { rOp(state, pass, analyzeRnext, emitRnext); }
void dOV_RGET(ZavedErState& state, int pass) { rOp(state, pass, analyzeRget, emitRget); }

ZAVEDER_ANALYZED(WAITQ, dOV_AnalyzeQStall(state))
ZAVEDER_ANALYZED(WAITP, dOV_AnalyzePStall(state))

namespace
{
	// The VIF registers the unit's XTOP and XITOP read: VU1 on its own
	// thread reads that thread's copy.
	const VifRegisters& vifOf(const ZavedErState& state)
	{
		if (!(state.unitIndex & 1))
			return vif0Regs;
		const bool vu1Thread = EmuConfig.Cpu.Recompiler.UseZavedER1 && EmuConfig.Speedhacks.vuThread;
		return vu1Thread ? mtvuThread.vifRegsCopy : vif1Regs;
	}

	void viFromVifOp(ZavedErState& state, int pass, bool itop)
	{
		if (pass == MicroPass_Analyze)
		{
			analyzeViFromVif(state);
			return;
		}
		if (pass != MicroPass_Emit)
			return;
		const VifRegisters& vif = vifOf(state);
		xMOVZX.RegInd16(EAX, xMem16::FromPointer(itop ? &vif.itop : &vif.top));
		if (itop)
			xAND.RegImm(EAX, (state.unitIndex & 1) ? 0x3FF : 0xFF);
		dOV_WriteVi(state, it(state.currentWord));
	}
} // namespace

void dOV_XTOP(ZavedErState& state, int pass) { viFromVifOp(state, pass, false); }
void dOV_XITOP(ZavedErState& state, int pass) { viFromVifOp(state, pass, true); }

// A kick waits for the previous one; the transfer happens where its latency
// ends (a pending one first, when that is this pair).
void dOV_XGKICK(ZavedErState& state, int pass)
{
	if (pass == MicroPass_Emit)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		if (pair.xgkickHere)
		{
			dOV_EmitPendingKick(state);
			pair.xgkickHere = 0;
		}
		dOV_LoadVi(state, EAX, is(state.currentWord));
		xMovIndReg(xMem32::FromPointer(&state.xgkickVi), EAX);
		return;
	}
	if (pass != MicroPass_Analyze)
		return;
	dOV_AnalyzeViRead(state, 0, is(state.currentWord));
	dOV_AnalyzeXgkickStall(state);
	state.compileState.pairLatencies.xgkickLatency =
		EmuConfig.Gamefixes.XgKickHack ? MicroLatency::XgkickHack : MicroLatency::Xgkick;
}
