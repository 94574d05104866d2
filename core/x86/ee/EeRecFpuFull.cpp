// The full-precision variant: its constants, the widening and narrowing of
// operands, and add, subtract, multiply and multiply-accumulate.

#include "x86/ee/EeRecFpuFull.h"

#include "ee/FPU.h"
#include "ee/R5900.h"
#include "settings/Config.h"

#include <optional>

// Emits SSE code for the arithmetic and computes no guest value itself. The entries at the end
// pick a destination register and the accumulator flag and pass them to a shared emitter, which
// copies fs and ft into two temporaries, works there and writes the destination last. Sums and
// differences first go through recFpuAddSubPrep, while both operands are still singles, and are
// then widened. fpuNarrow settles O and U in FCR31 and, for accumulator results, bit 0 of
// accOverflow, which a later multiply-accumulate reads to learn that the accumulator had
// saturated.
alignas(16) const uint32_t fpuPosInf[4] = {0x7F800000, 0, 0, 0};
alignas(16) const uint32_t fpuNegInf[4] = {0xFF800000, 0, 0, 0};
alignas(16) const uint32_t fpuExpOne[4] = {0x00800000, 0, 0, 0};
alignas(16) const uint64_t dblExpOne[2] = {0x0010000000000000ull, 0};
alignas(16) const uint64_t dblAbsMask[2] = {0x7FFFFFFFFFFFFFFFull, 0};
alignas(16) const uint64_t dblTwo128[2] = {0x47F0000000000000ull, 0};
alignas(16) const uint64_t dblTwo129[2] = {0x4800000000000000ull, 0};
alignas(16) const uint64_t dblTwoMinus126[2] = {0x3810000000000000ull, 0};
// With the single's pattern in both low lanes, the mask keeps it whole in the low one and only its
// sign in the high one. 1.0 (0x3F800000) becomes the double 0x400000003F800000.
alignas(16) const uint32_t fpuOrderMask[4] = {0xFFFFFFFF, 0x80000000, 0, 0};
alignas(16) const uint32_t fpuOrderBits[4] = {0, 0x40000000, 0, 0};

namespace
{
	int FieldFt() { return int((cpuRegs.code >> 16) & 31); }
	int FieldFs() { return int((cpuRegs.code >> 11) & 31); }

	const xMem128 Vec(const void* p) { return xMem128::FromPointer(p); }
	xMem32 AccOverflowMem() { return xMem32::FromPointer(&fpuRegs.accOverflow); }
	void Fcr31And(uint32_t mask) { xAND.IndImm(fpuFcr31Mem(), int32_t(mask)); }
	void Fcr31Or(uint32_t bits) { xOR.IndImm(fpuFcr31Mem(), int32_t(bits)); }

	const xSimdOpcode xCVTSS2SD(0xF3, 0x5A), xCVTSD2SS(0xF2, 0x5A);

	void MovdFromReg(int xmm, const xReg32& r) { xSimdOpcode(0x66, 0x6E).RegReg(xRegXmm(xmm), r); }

	// The one operand pair "FpuMulHack" changes: 0.25 x 0x40490FDB is 0x3F490FDA.
	alignas(16) const uint32_t mulHackFs[4] = {0x3E800000, 0, 0, 0};
	// The exact product would be 0x3F490FDB, one unit in the last place above the result given
	// here.
	alignas(16) const uint32_t mulHackFt[4] = {0x40490FDB, 0, 0, 0};
	alignas(16) const uint32_t mulHackResult[4] = {0x3F490FDA, 0, 0, 0};

	int Cached(FpuOpInfo info, uint32_t bit, int reg) { return info.Has(bit) ? reg : -1; }

	// a &= -1 << (count - 1), count in ECX (1 to 24); EAX and x are scratch.
	void DropLowBits(int a, int x)
	{
		// A count of 3 shifts by 2, so the mask is 0xFFFFFFFC and two bits go; a count of 1 drops
		// nothing, and 24 clears the whole mantissa but keeps sign and exponent. Zero must not get
		// here: SHL uses CL modulo 32, so the mask would become 0x80000000.
		xDEC.Reg(ECX);
		xMovRegImm(EAX, -1);
		xSHL.RegCl(EAX);
		MovdFromReg(x, EAX);
		xANDPS.RegReg(xRegXmm(a), xRegXmm(x));
	}
} // namespace

// Only the low lane of dst is defined afterwards: the register form keeps dst's old upper lanes,
// while the load clears them.
void fpuCopyOperand(int dst, int xmmreg, const xMem32& mem)
{
	if (xmmreg >= 0)
		xMOVSS.RegReg(xRegXmm(dst), xRegXmm(xmmreg));
	else
		xMOVSS.RegInd(xRegXmm(dst), mem);
}

