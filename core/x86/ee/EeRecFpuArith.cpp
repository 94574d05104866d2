// The FPU's single-precision add, subtract, multiply, min/max and moves.
// Before an add or subtract the operand with the smaller exponent loses its
// low mantissa bits beyond the larger one's reach (difference - 1 bits), and
// becomes a zero of its own sign at a difference of 25 or more. No
// instruction changes a cached source register it does not write: masks and
// clamps work on the destination or on a temporary copy.

#include "x86/ee/EeRecFpu.h"

#include "x86/FloatClampBounds.h"

#include "ee/R5900.h"
#include "settings/Config.h"

#include "Utilities/Console.h"

namespace
{
	int FieldFt() { return int((cpuRegs.code >> 16) & 31); }
	int FieldFs() { return int((cpuRegs.code >> 11) & 31); }

	const xMem128 Vec(const void* p) { return xMem128::FromPointer(p); }

	// MOVD xmm, r32 (66 0F 6E).
	void MovdFromReg(int xmm, const xReg32& r)
	{
		xSimdOpcode(0x66, 0x6E).RegReg(xRegXmm(xmm), r);
	}

	alignas(16) const uint32_t mulHackFs[4] = {0x3E800000, 0, 0, 0};
	alignas(16) const uint32_t mulHackFt[4] = {0x40490FDB, 0, 0, 0};
	alignas(16) const uint32_t mulHackResult[4] = {0x3F490FDA, 0, 0, 0};

	// d <- fs (nothing when d is fs's register).
	void CopyFs(FpuOpInfo info, int d)
	{
		if (info.Has(FpuOpInfo::FsInXmm))
			xMOVSS.RegReg(xRegXmm(d), xRegXmm(info.fsReg()));
		else
			xMOVSS.RegInd(xRegXmm(d), fpuRegMem(FieldFs()));
	}

	void Operation(int a, int src, bool subtract)
	{
		(subtract ? xSUBSS : xADDSS).RegReg(xRegXmm(a), xRegXmm(src));
	}
} // namespace

void recFpuAddSub(int a, int b, bool subtract)
{
	// ECX for the variable shift and EAX: the EE translations' scratch registers.
	freeX86reg(ECX.Id);
	freeX86reg(EAX.Id);
	FpuTempXmm x("FPU: ADD/SUB Allocation Error!", {a, b});
	const xRegXmm xa(a), xb(b), xx(x.xmm());

	const FpuExponentCases cases = fpuExponentCases(a, b);
	uint8_t* const farA = cases.farA;
	uint8_t* const nearA = cases.nearA;
	uint8_t* const equal = cases.equal;
	uint8_t* const farB = cases.farB;

	// near b (-25 < diff < 0): a, the destination, loses its low |diff| - 1 bits.
	xNEG.Reg(ECX);
	xDEC.Reg(ECX);
	xMovRegImm(EAX, -1);
	xSHL.RegCl(EAX);
	MovdFromReg(x.reg(), EAX);
	xANDPS.RegReg(xa, xx);
	Operation(a, b, subtract);
	uint8_t* const end1 = fpuJump8(Cond_Always);

	// far a (diff >= 25): b counts as a zero of its sign.
	xPatchJ8(farA);
	xMOVAPS.RegReg(xx, xb);
	xANDPS.RegInd(xx, Vec(fpuSignMask));
	Operation(a, x.reg(), subtract);
	uint8_t* const end2 = fpuJump8(Cond_Always);

	// near a (0 < diff < 25): a masked copy of b, which stays as it is.
	xPatchJ8(nearA);
	xDEC.Reg(ECX);
	xMovRegImm(EAX, -1);
	xSHL.RegCl(EAX);
	MovdFromReg(x.reg(), EAX);
	xANDPS.RegReg(xx, xb);
	Operation(a, x.reg(), subtract);
	uint8_t* const end3 = fpuJump8(Cond_Always);

	// far b (diff <= -25): a counts as a zero of its sign.
	xPatchJ8(farB);
	xANDPS.RegInd(xa, Vec(fpuSignMask));
	Operation(a, b, subtract);
	uint8_t* const end4 = fpuJump8(Cond_Always);

	xPatchJ8(equal);
	Operation(a, b, subtract);

	for (uint8_t* end : {end1, end2, end3, end4})
		xPatchJ8(end);
	x.Release();
}

void recFpuMul(int a, int b, bool swapped)
{
	if (!EmuConfig.Gamefixes.FpuMulHack)
	{
		xMULSS.RegReg(xRegXmm(a), xRegXmm(b));
		return;
	}
	// 0.25 x the single nearest to pi, in that order, gives 0x3F490FDA. Only
	// these bit patterns compare equal (a NaN is unordered: PF set).
	const xRegXmm fs(swapped ? b : a), ft(swapped ? a : b);
	xUCOMISS.RegInd(fs, Vec(mulHackFs));
	uint8_t* const plain1 = fpuJump8(Cond_NE);
	uint8_t* const plain2 = fpuJump8(Cond_P);
	xUCOMISS.RegInd(ft, Vec(mulHackFt));
	uint8_t* const plain3 = fpuJump8(Cond_NE);
	uint8_t* const plain4 = fpuJump8(Cond_P);
	xMOVSS.RegInd(xRegXmm(a), Vec(mulHackResult));
	uint8_t* const done = fpuJump8(Cond_Always);
	for (uint8_t* plain : {plain1, plain2, plain3, plain4})
		xPatchJ8(plain);
	xMULSS.RegReg(xRegXmm(a), xRegXmm(b));
	xPatchJ8(done);
}

