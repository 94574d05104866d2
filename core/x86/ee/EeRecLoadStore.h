#pragma once

// The EE's loads and stores through the vtlb's memory-access code: the
// address in ECX, a page lookup with a direct fast path and a handler slow
// path, or, for a known base register, the access the map gives now. An
// access off its natural boundary raises the interpreter's address error
// (LB, LBU, SB, LQ and SQ have none; LQ and SQ drop the low four bits).

#include <cstdint>

// LB, LBU, LH, LHU, LW, LWU: rt := the value, sign- or zero-extended to 64 bits.
void recEmitLoad(int bits, bool sign);
// LD (rt's low 64 bits) and LQ (all 128).
void recEmitLoadWide(int bits);
// SD and SQ: rt's low 64 bits or all 128.
void recEmitStoreWide(int bits);

void recLB();
void recLBU();
void recLH();
void recLHU();
void recLW();
void recLWU();
void recLD();
void recLQ();
void recSB();
void recSH();
void recSW();
void recSD();
void recSQ();
void recLWL();
void recLWR();
void recSWL();
void recSWR();
// FPU words (an unaligned address is reported and skipped) and VU0 quadwords
// (the address drops its low four bits).
void recLWC1();
void recSWC1();
void recLQC2();
void recSQC2();
