// SuperVU's multiply, multiply-add and outer-product emitters.

#include "x86/supervu/SuperVuMulOps.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuClamp.h"
#include "x86/supervu/SuperVuEmitHelpers.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuFlags.h"
#include "x86/supervu/SuperVuFmacConventions.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "x86emitter/SimdForms.h"

namespace
{
	// Emits the multiply family: products alone, added to ACC or subtracted from it, plus the two
	// halves of the outer product. A table entry resolves the destination, calls the matching
	// emitter with it, and then updates the flags from that register. The emitter gathers the
	// operands, clamps the sources, tries the shortcuts for VF00, and otherwise forms the product
	// in a register chosen so that ACC and the unwritten lanes survive. MADD then adds ACC, while
	// MSUB ends in svuEmitMSUBFinish.
	enum class SvuMulKind
	{
		Mul,  // S * second
		Madd, // S * second + ACC
		Msub, // ACC - S * second
	};

	// Lane numbers and mask bits run in opposite directions: w is lane 3 but mask bit 1, x is lane
	// 0 but mask bit 8.
	constexpr unsigned SvuLaneW = 3;
	constexpr unsigned SvuMaskW = 1;
	constexpr unsigned SvuMaskXyz = 14;

	// The conventions' operands, with the destination the entry point chose.
	SvuFmacOperands svuMulOperands(const VuRegisters& regs, uint32_t info, SvuFmacForm form, int dest,
		unsigned bc = 0, const uint32_t* cell = nullptr)
	{
		// The operands are gathered as for a VF destination, and the caller's choice then replaces
		// it; this is how the ACC forms pass their register.
		SvuFmacOperands o = svuFmacOperands(regs, info, form, false, cell);
		o.dest = dest;
		o.bc = bc & 3;
		return o;
	}

	// The clamps before the arithmetic: the "vuExtraOverflow" ones of the
	// sources (and of ACC where it is read); for the broadcast MUL and MADD
	// forms S on the mask always, keeping its sign under "vuSignOverflow".
	void svuClampMulSources(const SvuFmacOperands& o, SvuMulKind kind, bool clampSAlways)
	{
		svuClampFmacSources(o);
		if (kind != SvuMulKind::Mul)
			svuClampFmacAccumulator(o);
		// VF00 is the constant (0, 0, 0, 1.0), so it needs no clamp.
		if (!clampSAlways || o.fs == 0)
			return;
		if (EmuConfig.Cpu.Recompiler.vuSignOverflow)
			svuClampKeepSignTable[o.mask](o.s, o.temp);
		else
			svuClampTempTable[o.mask](o.s, o.temp);
	}

	void svuClampProduct(const SvuFmacOperands& o, int product)
	{
		// Uses the clamp without a temporary because the product may itself sit in the temporary.
		if (svuExtraOverflow())
			svuClampNoTemp(product, o.mask);
	}

	// dest := src in the lanes of the mask; src keeps its value.
	void svuCopyLanes(const SvuFmacOperands& o, int src)
	{
		const int dest = o.dest;
		if (dest == src)
			return;
		if (o.mask == 15)
			xMOVAPS.RegReg(svuXmm(dest), svuXmm(src));
		else if (svuFmacUsesScalarShape(o.mask, dest, o.temp))
			xMOVSS.RegReg(svuXmm(dest), svuXmm(src));
		else
		{
			// The merge works from a copy, so src, which may be ACC or a live VF register, is not
			// disturbed.
			xMOVAPS.RegReg(svuXmm(o.temp), svuXmm(src));
			svuMergeLanes(dest, o.temp, o.mask);
		}
	}

	// dest := product + ACC over the mask, in the conventions' add shapes.
	void svuAddAccumulator(const SvuFmacOperands& o, int product)
	{
		// Reuses the vector add by posing the product as S and ACC as T; the factors in the
		// original operands no longer matter here.
		SvuFmacOperands sum = o;
		sum.form = SvuFmacForm::Vector;
		sum.s = product;
		sum.t = o.acc;
		svuEmitFmacArith(svuFmacAdd, sum, o.dest);
	}

