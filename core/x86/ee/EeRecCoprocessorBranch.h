#pragma once

// The end of a coprocessor condition branch (BC0x, BC1x): its test has been
// emitted, then a near conditional jump over the taken path. Both paths end
// the block at a constant address.

#include "x86emitter/x86emitter.h"

// `skip` is the near jump, taken when the branch is not (xFwdJump(4, cc)).
// Emits the taken path (the delay slot, the exit to pc + 4 x offset of the
// instruction word), points the skip jump here, then the not-taken path: a
// likely branch leaves its delay slot out, the others compile it again. The
// recompiler's pc ends past the delay slot.
void recCopBranchCommon(const xFwdJump& skip, bool likely);
