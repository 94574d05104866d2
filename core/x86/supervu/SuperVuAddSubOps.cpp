// SuperVU's add and subtract upper emitters.

#include "x86/supervu/SuperVuAddSubOps.h"

#include "x86/supervu/SuperVuEmitHelpers.h"
#include "x86/supervu/SuperVuFlags.h"
#include "x86/supervu/SuperVuFmacConventions.h"

#include "x86/RegisterAllocator.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"

// Emits the host SSE code for the vector units' add and subtract instructions. Each table entry
// reaches svuEmitAddSub, which resolves the operands, clamps the sources and takes the first path
// that applies: a shortcut with a known result, the truncating add, or the general arithmetic. The
// flag update follows on every path, even when no lane is written. The truncating add works
// through this one static block, whose address is built into the emitted code, so two pieces of
// that code must not run at the same time.
SvuAddTruncScratch svuAddTruncScratch;

namespace
{
	enum class SvuAddSub
	{
		Add,
		Sub,
	};

	const xSimdOpcode svuMOVDToGpr(0x66, 0x7E); // MOVD r32, xmm (ModRM reg = xmm)

	// ---- results the VF00 shortcuts leave ----

	// The written lanes of the destination take those of src (src unchanged).
	void svuResultLanesFrom(const SvuFmacOperands& o, int src)
	{
		// Source and destination share a register, so the lanes are already in place and nothing
		// is emitted.
		if (o.dest == src)
			return;
		// A temporary destination has no other lanes to preserve, so the whole register may be
		// copied whatever the mask.
		if (o.mask == 15 || o.DestIsTemp())
			xMOVAPS.RegReg(svuXmm(o.dest), svuXmm(src));
		else if (o.mask == 8)
			xMOVSS.RegReg(svuXmm(o.dest), svuXmm(src));
		else
		{
			// The merge is handed the temporary instead of src, because src has to come out
			// unchanged.
			if (src != o.temp)
				xMOVAPS.RegReg(svuXmm(o.temp), svuXmm(src));
			svuMergeLanes(o.dest, o.temp, o.mask);
		}
	}

	// The written lanes of the destination become +0.0.
	void svuResultLanesZero(const SvuFmacOperands& o)
	{
		// With lanes to preserve, the AND uses the mask of the unwritten lanes: a write of x alone
		// (mask 8) picks entry 7, which keeps y, z and w.
		if (o.mask == 15 || o.DestIsTemp())
			xXORPS.RegReg(svuXmm(o.dest), svuXmm(o.dest));
		else
			xANDPS.RegInd(svuXmm(o.dest), svuMem(svuLaneMaskByMask[15 - o.mask].data()));
	}

