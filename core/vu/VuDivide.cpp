// VU divide instructions.
// Not written yet: each behaves as an empty table entry.

#include "vu/VuOps.h"

void vuDIV(VuRegisters&) {}
void vuSQRT(VuRegisters&) {}
void vuRSQRT(VuRegisters&) {}
void vuWAITQ(VuRegisters&) {}
