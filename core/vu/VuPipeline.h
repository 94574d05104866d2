#pragma once

// The interpreter's model of a unit's FMAC, FDIV and EFU pipelines: results
// already sit in VF; the model delays the flags, Q and P, and stalls the
// unit's cycle count on a VF read of a result still in flight. All cycle
// differences are unsigned 32-bit.

#include "vu/VUmicro.h"
#include "vu/VuRegUsage.h"

constexpr uint32_t VuFmacLatency = 3;

// A read of VF[reg] in `fields` while an FMAC entry writing one of them is in
// flight: the unit waits until one cycle past that entry's end.
void vuTestFmacStall(VuRegisters& vu, uint32_t reg, uint32_t fields);
// Both VF reads of one instruction, first then second.
void vuCheckFmacReads(VuRegisters& vu, const VuInstructionRegUsage& usage);

// New entries, from an instruction's usage after the pair has run.
void vuAddFmacEntry(VuRegisters& vu, const VuInstructionRegUsage& usage);
void vuAddFdivEntry(VuRegisters& vu, const VuInstructionRegUsage& usage);
void vuAddEfuEntry(VuRegisters& vu, const VuInstructionRegUsage& usage);
// The same entries from explicit values, without looking at a usage record:
// an FMAC entry for `reg` (0 none, -18 clip flag only) and `fieldMask`, a
// divider or EFU entry with `latency`.
void vuStartFmac(VuRegisters& vu, int32_t reg, uint32_t fieldMask);
void vuStartFdiv(VuRegisters& vu, uint32_t latency);
void vuStartEfu(VuRegisters& vu, uint32_t latency);

// A divider or EFU instruction waits for the one still in flight.
void vuWaitFdiv(VuRegisters& vu);
void vuWaitEfu(VuRegisters& vu);

// Retires every entry that is due: the FMACs in slot order, then FDIV, then EFU.
void vuTestPipes(VuRegisters& vu);

// Runs the pipelines dry, one cycle per pass; the pass that finds nothing
// busy still counts.
void vuFlushPipelines(VuRegisters& vu);
