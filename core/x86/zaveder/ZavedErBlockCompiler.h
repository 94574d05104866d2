#pragma once

// The zavedER block compiler: the setup of a block, its analysis pass with
// the exact-match decision and the flag-instance assignment, and the
// emission of its instruction pairs.

#include "x86/zaveder/ZavedErState.h"

#include "x86emitter/x86types.h"

#include <vector>

// Setup of the block at `start` entered with `entry`: ranges, allocator,
// compile state, the block's record in the current program.
void dOV_SetupBlock(ZavedErState& state, uint32_t start, const MicroPipelineState& entry);

// The analysis pass from startWord: every pair's record, up to the block's
// end (E bit and its delay slot, a branch and its delay slot, an illegal
// op, or the pair limit). Returns the number of pairs.
uint32_t dOV_AnalysisPass(ZavedErState& state);

// The flag-need lookahead of the exact-match decision: runs pass 3 over the
// code from `address` for the cycles a flag result takes to be visible.
void dOV_ScanFlagUse(ZavedErState& state, uint32_t address, uint32_t cycles, uint32_t counting, std::vector<uint32_t>& visited);

// Marks the pairs whose status (and MAC) results the code after the block
// may read; returns L, the position where the walk stopped.
uint32_t dOV_MarkStatusUse(ZavedErState& state);

// Gives every pair its read and write instances of the three flags, with the
// FSSET optimisation and "vuFlagHack".
void dOV_AssignFlagInstances(ZavedErState& state, uint32_t stopPosition);

// The record of the block's pair i (0-based).
MicroInstrInfo& dOV_BlockPair(ZavedErState& state, uint32_t i);

// The host register holding status instance 0-3 (EBX, EBP, ESI, EDI).
xReg32 dOV_StatusRegister(uint32_t instance);

// Emits the pair at wordIndex (its lower word on entry, its upper word on
// return) in the order the VU runs it, with the I-register immediate, the
// FDIV status merge and the VF copy a lower-first pair may need.
void dOV_EmitPair(ZavedErState& state);

// The M-bit mark: value 2 of the unit's flags word, each time the pair runs.
void dOV_EmitMBitMark(ZavedErState& state);