	// The shortcuts where VF00 = (0, 0, 0, 1.0) or equal registers make the
	// operation known; false when none applies.
	bool svuAddSubShortcut(SvuAddSub kind, bool toAcc, const SvuFmacOperands& o)
	{
		const bool add = kind == SvuAddSub::Add;
		if (o.form == SvuFmacForm::Cell)
			return false;
		if (o.form == SvuFmacForm::Vector)
		{
			// The sum is (0, 0, 0, 2.0), a constant that can be loaded without any arithmetic.
			if (add && !toAcc && o.fs == 0 && o.ft == 0)
			{
				// VF00 + VF00.
				if (o.mask == 15 || o.DestIsTemp())
					xMOVAPS.RegInd(svuXmm(o.dest), svuMem(svuTwoW));
				else
				{
					xMOVAPS.RegInd(svuXmm(o.temp), svuMem(svuTwoW));
					svuMergeLanes(o.dest, o.temp, o.mask);
				}
				return true;
			}
			// Equal registers cancel in every lane, for the accumulator forms as well. This
			// includes VF00 - VF00, where w is 1.0 - 1.0.
			if (!add && o.fs == o.ft)
			{
				svuResultLanesZero(o);
				return true;
			}
			// VF00 is zero in x, y and z but 1.0 in w, so the subtraction is a plain copy only
			// while w is not written. Mask 14 qualifies; masks 15 and 1 need the real subtraction.
			if (!add && !toAcc && o.ft == 0 && !(o.mask & 1))
			{
				svuResultLanesFrom(o, o.s); // S - 0
				return true;
			}
			return false;
		}
		// Broadcast.
		if (add && !toAcc)
		{
			// Lanes 0 to 2 of VF00 are zero. Lane 3 is 1.0 and would change the result, so it is
			// left to the real add.
			if (o.ft == 0 && o.bc != 3)
			{
				svuResultLanesFrom(o, o.s); // S + 0: the add is dropped
				return true;
			}
			// With VF00 as S, the written lanes among x, y and z are 0 + T.bc, a broadcast.
			// Writing w would add 1.0, and a write of x alone is left to the general path.
			if (o.fs == 0 && !(o.mask & 1) && o.mask != 8)
			{
				svuBroadcastLane(o.temp, o.t, o.bc); // 0 + T.bc
				svuResultLanesFrom(o, o.temp);
				return true;
			}
			return false;
		}
		// Plain adds have returned by now, so what remains is adds into the accumulator and both
		// kinds of subtraction.
		if (add && toAcc && o.mask == 8 && o.bc != 0 && o.fs == 0)
		{
			svuMoveLaneToX(o.temp, o.t, o.bc); // ACC.x := 0 + T.bc
			// The register form of MOVSS replaces lane 0 only, so the accumulator's y, z and w
			// survive.
			xMOVSS.RegReg(svuXmm(o.dest), svuXmm(o.temp));
			return true;
		}
		if (!add && !toAcc && o.mask == 8)
		{
			if (o.ft == 0 && o.bc != 3)
			{
				svuResultLanesFrom(o, o.s); // S.x - 0
				return true;
			}
			// Only lane x is written, so the operands are the same number only when the broadcast
			// lane is x too.
			if (o.fs == o.ft && o.bc == 0)
			{
				svuResultLanesZero(o); // S.x - S.x
				return true;
			}
		}
		return false;
	}

	// ---- the truncating add ----

	// With d (exponent of A minus exponent of B) in ECX, the lane's mask in
	// `r`: for d > 0 B's, for d < 0 A's, handed to the action of that
	// operand; d = 0 leaves both. ECX is consumed.
	template <typename ApplyA, typename ApplyB>
	void svuEmitTruncMaskSelect(const xReg32& r, ApplyA applyA, ApplyB applyB)
	{
		// Both outcomes are emitted and the choice is made at run time. Testing the limits of 25
		// first keeps the shift counts within 0 to 23; x86 uses only the low five bits of CL, so
		// larger counts would wrap. At d = 3 the count is 2 and B's mask is 0xFFFFFFFC; at d = 24
		// it is 23 and the mask 0xFF800000 leaves sign and exponent. From 25 on only the sign is
		// left, a signed zero.
		xCmpRegImm(ECX, 25);
		xFwdJump bSignOnly(1, Cond_GE);
		xCmpRegImm(ECX, 0);
		xFwdJump bTruncated(1, Cond_G);
		// This jump and the one before it use the flags of the same compare; a jump does not
		// change them.
		xFwdJump equal(1, Cond_E);
		xCmpRegImm(ECX, -25);
		xFwdJump aSignOnly(1, Cond_LE);
		// -25 < d < 0: A keeps its bits from -d - 1 up.
		xNEG.Reg(ECX);
		// For d = -4 the negated count 4 becomes 3, and A's mask is 0xFFFFFFF8. At a difference of
		// one the count is 0 and no bit is lost.
		xDEC.Reg(ECX);
		xMovRegImm(r, -1);
		xSHL.RegCl(r);
		xFwdJump aReady(1);
		aSignOnly.SetTarget(1);
		xMovRegImm(r, (int32_t)0x80000000);
		aReady.SetTarget(1);
		applyA();
		xFwdJump aDone(1);
		bSignOnly.SetTarget(1);
		xMovRegImm(r, (int32_t)0x80000000);
		xFwdJump bReady(1);
		// 0 < d < 25: B keeps its bits from d - 1 up.
		bTruncated.SetTarget(1);
		xDEC.Reg(ECX);
		xMovRegImm(r, -1);
		xSHL.RegCl(r);
		bReady.SetTarget(1);
		applyB();
		aDone.SetTarget(1);
		equal.SetTarget(1);
	}

