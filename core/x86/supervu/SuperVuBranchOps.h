#pragma once

// SuperVU's branch emitters. They do not jump: they store the pc the program
// continues at into TPC and prepare the block's end (the next block's code
// address in svuNextCodeHome through patch sites, or svuJumpPc for a lookup),
// and tell the block compiler the end kind through svuBlockEnd.

#include <cstdint>

struct VuRegisters;

void svuB(VuRegisters& regs, uint32_t info);
void svuBAL(VuRegisters& regs, uint32_t info);
void svuJR(VuRegisters& regs, uint32_t info);
void svuIBEQ(VuRegisters& regs, uint32_t info);
void svuIBNE(VuRegisters& regs, uint32_t info);
void svuIBLTZ(VuRegisters& regs, uint32_t info);
void svuIBGTZ(VuRegisters& regs, uint32_t info);
void svuIBLEZ(VuRegisters& regs, uint32_t info);
void svuIBGEZ(VuRegisters& regs, uint32_t info);

// Emits EAX = the 16-bit value of VI[reg] as the current pair reads it
// (0 for VI0; the backup slot for a register the branch backed up).
void svuLoadViForBranch(unsigned reg);
