// VU load, store and move instructions.
// Not written yet: each behaves as an empty table entry.

#include "vu/VuOps.h"

void vuLQ(VuRegisters&) {}
void vuSQ(VuRegisters&) {}
void vuLQI(VuRegisters&) {}
void vuLQD(VuRegisters&) {}
void vuSQI(VuRegisters&) {}
void vuSQD(VuRegisters&) {}
void vuILW(VuRegisters&) {}
void vuISW(VuRegisters&) {}
void vuILWR(VuRegisters&) {}
void vuISWR(VuRegisters&) {}
void vuMOVE(VuRegisters&) {}
void vuMR32(VuRegisters&) {}
void vuMFIR(VuRegisters&) {}
void vuMTIR(VuRegisters&) {}
