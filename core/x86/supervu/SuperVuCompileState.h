#pragma once

// What SuperVU's code generation keeps while one program is compiled: the
// pair being compiled and where it must read and write flags, I and Q.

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

// Run-time: the old value of a VI register a branch reads while it is being written.
extern uint32_t svuViBackupSlot;