	// The register a MADD forms its product in: the destination itself for
	// mask 15 and the scalar shape (unless it is ACC, read afterwards), else
	// the temporary.
	int svuMaddProductRegister(const SvuFmacOperands& o)
	{
		// With a partial mask a full-width product in the destination would overwrite unwritten
		// lanes, and with the destination being ACC it would destroy the addend. MADDA with mask
		// 15 therefore multiplies into the temporary.
		const bool inDest = o.mask == 15 || svuFmacUsesScalarShape(o.mask, o.dest, o.temp);
		return inDest && o.dest != o.acc ? o.dest : o.temp;
	}

	// The register an MSUB forms its product in: for mask 15 a destination
	// that held a factor (or is the temporary), which gives the in-place
	// form; else the temporary.
	int svuMsubProductRegister(const SvuFmacOperands& o)
	{
		// The choice is visible in the result: when ACC equals the product, the in-place form
		// yields -0.0 and the ordinary subtraction +0.0. ACC as destination does not count as a
		// factor, so MSUBA uses the temporary.
		const bool heldFactor = o.dest == o.s || (o.form == SvuFmacForm::Vector && o.dest == o.t);
		return o.mask == 15 && (heldFactor || o.dest == o.temp) ? o.dest : o.temp;
	}

	void svuEmitProductFamily(const SvuFmacOperands& o, SvuMulKind kind)
	{
		if (kind == SvuMulKind::Msub)
		{
			const int product = svuMsubProductRegister(o);
			svuEmitFmacArith(svuFmacMul, o, product);
			svuEmitMSUBFinish(o, product);
			return;
		}
		// A plain MUL needs no second step, so its product goes directly to the destination.
		const int product = kind == SvuMulKind::Madd ? svuMaddProductRegister(o) : o.dest;
		svuEmitFmacArith(svuFmacMul, o, product);
		if (kind == SvuMulKind::Madd)
		{
			// The product is clamped before the addition, so an overflowed product does not reach
			// the sum as an infinity when the extra clamping is on.
			svuClampProduct(o, product);
			svuAddAccumulator(o, product);
		}
	}

	// A broadcast by VF00's lane bc (0, 0, 0, 1.0): no multiply. False for other ft.
	bool svuBroadcastOfVf00(const SvuFmacOperands& o, SvuMulKind kind)
	{
		// MSUB has no shortcut here and takes the general path even for ft = 0.
		if (o.ft != 0 || kind == SvuMulKind::Msub)
			return false;
		// Lane w of VF00 is 1.0, so the product is S itself. S has already been clamped by the
		// caller.
		if (o.bc == SvuLaneW)
		{
			if (kind == SvuMulKind::Mul)
				svuCopyLanes(o, o.s); // S * 1.0
			else
				svuAddAccumulator(o, o.s); // S * 1.0 + ACC
			return true;
		}
		// The other lanes of VF00 are 0, so MADD reduces to ACC and MUL to zero; the zero written
		// is +0.0 whatever the sign of S.
		if (kind == SvuMulKind::Madd)
			svuCopyLanes(o, o.acc); // S * 0 + ACC
		else if (o.mask == 15 || o.DestIsTemp())
			xXORPS.RegReg(svuXmm(o.dest), svuXmm(o.dest)); // S * 0
		else
		{
			// Clearing the destination itself would also wipe lanes outside the mask.
			xXORPS.RegReg(svuXmm(o.temp), svuXmm(o.temp));
			svuMergeLanes(o.dest, o.temp, o.mask);
		}
		return true;
	}

	// MADDi / MADDq with fs = 0: VF00 * cell is (0, 0, 0, cell). False for other fs.
	bool svuMaddOfVf00ByCell(const SvuFmacOperands& o)
	{
		if (o.fs != 0)
			return false;
		// Without w in the mask only lanes where VF00 is 0 are written, so the result is ACC there
		// and the cell is not read.
		if (!(o.mask & SvuMaskW))
		{
			svuCopyLanes(o, o.acc);
			return true;
		}
		// MOVSS from memory clears the upper three lanes. The shuffle then swaps lanes 0 and 3:
		// (cell, 0, 0, 0) becomes (0, 0, 0, cell).
		xMOVSS.RegInd(svuXmm(o.temp), svuMem(o.cell));
		xSHUFPS.RegRegImm(svuXmm(o.temp), svuXmm(o.temp), 0x27); // the cell into w, zeros elsewhere
		if (o.dest == o.acc)
		{
			xADDPS.RegReg(svuXmm(o.acc), svuXmm(o.temp)); // every lane: an unwritten -0.0 becomes +0.0
			return true;
		}
		// The sum is built in the temporary so that ACC keeps its value and only the masked lanes
		// reach the destination.
		xADDPS.RegReg(svuXmm(o.temp), svuXmm(o.acc));
		svuCopyLanes(o, o.temp);
		return true;
	}

