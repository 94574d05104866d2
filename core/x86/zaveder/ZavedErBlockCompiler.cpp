// dOV_BuildBlock: setup, analysis, flag instances, the cycle test, the
// emission of every pair and the block's ending.

#include "x86/zaveder/ZavedErBlockCompiler.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErProgramCache.h"

#include "Utilities/Console.h"
#include "x86emitter/xWriter.h"

uint8_t* dOV_BuildBlock(ZavedErState& state, uint32_t start, const MicroPipelineState& entry)
{
	MicroCompileState& compile = state.compileState;
	const MicroPipelineState entryState = entry; // `entry` may be part of the compile state
	uint8_t* const code = xWritePtr;
	dOV_SetupBlock(state, start, entryState);
	const uint32_t pairs = dOV_AnalysisPass(state);
	// dOV_MarkStatusUse is an argument and so runs first: its marks decide which pairs write an
	// instance, and its result bounds the FSSET optimisation.
	dOV_AssignFlagInstances(state, dOV_MarkStatusUse(state));
	dOV_SettleLatencies(state);
	dOV_EmitCycleTest(state);

	const uint32_t limit = entryState.blockKind ? 1 : state.microMemBytes / 8;
	bool ended = false;
	uint32_t last = 0;
	for (uint32_t i = 0; i < pairs; ++i)
	{
		last = i;
		// Set anew each round, because dOV_EmitPair leaves wordIndex at the upper word.
		compile.wordIndex = (compile.startWord + 2 * i) & state.progWordMask;
		const MicroInstrInfo& pair = dOV_BlockPair(state, i);
		ended = pair.endsBlock != 0;
		if (pair.mBit)
			dOV_EmitMBitMark(state);
		dOV_EmitPair(state);
		if (!pair.inDelaySlot && pair.branchKind == MicroBranch_None && pair.tBit)
			dOV_EmitTBitStop(state);
		if (pair.xgkickHere)
			dOV_EmitPendingKick(state);
		if (ended)
			break;
	}
	const MicroInstrInfo& lastPair = dOV_BlockPair(state, last);
	// Uses the saved copy, since setup has reset the blockKind of the running state.
	if (entryState.blockKind == 2)
	{
		dOV_RecordRange(state, compile.startWord * 4, false);
		dOV_EndDelaySlotBlock(state);
		return code;
	}
	// The last pair is the delay slot and the branch is the one before it. The slot is emitted
	// already, so it runs whichever way the branch goes.
	if (lastPair.inDelaySlot && last >= 1 && dOV_BlockPair(state, last - 1).branchKind != MicroBranch_None)
	{
		dOV_RecordRange(state, ((compile.startWord + 2 * last) & state.progWordMask) * 4, false);
		dOV_EndWithBranch(state, last - 1);
		return code;
	}
	// No pair ended the block, so the analysis went once round micro memory. The code still gets
	// an ending below, with TPC after the last pair.
	if (!ended && limit > 1)
		Console.Error("zavedER%d: Possible infinite compiling loop!", int(state.unitIndex & 1));

	// TPC: the pair after the last pair compiled; the range ends at that pair.
	compile.wordIndex = (compile.startWord + 2 * (last + 1)) & state.progWordMask;
	dOV_RecordRange(state, compile.wordIndex * 4 - 8, false);
	// Reached by E-bit endings, illegal ops and the pair limit; the flags written back are those
	// after the last pair, with its pending results visible.
	dOV_FinishProgram(state, dOV_InstancesAfterPair(lastPair), MicroFinish_End);
	return code;
}
