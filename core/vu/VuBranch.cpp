// VU branch and flag instructions.
// Not written yet: each behaves as an empty table entry.

#include "vu/VuOps.h"

void vuFCEQ(VuRegisters&) {}
void vuFCSET(VuRegisters&) {}
void vuFCAND(VuRegisters&) {}
void vuFCOR(VuRegisters&) {}
void vuFCGET(VuRegisters&) {}
void vuFSEQ(VuRegisters&) {}
void vuFSSET(VuRegisters&) {}
void vuFSAND(VuRegisters&) {}
void vuFSOR(VuRegisters&) {}
void vuFMEQ(VuRegisters&) {}
void vuFMAND(VuRegisters&) {}
void vuFMOR(VuRegisters&) {}
void vuB(VuRegisters&) {}
void vuBAL(VuRegisters&) {}
void vuJR(VuRegisters&) {}
void vuJALR(VuRegisters&) {}
void vuIBEQ(VuRegisters&) {}
void vuIBNE(VuRegisters&) {}
void vuIBLTZ(VuRegisters&) {}
void vuIBGTZ(VuRegisters&) {}
void vuIBLEZ(VuRegisters&) {}
void vuIBGEZ(VuRegisters&) {}
