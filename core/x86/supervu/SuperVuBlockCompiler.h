#pragma once

// SuperVU's code generation: a program's blocks turned into x86 code pair by
// pair, with the flag cells, markers, pending Q/P countdowns, the I register
// and the cycle count kept around the op emitters, each block ended by the
// jump its branch asked for and linked to its successors.

#include "x86/supervu/SuperVU.h"
#include "x86/supervu/SuperVuProgram.h"

#include <cstdint>

// Largest code one pair may need; a block stops compiling with less room.
constexpr uint32_t SvuPairCodeRoom = 4096;

// Analyses, assigns and compiles the unit's program at startPc into a new
// function at svuCodeWritePtr. Null when the unit has no micro memory or the
// program does not fit (svuCompileFailed: flag cells or code space ran out);
// nothing is then kept.
SuperVuFunction* svuCompileProgram(uint32_t startPc, unsigned unit);
// The code of every block reachable from the entry, then the links. False
// when the program did not fit.
bool svuCompileProgramCode(SuperVuBlock& entry);
// One block's code at the write pointer (aligned to 16: its codeStart).
void svuCompileBlock(SuperVuBlock& block);
// One pair or marker of svuCurBlock.
void svuCompilePair(SuperVuInstr& pair);
// Lands a pending Q (SvuPendingQ) or P (SvuPendingP) result before the
// current pair reads it; with `wait`, the pair waits for it.
void svuSettlePending(uint32_t kind, bool wait);
// Writes every dirty XMM register back at the end of a block and frees it.
void svuWriteBackAtBlockEnd();
