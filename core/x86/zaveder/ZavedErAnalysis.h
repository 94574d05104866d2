#pragma once

// The analysis pass of a zavedER block: what each pair reads and writes, how
// long it stalls, and the latencies of everything pending, kept in the
// pipeline state that the block's compile state advances.

#include "x86/zaveder/ZavedErState.h"

// Latencies the analysis writes (cycles until the result can be read).
namespace MicroLatency
{
	constexpr uint8_t VfWrite = 4;
	constexpr uint8_t ViLoad = 4; // ILW, ILWR
	constexpr uint8_t ViWrite = 1;
	constexpr uint8_t RWrite = 1;
	constexpr uint8_t Xgkick = 1;
	constexpr uint8_t XgkickHack = 6; // "XgKickHack"
	constexpr uint8_t Div = 7;        // DIV, SQRT
	constexpr uint8_t Rsqrt = 13;
	constexpr uint8_t Esadd = 11;
	constexpr uint8_t Esum = 12;   // ESUM, ESQRT, ERCPR
	constexpr uint8_t Ersqrt = 18; // ERSQRT, ERSADD, ELENG
	constexpr uint8_t Erleng = 24;
	constexpr uint8_t Esin = 29;
	constexpr uint8_t Eexp = 44;
	constexpr uint8_t Eatan = 54; // EATAN, EATANxy, EATANxz
} // namespace MicroLatency

// The pipeline state being advanced while the block compiles.
inline MicroPipelineState& dOV_PipelineState(ZavedErState& state)
{
	return state.compileState.blockImage.entryState;
}

// The word at a word index of the unit's micro memory (wrapping).
uint32_t dOV_MicroWord(const ZavedErState& state, uint32_t wordIndex);

// The record of the pair at wordIndex, and of the pair `back` pairs before it.
MicroInstrInfo& dOV_CurrentPair(ZavedErState& state);
MicroInstrInfo& dOV_EarlierPair(ZavedErState& state, uint32_t back);

// Recording rules; register 0 is never recorded.
// A VF read of the lanes of a mask: stalls on their pending latencies.
void dOV_AnalyzeVfRead(ZavedErState& state, MicroVfUse& record, int reg, int lanes);
// A VF write; slot 0 the upper op, 1 the lower op.
void dOV_AnalyzeVfWrite(ZavedErState& state, int slot, int reg, int lanes);
void dOV_AnalyzeViRead(ZavedErState& state, int n, int reg);
void dOV_AnalyzeViWrite(ZavedErState& state, int reg, uint8_t latency);
// The stalls of a new FDIV op or WAITQ, of a new EFU op or WAITP, of XGKICK.
void dOV_AnalyzeQStall(ZavedErState& state);
void dOV_AnalyzePStall(ZavedErState& state);
void dOV_AnalyzeXgkickStall(ZavedErState& state);

// Advances every pending latency by n cycles.
void dOV_TickLatencies(ZavedErState& state, uint32_t n);
// The end of one pair: its stall, the same-destination and lower-first
// decisions, and its latencies merged into the pipeline state.
void dOV_MergeLatencies(ZavedErState& state);
// The end of a block's analysis.
void dOV_SettleLatencies(ZavedErState& state);

// A status or MAC flag read marks the earlier pair whose flags it sees.
void dOV_MarkStatusReaders(ZavedErState& state);
void dOV_MarkMacReaders(ZavedErState& state);

// Analyses the pair at wordIndex (lower word) and wordIndex + 1 (upper word):
// clears its record and pair latencies, ticks one cycle, runs pass 0 of the
// upper op, records the control bits, runs pass 0 of the lower op unless the
// I bit is set, merges, and records the Q/P instances.
void dOV_AnalyzePair(ZavedErState& state);
