// The upper (FMAC) ops: their analysis, emission and flag-need scan. The
// arithmetic forms are wrappers of four shared emitters; the arithmetic
// itself goes through the clamped emitters.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErClamp.h"
#include "x86/zaveder/ZavedErFields.h"
#include "x86/zaveder/ZavedErFlags.h"
#include "x86/ZavedErLaneHelpers.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/SimdForms.h"

using namespace ZavedErField;

namespace
{
	// The second operand of an FMAC op.
	enum FmacCase
	{
		FmacFull = 1, // VF[Ft], the written lanes
		FmacBc = 2,   // VF[Ft] lane bc
		FmacI = 3,
		// Lane 0 or 1 of XMM7, chosen by the pair's qReadInstance.
		FmacQ = 4,
	};

	// Pass 0 of the FMAC ops: reads of Fs and of the operand, the write of
	// Fd unless the op writes ACC; every op but MAX and MINI computes flags.
	void recordFmacHazards(ZavedErState& state, FmacCase kase, bool isAcc, bool noFlags)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		pair.statusFlag.used = 1;
		dOV_AnalyzeVfRead(state, pair.upperRead[0], fs(word), xyzw);
		if (kase == FmacFull)
			dOV_AnalyzeVfRead(state, pair.upperRead[1], ft(word), xyzw);
		else if (kase == FmacBc)
			dOV_AnalyzeVfRead(state, pair.upperRead[1], ft(word), laneMask(bc(word)));
		if (!isAcc)
			dOV_AnalyzeVfWrite(state, 0, fd(word), xyzw);
		// MAX and MINI leave the flags as they were, so the mark set above is taken back for them.
		if (noFlags)
			pair.statusFlag.used = 0;
	}

	// Pass 3: an op that updates flags marks the block's state.
	void scanFmacFlags(ZavedErState& state, bool noFlags)
	{
		// Bit 3 stands apart from bits 0-2, which name the flags whose history must match exactly.
		if (!noFlags)
			dOV_PipelineState(state).exactMatchFlags |= 8;
	}

	// The clamp set of an op: bit 0 the second operand, 1 Fs, 2 ACC. Some
	// depend on the mask or the mode.
	enum ClampSet : int
	{
		ClampNone = 0,
		ClampFs = 2,
		ClampAll = 7,
		ClampBothIfFull = -1,       // 3 when all four lanes are written, else 0
		ClampBothIfFullElseFs = -2, // 3 when all four, else 2
		ClampAllInMacroMode = -3,   // 7 in macro mode, else 2
	};

	// Turns the negative, conditional sets into real bit sets and must run before clampIn. Tested
	// directly, -1 has every bit set and would clamp ACC as well. ClampBothIfFullElseFs gives 3
	// for mask 0xF and 2 for mask 8; ClampBothIfFull gives 0 for that same mask 8.
	int clampSetOf(const ZavedErState& state, int set, int xyzw)
	{
		switch (set)
		{
			case ClampBothIfFull: return xyzw == 0xF ? 3 : 0;
			case ClampBothIfFullElseFs: return xyzw == 0xF ? 3 : 2;
			case ClampAllInMacroMode: return state.cop2Mode ? 7 : 2;
			default: return set;
		}
	}

	// Stands for "no register": passed where an emitter gets no extra register, and as the release
	// of an operand that was not acquired.
	const xRegXmm None(-1);

	MicroRegAllocator& alloc(ZavedErState& state)
	{
		return *state.regAlloc;
	}

	// PSHUFD immediates that swap lane y, z or w with lane x.
	uint8_t swapWithX(int xyzw)
	{
		// Masks run x = 8, y = 4, z = 2, w = 1. For y, 0xE1 is 11 10 00 01 in binary: lane x takes
		// y, lane y takes x, z and w stay. Each of the three immediates is its own inverse, so a
		// second shuffle restores the order.
		return xyzw == 4 ? 0xE1 : xyzw == 2 ? 0xC6
											: 0x27;
	}

	// Brings the lane of a one-lane mask other than x into lane x (and back).
	void swapLaneIntoX(const xRegXmm& reg, int xyzw)
	{
		// Mask 8 is already in place, and masks of several lanes use the vector forms, which work
		// on lanes where they stand. Callers must pair the calls, or a cached ACC would keep its
		// lanes swapped.
		if (dOV_IsOneLane(xyzw) && xyzw != 8)
			xPSHUFD.RegRegImm(reg, reg, swapWithX(xyzw));
	}

	void clampIn(ZavedErState& state, int set, int bit, const xRegXmm& reg, int xyzw)
	{
		if (set & bit)
			clampOverflowSigned(state, reg, None, xyzw, false);
	}

	// The second operand of an FMAC op, and the register to release after.
	struct FmacOperand
	{
		xRegXmm reg;
		// None when reg is XMM7 itself, which holds P and Q for the whole run and was not acquired
		// here.
		xRegXmm release;
	};

	// Brings the second operand to where the arithmetic expects it: lane x for one written lane,
	// matching lanes otherwise. The caller releases the returned register once the op is emitted.
	FmacOperand setupFmacOperands(ZavedErState& state, FmacCase kase)
	{
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		MicroRegAllocator& a = alloc(state);
		xRegXmm r;
		switch (kase)
		{
			case FmacFull:
				// The scalar forms work in lane x, so a single y, z or w has to be acquired by its
				// mask, which delivers that lane in x. For x alone or several lanes the register's
				// own layout already fits.
				if (dOV_IsOneLane(xyzw) && xyzw != 8)
					r = a.Acquire(ft(word), 0, xyzw, true);
				else if (EmuConfig.Cpu.Recompiler.vuExtraOverflow)
					r = a.Acquire(ft(word), 0, 0xF, true);
				else
					r = a.Acquire(ft(word));
				return {r, r};
			case FmacBc:
			{
				// The source is released as soon as its lane is spread over r, which leaves a host
				// register free for the acquisitions that follow.
				const xRegXmm t = a.Acquire(ft(word));
				r = a.Acquire(-1);
				broadcastLane(r, t, bc(word));
				a.clearNeeded(t);
				return {r, r};
			}
			case FmacI:
				r = a.Acquire(MicroRegAllocator::IReg, 0, xyzw, true);
				return {r, r};
			case FmacQ:
			default:
			{
				// Instance 0 sits in lane x of XMM7 and instance 1 in lane y. A scalar op on
				// instance 0 can therefore read XMM7 directly. A vector op needs the value in each
				// lane, and instance 1 must first be moved to x. With vuExtraOverflow a temporary
				// is used in any case, so XMM7 is not the op's operand.
				const uint32_t instance = dOV_CurrentPair(state).qReadInstance & 1;
				if (!EmuConfig.Cpu.Recompiler.vuExtraOverflow && dOV_IsOneLane(xyzw) && instance == 0)
					return {XMM7, None};
				r = a.Acquire(-1);
				broadcastLane(r, XMM7, int(instance));
				return {r, r};
			}
		}
	}

	// The two arithmetic forms by the number of lanes written.
	ClampedOp opFor(int type, int xyzw)
	{
		// Both tables share the same type index. The scalar row expects the written lane in lane x
		// of each register.
		return (dOV_IsOneLane(xyzw) ? fmacScalarOps : fmacVectorOps)[type];
	}

	// SUB of a register from itself: +0 in every written lane, whatever the
	// register holds.
	void emitSubSelfZero(ZavedErState& state, bool isAcc)
	{
		const uint32_t word = state.currentWord;
		const xRegXmm r = alloc(state).Acquire(-1, isAcc ? MicroRegAllocator::AccReg : fd(word), dest(word), true);
		// A host subtraction would not do: a lane holding 0x7F800000 is infinity to SSE, and
		// infinity minus infinity gives NaN. The flags are then computed from the zeroed register.
		xPXOR.RegReg(r, r);
		emitMacStatusUpdate(state, r, None, None);
		alloc(state).clearNeeded(r);
	}

	// Fd (or ACC) = Fs op operand.
	void fmacArith(ZavedErState& state, FmacCase kase, int type, bool isAcc, int clampSet)
	{
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		// Holds just for the full form. In a broadcast SUB with Fs equal to Ft, lane bc is taken
		// from the other lanes too, and those differences need not be zero.
		if (kase == FmacFull && type == FmacSub && fs(word) == ft(word))
		{
			emitSubSelfZero(state, isAcc);
			return;
		}
		MicroRegAllocator& a = alloc(state);
		const FmacOperand operand = setupFmacOperands(state, kase);
		xRegXmm s, acc;
		// Loaded as Fs and bound to Fd, so the op computes the result in place and no move is
		// needed.
		if (!isAcc)
			s = a.Acquire(fs(word), fd(word), xyzw, true);
		else
		{
			s = a.Acquire(fs(word), 0, xyzw, true);
			// A full mask replaces all of ACC, so nothing is loaded. Otherwise the old ACC must be
			// there, because its unwritten lanes survive.
			acc = a.Acquire(xyzw != 0xF ? MicroRegAllocator::AccReg : -1, MicroRegAllocator::AccReg, 0xF, false);
			swapLaneIntoX(acc, xyzw);
		}
		const int set = clampSetOf(state, clampSet, xyzw);
		clampIn(state, set, 1, operand.reg, xyzw);
		clampIn(state, set, 2, s, xyzw);
		opFor(type, xyzw)(state, s, operand.reg, None, None);
		if (!isAcc)
			emitMacStatusUpdate(state, s, None, None);
		else if (dOV_IsOneLane(xyzw))
		{
			// MOVSS replaces lane x and keeps the other three. For ADDA on y alone, ACC's y was
			// swapped into x with 0xE1, the sum lands there, the flags are taken from it, and the
			// second swap returns it to y.
			xMOVSS.RegReg(acc, s);
			emitMacStatusUpdate(state, acc, None, None);
			swapLaneIntoX(acc, xyzw);
		}
		else
		{
			// Takes just the written lanes from s: mask 0xC replaces x and y of ACC and keeps z
			// and w.
			MergeXmmLanes(acc, s, xyzw);
			emitMacStatusUpdate(state, acc, None, None);
		}
		// The result first: a read-only operand slot of the same register
		// would otherwise drop it.
		if (isAcc)
			a.clearNeeded(acc);
		a.clearNeeded(s);
		a.clearNeeded(operand.release);
	}

	// MADD: Fd = ACC + Fs * operand.
	void fmacMulAdd(ZavedErState& state, FmacCase kase, int clampSet)
	{
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		MicroRegAllocator& a = alloc(state);
		const FmacOperand operand = setupFmacOperands(state, kase);
		const xRegXmm acc = a.Acquire(MicroRegAllocator::AccReg);
		const xRegXmm s = a.Acquire(fs(word), fd(word), xyzw, true);
		// Fs was acquired by its mask and has its single lane in x, while ACC was loaded whole;
		// the swap lines the two up for the scalar forms.
		swapLaneIntoX(acc, xyzw);
		const int set = clampSetOf(state, clampSet, xyzw);
		clampIn(state, set, 1, operand.reg, xyzw);
		clampIn(state, set, 2, s, xyzw);
		clampIn(state, set, 4, acc, xyzw);
		// Multiplies into s, then adds ACC to it, so the product is rounded before the addition as
		// two separate SSE operations. Because s is bound to Fd, it ends up holding the result.
		const bool one = dOV_IsOneLane(xyzw);
		(one ? clampedMulSS : clampedMulPS)(state, s, operand.reg, None, None);
		(one ? clampedAddSS : clampedAddPS)(state, s, acc, None, None);
		// ACC is an input here and stays cached, so its lanes must be back in order before it is
		// released.
		swapLaneIntoX(acc, xyzw);
		emitMacStatusUpdate(state, s, None, None);
		a.clearNeeded(s);
		a.clearNeeded(acc);
		a.clearNeeded(operand.release);
	}

	// MSUB: Fd = ACC - Fs * operand.
	void fmacMulSub(ZavedErState& state, FmacCase kase)
	{
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		MicroRegAllocator& a = alloc(state);
		const FmacOperand operand = setupFmacOperands(state, kase);
		// The subtraction overwrites its left operand, which must be ACC. The product therefore
		// gets a scratch register, and r is loaded from ACC but bound to Fd. Since r is acquired
		// by the mask, a single lane is already in x and no swap is needed, unlike in fmacMulAdd.
		const xRegXmm p = a.Acquire(fs(word), 0, xyzw, true);
		const xRegXmm r = a.Acquire(MicroRegAllocator::AccReg, fd(word), xyzw, true);
		const bool one = dOV_IsOneLane(xyzw);
		(one ? clampedMulSS : clampedMulPS)(state, p, operand.reg, None, None);
		(one ? clampedSubSS : clampedSubPS)(state, r, p, None, None);
		emitMacStatusUpdate(state, r, p, None);
		a.clearNeeded(r);
		a.clearNeeded(p);
		a.clearNeeded(operand.release);
	}

	// MADDA, MSUBA: ACC = ACC +/- Fs * operand.
	void fmacAccMulAdd(ZavedErState& state, FmacCase kase, bool isSub, int clampSet)
	{
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		MicroRegAllocator& a = alloc(state);
		const FmacOperand operand = setupFmacOperands(state, kase);
		const xRegXmm p = a.Acquire(fs(word), 0, xyzw, true);
		// Loaded and written with all four lanes whatever the mask, so the lanes the op does not
		// write go back unchanged.
		const xRegXmm acc = a.Acquire(MicroRegAllocator::AccReg, MicroRegAllocator::AccReg, 0xF, false);
		swapLaneIntoX(acc, xyzw);
		const int set = clampSetOf(state, clampSet, xyzw);
		clampIn(state, set, 1, operand.reg, xyzw);
		clampIn(state, set, 2, p, xyzw);
		const bool one = dOV_IsOneLane(xyzw);
		(one ? clampedMulSS : clampedMulPS)(state, p, operand.reg, None, None);
		const int type = isSub ? FmacSub : FmacAdd;
		// The op can work on ACC directly when it touches one lane or replaces all four. With two
		// or three lanes a vector op would also change the unwritten ones, so it runs on a copy
		// and the written lanes are merged back. For mask 0xC the copy holds four sums, of which x
		// and y reach ACC.
		if (one || xyzw == 0xF)
			opFor(type, xyzw)(state, acc, p, None, None);
		else
		{
			const xRegXmm u = a.Acquire(-1);
			xMOVAPS.RegReg(u, acc);
			fmacVectorOps[type](state, u, p, None, None);
			MergeXmmLanes(acc, u, xyzw);
			a.clearNeeded(u);
		}
		// Has to come before the swap back, while a single result still stands in lane x.
		emitMacStatusUpdate(state, acc, p, None);
		swapLaneIntoX(acc, xyzw);
		a.clearNeeded(acc);
		a.clearNeeded(p);
		a.clearNeeded(operand.release);
	}

	// Selects the emitter for the emit pass. The Fd forms have one each for adding and subtracting
	// a product; the ACC forms share one that takes the sign from the type.
	enum FmacEmitter
	{
		EmitArith,
		EmitMulAdd,
		EmitMulSub,
		EmitAccMulAdd,
	};

	// One FMAC op in every pass.
	void fmacOp(ZavedErState& state, int pass, FmacEmitter emitter, FmacCase kase, int type, bool isAcc, int clampSet)
	{
		// Both the analysis and the flag scan depend on this, so the two passes agree on which ops
		// update flags.
		const bool noFlags = type == FmacMax || type == FmacMin;
		if (pass == MicroPass_Analyze)
			recordFmacHazards(state, kase, isAcc, noFlags);
		else if (pass == MicroPass_FlagScan)
			scanFmacFlags(state, noFlags);
		else if (pass == MicroPass_Emit)
			switch (emitter)
			{
				case EmitArith: fmacArith(state, kase, type, isAcc, clampSet); break;
				case EmitMulAdd: fmacMulAdd(state, kase, clampSet); break;
				case EmitMulSub: fmacMulSub(state, kase); break;
				case EmitAccMulAdd: fmacAccMulAdd(state, kase, type == FmacSub, clampSet); break;
			}
	}

	// The outer product: Fs.yzx * Ft.zxy into ACC (OPMULA) or subtracted
	// from ACC into Fd (OPMSUB).
	void emitOuterProduct(ZavedErState& state, bool isMsub)
	{
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		MicroRegAllocator& a = alloc(state);
		// OPMSUB takes whole copies of both factors and restricts the written lanes through r.
		// OPMULA multiplies in place, so s itself is bound to ACC under the mask.
		const xRegXmm t = a.Acquire(ft(word), 0, isMsub ? 0xF : xyzw, true);
		const xRegXmm s = a.Acquire(fs(word), isMsub ? 0 : MicroRegAllocator::AccReg, isMsub ? 0xF : xyzw, true);
		const xRegXmm r = isMsub ? a.Acquire(MicroRegAllocator::AccReg, fd(word), xyzw, true) : s;
		// 0xC9 reorders Fs to y, z, x and 0xD2 reorders Ft to z, x, y; w stays. With Fs = (1, 2,
		// 3) and Ft = (4, 5, 6), OPMULA leaves (12, 12, 5) in ACC. OPMSUB with the factors
		// exchanged subtracts (15, 6, 8), which gives the cross product (-3, 6, -3).
		xPSHUFD.RegRegImm(s, s, 0xC9);
		xPSHUFD.RegRegImm(t, t, 0xD2);
		clampedMulPS(state, s, t, None, None);
		if (isMsub)
			clampedSubPS(state, r, s, None, None);
		a.clearNeeded(t);
		// For OPMULA s and r are the same register, which is released once, after the flag update.
		if (isMsub)
			a.clearNeeded(s);
		emitMacStatusUpdate(state, r, None, None);
		a.clearNeeded(r);
	}

	// ABS, ITOF, FTOI: r = Fs in the written lanes of Ft, or none for Ft = VF0.
	xRegXmm acquireConversion(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		// The last argument asks for a separate copy. It can be dropped when source and target are
		// the same register and all four lanes are written, because nothing of the old value is
		// needed then.
		return alloc(state).Acquire(fs(word), ft(word), xyzw, !(fs(word) == ft(word) && xyzw == 0xF));
	}

	void emitAbs(ZavedErState& state)
	{
		// VF0 is constant, so a write to it has no effect and no code is emitted.
		if (ft(state.currentWord) == 0)
			return;
		const xRegXmm r = acquireConversion(state);
		xANDPS.RegInd(r, dOV_Constant(zavedErConstants.absMask));
		alloc(state).clearNeeded(r);
	}

	// Powers of two, so the scaling adds no rounding of its own: ITOF4 turns the integer 24 into
	// 24 * 1/16 = 1.5.
	alignas(16) const uint32_t itofScales[3][4] = {
		{0x3D800000, 0x3D800000, 0x3D800000, 0x3D800000}, // 1/16
		{0x39800000, 0x39800000, 0x39800000, 0x39800000}, // 1/4096
		{0x38000000, 0x38000000, 0x38000000, 0x38000000}, // 1/32768
	};
	// The inverse factors, applied before the conversion: FTOI4 turns 1.5 into 24.
	alignas(16) const uint32_t ftoiScales[3][4] = {
		{0x41800000, 0x41800000, 0x41800000, 0x41800000}, // 16
		{0x45800000, 0x45800000, 0x45800000, 0x45800000}, // 4096
		{0x47000000, 0x47000000, 0x47000000, 0x47000000}, // 32768
	};

	// scale 0 none, 1-3 the table rows.
	void emitItof(ZavedErState& state, int scale)
	{
		if (ft(state.currentWord) == 0)
			return;
		const xSimdOpcode cvtdq2ps(0x00, 0x5B);
		const xRegXmm r = acquireConversion(state);
		cvtdq2ps.RegReg(r, r);
		// The scale counts from 1, so row scale - 1 is used; 0 keeps the plain integer value.
		if (scale)
			xMULPS.RegInd(r, dOV_Constant(itofScales[scale - 1]));
		alloc(state).clearNeeded(r);
	}

	// Truncation; out-of-range lanes saturate by the input's sign.
	void emitFtoi(ZavedErState& state, int scale)
	{
		if (ft(state.currentWord) == 0)
			return;
		const xSimdOpcode cvttps2dq(0xF3, 0x5B);
		const xMem signMask = dOV_Constant(zavedErConstants.signMask);
		MicroRegAllocator& a = alloc(state);
		const xRegXmm r = acquireConversion(state);
		const xRegXmm t1 = a.Acquire(-1);
		const xRegXmm t2 = a.Acquire(-1);
		// Keeps the input's sign, since the conversion overwrites r. The later scaling is by a
		// positive factor and cannot change it.
		xMOVAPS.RegReg(t1, r);
		if (scale)
			xMULPS.RegInd(r, dOV_Constant(ftoiScales[scale - 1]));
		// CVTTPS2DQ answers 0x80000000 for any lane out of range. That is already the right limit
		// for negative inputs; the steps below correct the positive ones.
		cvttps2dq.RegReg(r, r);
		xPXOR.RegInd(t1, signMask);
		xPSRA.D.XmmImm(t1, 31); // all ones where the input was positive
		xMOVAPS.RegReg(t2, r);
		xPCMPEQD.RegInd(t2, signMask);
		xANDPS.RegReg(t1, t2);
		// Adds -1 where the input was positive and the result is 0x80000000, giving 0x7FFFFFFF.
		// FTOI4 of 2^28 scales to 2^32, overflows and ends as 0x7FFFFFFF; for 1.5 the mask is zero
		// and 24 stays.
		xPADDD.RegReg(r, t1);
		a.clearNeeded(t1);
		a.clearNeeded(t2);
		a.clearNeeded(r);
	}

	// Instances 0-3 live in the state; any higher number means the clip flag in the VI register
	// itself.
	xMem clipInstance(ZavedErState& state, uint32_t instance)
	{
		if (instance < 4)
			return xMem::FromPointer(&state.clipInstances[instance]);
		return xMem::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[REG_CLIP_FLAG]);
	}

	// The new judgment of Fs against |Ft.w| in bits 0-5, the older three above.
	void emitClip(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		const MicroInstrInfo& pair = dOV_CurrentPair(state);
		const xSimdOpcode movmskps(0x00, 0x50);
		MicroRegAllocator& a = alloc(state);
		const xRegXmm s = a.Acquire(fs(word), 0, 0xF, true);
		// Mask 1 brings Ft.w into lane x, from where the broadcast spreads it over the four lanes.
		// These are copies, because the comparisons overwrite both s and w.
		const xRegXmm w = a.Acquire(ft(word), 0, 1, true);
		const xRegXmm t = a.Acquire(-1);
		broadcastLane(w, w, 0);
		xMovRegInd(EAX, clipInstance(state, pair.clipFlag.lastWriteInstance));
		// Makes room for six new bits: the previous judgment moves to bits 6-11, and the AND with
		// 0xFFFFFF further down drops the one that leaves bit 23.
		xSHL.RegImm(EAX, 6);
		xANDPS.RegInd(w, dOV_Constant(zavedErConstants.absMask));
		xMOVAPS.RegReg(t, w);
		xPOR.RegInd(t, dOV_Constant(zavedErConstants.signMask));
		xCMPPS.RegRegImm(t, s, 6); // -|w| > Fs, or unordered
		xCMPPS.RegRegImm(w, s, 1); // |w| < Fs
		// The low unpack overwrites w, so its upper half is saved in s for the high unpack.
		xMOVAPS.RegReg(s, w);
		// Interleaves the two comparisons: w now holds x above, x below, y above, y below, and the
		// next unpack puts the z and w pairs in s. The sign masks then give bits 0-3 and 4-5. For
		// Fs = (2, -3, 0.5) and |w| = 1, x above sets bit 0 and y below sets bit 3, so the
		// judgment is 0x09; after an older 0x01 the flag becomes 0x49.
		xUNPCKLPS.RegReg(w, t);
		xUNPCKHPS.RegReg(s, t);
		movmskps.RegReg(ECX, s);
		// Keeps the z pair and drops the comparison of Fs.w, which has no bit in the judgment.
		xAND.RegImm(ECX, 3);
		xSHL.RegImm(ECX, 4);
		xOR.RegReg(EAX, ECX);
		movmskps.RegReg(ECX, w);
		xAND.RegImm(ECX, 0xF);
		xOR.RegReg(EAX, ECX);
		xAND.RegImm(EAX, 0xFFFFFF);
		xMovIndReg(clipInstance(state, pair.clipFlag.writeInstance), EAX);
		a.clearNeeded(s);
		a.clearNeeded(w);
		a.clearNeeded(t);
	}

	// ABS, ITOF, FTOI: Fs in the written lanes into Ft; no flags.
	void convertOp(ZavedErState& state, int pass, void (*emit)(ZavedErState&, int), int scale)
	{
		if (pass == MicroPass_Emit)
			emit(state, scale);
		// The flag scan has nothing to do here, as these ops leave the flags alone.
		if (pass != MicroPass_Analyze)
			return;
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		dOV_AnalyzeVfRead(state, pair.upperRead[0], fs(word), dest(word));
		dOV_AnalyzeVfWrite(state, 0, ft(word), dest(word));
	}

	// OPMULA and OPMSUB (which writes Fd).
	void outerProductOp(ZavedErState& state, int pass, bool writesFd)
	{
		// Both outer products update flags, so they mark the block just as the other FMAC ops do.
		if (pass == MicroPass_FlagScan)
			scanFmacFlags(state, false);
		if (pass == MicroPass_Emit)
			emitOuterProduct(state, writesFd);
		if (pass != MicroPass_Analyze)
			return;
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		pair.statusFlag.used = 1;
		dOV_AnalyzeVfRead(state, pair.upperRead[0], fs(word), dest(word));
		dOV_AnalyzeVfRead(state, pair.upperRead[1], ft(word), dest(word));
		// OPMULA's target is ACC, for which no VF write is recorded.
		if (writesFd)
			dOV_AnalyzeVfWrite(state, 0, fd(word), dest(word));
	}

	// Gives emitAbs the signature convertOp calls; the scale is ignored.
	void emitAbsOp(ZavedErState& state, int) { emitAbs(state); }
} // namespace