	void svuEmitBroadcastFamily(VuRegisters& regs, SvuMulKind kind, unsigned bc, int dest, uint32_t info)
	{
		const SvuFmacOperands o = svuMulOperands(regs, info, SvuFmacForm::Broadcast, dest, bc);
		// The clamps come before the VF00 shortcut, so an S or ACC that is merely copied has been
		// clamped as well. MSUB is left out of the unconditional clamp of S.
		svuClampMulSources(o, kind, kind != SvuMulKind::Msub);
		if (!svuBroadcastOfVf00(o, kind))
			svuEmitProductFamily(o, kind);
	}

	void svuEmitCellFamily(VuRegisters& regs, SvuMulKind kind, const uint32_t* cell, int dest, uint32_t info)
	{
		const SvuFmacOperands o = svuMulOperands(regs, info, SvuFmacForm::Cell, dest, 0, cell);
		svuClampMulSources(o, kind, false);
		// Only MADD has a shortcut for fs = 0; MUL and MSUB by a cell multiply VF00 like any other
		// register.
		if (kind == SvuMulKind::Madd && svuMaddOfVf00ByCell(o))
			return;
		svuEmitProductFamily(o, kind);
	}

	void svuEmitVectorFamily(VuRegisters& regs, SvuMulKind kind, int dest, uint32_t info)
	{
		const SvuFmacOperands o = svuMulOperands(regs, info, SvuFmacForm::Vector, dest);
		svuClampMulSources(o, kind, false);
		svuEmitProductFamily(o, kind);
	}

	// Computes (Sy*Tz, Sz*Tx, Sx*Ty). With S = (1, 2, 3) and T = (4, 5, 6), OPMULA puts (12, 12,
	// 5) into ACC. OPMSUB with the operands exchanged forms (15, 6, 8) and subtracts it, leaving
	// the cross product (-3, 6, -3).
	void svuEmitOuterProduct(VuRegisters& regs, uint32_t info, bool subtract)
	{
		const SvuFmacOperands o = svuFmacOperands(regs, info, SvuFmacForm::Vector, !subtract);
		if (svuExtraOverflow())
		{
			if (o.fs != 0)
				svuClampSource(o.s, o.temp, SvuMaskXyz);
			if (o.ft != 0)
				svuClampSource(o.t, o.temp, SvuMaskXyz);
		}
		const xRegXmm temp = svuXmm(o.temp), t = svuXmm(o.t);
		// S is copied before T is rotated, because both are the same register when fs = ft.
		xMOVAPS.RegReg(temp, svuXmm(o.s));
		xSHUFPS.RegRegImm(t, t, 0xD2);       // T: (z, x, y, w)
		xSHUFPS.RegRegImm(temp, temp, 0xC9); // S: (y, z, x, w)
		xMULPS.RegReg(temp, t);
		// T's lanes back before the result lands: T may be the destination (fd = ft).
		xSHUFPS.RegRegImm(t, t, 0xC9);
		if (subtract)
		{
			// ACC - product is computed as -product + ACC, which leaves ACC unchanged and needs no
			// further register.
			xXORPS.RegInd(temp, svuMem(svuSignMask));
			xADDPS.RegReg(temp, svuXmm(o.acc));
		}
		// Only x, y and z are merged, so w of the destination survives the unrelated w product.
		// With fd = 0 the result simply stays in the temporary for the flag update.
		if (!o.DestIsTemp())
			svuMergeLanes(o.dest, o.temp, SvuMaskXyz);
		svuUpdateFlags(regs, o.dest, info);
	}

	// The destination an entry point computes into: ACC, or VF[fd] (the temporary for fd = 0).
	int svuEntryDest(const VuRegisters& regs, uint32_t info, bool toAcc)
	{
		// For fd = 0 the result is still computed, into the temporary, because the flags depend on
		// it although VF00 is not written.
		return svuFmacOperands(regs, info, SvuFmacForm::Vector, toAcc).dest;
	}

