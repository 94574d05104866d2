// VU upper conversion, clip and misc instructions.
// Not written yet: each behaves as an empty table entry.

#include "vu/VuOps.h"

void vuITOF0(VuRegisters&) {}
void vuITOF4(VuRegisters&) {}
void vuITOF12(VuRegisters&) {}
void vuITOF15(VuRegisters&) {}
void vuFTOI0(VuRegisters&) {}
void vuFTOI4(VuRegisters&) {}
void vuFTOI12(VuRegisters&) {}
void vuFTOI15(VuRegisters&) {}
void vuABS(VuRegisters&) {}
void vuCLIP(VuRegisters&) {}
void vuNOP(VuRegisters&) {}
