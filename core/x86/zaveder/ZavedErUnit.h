#pragma once

// Setting up, resetting, resizing, invalidating and releasing one zavedER
// unit. Only the setting-up throws.

#include "x86/zaveder/ZavedErState.h"

// Host check (MMX, SSE, SSE2), fresh state, code cache, dispatcher page and
// allocator. Throws Exception::HardwareDeficiency or Exception::OutOfMemory;
// what was built before the throw stays for dOV_ReleaseUnit to free.
void dOV_PrepareUnit(ZavedErState& state, unsigned unit);

// A new code reserve of cacheSizeMb; throws when it cannot be mapped (the
// cache pointers are then null and the unit does not run).
void dOV_MakeCodeCache(ZavedErState& state);

// Drops every program and block and points the cache back at its start; the
// reserve is decommitted too when resetReserve. The dispatchers are generated
// here the first time after dOV_PrepareUnit, never again while the unit lives
// (a cache-full restart runs from that page).
void dOV_RestartUnit(ZavedErState& state, bool resetReserve);

// Frees everything the state owns; safe on a half-built or released state.
void dOV_ReleaseUnit(ZavedErState& state);

// Micro memory may have changed: the next run searches its program again.
void dOV_InvalidateUnit(ZavedErState& state);

// A new cache size (clamped to 4-64 MB) and a new reserve; a unit that was
// set up restarts, so nothing points into the old reserve.
void dOV_SetCacheReserve(ZavedErState& state, uint32_t megabytes);

// Frees one program with its block lists, blocks and jump tables.
void dOV_DeleteProgram(ZavedErState& state, MicroProgram* program);

// Emits the unit's generated routines onto its dispatcher page and seals it.
// False when the page is missing or cannot be made executable.
bool dOV_GenerateDispatchers(ZavedErState& state);

// The search a block ending in JR/JALR calls (KV_FASTCALL: the target byte
// address in ECX, the jumping MicroCodeBlock in EDX; the block's code in EAX).
uint8_t* dOV_JumpSearchRoutine(unsigned unit);

// Runs the unit from startPc for about `cycles` cycles through its gate.
// An exception thrown while it runs reaches the caller; the unit then
// restarts at its next run.
void dOV_RunUnit(ZavedErState& state, uint32_t startPc, uint32_t cycles);