// The op definitions stand in rows of related instructions.
// clang-format off
#define ZAVEDER_FMAC(name, emitter, kase, type, isAcc, clampSet) \
	void dOV_##name(ZavedErState& state, int pass) { fmacOp(state, pass, emitter, kase, type, isAcc, clampSet); }
// These macros expand to whole function definitions, so the rows below carry no semicolons. ADDi
// is the one row that passes FmacAddExp.
#define ZAVEDER_ARITH(name, kase, type, isAcc, clampSet) ZAVEDER_FMAC(name, EmitArith, kase, type, isAcc, clampSet)
// The type given here does not reach fmacMulAdd; it just keeps fmacOp from treating the op as one
// without flags. The same holds for the MSUB macro, whose clamp set goes unused too.
#define ZAVEDER_MADD(name, kase, clampSet) ZAVEDER_FMAC(name, EmitMulAdd, kase, FmacAdd, false, clampSet)
#define ZAVEDER_MSUB(name, kase) ZAVEDER_FMAC(name, EmitMulSub, kase, FmacSub, false, ClampNone)
// Here the type matters: FmacSub makes the shared emitter subtract the product, FmacAdd makes it
// add.
#define ZAVEDER_ACC_MADD(name, kase, type, clampSet) ZAVEDER_FMAC(name, EmitAccMulAdd, kase, type, true, clampSet)
// Defines four functions with the same body. The suffix just forms the name; the lane itself is
// read from the bc field of the instruction word.
#define ZAVEDER_ARITH_BC(name, type, isAcc, clampSet) \
	ZAVEDER_ARITH(name##x, FmacBc, type, isAcc, clampSet) ZAVEDER_ARITH(name##y, FmacBc, type, isAcc, clampSet) \
	ZAVEDER_ARITH(name##z, FmacBc, type, isAcc, clampSet) ZAVEDER_ARITH(name##w, FmacBc, type, isAcc, clampSet)

// Results into Fd.
ZAVEDER_ARITH_BC(ADD, FmacAdd, false, ClampNone)
ZAVEDER_ARITH_BC(SUB, FmacSub, false, ClampBothIfFull)
ZAVEDER_MADD(MADDx, FmacBc, ClampFs)
ZAVEDER_MADD(MADDy, FmacBc, ClampFs)
ZAVEDER_MADD(MADDz, FmacBc, ClampFs)
ZAVEDER_MADD(MADDw, FmacBc, ClampAllInMacroMode)
ZAVEDER_MSUB(MSUBx, FmacBc)
ZAVEDER_MSUB(MSUBy, FmacBc)
ZAVEDER_MSUB(MSUBz, FmacBc)
ZAVEDER_MSUB(MSUBw, FmacBc)
ZAVEDER_ARITH_BC(MAX, FmacMax, false, ClampNone)
ZAVEDER_ARITH_BC(MINI, FmacMin, false, ClampNone)
ZAVEDER_ARITH_BC(MUL, FmacMul, false, ClampBothIfFullElseFs)
ZAVEDER_ARITH(MULq, FmacQ, FmacMul, false, ClampBothIfFullElseFs)
ZAVEDER_ARITH(MAXi, FmacI, FmacMax, false, ClampNone)
ZAVEDER_ARITH(MULi, FmacI, FmacMul, false, ClampBothIfFullElseFs)
ZAVEDER_ARITH(MINIi, FmacI, FmacMin, false, ClampNone)
ZAVEDER_ARITH(ADDq, FmacQ, FmacAdd, false, ClampNone)
ZAVEDER_MADD(MADDq, FmacQ, ClampNone)
ZAVEDER_ARITH(ADDi, FmacI, FmacAddExp, false, ClampNone)
ZAVEDER_MADD(MADDi, FmacI, ClampNone)
ZAVEDER_ARITH(SUBq, FmacQ, FmacSub, false, ClampBothIfFull)
ZAVEDER_MSUB(MSUBq, FmacQ)
ZAVEDER_ARITH(SUBi, FmacI, FmacSub, false, ClampBothIfFull)
ZAVEDER_MSUB(MSUBi, FmacI)
ZAVEDER_ARITH(ADD, FmacFull, FmacAdd, false, ClampNone)
ZAVEDER_MADD(MADD, FmacFull, ClampNone)
ZAVEDER_ARITH(MUL, FmacFull, FmacMul, false, ClampBothIfFullElseFs)
ZAVEDER_ARITH(MAX, FmacFull, FmacMax, false, ClampNone)
ZAVEDER_ARITH(SUB, FmacFull, FmacSub, false, ClampBothIfFull)
ZAVEDER_MSUB(MSUB, FmacFull)
ZAVEDER_ARITH(MINI, FmacFull, FmacMin, false, ClampNone)

// Results into ACC.
ZAVEDER_ARITH_BC(ADDA, FmacAdd, true, ClampNone)
ZAVEDER_ARITH_BC(SUBA, FmacSub, true, ClampNone)
ZAVEDER_ACC_MADD(MADDAx, FmacBc, FmacAdd, ClampFs)
ZAVEDER_ACC_MADD(MADDAy, FmacBc, FmacAdd, ClampFs)
ZAVEDER_ACC_MADD(MADDAz, FmacBc, FmacAdd, ClampFs)
ZAVEDER_ACC_MADD(MADDAw, FmacBc, FmacAdd, ClampFs)
ZAVEDER_ACC_MADD(MSUBAx, FmacBc, FmacSub, ClampNone)
ZAVEDER_ACC_MADD(MSUBAy, FmacBc, FmacSub, ClampNone)
ZAVEDER_ACC_MADD(MSUBAz, FmacBc, FmacSub, ClampNone)
ZAVEDER_ACC_MADD(MSUBAw, FmacBc, FmacSub, ClampNone)
ZAVEDER_ARITH_BC(MULA, FmacMul, true, ClampFs)
ZAVEDER_ARITH(MULAq, FmacQ, FmacMul, true, ClampNone)
ZAVEDER_ARITH(MULAi, FmacI, FmacMul, true, ClampNone)
ZAVEDER_ARITH(ADDAq, FmacQ, FmacAdd, true, ClampNone)
ZAVEDER_ACC_MADD(MADDAq, FmacQ, FmacAdd, ClampNone)
ZAVEDER_ARITH(ADDAi, FmacI, FmacAdd, true, ClampNone)
ZAVEDER_ACC_MADD(MADDAi, FmacI, FmacAdd, ClampNone)
ZAVEDER_ARITH(SUBAq, FmacQ, FmacSub, true, ClampNone)
ZAVEDER_ACC_MADD(MSUBAq, FmacQ, FmacSub, ClampNone)
ZAVEDER_ARITH(SUBAi, FmacI, FmacSub, true, ClampNone)
ZAVEDER_ACC_MADD(MSUBAi, FmacI, FmacSub, ClampNone)
ZAVEDER_ARITH(ADDA, FmacFull, FmacAdd, true, ClampNone)
ZAVEDER_ACC_MADD(MADDA, FmacFull, FmacAdd, ClampNone)
ZAVEDER_ARITH(MULA, FmacFull, FmacMul, true, ClampNone)
ZAVEDER_ARITH(SUBA, FmacFull, FmacSub, true, ClampNone)
ZAVEDER_ACC_MADD(MSUBA, FmacFull, FmacSub, ClampNone)

#undef ZAVEDER_ARITH_BC
#undef ZAVEDER_ACC_MADD
#undef ZAVEDER_MSUB
#undef ZAVEDER_MADD
#undef ZAVEDER_ARITH
#undef ZAVEDER_FMAC
// clang-format on

void dOV_OPMULA(ZavedErState& state, int pass) { outerProductOp(state, pass, false); }
void dOV_OPMSUB(ZavedErState& state, int pass) { outerProductOp(state, pass, true); }

void dOV_ABS(ZavedErState& state, int pass) { convertOp(state, pass, emitAbsOp, 0); }
void dOV_ITOF0(ZavedErState& state, int pass) { convertOp(state, pass, emitItof, 0); }
// The last argument is the table row, counted from 1: rows 1, 2 and 3 stand for 4, 12 and 15
// fraction bits, here and in the FTOI forms.
void dOV_ITOF4(ZavedErState& state, int pass) { convertOp(state, pass, emitItof, 1); }
void dOV_ITOF12(ZavedErState& state, int pass) { convertOp(state, pass, emitItof, 2); }
void dOV_ITOF15(ZavedErState& state, int pass) { convertOp(state, pass, emitItof, 3); }
void dOV_FTOI0(ZavedErState& state, int pass) { convertOp(state, pass, emitFtoi, 0); }
void dOV_FTOI4(ZavedErState& state, int pass) { convertOp(state, pass, emitFtoi, 1); }
void dOV_FTOI12(ZavedErState& state, int pass) { convertOp(state, pass, emitFtoi, 2); }
void dOV_FTOI15(ZavedErState& state, int pass) { convertOp(state, pass, emitFtoi, 3); }

// Fs in the written lanes against |Ft.w|: a new clip instance.
void dOV_CLIP(ZavedErState& state, int pass)
{
	if (pass == MicroPass_Emit)
		emitClip(state);
	if (pass != MicroPass_Analyze)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	const uint32_t word = state.currentWord;
	dOV_AnalyzeVfRead(state, pair.upperRead[0], fs(word), dest(word));
	// Just lane w of Ft is recorded as read, so pending writes to its other lanes are no hazard
	// for this op.
	dOV_AnalyzeVfRead(state, pair.upperRead[1], ft(word), laneMask(3));
	pair.clipFlag.used = 1;
}

// Records no hazards and emits no code in any pass.
void dOV_NOP(ZavedErState&, int) {}
