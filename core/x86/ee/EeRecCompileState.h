#pragma once

// The EE block compiler's state while one block is translated, shared by
// the block compiler, the translators and the code-generation services.

#include "x86/RecBlockList.h"
#include "x86/RegisterAllocator.h"

#include <cstdint>

extern uint32_t eeRecPc;           // the next guest instruction to translate
extern uint32_t eeRecBlockEnd;     // where the block ends (0xFFFFFFFF while unknown)
extern uint32_t eeRecBranchTarget; // of the branch that ends the block (0xFFFFFFFF: none known)
extern bool eeRecIdleLoop;
extern bool eeRecBlockSplit; // the scan cut the block short (page start, translated block)
// 0: no exit emitted yet; 1: an instruction emitted the block's exit; 2: the
// block ends with an event test after this instruction.
extern int32_t eeRecBranchState;
extern uint32_t eeRecBlockCycles; // eighths of a cycle
extern RecBlockEntry* eeRecCurBlock;
extern RecRegUsage* eeRecCurUsage;
// The pc, and the opcode word, are already in the register file for this instruction.
extern bool eeRecPcFlushed;
extern bool eeRecCodeFlushed;
extern bool eeRecMaySignalException;
extern bool eeRecInDelaySlot;
// The delay slot is translated again for the path where its branch is not
// taken: the interpreter runs it there as an ordinary instruction.
extern bool eeRecInNotTakenSlot;
extern bool eeRecTrySpill;

// The block's cycle charge (whole cycles, scaled by the EECycleRate speed
// hack) before the minimum of 1; and with that minimum.
uint32_t recScaleBlockCycles();
uint32_t recBlockCyclesAtLeastOne();
