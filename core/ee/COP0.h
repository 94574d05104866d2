#pragma once

// COP0, the EE's system-control coprocessor: the helpers shared by its
// interpreter routines, the recompiled COP0 code and the event test. The
// routines themselves (MFC0, MTC0, BC0x, ERET, EI, DI) are in EeInterp;
// the TLB instructions live with the TLB (EeTlb.h).
//
// Count and the two performance counters are advanced lazily: each keeps an
// anchor cycle (cop0LastCountCycle, perfLastCycle, beside the event test's
// globals) and is brought up to date when read and at every event test.

#include "Utilities/FastCall.h"

#include <cstdint>

// The COP0 branch condition: every DMA channel 0-9 has its DMAC_PCR CPC bit
// clear or its DMAC_STAT CIS bit set.
bool cop0Cpcond0();

// Status = value, then the next event test within 4 cycles so that newly
// enabled interrupts are seen. Recompiled MTC0 calls it with the value in ECX.
void KV_FASTCALL cop0WriteStatus(uint32_t value);

// Brings pcr0 and pcr1 up to date with the EE cycle.
void perfUpdateCounters();

// True for the performance events that advance with EE cycles.
bool perfEventCounts(uint32_t event);

// Warns about the pccr event modes that are not emulated.
void perfCheckEventModes();

// A coprocessor branch (BC0x, BC1x): the offset is in cpuRegs.code and pc
// already points at the delay slot. Taken: runs the delay slot and goes to
// the target, folding cycles and running the event test only under the
// interpreter's table. Not taken: a likely branch skips its delay slot.
void eeCoprocessorBranch(bool taken, bool likely);
