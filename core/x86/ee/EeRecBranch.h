#pragma once

// The EE's conditional branches. Each ends the block: the test, then the two
// successors, each translating the delay slot as it runs there and leaving
// for a constant address. A test whose outcome constant propagation knows is
// not emitted, and only the successor taken is. While a routine runs,
// eeRecPc holds the delay slot's address.

#include <cstdint>

// The 64-bit equality test of rs and rt. mode 0: both from the register
// file; 1: rs known; 2: rt known. form 0 jumps (two pending jumps) when the
// values differ; form 1 (one pending jump) when they are equal.
void recEmitEqualityTest(int mode, int form);
// The sign test of rs; its one pending jump leads to the not-taken path: for
// takenWhenNegative (BLTZ-type) when rs is not negative.
void recEmitSignTest(bool takenWhenNegative);

void recBEQ();
void recBNE();
void recBEQL();
void recBNEL();
void recBLEZ();
void recBGTZ();
void recBLEZL();
void recBGTZL();
void recBLTZ();
void recBGEZ();
void recBLTZL();
void recBGEZL();
void recBLTZAL();
void recBGEZAL();
void recBLTZALL();
void recBGEZALL();
