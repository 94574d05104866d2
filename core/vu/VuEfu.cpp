// VU elementary-function instructions, MFP and WAITP.
// Not written yet: each behaves as an empty table entry.

#include "vu/VuOps.h"

void vuESADD(VuRegisters&) {}
void vuERSADD(VuRegisters&) {}
void vuELENG(VuRegisters&) {}
void vuERLENG(VuRegisters&) {}
void vuEATANxy(VuRegisters&) {}
void vuEATANxz(VuRegisters&) {}
void vuESUM(VuRegisters&) {}
void vuESQRT(VuRegisters&) {}
void vuERSQRT(VuRegisters&) {}
void vuERCPR(VuRegisters&) {}
void vuESIN(VuRegisters&) {}
void vuEATAN(VuRegisters&) {}
void vuEEXP(VuRegisters&) {}
void vuMFP(VuRegisters&) {}
void vuWAITP(VuRegisters&) {}
