#pragma once

// The full-precision variant of the EE FPU translations ("fpuFullMode"):
// every exponent, 255 included, is an ordinary one, so the largest magnitude
// is 0x7FFFFFFF ((2 - 2^-23) x 2^128) and no value is an infinity or a NaN.
// Operands are widened to doubles, the operation is done in double precision,
// and the result is narrowed back: overflows saturate to +-0x7FFFFFFF (O, SO),
// underflows become signed zeros (U, SU). The emitters work on temporary
// copies and change no cached guest register but the destination.

#include "x86/ee/EeRecFpu.h"

#include <cstdint>

// ---- constants (16-byte aligned; the low lane or quadword matters) ----
alignas(16) extern const uint32_t fpuPosInf[4];
alignas(16) extern const uint32_t fpuNegInf[4];
alignas(16) extern const uint32_t fpuExpOne[4];
alignas(16) extern const uint64_t dblExpOne[2];
alignas(16) extern const uint64_t dblAbsMask[2];
alignas(16) extern const uint64_t dblTwo128[2];
alignas(16) extern const uint64_t dblTwo129[2];
alignas(16) extern const uint64_t dblTwoMinus126[2];
alignas(16) extern const uint32_t fpuOrderMask[4];
alignas(16) extern const uint32_t fpuOrderBits[4];

// The XMM register caching fs, ft or the accumulator, or -1.
int fpuCachedFs(FpuOpInfo info);
int fpuCachedFt(FpuOpInfo info);
int fpuCachedAcc(FpuOpInfo info);
// dst <- an operand: from its XMM register when cached (xmmreg >= 0), else from memory.
void fpuCopyOperand(int dst, int xmmreg, const xMem32& mem);
// The copies of fs and ft into two temporaries (t1 fs, t2 ft) that the
// emitters work on. Neither is borrowed from the destination d, a cached
// source or the cached accumulator.
struct FpuFullOperands
{
	FpuFullOperands(FpuOpInfo info, const char* failure, int d);
	FpuTempXmm t1, t2;
};

// The single in reg's low lane becomes a double in its low quadword;
// exponent 255 widens to +-1.m x 2^128.
void fpuWiden(int reg);
// The double in reg becomes a single in its low lane (scratch is overwritten).
// setFlags: O/U cleared, then O/SO on saturation, U/SU on a non-zero
// underflow; toAcc: bit 0 of accOverflow too; addSub: the underflow of a sum
// keeps the top 23 mantissa bits of the double with a zero exponent.
void fpuNarrow(int reg, bool setFlags, int scratch, bool toAcc, bool addSub);

// The operand with the smaller exponent loses its low (difference - 1)
// mantissa bits, or all but its sign from a difference of 25; in place.
void recFpuAddSubPrep(int a, int b);
// d <- fs + ft (fs - ft), narrowed with the flags.
void recFpuAddSubFull(FpuOpInfo info, int d, bool subtract, bool toAcc);
// d <- s x t (s and t are changed).
void recFpuMulFull(int d, int s, int t, bool toAcc);
// d <- ACC + fs x ft (ACC - fs x ft), with the accumulated-overflow path.
void recFpuMaddFull(FpuOpInfo info, int d, bool subtract, bool toAcc);
// d <- d / t (t is changed); I/D flags; x / 0 gives +-0x7FFFFFFF.
void recFpuDivFullBody(int d, int t);
// d <- d / sqrt(t) (t is changed); I/D flags.
void recFpuRsqrtFullBody(int d, int t);
// fd <- min or max of fs and ft, ordered as sign and magnitude.
void recFpuMinMaxFull(FpuOpInfo info, bool isMin);

// The full-precision emitters, named for the driver.
void recADD_S_full(FpuOpInfo info);
void recADDA_S_full(FpuOpInfo info);
void recSUB_S_full(FpuOpInfo info);
void recSUBA_S_full(FpuOpInfo info);
void recMUL_S_full(FpuOpInfo info);
void recMULA_S_full(FpuOpInfo info);
void recMADD_S_full(FpuOpInfo info);
void recMSUB_S_full(FpuOpInfo info);
void recMADDA_S_full(FpuOpInfo info);
void recMSUBA_S_full(FpuOpInfo info);
void recDIV_S_full(FpuOpInfo info);
void recSQRT_S_full(FpuOpInfo info);
void recRSQRT_S_full(FpuOpInfo info);
void recMAX_S_full(FpuOpInfo info);
void recMIN_S_full(FpuOpInfo info);
void recABS_S_full(FpuOpInfo info);
void recNEG_S_full(FpuOpInfo info);
void recC_EQ_full(FpuOpInfo info);
void recC_LT_full(FpuOpInfo info);
void recC_LE_full(FpuOpInfo info);
