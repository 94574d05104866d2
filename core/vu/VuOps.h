#pragma once

// The VU instruction handlers. Each body works on the record it is given and
// reads its operand fields from that record's `code`; the dispatch tables
// bind every body once per unit.

#include "vu/VUmicro.h"
#include "vu/VuOpList.h"

#define VU_DECLARE_OP(index, name, ...) void vu##name(VuRegisters& vu);
VU_ALL_OPS(VU_DECLARE_OP)
#undef VU_DECLARE_OP

// The handler of every empty table entry: changes nothing.
void vuUnknownOp();

// The VI write backup of an integer write to `reg` (1-15): its value from
// before the write, seen by a conditional branch in the next pair.
void vuRecordViBackup(VuRegisters& vu, uint32_t reg);

// The quadword at 16-bit quadword address `address` of the unit's data
// memory. VU1 wraps at 16 KB; VU0 wraps at 4 KB, and addresses with bit 10 set
// reach VU1's register file (VF[0..31], then the VI slots).
uint32_t* vuDataPointer(VuRegisters& vu, uint32_t address);

// Hands the GS packet at quadword (vi AND 0x3FF) of VU1 data memory to PATH1;
// a packet that runs past the end of data memory goes on from its start.
void vuKickPath1(uint32_t vi);