	template <SvuMulKind K, bool ToAcc>
	void svuBroadcastEntry(VuRegisters& regs, uint32_t info)
	{
		const int dest = svuEntryDest(regs, info, ToAcc);
		// The lane comes from the low two bits of the instruction, so one entry serves x, y, z and
		// w.
		const unsigned bc = regs.code & 3;
		if (K == SvuMulKind::Mul)
			svuEmitMULbcTo(regs, bc, dest, info);
		else if (K == SvuMulKind::Madd)
			svuEmitMADDbcTo(regs, bc, dest, info);
		else
			svuEmitMSUBbcTo(regs, bc, dest, info);
		// Has to follow the arithmetic, since the flags are taken from the finished result in
		// dest.
		svuUpdateFlags(regs, dest, info);
	}

	template <SvuMulKind K, bool ToAcc, bool Q>
	void svuCellEntry(VuRegisters& regs, uint32_t info)
	{
		const int dest = svuEntryDest(regs, info, ToAcc);
		const uint32_t* const cell = Q ? svuQCell(regs) : svuICell();
		if (K == SvuMulKind::Mul)
			svuEmitMULiqTo(regs, cell, dest, info);
		else if (K == SvuMulKind::Madd)
			svuEmitMADDiqTo(regs, cell, dest, info);
		else
			svuEmitMSUBiqTo(regs, cell, dest, info);
		svuUpdateFlags(regs, dest, info);
	}

	template <SvuMulKind K, bool ToAcc>
	void svuVectorEntry(VuRegisters& regs, uint32_t info)
	{
		const int dest = svuEntryDest(regs, info, ToAcc);
		if (K == SvuMulKind::Mul)
			svuEmitMULTo(regs, dest, info);
		else if (K == SvuMulKind::Madd)
			svuEmitMADDTo(regs, dest, info);
		else
			svuEmitMSUBTo(regs, dest, info);
		svuUpdateFlags(regs, dest, info);
	}
} // namespace

// The emitters from here to svuEmitMSUBTo take an explicit destination and leave svuUpdateFlags to
// their caller.
void svuEmitMULbcTo(VuRegisters& regs, unsigned bc, int dest, uint32_t info)
{
	svuEmitBroadcastFamily(regs, SvuMulKind::Mul, bc, dest, info);
}

void svuEmitMULiqTo(VuRegisters& regs, const uint32_t* cell, int dest, uint32_t info)
{
	svuEmitCellFamily(regs, SvuMulKind::Mul, cell, dest, info);
}

void svuEmitMULTo(VuRegisters& regs, int dest, uint32_t info)
{
	svuEmitVectorFamily(regs, SvuMulKind::Mul, dest, info);
}

void svuEmitMADDbcTo(VuRegisters& regs, unsigned bc, int dest, uint32_t info)
{
	svuEmitBroadcastFamily(regs, SvuMulKind::Madd, bc, dest, info);
}

void svuEmitMADDiqTo(VuRegisters& regs, const uint32_t* cell, int dest, uint32_t info)
{
	svuEmitCellFamily(regs, SvuMulKind::Madd, cell, dest, info);
}

void svuEmitMADDTo(VuRegisters& regs, int dest, uint32_t info)
{
	svuEmitVectorFamily(regs, SvuMulKind::Madd, dest, info);
}

void svuEmitMSUBbcTo(VuRegisters& regs, unsigned bc, int dest, uint32_t info)
{
	svuEmitBroadcastFamily(regs, SvuMulKind::Msub, bc, dest, info);
}

void svuEmitMSUBiqTo(VuRegisters& regs, const uint32_t* cell, int dest, uint32_t info)
{
	svuEmitCellFamily(regs, SvuMulKind::Msub, cell, dest, info);
}

void svuEmitMSUBTo(VuRegisters& regs, int dest, uint32_t info)
{
	svuEmitVectorFamily(regs, SvuMulKind::Msub, dest, info);
}

