#pragma once

// The EE's register-register arithmetic, logic and set-less-than
// translations (recADD ... recDSUBU, through recCompileRegOp), and the
// sequences the immediate-operand translations share with them.

#include <cstdint>

void recADD();
void recADDU();
void recSUB();
void recSUBU();
void recAND();
void recOR();
void recXOR();
void recNOR();
void recSLT();
void recSLTU();
void recDADD();
void recDADDU();
void recDSUB();
void recDSUBU();

// dest = sign-extended (x.lo + k): MOV EAX, [x.lo]; ADD EAX, k (unless 0);
// CDQ; the two stores (only the high one when dest is x and k is 0).
void recEmitAdd32Const(int dest, int x, uint32_t k);
// dest = x + k (64-bit), for dest other than x.
void recEmitAdd64Const(int dest, int x, uint64_t k);
// dest = (x < k) ? 1 : 0 as a 64-bit comparison, signed or unsigned in the
// high words; `reversed` tests k < x instead.
void recEmitSetLessThanConst(int dest, int x, uint64_t k, bool isSigned, bool reversed);