	// A host register for the masks that is not ECX.
	int svuTruncTempReg()
	{
		// The second register is taken while the first is still held, so it cannot be ECX again.
		// The caller has to free the register it gets.
		const int first = allocX86reg(-1, X86TYPE_TEMP, 0, 0);
		if (first != ECX.Id)
			return first;
		const int second = allocX86reg(-1, X86TYPE_TEMP, 1, 0);
		freeX86reg(first);
		return second;
	}

	// D.x := D.x + [cell], D holding A (a copy of S) in lane 0.
	void svuEmitTruncAddScalar(int dest, const uint32_t* cell)
	{
		SvuAddTruncScratch& k = svuAddTruncScratch;
		const xRegXmm d = svuXmm(dest);
		// Variable shifts take their count from CL, so ECX is needed here and is put back at the
		// end for whatever value it held.
		xMovIndReg(svuMem(&k.savedEcx), ECX);
		const int rId = svuTruncTempReg();
		const xReg32 r(rId);
		xMOVAPS.IndReg(svuMem(k.savedA), d);
		xMovRegInd(r, svuMem(cell));
		xMovIndReg(svuMem(k.savedB), r); // B's copy: the cell stays as it is
		// This form of MOVD has its source in the ModRM reg field, which is why the xmm register
		// comes first.
		svuMOVDToGpr.RegReg(d, ECX);
		// Shifting out the 23 fraction bits and masking off the sign leaves the 8-bit exponent.
		// For A = 1.0 and B = 8.0 these are 127 and 130, so d = -3 and A is the operand to lose
		// bits.
		xSHR.RegImm(ECX, 23);
		xAluRegImm(4, ECX, 0xFF);
		xSHR.RegImm(r, 23);
		xAluRegImm(4, r, 0xFF);
		xAluRegReg(5, ECX, r);
		svuEmitTruncMaskSelect(
			r,
			[&] {
				// A's mask built in D: all ones, lane 0 the mask.
				xPCMPEQB.RegReg(d, d);
				// PINSRW writes 16 bits at a time, so the mask goes in as two halves, with r
				// shifted down between them. The other lanes stay all ones and let A's upper lanes
				// through the AND below.
				xPinsrwRegRegImm(d, r, 0);
				xSHR.RegImm(r, 16);
				xPinsrwRegRegImm(d, r, 1);
			},
			[&] { xAluIndReg(4, svuMem(k.savedB), r); });
		// When A was not to be truncated, D still holds A itself, and A AND A changes nothing, so
		// this needs no branch.
		xANDPS.RegInd(d, svuMem(k.savedA));
		// ADDSS touches lane 0 only; the destination's other lanes keep their values.
		xADDSS.RegInd(d, svuMem(k.savedB));
		freeX86reg(rId);
		xMovRegInd(ECX, svuMem(&k.savedEcx));
	}

	// a := a + b over all lanes, each lane truncated; b keeps its value.
	void svuEmitTruncAddVector(int aReg, int bReg)
	{
		SvuAddTruncScratch& k = svuAddTruncScratch;
		const xRegXmm a = svuXmm(aReg), b = svuXmm(bReg);
		xMovIndReg(svuMem(&k.savedEcx), ECX);
		const int rId = svuTruncTempReg();
		const xReg32 r(rId);
		xMOVAPS.IndReg(svuMem(k.savedA), a);
		xMOVAPS.IndReg(svuMem(k.savedB), b);
		// Both masks start as all ones, because the selection below stores at most one of them per
		// lane and neither when the exponents are equal.
		xPCMPEQB.RegReg(a, a);
		xMOVAPS.IndReg(svuMem(k.maskA), a);
		xMOVAPS.IndReg(svuMem(k.maskB), a);
		// Per lane the exponent difference.
		xMOVAPS.RegInd(a, svuMem(k.savedA));
		// The left shift drops the sign and the right shift by 24 leaves the exponent: -2.0 is
		// 0xC0000000, then 0x80000000, then 128. Register b is overwritten by this and is reloaded
		// from savedB later.
		xPSLL.D.XmmImm(a, 1);
		xPSRL.D.XmmImm(a, 24);
		xPSLL.D.XmmImm(b, 1);
		xPSRL.D.XmmImm(b, 24);
		xPSUBD.RegReg(a, b);
		for (unsigned lane = 0; lane < 4; ++lane)
		{
			// A difference lies within -255 to 255, so the low word of each lane holds it whole;
			// sign extension turns 0xFFFD back into -3.
			xPextrwRegRegImm(ECX, a, (uint8_t)(2 * lane));
			xMOVSX.RegReg16(ECX, CX);
			svuEmitTruncMaskSelect(
				r, [&] { xMovIndReg(svuMem(&k.maskA[lane]), r); }, [&] { xMovIndReg(svuMem(&k.maskB[lane]), r); });
		}
		xMOVAPS.RegInd(a, svuMem(k.savedA));
		xANDPS.RegInd(a, svuMem(k.maskA));
		xMOVAPS.RegInd(b, svuMem(k.savedB));
		xANDPS.RegInd(b, svuMem(k.maskB));
		xADDPS.RegReg(a, b);
		// Register b is S in the caller, so its original value is put back, not the truncated one.
		xMOVAPS.RegInd(b, svuMem(k.savedB));
		freeX86reg(rId);
		xMovRegInd(ECX, svuMem(&k.savedEcx));
	}

