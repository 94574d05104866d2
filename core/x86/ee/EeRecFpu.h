#pragma once

// The frame of the EE FPU translations: the FCR31 masks, the constant pool,
// the clamps, temporary XMM registers (borrowed and saved around their use
// when the allocator has none), the temporary rounding mode, and the entries
// that hand an instruction to the FPU driver with the emitter of the variant
// "fpuFullMode" selects.

#include "x86/ee/EeRecFpuOp.h"

#include <cstdint>
#include <initializer_list>

// ---- FCR31 ----
const uint32_t FPU_C = 0x00800000;
const uint32_t FPU_I_SI = 0x00020040;
const uint32_t FPU_D_SD = 0x00010020;
const uint32_t FPU_O_SO = 0x00008010;
const uint32_t FPU_U_SU = 0x00004008;
const uint32_t FPU_CLEAR_ID = 0xFFFCFFFF;
const uint32_t FPU_CLEAR_OU = 0xFFFF3FFF;
const uint32_t FPU_CLEAR_C = 0xFF7FFFFF;
// CFC1 of FCR31: the flags as stored, bits 0 and 24 set, the rest clear.
const uint32_t FPU_FCR31_READ_MASK = 0x0083C078;
const uint32_t FPU_FCR31_READ_SET = 0x01000001;

// ---- constants (16-byte aligned, read by absolute address) ----
alignas(16) extern const uint32_t fpuAbsMask[4];
alignas(16) extern const uint32_t fpuSignMask[4];
// What a borrowed temporary held, one slot per temporary borrowed at once
// (an emitter's own two and the clamps' within them).
const int FpuSpillSlots = 4;
alignas(16) extern uint8_t fpuSpillSlot[FpuSpillSlots][16];
// The MXCSR words of the temporary rounding modes.
extern uint32_t fpuMxcsrNearest;
extern uint32_t fpuMxcsrNegDiv;

// ---- memory operands of the FPU register file ----
xMem32 fpuRegMem(int fpreg);
xMem32 fpuFcr31Mem();

// ---- temporaries ----
// A temporary XMM register (marked float data). When the allocator has none,
// `failure` (when given) is reported, a debug build asserts, and a register
// outside `keep` is borrowed: saved to a spill slot now, restored by Release.
class FpuTempXmm
{
public:
	explicit FpuTempXmm(const char* failure, std::initializer_list<int> keep = {});
	~FpuTempXmm() { Release(); }
	FpuTempXmm(const FpuTempXmm&) = delete;
	FpuTempXmm& operator=(const FpuTempXmm&) = delete;

	int reg() const { return m_reg; }
	xRegXmm xmm() const { return xRegXmm(m_reg); }
	bool borrowed() const { return m_slot >= 0; }
	// Frees the register (a borrowed one gets its value back); once.
	void Release();

private:
	int m_reg = -1;
	int m_slot = -1;
	bool m_released = false;
};

// ---- clamps ----
// With "fpuOverflow": MINSS reg, max; MAXSS reg, min (every NaN becomes +max).
void fpuClamp(int reg);
// The sign-keeping clamp: -NaN becomes -max, +NaN +max.
void fpuFloat2(int reg);
// With "fpuOverflow" and "fpuExtraOverflow": fpuFloat2 on both, d first.
void fpuClampOperands(int d, int s);
bool fpuClampsOperands();

// ---- rounding ----
// Loads the round-to-nearest MXCSR (toward minus infinity with negDiv)
// unless FpuMxcsrSetting already has that mode; true when one was loaded.
bool fpuSetTemporaryRounding(bool negDiv);
// LDMXCSR FpuMxcsrSetting after a temporary mode.
void fpuRestoreRounding(bool loaded);

// ---- short forward jumps ----
// Jcc rel8 (JMP rel8 for Cond_Always) with a zero displacement; returns the
// displacement byte for xPatchJ8, which reports "j8 greater than 0x7f!!"
// when the target is out of reach.
uint8_t* fpuJump8(int cc);

// ECX = exponent(a) - exponent(b) (EAX used too), then the jumps of
// ADD/SUB's truncation cases: diff >= 25, 0 < diff < 25, diff = 0 and
// diff <= -25; the code after it is the case -25 < diff < 0.
struct FpuExponentCases
{
	uint8_t* farA;
	uint8_t* nearA;
	uint8_t* equal;
	uint8_t* farB;
};
FpuExponentCases fpuExponentCases(int a, int b);

// Tests reg for +-0 through the temporary z: EAX = 1 and ZF clear when it is one.
void fpuTestZero(int z, int reg);
// After a zero divisor: I and SI when the dividend d is zero too, else D and SD.
void fpuZeroDivisorFlags(int z, int d);

// ---- operand placement of the non-commutative operations ----
// fs into d, ft into `second` (t or T): the value returned is the register
// of the second operand. `t` must be taken (FpuTempXmm) before.
int fpuPlaceOperands(FpuOpInfo info, int d, const FpuTempXmm& t);

// ---- single-precision arithmetic ----
// a <- a + b (or a - b) with the operand of the smaller exponent truncated;
// b is left as it is.
void recFpuAddSub(int a, int b, bool subtract);
// a <- a * b; with "FpuMulHack" 0.25 x 0x40490FDB (fs, ft in that order) gives 0x3F490FDA.
void recFpuMul(int a, int b, bool swapped);
// op 0 ADD, 1 MUL, 2 MAX, 3 MIN of fs and ft into d; returns d.
int recCommutativeOp(FpuOpInfo info, int d, int op);
// d <- d - t after placement, with the operand clamps.
void recFpuSubBody(int d, int t);
// d <- d / t (t may be clamped); the FCR31 flags of a zero divisor.
void recFpuDivBody(int d, int t);
// d <- d / sqrt(t) (t is changed); the FCR31 flags.
void recFpuRsqrtBody(int d, int t);
// d <- ACC + fs * ft (or ACC - fs * ft).
void recFpuMaddBody(FpuOpInfo info, int d, bool subtract);

// ---- entries ----
// The single-precision emitters, named for the driver.
void recADD_S_xmm(FpuOpInfo info);
void recADDA_S_xmm(FpuOpInfo info);
void recSUB_S_xmm(FpuOpInfo info);
void recSUBA_S_xmm(FpuOpInfo info);
void recMUL_S_xmm(FpuOpInfo info);
void recMULA_S_xmm(FpuOpInfo info);
void recMAX_S_xmm(FpuOpInfo info);
void recMIN_S_xmm(FpuOpInfo info);
void recMOV_S_xmm(FpuOpInfo info);
void recABS_S_xmm(FpuOpInfo info);
void recNEG_S_xmm(FpuOpInfo info);
void recDIV_S_xmm(FpuOpInfo info);
void recSQRT_S_xmm(FpuOpInfo info);
void recRSQRT_S_xmm(FpuOpInfo info);
void recMADD_S_xmm(FpuOpInfo info);
void recMSUB_S_xmm(FpuOpInfo info);
void recMADDA_S_xmm(FpuOpInfo info);
void recMSUBA_S_xmm(FpuOpInfo info);
void recC_EQ_xmm(FpuOpInfo info);
void recC_LT_xmm(FpuOpInfo info);
void recC_LE_xmm(FpuOpInfo info);
void recCVT_S_xmm(FpuOpInfo info);
