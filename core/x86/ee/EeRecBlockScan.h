#pragma once

// What the EE block compiler learns about a block before translating it:
// where it ends (after a branch and its delay slot, at a 4 KB page start, at
// an already translated block, at a debugger hook), the branch target, and
// whether it is an idle loop. A word that cannot be translated ends the block.

#include <cstdint>

// The guest instruction word at an address for translation (the word the
// interpreter fetches); false when the address is not translatable.
bool recReadWord(uint32_t address, uint32_t& word);

// Whether the instruction at the address has a delay slot (J, JAL, the
// conditional branches, JR, JALR, the REGIMM branches; not the coprocessor
// branches). Reads through the EE memory map.
bool recHasDelaySlot(uint32_t address);

// Sets eeRecBlockEnd, eeRecBranchTarget and eeRecBlockSplit for the block at startpc.
void recScanBlockEnd(uint32_t startpc);

// Sets eeRecIdleLoop for the scanned block at startpc: a loop back to its
// start that only recomputes values from memory or from other loop results
// and never overwrites a register it has read.
void recAnalyseIdleLoop(uint32_t startpc);
