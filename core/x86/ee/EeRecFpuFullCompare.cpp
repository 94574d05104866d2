// The full-precision MIN, MAX, ABS, NEG and compares. MIN and MAX order the
// singles as sign and magnitude (exponent 255 included, -0 below +0) and
// give the chosen operand's own bit pattern; with ABS and NEG they clear O
// and U. The compares compare the widened values.

#include "x86/ee/EeRecFpuFull.h"

#include "ee/FPU.h"
#include "ee/R5900.h"

namespace
{
	int FieldFs() { return int((cpuRegs.code >> 11) & 31); }

	const xMem128 Vec(const void* p) { return xMem128::FromPointer(p); }
	void ClearOverflowUnderflow() { xAND.IndImm(fpuFcr31Mem(), int32_t(FPU_CLEAR_OU)); }

	// A double with the single's sign, exponent 0x400 and the single's whole
	// pattern as its low mantissa bits: doubles and singles order alike.
	void OrderKey(int reg)
	{
		const xRegXmm x(reg);
		xPSHUFD.RegRegImm(x, x, 0x00);
		xPAND.RegInd(x, Vec(fpuOrderMask));
		xPOR.RegInd(x, Vec(fpuOrderBits));
	}

	// C is set on `condition` after UCOMISD of the widened fs and ft.
	void EmitCompare(FpuOpInfo info, int condition)
	{
		FpuFullOperands op(info, nullptr, -1);
		fpuWiden(op.t1.reg());
		fpuWiden(op.t2.reg());
		xUCOMISD.RegReg(op.t1.xmm(), op.t2.xmm());
		op.t2.Release(); // a borrowed register's restore (MOVAPS) leaves the flags alone
		op.t1.Release();

		uint8_t* const setC = fpuJump8(condition);
		xAND.IndImm(fpuFcr31Mem(), int32_t(FPU_CLEAR_C));
		uint8_t* const done = fpuJump8(Cond_Always);
		xPatchJ8(setC);
		xOR.IndImm(fpuFcr31Mem(), int32_t(FPU_C));
		xPatchJ8(done);
	}

	// d <- fs with its sign cleared (ABS) or flipped (NEG).
	void SignOp(FpuOpInfo info, const xSimdOpcode& op, const uint32_t* mask)
	{
		const int d = info.fdReg();
		fpuCopyOperand(d, fpuCachedFs(info), fpuRegMem(FieldFs()));
		ClearOverflowUnderflow();
		op.RegInd(xRegXmm(d), Vec(mask));
	}
} // namespace

void recFpuMinMaxFull(FpuOpInfo info, bool isMin)
{
	FpuFullOperands op(info, nullptr, info.fdReg());
	ClearOverflowUnderflow();
	OrderKey(op.t1.reg());
	OrderKey(op.t2.reg());
	(isMin ? xMINSD : xMAXSD).RegReg(op.t1.xmm(), op.t2.xmm());
	xMOVSS.RegReg(xRegXmm(info.fdReg()), op.t1.xmm());
}

void recMAX_S_full(FpuOpInfo info) { recFpuMinMaxFull(info, false); }
void recMIN_S_full(FpuOpInfo info) { recFpuMinMaxFull(info, true); }
void recABS_S_full(FpuOpInfo info) { SignOp(info, xANDPS, fpuAbsMask); }
void recNEG_S_full(FpuOpInfo info) { SignOp(info, xXORPS, fpuSignMask); }

void recC_EQ_full(FpuOpInfo info) { EmitCompare(info, Cond_E); }
void recC_LT_full(FpuOpInfo info) { EmitCompare(info, Cond_B); }
void recC_LE_full(FpuOpInfo info) { EmitCompare(info, Cond_BE); }
