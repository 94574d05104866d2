#pragma once

// The EE interpreter: one instruction at a time through the opcode records,
// costs counted in eighths of a cycle, delay slots run by the branches, and
// the event test entered after them.

#include <cstdint>

// Instruction costs not yet added to cpuRegs.cycle, in eighths of a cycle.
extern uint32_t interpCycleEighths;

// Set by the CPU reset from the fast-boot setting; the boot hook at
// 0x00082000 clears it.
extern uint8_t eeBootHookPending;
// Set the first time execution reaches elfEntryPoint after a reset.
extern uint8_t eeGameStarted;

// Where the BIOS hands over to its menu program, and where the boot hook
// looks for the menu program's name.
constexpr uint32_t EeBootHookAddress = 0x00082000;
constexpr uint32_t EeBootHookSearchEnd = 0x000A2000;
// Guest physical address the boot hook writes the boot name to.
constexpr uint32_t EeBootNameAddress = 0x01100000;

// Fetch, decode, count and run one instruction. A fetch that misses the TLB
// runs nothing: pc is then at the exception vector.
void eeExecOne();

// Runs a taken branch's delay slot, goes to `target` (unless the delay slot
// raised an exception), folds the cycle accumulator and runs the event test
// (unless `eventTest` is false). A taken branch in the delay slot takes over:
// its own slot runs and its target wins, as if nested, without host recursion.
void eeDoBranch(uint32_t target, bool eventTest = true);

// Adds the whole cycles of the accumulator to cpuRegs.cycle, keeping the rest.
void eeFoldCycles();

// The operations of eeInterpreterCpu.
void eeExecInterp();
void eeExitIfRequestedInterp();

// Boot hooks called by Execute (and by recompiled code) at fixed addresses.
void eeBootHook();
void eeElfEntryHook();
