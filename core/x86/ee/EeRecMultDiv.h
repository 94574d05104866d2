#pragma once

// The EE's multiply, divide and multiply-add translations of both pipelines,
// and the generators they share.

#include <cstdint>

void recMULT();
void recMULTU();
void recMULT1();
void recMULTU1();
void recDIV();
void recDIVU();
void recDIV1();
void recDIVU1();
void recMADD();
void recMADDU();
void recMADD1();
void recMADDU1();

// Mode 0: both operands from the register file; 1: rs known; 2: rt known.
// The results reach LO (and rd, for the multiplies with rd not 0) and HI of
// the pipeline (0 or 1), each only when the rest of the block reads it.
void recEmitMultiply(int pipeline, bool isSigned, int mode);
void recEmitDivide(int pipeline, bool isSigned, int mode);
// EAX (low result, to LO and rd) and ECX (high result, to HI), sign-extended.
void recEmitHiLoWriteback(int pipeline, bool writeRd);
// The translation-time counterpart; rd becomes the known low value.
void recEmitHiLoConstants(int pipeline, bool writeRd, uint32_t low, uint32_t high);
