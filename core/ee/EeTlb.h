#pragma once

// The EE's 48-entry TLB (eeTlb, declared with the register file) and how its
// entries reach the virtual TLB. The TLB instructions (TLBR, TLBWI, TLBWR,
// TLBP) are in EeInterp.

#include "ee/R5900.h"

#include <cstdint>

// Copies PageMask, EntryHi, EntryLo0 and EntryLo1 from COP0 into entry n,
// derives the entry's other fields from them and maps it.
void eeTlbWriteEntry(unsigned n);

// Maps entry n into the virtual TLB (the scratch pad for a scratch-pad
// entry; the valid halves page by page), dropping code compiled from the
// pages it maps. Also run for every entry after a savestate load.
void eeTlbMap(unsigned n);

// Marks the pages of entry n unmapped and drops code compiled from them.
void eeTlbUnmap(unsigned n);

class SaveStateBase;

// The 48 entries of the "cpuRegs" section. A load unmaps the entries it
// replaces and derives fields 5-12 again from the stored first four; the
// caller maps the loaded entries as it needs.
void eeTlbFreeze(SaveStateBase& state);
