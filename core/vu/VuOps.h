#pragma once

// The VU instruction handlers. Each body works on the record it is given and
// reads its operand fields from that record's `code`; the dispatch tables
// bind every body once per unit.

#include "vu/VUmicro.h"
#include "vu/VuOpList.h"

#define VU_DECLARE_OP(index, name) void vu##name(VuRegisters& vu);
VU_ALL_OPS(VU_DECLARE_OP)
#undef VU_DECLARE_OP

// The handler of every empty table entry: changes nothing.
void vuUnknownOp();
