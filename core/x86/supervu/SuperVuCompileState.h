#pragma once

// What SuperVU's code generation keeps while one program is compiled: the
// pair being compiled and where it must read and write flags, I and Q; and
// the few words generated code itself keeps while it runs.

#include "x86/supervu/SuperVuProgram.h"

#include <cstdint>

extern SuperVuBlock* svuCurBlock;
extern SuperVuInstr* svuCurInstr;
// Where the current pair reads status, MAC and clip (a VI register or a producer's flag cell).
extern uint32_t* svuStatusRead;
extern uint32_t* svuMacRead;
extern uint32_t* svuClipRead;
// Where the last status, MAC and clip of the block were written.
extern uint32_t* svuStatusLast;
extern uint32_t* svuMacLast;
extern uint32_t* svuClipLast;
// Where I-variant ops read I: VI[21], or the immediate of the last I-bit pair.
extern uint32_t* svuISource;
// DIV, SQRT and RSQRT write VI[22] directly instead of the pending Q.
extern bool svuQWriteDirect;
// Cycle within the block at which the last Q or P started in it lands; 0: started before it.
extern uint32_t svuQLanding;
extern uint32_t svuPLanding;
// Bit 0: a Q result may still be pending at run time; bit 1: the same for P.
extern uint32_t svuPendingMask;
// Host register holding the next block's code address after a conditional branch; -1 none.
extern int svuNextCodeReg;
// Set by a conditional branch that stored the next block's code address in svuNextCodeHome.
extern bool svuNextCodeStored;
// The jumpPatchSites entry the block's final jump uses.
extern uint32_t svuPatchIndex;
// The information word of the last lower op.
extern uint32_t svuLowerInfo;
// The delayed XGKICK transfer: pairs left before it, and the register holding its address.
extern uint32_t svuXgkickCountdown;
extern int svuXgkickReg;
// Set when the program cannot be compiled whole (no flag cell or code space left).
extern bool svuCompileFailed;

// svuPendingMask bits.
constexpr uint32_t SvuPendingQ = 1;
constexpr uint32_t SvuPendingP = 2;

// Run-time: the old value of a VI register a branch reads while it is being written.
extern uint32_t svuViBackupSlot;
// Run-time: the start pc of the last block that ran.
extern uint32_t svuLastBlockPc;
// Run-time: the next block's code address after a conditional branch (its
// memory home; the branch emitters keep it there rather than in svuNextCodeReg).
extern uint32_t svuNextCodeHome;
// Run-time: the pc a register jump (or an interpreted branch) continues at.
extern uint32_t svuJumpPc;
// Run-time: whether the block's interpreted conditional branch was taken.
extern uint32_t svuBranchTaken;
// Run-time: the outcome of a branch in a branch's delay slot.
extern uint32_t svuSecondBranchTaken;
extern uint32_t svuSecondBranchTarget;
