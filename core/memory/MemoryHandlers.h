/*
 * Bundles the ten access functions of a device page into one set and turns a set into a vtlb
 * handler id. eeMemReassign later swaps the functions behind an id, so a page can change its
 * behaviour without being mapped again.
 */
#pragma once

// The handler families of the EE memory map's device pages (registered by the
// EE memory reset).

#include "memory/vtlb.h"

// The ten functions of one handler id.
struct EeMemHandlerSet
{
	vtlbMemR8FP r8;
	vtlbMemR16FP r16;
	vtlbMemR32FP r32;
	// From 64 bits up, reads and writes pass their data through a pointer, not by value.
	vtlbMemR64FP r64;
	vtlbMemR128FP r128;
	vtlbMemW8FP w8;
	vtlbMemW16FP w16;
	vtlbMemW32FP w32;
	vtlbMemW64FP w64;
	vtlbMemW128FP w128;
};

vtlbHandler eeMemRegister(const EeMemHandlerSet& set);
// The id must already exist, from eeMemRegister or vtlbNewHandler; callers check for -1 first.
void eeMemReassign(vtlbHandler id, const EeMemHandlerSet& set);

extern const EeMemHandlerSet eeMemNullHandlers;
extern const EeMemHandlerSet eeMemFallbackHandlers;
extern const EeMemHandlerSet eeMemCdvdHandlers;
extern const EeMemHandlerSet eeMemPage18Handlers;
extern const EeMemHandlerSet eeMemPage1AHandlers;
extern const EeMemHandlerSet eeMemDev9Handlers;
extern const EeMemHandlerSet eeMemSpu2Handlers;
extern const EeMemHandlerSet eeMemVu0MicroHandlers;
extern const EeMemHandlerSet eeMemVu1MicroHandlers;
extern const EeMemHandlerSet eeMemVu1DataHandlers;
extern const EeMemHandlerSet eeMemIopRamHandlers;
extern const EeMemHandlerSet eeMemIopHwHandlers;
extern const EeMemHandlerSet eeMemIopHwPageHandlers[3]; // pages 1, 3, 8
extern const EeMemHandlerSet eeMemHwPageHandlers[16];
extern const EeMemHandlerSet eeMemGsHandlers;
extern const EeMemHandlerSet eeMemGsPage0Handlers;
extern const EeMemHandlerSet eeMemGsPage1Handlers;
