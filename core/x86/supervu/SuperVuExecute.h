#pragma once

// Entering and leaving SuperVU's generated code. The entry and exit routines
// are emitted once onto a dispatcher page and run through a generated-code
// gate, which keeps the host's registers and stack and carries exceptions out.

#include "Utilities/FastCall.h"

#include <cstdint>

// Runs the unit's program from startPc until it ends or generated code gives up.
void svuExecute(uint32_t startPc, unsigned unit);
// The host code to run for a start pc of a unit, or svuExitCode when nothing
// can run (the pc is then left in the unit's TPC for the next entry).
KV_FASTCALL uint8_t* svuGetFunction(uint32_t pc, uint32_t unit);
// The common exit of generated code, which jumps (never calls) here; null
// until the routines exist.
extern const uint8_t* svuExitCode;
// Emits the check that leaves through svuExitCode once svuCyclesRun reached
// svuVu0CycleBudget, first dropping `popBytes` of stack. Both units get it, so
// a program without an end still returns from Execute.
void svuVu0CycleCheck(uint32_t popBytes);
// The same check for a block's end, which first stores the pc the program
// continues at into the unit's TPC: an immediate, or the word at `pcFrom`.
void svuBudgetExit(unsigned unit, uint32_t pc);
void svuBudgetExit(unsigned unit, const uint32_t* pcFrom);
// Set when a compile inside a run found the cache full: svuExecute resets
// both units once generated code has left.
extern bool svuResetPending;
// Emits the routines on first use; false when the host refuses them.
bool svuEnsureDispatchers();
// Frees the routines; called once neither unit has anything left.
void svuFreeDispatchers();
