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

// The delayed XGKICK transfer of xgkickVi: every register written back and
// released first (unless the caller did that), XMM7 kept across the call of
// the kick routine. Nothing on VU0.
void dOV_EmitPendingKick(ZavedErState& state, bool writeBack = true);

// The M-bit mark: value 2 of the unit's flags word, each time the pair runs.
void dOV_EmitMBitMark(ZavedErState& state);

// The flag instances a program end writes back.
struct MicroFinalInstances
{
	uint8_t status, mac, clip;
};

// After the pair ran, with every pending write visible.
MicroFinalInstances dOV_InstancesAfterPair(const MicroInstrInfo& pair);
// The current instances at the entry of a block with this entry state.
MicroFinalInstances dOV_EntryInstances(const MicroPipelineState& entry);

// Stores Q, P (VU1) and the three flags of the given instances into the VU
// registers (XMM7's lanes are rearranged).
void dOV_EmitStateWriteBack(ZavedErState& state, const MicroFinalInstances& instances, uint32_t pInstance);

// How a program end leaves.
enum MicroFinishMode : int
{
	MicroFinish_Leave = 0,     // budget used up: TPC at wordIndex, the unit keeps running
	MicroFinish_End = 1,       // the program ends: the pipeline runs dry, TPC at wordIndex
	MicroFinish_WriteBack = 2, // the program ends; the caller stores TPC and leaves
};

// Writes the VU state back (flags, Q, P) and, unless mode 2, stores TPC and
// jumps to the exit routine.
void dOV_FinishProgram(ZavedErState& state, const MicroFinalInstances& instances, int mode);
// The same in the middle of a block (a conditional exit): the compile state
// and the allocator's slots stay as they were.
void dOV_FinishProgramInline(ZavedErState& state, const MicroFinalInstances& instances, int mode);

// At a T-bit pair: when FBRST enables the unit's T-bit stop, the run ends
// with the T-bit status, an interrupt request and TPC at the next pair.
void dOV_EmitTBitStop(ZavedErState& state);

// At the block's start: when the budget is used up the run leaves here (TPC
// at the block, the unit still running, the block's entry state kept for
// the next search); then the block's cycles are taken from the budget.
void dOV_EmitCycleTest(ZavedErState& state);

// Block endings, after the pair in the branch's delay slot: unconditional
// (B, BAL), conditional and register jumps (JR, JALR).
void dOV_EndWithBranch(ZavedErState& state, uint32_t branchPairIndex);

// The host condition under which a conditional branch of this kind is taken
// after CMP word branchValue, 0.
int dOV_BranchCondition(uint32_t kind);

// The ending of a one-pair block (blockKind 2: the delay slot of a branch
// placed in another branch's delay slot): on to delaySlotBranchTarget.
void dOV_EndDelaySlotBlock(ZavedErState& state);

// Normalises flag instances and Q/P for the successor block.
void dOV_PrepareBlockExit(ZavedErState& state);

// Jumps to the block at target (running state), compiling it here when it
// is missing; past the nesting limit or on a short cache, through the search.
void dOV_LinkToTarget(ZavedErState& state, uint32_t target);

// Compiles the block at start entered with `entry` at xWritePtr; returns
// its code.
uint8_t* dOV_BuildBlock(ZavedErState& state, uint32_t start, const MicroPipelineState& entry);
