// VU random-number and transfer instructions.
// Not written yet: each behaves as an empty table entry.

#include "vu/VuOps.h"

void vuRNEXT(VuRegisters&) {}
void vuRGET(VuRegisters&) {}
void vuRINIT(VuRegisters&) {}
void vuRXOR(VuRegisters&) {}
void vuXTOP(VuRegisters&) {}
void vuXITOP(VuRegisters&) {}
void vuXGKICK(VuRegisters&) {}
