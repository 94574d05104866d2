// Integer, move, random-number, wait, GIF-kick and VIF-register ops: their
// analysis. Their emission is built with the VI helpers.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"

#include "settings/Config.h"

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
		return ((xyzw << 1) & 0xE) | ((xyzw >> 3) & 1);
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

ZAVEDER_ANALYZED(IADD, analyzeViArith(state))
ZAVEDER_ANALYZED(ISUB, analyzeViArith(state))
ZAVEDER_ANALYZED(IAND, analyzeViArith(state))
ZAVEDER_ANALYZED(IOR, analyzeViArith(state))
ZAVEDER_ANALYZED(IADDI, analyzeViImmediate(state))
ZAVEDER_ANALYZED(IADDIU, analyzeViImmediate(state))
ZAVEDER_ANALYZED(ISUBIU, analyzeViImmediate(state))

void dOV_MOVE(ZavedErState& state, int pass)
{
	if (pass != MicroPass_Analyze)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	const uint32_t word = state.currentWord;
	dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), dest(word));
	dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
	if (ft(word) == 0 || ft(word) == fs(word))
		pair.lowerIsNop = 1;
}

void dOV_MR32(ZavedErState& state, int pass)
{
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