	// ADDi and ADDq of one field into a register that is neither S nor the temporary.
	bool svuUsesTruncatingAdd(SvuAddSub kind, bool toAcc, const SvuFmacOperands& o)
	{
		// Anything outside these conditions, such as a write of two fields, gets the ordinary add
		// even with the game fix switched on.
		return EmuConfig.Gamefixes.VuAddSubHack && kind == SvuAddSub::Add && !toAcc && o.form == SvuFmacForm::Cell &&
			svuIsSingleField(o.mask) && o.dest != o.s && !o.DestIsTemp();
	}

	void svuEmitTruncatingAdd(const SvuFmacOperands& o)
	{
		// For x alone the sum can be formed in place: MOVSS brings in S.x and leaves the
		// destination's other lanes alone.
		if (o.mask == 8)
		{
			xMOVSS.RegReg(svuXmm(o.dest), svuXmm(o.s));
			svuEmitTruncAddScalar(o.dest, o.cell);
			return;
		}
		// Here the cell plays A and S plays B. The truncation treats both operands alike, so the
		// swap does not change the sum, and the destination stays untouched until the merge.
		svuBroadcastCell(o.temp, o.cell);
		svuEmitTruncAddVector(o.temp, o.s);
		svuMergeLanes(o.dest, o.temp, o.mask);
	}

	// ---- the family ----

	void svuEmitAddSub(VuRegisters& regs, uint32_t info, SvuAddSub kind, bool toAcc, SvuFmacForm form, unsigned bc,
		const uint32_t* cell)
	{
		SvuFmacOperands o = svuFmacOperands(regs, info, form, toAcc, cell);
		o.bc = bc & 3;
		if (o.mask != 0)
		{
			// Clamping comes first so that the shortcuts, which merely copy a source, also pass on
			// the clamped value.
			svuClampFmacSources(o);
			if (svuAddSubShortcut(kind, toAcc, o))
				;
			else if (svuUsesTruncatingAdd(kind, toAcc, o))
				svuEmitTruncatingAdd(o);
			else
				svuEmitFmacArith(kind == SvuAddSub::Add ? svuFmacAdd : svuFmacSub, o, o.dest);
		}
		// Runs even with an empty mask, when no arithmetic was emitted.
		svuUpdateFlags(regs, o.dest, info);
	}
} // namespace

// These wrappers fix the operation, target and operand form. The lane matters only to the
// broadcast form and the cell only to the I/Q form, so the others pass 0 and null.
void svuEmitADD(VuRegisters& regs, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Add, false, SvuFmacForm::Vector, 0, nullptr); }
void svuEmitADDbc(VuRegisters& regs, unsigned bc, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Add, false, SvuFmacForm::Broadcast, bc, nullptr); }
void svuEmitADDiq(VuRegisters& regs, const uint32_t* cell, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Add, false, SvuFmacForm::Cell, 0, cell); }
void svuEmitSUB(VuRegisters& regs, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Sub, false, SvuFmacForm::Vector, 0, nullptr); }
void svuEmitSUBbc(VuRegisters& regs, unsigned bc, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Sub, false, SvuFmacForm::Broadcast, bc, nullptr); }
void svuEmitSUBiq(VuRegisters& regs, const uint32_t* cell, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Sub, false, SvuFmacForm::Cell, 0, cell); }
void svuEmitADDA(VuRegisters& regs, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Add, true, SvuFmacForm::Vector, 0, nullptr); }
void svuEmitADDAbc(VuRegisters& regs, unsigned bc, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Add, true, SvuFmacForm::Broadcast, bc, nullptr); }
void svuEmitADDAiq(VuRegisters& regs, const uint32_t* cell, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Add, true, SvuFmacForm::Cell, 0, cell); }
void svuEmitSUBA(VuRegisters& regs, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Sub, true, SvuFmacForm::Vector, 0, nullptr); }
void svuEmitSUBAbc(VuRegisters& regs, unsigned bc, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Sub, true, SvuFmacForm::Broadcast, bc, nullptr); }
void svuEmitSUBAiq(VuRegisters& regs, const uint32_t* cell, uint32_t info) { svuEmitAddSub(regs, info, SvuAddSub::Sub, true, SvuFmacForm::Cell, 0, cell); }