int fpuCachedFs(FpuOpInfo info) { return Cached(info, FpuOpInfo::FsInXmm, info.fsReg()); }
int fpuCachedFt(FpuOpInfo info) { return Cached(info, FpuOpInfo::FtInXmm, info.ftReg()); }
int fpuCachedAcc(FpuOpInfo info) { return Cached(info, FpuOpInfo::AccInXmm, info.accReg()); }

// t2's exclusion list names t1's register, so t1 has to stay declared before t2 in the struct. The
// accumulator is excluded even though it is not copied here, because recFpuMaddFull reads its
// cached register after the temporaries are in use.
FpuFullOperands::FpuFullOperands(FpuOpInfo info, const char* failure, int d)
	: t1(failure, {d, fpuCachedFs(info), fpuCachedFt(info), fpuCachedAcc(info)})
	, t2(failure, {d, fpuCachedFs(info), fpuCachedFt(info), fpuCachedAcc(info), t1.reg()})
{
	fpuCopyOperand(t1.reg(), fpuCachedFs(info), fpuRegMem(FieldFs()));
	fpuCopyOperand(t2.reg(), fpuCachedFt(info), fpuRegMem(FieldFt()));
}

// --------------------------------------------------------------------------------------
//  Widening and narrowing
// --------------------------------------------------------------------------------------
void fpuWiden(int reg)
{
	const xRegXmm x(reg);
	// Unordered counts as equal: every exponent-255 single takes the special path.
	xUCOMISS.RegInd(x, Vec(fpuPosInf));
	uint8_t* const special1 = fpuJump8(Cond_E);
	xUCOMISS.RegInd(x, Vec(fpuNegInf));
	uint8_t* const special2 = fpuJump8(Cond_E);
	xCVTSS2SD.RegReg(x, x);
	uint8_t* const done = fpuJump8(Cond_Always);

	xPatchJ8(special1);
	xPatchJ8(special2);
	// Exponent 254, widened exactly, then the double's exponent one higher.
	xPSUBD.RegInd(x, Vec(fpuExpOne));
	// 0x7F800000 has become 0x7F000000 (2^127) by now; it widens to 0x47E0000000000000, and the
	// added exponent step makes that 0x47F0000000000000, which is 2^128.
	xCVTSS2SD.RegReg(x, x);
	xPADDQ.RegInd(x, Vec(dblExpOne));
	xPatchJ8(done);
}

void fpuNarrow(int reg, bool setFlags, int scratch, bool toAcc, bool addSub)
{
	const xRegXmm x(reg), s(scratch);
	if (setFlags)
	{
		Fcr31And(FPU_CLEAR_OU);
		if (toAcc)
			xAND.IndImm(AccOverflowMem(), int32_t(0xFFFFFFFE));
	}
	xMOVAPS.RegReg(s, x);
	xANDPD.RegInd(s, Vec(dblAbsMask));
	xUCOMISD.RegInd(s, Vec(dblTwo128));
	uint8_t* const big = fpuJump8(Cond_AE);
	xUCOMISD.RegInd(s, Vec(dblTwoMinus126));
	uint8_t* const small = fpuJump8(Cond_B);
	// A value just under 2^128 may round up to the pattern 0x7F800000. That needs no correction,
	// since this variant reads the pattern as 2^128.
	xCVTSD2SS.RegReg(x, x);
	const xFwdJump done1(4);

	// [2^128, 2^129): converted one binade lower, then exponent 255.
	xPatchJ8(big);
	xUCOMISD.RegInd(s, Vec(dblTwo129));
	uint8_t* const huge = fpuJump8(Cond_AE);
	// The sum 2^127 + 2^127 comes this way: 2^128 is lowered to 2^127, converts to 0x7F000000, and
	// the exponent step added back gives 0x7F800000 with no overflow flag.
	xPSUBQ.RegInd(x, Vec(dblExpOne));
	xCVTSD2SS.RegReg(x, x);
	// A value that rounds up to 2^129 (an infinity one binade lower) saturates.
	xMOVAPS.RegReg(s, x);
	xANDPS.RegInd(s, Vec(fpuAbsMask));
	xUCOMISS.RegInd(s, Vec(fpuPosInf));
	uint8_t* const roundedUp = fpuJump8(Cond_E);
	xPADDD.RegInd(x, Vec(fpuExpOne));
	const xFwdJump done2(4);

	// |x| >= 2^129: +-0x7FFFFFFF.
	xPatchJ8(huge);
	// The conversion serves only to bring the sign down to bit 31 of the low lane; the OR below
	// sets every other bit, whatever magnitude came out.
	xCVTSD2SS.RegReg(x, x);
	xPatchJ8(roundedUp);
	xORPS.RegInd(x, Vec(fpuAbsMask));
	if (setFlags)
	{
		Fcr31Or(FPU_O_SO);
		if (toAcc)
			xOR.IndImm(AccOverflowMem(), 1);
	}
	const xFwdJump done3(4);

	// |x| < 2^-126: a signed zero (an exact zero raises no flag).
	xPatchJ8(small);
	uint8_t* zero = nullptr;
	if (setFlags)
	{
		xXORPD.RegReg(s, s);
		xUCOMISD.RegReg(s, x);
		zero = fpuJump8(Cond_E);
		Fcr31Or(FPU_U_SU);
		if (addSub)
		{
			// The sign of x and the double's top 23 mantissa bits, exponent 0.
			xMOVAPS.RegReg(s, x);
			// Shifting left by 12 pushes out sign and exponent, and shifting right by 41 leaves 23
			// mantissa bits at the bottom. For -1.5 x 2^-127 that is 0x00400000, and with the sign
			// 0x80400000.
			xPSLL.Q.XmmImm(x, 12);
			xPSRL.Q.XmmImm(x, 41);
			xPSRL.Q.XmmImm(s, 63);
			xPSLL.Q.XmmImm(s, 31);
			xPOR.RegReg(x, s);
		}
	}
	const bool patternDone = setFlags && addSub;
	// The pattern is already a finished single, so it must skip the conversion below, which would
	// read the register as a double.
	uint8_t* const done4 = patternDone ? fpuJump8(Cond_Always) : nullptr;
	if (zero)
		xPatchJ8(zero);
	xCVTSD2SS.RegReg(x, x);
	xANDPS.RegInd(x, Vec(fpuSignMask));

	if (done4)
		xPatchJ8(done4);
	done1.SetTarget(4);
	done2.SetTarget(4);
	done3.SetTarget(4);
}

