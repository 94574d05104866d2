#pragma once

// The IOP interpreter (iopInterpreterCpu): R3000A code one instruction at a
// time on iopRegs. The unaligned loads and stores are also called by
// translated code and read their operands from iopRegs.code, as do the COP2
// routines below.

extern bool iopInDelaySlot; // the instruction in a branch delay slot runs
extern bool iopBranchTaken; // set by every taken branch

// Runs instructions up to a taken branch (its delay slot and event test
// included), at most `limit` of them.
void iopInterpRunBlock(unsigned limit);

// The COP2 routines, for translated code.
void iopInterpCOP2();
void iopInterpLWC2();
void iopInterpSWC2();

void iopInterpLWL();
void iopInterpLWR();
void iopInterpSWL();
void iopInterpSWR();