// In the entries below the suffixes x, y, z and w become lanes 0 to 3, and i and q become the
// address of the register's cell. Only ADDi and ADDq can end in the truncating add.
void svuADD(VuRegisters& regs, uint32_t info) { svuEmitADD(regs, info); }
void svuADDx(VuRegisters& regs, uint32_t info) { svuEmitADDbc(regs, 0, info); }
void svuADDy(VuRegisters& regs, uint32_t info) { svuEmitADDbc(regs, 1, info); }
void svuADDz(VuRegisters& regs, uint32_t info) { svuEmitADDbc(regs, 2, info); }
void svuADDw(VuRegisters& regs, uint32_t info) { svuEmitADDbc(regs, 3, info); }
void svuADDi(VuRegisters& regs, uint32_t info) { svuEmitADDiq(regs, svuICell(), info); }
void svuADDq(VuRegisters& regs, uint32_t info) { svuEmitADDiq(regs, svuQCell(regs), info); }
void svuSUB(VuRegisters& regs, uint32_t info) { svuEmitSUB(regs, info); }
void svuSUBx(VuRegisters& regs, uint32_t info) { svuEmitSUBbc(regs, 0, info); }
void svuSUBy(VuRegisters& regs, uint32_t info) { svuEmitSUBbc(regs, 1, info); }
void svuSUBz(VuRegisters& regs, uint32_t info) { svuEmitSUBbc(regs, 2, info); }
void svuSUBw(VuRegisters& regs, uint32_t info) { svuEmitSUBbc(regs, 3, info); }
void svuSUBi(VuRegisters& regs, uint32_t info) { svuEmitSUBiq(regs, svuICell(), info); }
void svuSUBq(VuRegisters& regs, uint32_t info) { svuEmitSUBiq(regs, svuQCell(regs), info); }
void svuADDA(VuRegisters& regs, uint32_t info) { svuEmitADDA(regs, info); }
void svuADDAx(VuRegisters& regs, uint32_t info) { svuEmitADDAbc(regs, 0, info); }
void svuADDAy(VuRegisters& regs, uint32_t info) { svuEmitADDAbc(regs, 1, info); }
void svuADDAz(VuRegisters& regs, uint32_t info) { svuEmitADDAbc(regs, 2, info); }
void svuADDAw(VuRegisters& regs, uint32_t info) { svuEmitADDAbc(regs, 3, info); }
void svuADDAi(VuRegisters& regs, uint32_t info) { svuEmitADDAiq(regs, svuICell(), info); }
void svuADDAq(VuRegisters& regs, uint32_t info) { svuEmitADDAiq(regs, svuQCell(regs), info); }
void svuSUBA(VuRegisters& regs, uint32_t info) { svuEmitSUBA(regs, info); }
void svuSUBAx(VuRegisters& regs, uint32_t info) { svuEmitSUBAbc(regs, 0, info); }
void svuSUBAy(VuRegisters& regs, uint32_t info) { svuEmitSUBAbc(regs, 1, info); }
void svuSUBAz(VuRegisters& regs, uint32_t info) { svuEmitSUBAbc(regs, 2, info); }
void svuSUBAw(VuRegisters& regs, uint32_t info) { svuEmitSUBAbc(regs, 3, info); }
void svuSUBAi(VuRegisters& regs, uint32_t info) { svuEmitSUBAiq(regs, svuICell(), info); }
void svuSUBAq(VuRegisters& regs, uint32_t info) { svuEmitSUBAiq(regs, svuQCell(regs), info); }
