#pragma once

// The program cache: programs found by the content of micro memory over the
// ranges their code was compiled from, blocks found by start pair and entry
// pipeline state, and the bookkeeping after a run.

#include "x86/zaveder/ZavedErState.h"

// The block for a run starting at startPc: found, or compiled at the unit's
// codeWritePtr. Sets runCycles and cycleBudget to cycles.
uint8_t* dOV_SearchOnEntry(ZavedErState& state, uint32_t startPc, uint32_t cycles);

// The block at a JR/JALR target, searched with the jumping block's exit
// state; remembered in that block's jump table. Called from a running block
// that has written the VU state back with TPC at the target.
uint8_t* dOV_SearchForJump(ZavedErState& state, uint32_t target, MicroCodeBlock& block);

// Records that the code being compiled comes from the pair at pc: isStart
// opens a range, otherwise the open range is closed at pc.
void dOV_RecordRange(ZavedErState& state, uint32_t pc, bool isStart);

// After a run: the emitter's position kept, the cache limit, the unit's and
// the EE's cycles.
void dOV_AfterRun(ZavedErState& state);

// Whether the next block must not be compiled: the cache up to codeEnd or the
// program limit is used up. The run then leaves and the unit restarts.
bool dOV_CacheIsShort(const ZavedErState& state);

// The block compiler's entry, through the unit's builder. A short cache ends
// the run instead: the result is the exit routine, and the unit restarts at
// its next Execute.
uint8_t* dOV_CompileBlock(ZavedErState& state, uint32_t startPc, const MicroPipelineState& entry);