// --------------------------------------------------------------------------------------
//  Add and subtract
// --------------------------------------------------------------------------------------
void recFpuAddSubPrep(int a, int b)
{
	// ECX for the variable shift and EAX: the EE translations' scratch registers.
	freeX86reg(ECX.Id);
	freeX86reg(EAX.Id);
	FpuTempXmm x("FPU: ADD/SUB Allocation Error!", {a, b});

	const FpuExponentCases cases = fpuExponentCases(a, b);
	uint8_t* const farA = cases.farA;
	uint8_t* const nearA = cases.nearA;
	uint8_t* const equal = cases.equal;
	uint8_t* const farB = cases.farB;

	// -25 < diff < 0: a loses its low |diff| - 1 bits.
	xNEG.Reg(ECX);
	DropLowBits(a, x.reg());
	uint8_t* const end1 = fpuJump8(Cond_Always);

	// diff >= 25: b counts as a zero of its sign.
	xPatchJ8(farA);
	xANDPS.RegInd(xRegXmm(b), Vec(fpuSignMask));
	uint8_t* const end2 = fpuJump8(Cond_Always);

	// 0 < diff < 25: b loses its low diff - 1 bits.
	xPatchJ8(nearA);
	DropLowBits(b, x.reg());
	uint8_t* const end3 = fpuJump8(Cond_Always);

	// diff <= -25: a counts as a zero of its sign.
	xPatchJ8(farB);
	xANDPS.RegInd(xRegXmm(a), Vec(fpuSignMask));

	for (uint8_t* end : {equal, end1, end2, end3})
		xPatchJ8(end);
	// Released only where all the paths have joined, so that the restore of a borrowed register
	// runs whichever case was taken.
	x.Release();
}

void recFpuAddSubFull(FpuOpInfo info, int d, bool subtract, bool toAcc)
{
	FpuFullOperands op(info, "FPU: ADD/SUB Allocation Error!", d);
	const int t1 = op.t1.reg(), t2 = op.t2.reg();
	// This has to precede the widening, because it compares and masks single-precision fields.
	recFpuAddSubPrep(t1, t2);
	fpuWiden(t1);
	fpuWiden(t2);
	(subtract ? xSUBSD : xADDSD).RegReg(xRegXmm(t1), xRegXmm(t2));
	fpuNarrow(t1, true, t2, toAcc, true);
	xMOVSS.RegReg(xRegXmm(d), xRegXmm(t1));
}

// --------------------------------------------------------------------------------------
//  Multiply and multiply-accumulate
// --------------------------------------------------------------------------------------
void recFpuMulFull(int d, int s, int t, bool toAcc)
{
	const xRegXmm xs(s), xt(t);
	const bool hack = EmuConfig.Gamefixes.FpuMulHack;
	uint8_t* plain[4] = {};
	// Constructing an xFwdJump emits the jump, so the object may exist only when the special case
	// is emitted.
	std::optional<xFwdJump> done;
	if (hack)
	{
		// Only these bit patterns compare equal (a NaN pattern is unordered: PF set).
		xUCOMISS.RegInd(xs, Vec(mulHackFs));
		plain[0] = fpuJump8(Cond_NE);
		plain[1] = fpuJump8(Cond_P);
		xUCOMISS.RegInd(xt, Vec(mulHackFt));
		plain[2] = fpuJump8(Cond_NE);
		plain[3] = fpuJump8(Cond_P);
		xMOVSS.RegInd(xRegXmm(d), Vec(mulHackResult));
		done.emplace(4);
		for (uint8_t* p : plain)
			xPatchJ8(p);
	}
	fpuWiden(s);
	fpuWiden(t);
	xMULSD.RegReg(xs, xt);
	fpuNarrow(s, true, t, toAcc, false);
	xMOVSS.RegReg(xRegXmm(d), xs);
	if (done)
		done->SetTarget(4);
}

