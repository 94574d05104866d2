#pragma once

// Code-generation helpers of zavedER: lane broadcast, masked vector stores
// and loads (lane masks x 8, y 4, z 2, w 1; a one-lane value sits in lane x),
// jumps and calls to fixed addresses, the pipeline-state comparator and the
// VU1-thread wait hook.
// The lane merge is the emitter's MergeXmmLanes.

#include "x86emitter/MergeXmmLanes.h"
#include "x86emitter/x86types.h"

// PSHUFD dest, src with lane 0-3 in every lane.
void broadcastLane(const xRegXmm& dest, const xRegXmm& src, int lane);

// Stores the lanes of xyzw of reg to the 16 bytes at address, the other bytes
// untouched; for a one-lane mask the value stored is lane x of reg. reg may
// be changed.
void storeVfLanes(const xMem& address, const xRegXmm& reg, int xyzw);

// One-lane mask: that lane's word into lane x (the rest zero); any other
// mask: all 16 bytes (16-byte aligned).
void loadVfLanes(const xMem& address, const xRegXmm& reg, int xyzw);

// Emits at xWritePtr a routine comparing the two 160-byte pipeline states at
// ECX and EDX (16-byte aligned): EAX = 15 when equal, less otherwise. Uses
// XMM0 and XMM1. Returns its address.
uint8_t* genPipelineStateCompare();

// JMP to a fixed address (rel8 when it fits, else rel32) and CALL rel32.
void emitJumpTo(const void* target);
void emitCallTo(const void* target);

// Called from generated VU0 code that touches VU1 state: waits for the VU1
// thread while it runs VU1. Keeps EAX, ECX and EDX.
extern "C" void mtvuWaitHook();
