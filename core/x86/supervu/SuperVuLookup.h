#pragma once

// Finding the compiled function for a start pc of a unit (reviving an earlier
// compilation while micro memory still holds the same bytes), invalidating
// functions when micro memory is written, and settling the cycles and the
// pending Q and P results when generated code returns.

#include "x86/supervu/SuperVU.h"

#include <cstdint>

struct VuRegisters;

// Cached functions kept per start pc; the oldest beyond this is destroyed.
constexpr size_t SvuCachedPerPc = 30;
// Cycles of one entry counted towards the EE's cycle counter at most.
constexpr uint32_t SvuCycleStealCap = 3000;

// Execution state shared by both units while generated code runs.
extern uint32_t svuCyclesRun;
extern int32_t svuPendingQ; // svuCyclesRun at which the pending Q lands; negative: none
extern int32_t svuPendingP;
// The clip flag visible at the end of the block run last (VI[18] holds its
// newest clip, which may still be on its way).
extern uint32_t svuClipVisible;
extern VuRegisters* svuCurRegs;

// Whether every span's snapshot equals the unit's micro memory now.
bool svuFunctionMatches(const SuperVuFunction& function, unsigned unit);
// The live function at pc, or a cached one whose bytes match, made live again;
// null when neither exists (the caller compiles).
SuperVuFunction* svuFindFunction(uint32_t pc, unsigned unit);
// Makes a newly compiled function the live one of its start pc.
void svuAddLiveFunction(SuperVuFunction* function, unsigned unit);
// Moves every live function compiled from a byte of [address, address + size
// rounded up to 8) to its pc's cache.
void svuInvalidateRange(uint32_t address, uint32_t size, unsigned unit);
// After generated code of the unit returns: cycles to the unit and (capped,
// times "VUCycleSteal") to the EE, pending Q and P into VI[22] and VI[23].
void svuSettleOnExit(unsigned unit);
