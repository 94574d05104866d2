// Loads and stores between VF/VI registers and data memory: their analysis.
// Their emission is built with the address forming.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"

using namespace ZavedErField;

namespace
{
	// LQ, LQI, LQD: VI[is] addresses; VF[ft] written. The I/D forms also
	// write is back, so with ft = 0 they still do that.
	void analyzeLoad(ZavedErState& state, bool updatesIs)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		dOV_AnalyzeViRead(state, 0, is(word));
		dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
		if (updatesIs)
			dOV_AnalyzeViWrite(state, is(word), MicroLatency::ViWrite);
		if (ft(word) == 0)
		{
			if (updatesIs && is(word) != 0)
				pair.lowerSkipsVfWrite = 1;
			else
				pair.lowerIsNop = 1;
		}
	}

	// SQ, SQI, SQD: VF[fs] stored at VI[it].
	void analyzeStore(ZavedErState& state, bool updatesIt)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), dest(word));
		dOV_AnalyzeViRead(state, 0, it(word));
		if (updatesIt)
			dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViWrite);
	}

	// ILW, ILWR: VI[it] loaded from VI[is].
	void analyzeViLoad(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		dOV_AnalyzeViRead(state, 0, is(word));
		dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViLoad);
		if (it(word) == 0)
			dOV_CurrentPair(state).lowerIsNop = 1;
	}

	// ISW, ISWR: VI[it] stored at VI[is].
	void analyzeViStore(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		dOV_AnalyzeViRead(state, 0, is(word));
		dOV_AnalyzeViRead(state, 1, it(word));
	}
} // namespace

ZAVEDER_ANALYZED(LQ, analyzeLoad(state, false))
ZAVEDER_ANALYZED(LQI, analyzeLoad(state, true))
ZAVEDER_ANALYZED(LQD, analyzeLoad(state, true))
ZAVEDER_ANALYZED(SQ, analyzeStore(state, false))
ZAVEDER_ANALYZED(SQI, analyzeStore(state, true))
ZAVEDER_ANALYZED(SQD, analyzeStore(state, true))
ZAVEDER_ANALYZED(ILW, analyzeViLoad(state))
ZAVEDER_ANALYZED(ILWR, analyzeViLoad(state))
ZAVEDER_ANALYZED(ISW, analyzeViStore(state))
ZAVEDER_ANALYZED(ISWR, analyzeViStore(state))

