#pragma once

// The end of a coprocessor condition branch (BC0x, BC1x, BC2x): its test has been
// emitted, then a near conditional jump over the taken path. Both paths end
// the block at a constant address.

#include "x86emitter/x86emitter.h"

#include <cstdint>

// `skip` is the near jump, taken when the branch is not (xFwdJump(4, cc)).
// Emits the taken path (the delay slot, the exit to pc + 4 x offset of the
// instruction word), points the skip jump here, then the not-taken path: a
// likely branch leaves its delay slot out, the others compile it again. The
// recompiler's pc ends past the delay slot.
void recCopBranchCommon(const xFwdJump& skip, bool likely);
// The same where the test's jump is a rel32 field at site, still to be patched.
void recCop2BranchCommon(uint8_t* site, bool likely);

// A coprocessor branch in the delay slot of another branch: its interpreter
// routine runs it (with the pc after it, as the interpreter keeps it), and a
// taken one takes over with its own delay slot and target: the block is left
// there. Not taken, the enclosing branch goes on (on the not-taken path of an
// enclosing coprocessor branch, a likely one that skipped its slot leaves
// the block at the pc after that slot). True when the instruction is in a
// delay slot and this was emitted.
bool recCopBranchInDelaySlot(bool likely);
