#pragma once

// The IOP interpreter (iopInterpreterCpu): R3000A code one instruction at a
// time on iopRegs. The unaligned loads and stores are also called by
// translated code and read their operands from iopRegs.code.

extern bool iopInDelaySlot; // the instruction in a branch delay slot runs
extern bool iopBranchTaken; // set by every taken branch

void iopInterpLWL();
void iopInterpLWR();
void iopInterpSWL();
void iopInterpSWR();