void recFpuMaddFull(FpuOpInfo info, int d, bool subtract, bool toAcc)
{
	FpuFullOperands op(info, "FPU: ADD/SUB Allocation Error!", d);
	const int t1 = op.t1.reg(), t2 = op.t2.reg();
	const xRegXmm x1(t1), x2(t2);

	// The product's narrowing leaves accOverflow alone: it is read below.
	recFpuMulFull(t1, t1, t2, false);
	// t2 held ft until the product was done, so it is free to take the accumulator now.
	fpuCopyOperand(t2, fpuCachedAcc(info), xMem32::FromPointer(&fpuRegs.ACC));
	recFpuAddSubPrep(t2, t1);

	// Read here because the sum's narrowing clears O and U again. Each test also comes before its
	// operand is widened, so the overflow path still finds a single whose sign is bit 31. The
	// product is tested first and therefore wins when both overflowed.
	xTestIndImm(fpuFcr31Mem(), 0x8000);
	uint8_t* const productOverflow = fpuJump8(Cond_NE);
	fpuWiden(t1);
	xTestIndImm(AccOverflowMem(), 1);
	uint8_t* const accOverflowed = fpuJump8(Cond_NE);
	fpuWiden(t2);
	uint8_t* const normal = fpuJump8(Cond_Always);

	// An overflowed operand decides the result: +-0x7FFFFFFF with its sign.
	xPatchJ8(productOverflow);
	// ACC - product takes the opposite sign of the product: an overflowed +0x7FFFFFFF gives
	// 0xFFFFFFFF.
	if (subtract)
		xXORPS.RegInd(x1, Vec(fpuSignMask));
	xMOVAPS.RegReg(x2, x1);
	xPatchJ8(accOverflowed);
	// The OR also undoes any trimming by recFpuAddSubPrep, which leaves the sign bit intact.
	xORPS.RegInd(x2, Vec(fpuAbsMask));
	Fcr31And(FPU_CLEAR_OU);
	Fcr31Or(FPU_O_SO);
	if (toAcc)
		xOR.IndImm(AccOverflowMem(), 1);
	const xFwdJump done(4);

	xPatchJ8(normal);
	(subtract ? xSUBSD : xADDSD).RegReg(x2, x1);
	fpuNarrow(t2, true, t1, toAcc, true);

	done.SetTarget(4);
	xMOVSS.RegReg(xRegXmm(d), x2);
}

// --------------------------------------------------------------------------------------
//  Entries
// --------------------------------------------------------------------------------------
namespace
{
	void MulInto(FpuOpInfo info, int d, bool toAcc)
	{
		// The temporaries are distinct from d, so d may also be the cached register of fs or ft.
		FpuFullOperands op(info, nullptr, d);
		recFpuMulFull(d, op.t1.reg(), op.t2.reg(), toAcc);
	}
} // namespace

void recADD_S_full(FpuOpInfo info) { recFpuAddSubFull(info, info.fdReg(), false, false); }
// The accumulator forms pass toAcc as true, so their narrowing refreshes bit 0 of accOverflow; the
// forms writing fd leave it as it was.
void recADDA_S_full(FpuOpInfo info) { recFpuAddSubFull(info, info.accReg(), false, true); }
void recSUB_S_full(FpuOpInfo info) { recFpuAddSubFull(info, info.fdReg(), true, false); }
void recSUBA_S_full(FpuOpInfo info) { recFpuAddSubFull(info, info.accReg(), true, true); }
void recMUL_S_full(FpuOpInfo info) { MulInto(info, info.fdReg(), false); }
void recMULA_S_full(FpuOpInfo info) { MulInto(info, info.accReg(), true); }
void recMADD_S_full(FpuOpInfo info) { recFpuMaddFull(info, info.fdReg(), false, false); }
void recMSUB_S_full(FpuOpInfo info) { recFpuMaddFull(info, info.fdReg(), true, false); }
void recMADDA_S_full(FpuOpInfo info) { recFpuMaddFull(info, info.accReg(), false, true); }
void recMSUBA_S_full(FpuOpInfo info) { recFpuMaddFull(info, info.accReg(), true, true); }
