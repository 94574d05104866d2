// Integer, move, random-number, wait, GIF-kick and VIF-register ops: their
// analysis, and the emission of the 16-bit ALU ops and the VF moves.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"
#include "x86/zaveder/ZavedErLaneHelpers.h"

#include "settings/Config.h"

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
			broadcastLane(r, f, xyzw == 8 ? 1 : xyzw == 4 ? 2 : xyzw == 2 ? 3 : 0);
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

void dOV_MFIR(ZavedErState& state, int pass)
{
	if (pass != MicroPass_Analyze)
		return;
	const uint32_t word = state.currentWord;
	dOV_AnalyzeViRead(state, 0, is(word));
	dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
	nopWhenZero(state, ft(word));
}

void dOV_MTIR(ZavedErState& state, int pass)
{
	if (pass != MicroPass_Analyze)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	const uint32_t word = state.currentWord;
	dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), laneMask(fsf(word)));
	dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViWrite);
	nopWhenZero(state, it(word));
}

// MFP reads the P instance of its pair and does not stall on P.
void dOV_MFP(ZavedErState& state, int pass)
{
	if (pass != MicroPass_Analyze)
		return;
	const uint32_t word = state.currentWord;
	dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
	nopWhenZero(state, ft(word));
}

ZAVEDER_ANALYZED(RINIT, analyzeRFromLane(state))
ZAVEDER_ANALYZED(RXOR, analyzeRFromLane(state))
// R advances even when nothing is written.
void dOV_RNEXT(ZavedErState& state, int pass)
{
	if (pass != MicroPass_Analyze)
		return;
	const uint32_t word = state.currentWord;
	dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
	analyzeR(state);
	if (ft(word) == 0)
		dOV_CurrentPair(state).lowerSkipsVfWrite = 1;
}

void dOV_RGET(ZavedErState& state, int pass)
{
	if (pass != MicroPass_Analyze)
		return;
	const uint32_t word = state.currentWord;
	dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
	analyzeR(state);
	nopWhenZero(state, ft(word));
}

ZAVEDER_ANALYZED(WAITQ, dOV_AnalyzeQStall(state))
ZAVEDER_ANALYZED(WAITP, dOV_AnalyzePStall(state))

ZAVEDER_ANALYZED(XTOP, analyzeViFromVif(state))
ZAVEDER_ANALYZED(XITOP, analyzeViFromVif(state))

// A kick waits for the previous one.
void dOV_XGKICK(ZavedErState& state, int pass)
{
	if (pass != MicroPass_Analyze)
		return;
	dOV_AnalyzeViRead(state, 0, is(state.currentWord));
	dOV_AnalyzeXgkickStall(state);
	state.compileState.pairLatencies.xgkickLatency =
		EmuConfig.Gamefixes.XgKickHack ? MicroLatency::XgkickHack : MicroLatency::Xgkick;
}