int recCommutativeOp(FpuOpInfo info, int d, int op)
{
	const bool sIn = info.Has(FpuOpInfo::FsInXmm), tIn = info.Has(FpuOpInfo::FtInXmm);
	const int S = sIn ? info.fsReg() : -1, T = tIn ? info.ftReg() : -1;
	FpuTempXmm t("FPU: ADD/SUB Allocation Error!", {d, S, T});
	const xRegXmm xd(d), xt(t.xmm());

	// d and t get the operands; the source a cached guest register gives is
	// copied into t, so nothing the instruction does not write changes.
	bool swapped = false;
	if (sIn && tIn)
	{
		if (d == T)
		{
			swapped = true;
			xMOVSS.RegReg(xt, xRegXmm(S));
		}
		else
		{
			xMOVSS.RegReg(xd, xRegXmm(S));
			xMOVSS.RegReg(xt, xRegXmm(T));
		}
	}
	else if (sIn)
	{
		if (d == S)
			xMOVSS.RegInd(xt, fpuRegMem(FieldFt()));
		else
		{
			swapped = true;
			xMOVSS.RegInd(xd, fpuRegMem(FieldFt()));
			xMOVSS.RegReg(xt, xRegXmm(S));
		}
	}
	else if (tIn)
	{
		if (d == T)
		{
			swapped = true;
			xMOVSS.RegInd(xt, fpuRegMem(FieldFs()));
		}
		else
		{
			xMOVSS.RegInd(xd, fpuRegMem(FieldFs()));
			xMOVSS.RegReg(xt, xRegXmm(T));
		}
	}
	else
	{
		Console.WriteLn(ConsoleColor::Magenta, "FPU: recCommutativeOp case 4");
		xMOVSS.RegInd(xd, fpuRegMem(FieldFs()));
		xMOVSS.RegInd(xt, fpuRegMem(FieldFt()));
	}

	const bool overflow = EmuConfig.Cpu.Recompiler.fpuOverflow;
	if (overflow && (EmuConfig.Cpu.Recompiler.fpuExtraOverflow || op >= 2))
	{
		fpuFloat2(d);
		fpuFloat2(t.reg());
	}
	switch (op)
	{
		case 0: recFpuAddSub(d, t.reg(), false); break;
		case 1: recFpuMul(d, t.reg(), swapped); break;
		case 2: xMAXSS.RegReg(xd, xt); break;
		case 3: xMINSS.RegReg(xd, xt); break;
	}
	t.Release();
	return d;
}

void recFpuSubBody(int d, int t)
{
	fpuClampOperands(d, t);
	recFpuAddSub(d, t, true);
}

namespace
{
	void SubInto(FpuOpInfo info, int d)
	{
		if (!info.Has(FpuOpInfo::FsInXmm) && !info.Has(FpuOpInfo::FtInXmm))
			Console.Warning("FPU: SUB case 4");
		const int S = info.Has(FpuOpInfo::FsInXmm) ? info.fsReg() : -1;
		const int T = info.Has(FpuOpInfo::FtInXmm) ? info.ftReg() : -1;
		FpuTempXmm t("FPU: ADD/SUB Allocation Error!", {d, S, T});
		int second = fpuPlaceOperands(info, d, t);
		if (second != t.reg())
		{
			// ft's own register: subtract a copy of it.
			xMOVSS.RegReg(t.xmm(), xRegXmm(second));
			second = t.reg();
		}
		recFpuSubBody(d, second);
		t.Release();
		fpuClamp(d);
	}
} // namespace

void recADD_S_xmm(FpuOpInfo info) { fpuClamp(recCommutativeOp(info, info.fdReg(), 0)); }
void recADDA_S_xmm(FpuOpInfo info) { fpuClamp(recCommutativeOp(info, info.accReg(), 0)); }
void recMUL_S_xmm(FpuOpInfo info) { fpuClamp(recCommutativeOp(info, info.fdReg(), 1)); }
void recMULA_S_xmm(FpuOpInfo info) { fpuClamp(recCommutativeOp(info, info.accReg(), 1)); }
void recMAX_S_xmm(FpuOpInfo info) { recCommutativeOp(info, info.fdReg(), 2); }
void recMIN_S_xmm(FpuOpInfo info) { recCommutativeOp(info, info.fdReg(), 3); }
void recSUB_S_xmm(FpuOpInfo info) { SubInto(info, info.fdReg()); }
void recSUBA_S_xmm(FpuOpInfo info) { SubInto(info, info.accReg()); }

void recMOV_S_xmm(FpuOpInfo info) { CopyFs(info, info.fdReg()); }

void recABS_S_xmm(FpuOpInfo info)
{
	const int d = info.fdReg();
	CopyFs(info, d);
	xANDPS.RegInd(xRegXmm(d), Vec(fpuAbsMask));
	if (EmuConfig.Cpu.Recompiler.fpuOverflow)
		xMINSS.RegInd(xRegXmm(d), Vec(maxFloatVec));
}

void recNEG_S_xmm(FpuOpInfo info)
{
	const int d = info.fdReg();
	CopyFs(info, d);
	xXORPS.RegInd(xRegXmm(d), Vec(fpuSignMask));
	fpuClamp(d);
}
