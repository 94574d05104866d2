#pragma once

// Halves of a pair that have no SuperVU emitter run through the VU
// interpreter's routine for their op, called from generated code with every
// host register written back first. The call sees SuperVU's view of the
// machine: the flags where the pair reads them and the last ones produced,
// I where the block keeps it, the VI backup a branch reads; it hands back
// the flags the pair produces into the pair's cells, Q into VI[22] when the
// block writes it directly, and a branch's outcome for the block's end.

#include "x86/supervu/SuperVuProgram.h"

#include "Utilities/FastCall.h"

#include <cstdint>

// Which halves of a pair the interpreter runs.
constexpr uint8_t SvuInterpretLower = 1;
constexpr uint8_t SvuInterpretUpper = 2;

// SvuInterpretedPair::branch.
constexpr uint8_t SvuInterpretedNoBranch = 0;
constexpr uint8_t SvuInterpretedBranch = 1;
constexpr uint8_t SvuInterpretedDelaySlotBranch = 2; // a branch in a branch's delay slot

// What one call needs, laid into the code reserve beside the call.
struct SvuInterpretedPair
{
	uint32_t upper, lower;
	uint32_t pc;        // byte pc of the pair
	uint32_t nextPc;    // a branch's fall-through: the pc after its delay slot
	uint32_t* read[3];  // status, MAC, clip as the pair reads them
	uint32_t* last[3];  // the last status, MAC and clip produced before the pair
	uint32_t* write[3]; // where the pair's own status, MAC and clip go; null: not written
	uint32_t* iSource;
	uint8_t unit;
	uint8_t halves;
	int8_t backupVi; // the VI register a branch reads through svuViBackupSlot; -1 none
	uint8_t branch;
	uint8_t qDirect; // the pair's Q result goes straight into VI[22]
};

// The MXCSR the interpreter's routines run under: the host's, as it was when
// generated code was entered.
extern uint32_t svuHostMxcsr;

// Whether an upper or lower word changes nothing when run (NOP, MOVE VF0, VF0,
// an empty lower entry), so the interpreter need not be called for it.
bool svuHalfDoesNothing(uint32_t word, bool upper);

// Emits the call for `halves` of the pair being compiled (svuCurInstr at
// svuCurPc - 8), with every host register written back and freed first.
void svuEmitInterpretedPair(const SuperVuInstr& pair, uint32_t upper, uint32_t lower, uint8_t halves);

// Runs the described halves; generated code calls it.
KV_FASTCALL void svuRunInterpretedPair(const SvuInterpretedPair* pair);
// At the end of a block whose branch had a branch in its delay slot: when
// the second branch was taken, runs the one pair at svuJumpPc (where the
// first one led) and continues at the second's target; svuJumpPc and TPC
// then name where the program goes on.
KV_FASTCALL void svuResolveDelaySlotBranch(uint32_t unit);
