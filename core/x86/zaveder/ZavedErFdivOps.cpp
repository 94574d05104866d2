// The FDIV (Q) and EFU (P) ops: their analysis. Their emission is built with
// the FDIV and EFU emitters.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"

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

#define ZAVEDER_FDIV(name, readsFs, latency)                \
	void dOV_##name(ZavedErState& state, int pass)          \
	{                                                       \
		if (pass == MicroPass_Analyze)                      \
			analyzeFdiv(state, readsFs, latency);           \
	}
#define ZAVEDER_EFU(name, operand, latency)                 \
	void dOV_##name(ZavedErState& state, int pass)          \
	{                                                       \
		if (pass == MicroPass_Analyze)                      \
			analyzeEfu(state, operand, latency);            \
	}

ZAVEDER_FDIV(DIV, true, MicroLatency::Div)
ZAVEDER_FDIV(SQRT, false, MicroLatency::Div)
ZAVEDER_FDIV(RSQRT, true, MicroLatency::Rsqrt)

ZAVEDER_EFU(ESADD, EfuMaskLanes, MicroLatency::Esadd)
ZAVEDER_EFU(ESUM, EfuMaskLanes, MicroLatency::Esum)
ZAVEDER_EFU(ESQRT, EfuOneLane, MicroLatency::Esum)
ZAVEDER_EFU(ERCPR, EfuOneLane, MicroLatency::Esum)
ZAVEDER_EFU(ERSQRT, EfuOneLane, MicroLatency::Ersqrt)
ZAVEDER_EFU(ERSADD, EfuMaskLanes, MicroLatency::Ersqrt)
ZAVEDER_EFU(ELENG, EfuMaskLanes, MicroLatency::Ersqrt)
ZAVEDER_EFU(ERLENG, EfuMaskLanes, MicroLatency::Erleng)
ZAVEDER_EFU(ESIN, EfuOneLane, MicroLatency::Esin)
ZAVEDER_EFU(EEXP, EfuOneLane, MicroLatency::Eexp)
ZAVEDER_EFU(EATAN, EfuOneLane, MicroLatency::Eatan)
ZAVEDER_EFU(EATANxy, EfuMaskLanes, MicroLatency::Eatan)
ZAVEDER_EFU(EATANxz, EfuMaskLanes, MicroLatency::Eatan)

#undef ZAVEDER_EFU
#undef ZAVEDER_FDIV
