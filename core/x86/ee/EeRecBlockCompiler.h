#pragma once

// The EE block compiler: translates the block at a pc into host code and
// stores it in the pc's slot. An instruction whose opcode record has no
// translation yet runs its interpreter routine; when that routine changes
// the pc (a branch taken, an exception), the block is left there with the
// cycles charged so far.

#include <cstdint>

void recCompileBlock(uint32_t startpc);
void recCompileNextInstruction(bool delaySlot);
// The delay slot for the path where its branch is not taken (eeRecInNotTakenSlot).
void recCompileNotTakenSlot();

// The exit of a block: the cycle charge and the event check, then the next
// block (linked when newpc is known) or the dispatcher. The pc field must
// already hold the next pc.
void recBlockEndBranchTest(uint32_t newpc);
// A complete exit to a known address.
void recBranchToConst(uint32_t target);

// The exit of a register jump: with a register, its low word is the target,
// the delay slot is translated in between (the target is read first); with
// 0xFFFFFFFF the pc field must already hold the target.
void recBranchToReg(uint32_t reg);

// Around the two successors of a conditional branch.
void recSaveBranchState();
void recLoadBranchState();

// Writes every cached general register, HI and LO back to the register file.
void recFlushCachedRegs();
