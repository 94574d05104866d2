// VU integer instructions.
// Not written yet: each behaves as an empty table entry.

#include "vu/VuOps.h"

void vuIADD(VuRegisters&) {}
void vuISUB(VuRegisters&) {}
void vuIADDI(VuRegisters&) {}
void vuIAND(VuRegisters&) {}
void vuIOR(VuRegisters&) {}
void vuIADDIU(VuRegisters&) {}
void vuISUBIU(VuRegisters&) {}