// Computes ACC - product over the mask. The product register may be overwritten, so it must not be
// ACC or hold a value needed later.
void svuEmitMSUBFinish(const SvuFmacOperands& o, int product)
{
	svuClampProduct(o, product);
	const int dest = o.dest;
	const xRegXmm d = svuXmm(dest), p = svuXmm(product), acc = svuXmm(o.acc);
	if (o.mask == 15)
	{
		if (dest == o.acc)
			xSUBPS.RegReg(acc, p);
		else if (dest == product)
		{
			// -(P - ACC): -0.0 where ACC equals the product.
			xSUBPS.RegReg(d, acc);
			xXORPS.RegInd(d, svuMem(svuSignMask));
		}
		else
		{
			// Loading ACC first is possible only because the product is in another register; the
			// case before handles a shared one.
			xMOVAPS.RegReg(d, acc);
			xSUBPS.RegReg(d, p);
		}
		return;
	}
	// With a partial mask the difference is built outside the destination. A negative number means
	// that no register was free, which leads to the fallback below.
	const int scratch = svuAllocScratchXmm(o.info);
	if (scratch >= 0)
	{
		xMOVAPS.RegReg(svuXmm(scratch), acc);
		xSUBPS.RegReg(svuXmm(scratch), p);
		svuMergeLanes(dest, scratch, o.mask);
		freeXMMreg(scratch);
		return;
	}
	// Without a scratch register the product is negated in place and ACC added: -3 + 10 = 7. This
	// destroys the product, which is no longer needed.
	xXORPS.RegInd(p, svuMem(svuSignMask));
	xADDPS.RegReg(p, acc);
	svuMergeLanes(dest, product, o.mask);
}

void svuEmitOPMULA(VuRegisters& regs, uint32_t info)
{
	svuEmitOuterProduct(regs, info, false);
}

void svuEmitOPMSUB(VuRegisters& regs, uint32_t info)
{
	svuEmitOuterProduct(regs, info, true);
}

// The first template argument picks the operation and the second is true for the forms writing
// ACC; in the cell entries the third selects Q over I.
void svuMULbc(VuRegisters& regs, uint32_t info) { svuBroadcastEntry<SvuMulKind::Mul, false>(regs, info); }
void svuMULi(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Mul, false, false>(regs, info); }
void svuMULq(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Mul, false, true>(regs, info); }
void svuMUL(VuRegisters& regs, uint32_t info) { svuVectorEntry<SvuMulKind::Mul, false>(regs, info); }
void svuMULAbc(VuRegisters& regs, uint32_t info) { svuBroadcastEntry<SvuMulKind::Mul, true>(regs, info); }
void svuMULAi(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Mul, true, false>(regs, info); }
void svuMULAq(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Mul, true, true>(regs, info); }
void svuMULA(VuRegisters& regs, uint32_t info) { svuVectorEntry<SvuMulKind::Mul, true>(regs, info); }
void svuMADDbc(VuRegisters& regs, uint32_t info) { svuBroadcastEntry<SvuMulKind::Madd, false>(regs, info); }
void svuMADDi(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Madd, false, false>(regs, info); }
void svuMADDq(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Madd, false, true>(regs, info); }
void svuMADD(VuRegisters& regs, uint32_t info) { svuVectorEntry<SvuMulKind::Madd, false>(regs, info); }
void svuMADDAbc(VuRegisters& regs, uint32_t info) { svuBroadcastEntry<SvuMulKind::Madd, true>(regs, info); }
void svuMADDAi(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Madd, true, false>(regs, info); }
void svuMADDAq(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Madd, true, true>(regs, info); }
void svuMADDA(VuRegisters& regs, uint32_t info) { svuVectorEntry<SvuMulKind::Madd, true>(regs, info); }
void svuMSUBbc(VuRegisters& regs, uint32_t info) { svuBroadcastEntry<SvuMulKind::Msub, false>(regs, info); }
void svuMSUBi(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Msub, false, false>(regs, info); }
void svuMSUBq(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Msub, false, true>(regs, info); }
void svuMSUB(VuRegisters& regs, uint32_t info) { svuVectorEntry<SvuMulKind::Msub, false>(regs, info); }
void svuMSUBAbc(VuRegisters& regs, uint32_t info) { svuBroadcastEntry<SvuMulKind::Msub, true>(regs, info); }
void svuMSUBAi(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Msub, true, false>(regs, info); }
void svuMSUBAq(VuRegisters& regs, uint32_t info) { svuCellEntry<SvuMulKind::Msub, true, true>(regs, info); }
void svuMSUBA(VuRegisters& regs, uint32_t info) { svuVectorEntry<SvuMulKind::Msub, true>(regs, info); }
