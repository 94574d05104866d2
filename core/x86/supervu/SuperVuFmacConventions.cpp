// The conventions SuperVU's FMAC upper emitters share.

#include "x86/supervu/SuperVuFmacConventions.h"

#include "x86/supervu/SuperVuEmitHelpers.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "x86/RegisterAllocator.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "x86emitter/SimdForms.h"

namespace
{
	constexpr SvuMaskRows svuSelectedLanes()
	{
		SvuMaskRows r{};
		for (unsigned m = 0; m < 16; ++m)
			for (unsigned lane = 0; lane < 4; ++lane)
				r[m][lane] = (m & (8u >> lane)) ? 0xFFFFFFFFu : 0u;
		return r;
	}

	// The lane a single-field mask names (x 0 .. w 3).
	unsigned svuLaneOf(unsigned mask)
	{
		return mask == 4 ? 1 : mask == 2 ? 2
			: mask == 1                  ? 3
										 : 0;
	}

	// dest := S op src over all lanes, with src not dest unless dest is S;
	// dest = S: in place.
	void svuPackedInto(const SvuFmacArith& op, int dest, int s, int src)
	{
		if (dest != s)
			xMOVAPS.RegReg(svuXmm(dest), svuXmm(s));
		op.packed.RegReg(svuXmm(dest), svuXmm(src));
	}

	// The second operand in every lane of the temporary.
	void svuSecondIntoTemp(const SvuFmacOperands& o)
	{
		if (o.form == SvuFmacForm::Cell)
			svuBroadcastCell(o.temp, o.cell);
		else
			svuBroadcastLane(o.temp, o.t, o.bc);
	}

	// The temporary holds the second operand in every lane: dest := S op it.
	void svuWithSecondInTemp(const SvuFmacArith& op, const SvuFmacOperands& o, int dest)
	{
		const int temp = o.temp;
		if (op.commutative)
		{
			if (o.mask == 15 && dest != temp)
			{
				svuPackedInto(op, dest, o.s, temp);
				return;
			}
			op.packed.RegReg(svuXmm(temp), svuXmm(o.s));
			svuMergeLanes(dest, temp, o.mask);
			return;
		}
		// S - second: as S + (-second) where it must stay in the temporary.
		auto negateAndAdd = [&] {
			xXORPS.RegInd(svuXmm(temp), svuMem(svuSignMask));
			xADDPS.RegReg(svuXmm(temp), svuXmm(o.s));
		};
		if (dest == temp)
		{
			negateAndAdd();
			return;
		}
		if (o.mask == 15)
		{
			svuPackedInto(op, dest, o.s, temp);
			return;
		}
		const int scratch = svuAllocScratchXmm(o.info);
		if (scratch >= 0)
		{
			svuPackedInto(op, scratch, o.s, temp);
			svuMergeLanes(dest, scratch, o.mask);
			freeXMMreg(scratch);
			return;
		}
		negateAndAdd();
		svuMergeLanes(dest, temp, o.mask);
	}

	// Mask x only, dest not the temporary.
	void svuScalarShape(const SvuFmacArith& op, const SvuFmacOperands& o, int dest)
	{
		if (o.form == SvuFmacForm::Cell)
		{
			if (dest != o.s)
				xMOVSS.RegReg(svuXmm(dest), svuXmm(o.s));
			op.scalar.RegInd(svuXmm(dest), svuMem(o.cell));
			return;
		}
		int second = o.t;
		if (o.form == SvuFmacForm::Broadcast && o.bc != 0)
		{
			svuMoveLaneToX(o.temp, o.t, o.bc);
			second = o.temp;
		}
		if (dest == o.s)
		{
			op.scalar.RegReg(svuXmm(dest), svuXmm(second));
			return;
		}
		if (dest == second)
		{
			if (op.commutative)
			{
				op.scalar.RegReg(svuXmm(dest), svuXmm(o.s));
				return;
			}
			// T would be overwritten before it is read: the difference in the temporary.
			xMOVAPS.RegReg(svuXmm(o.temp), svuXmm(o.s));
			op.scalar.RegReg(svuXmm(o.temp), svuXmm(second));
			xMOVSS.RegReg(svuXmm(dest), svuXmm(o.temp));
			return;
		}
		xMOVSS.RegReg(svuXmm(dest), svuXmm(o.s));
		op.scalar.RegReg(svuXmm(dest), svuXmm(second));
	}

	// A Cell form writing one field other than x, by the scalar form on that
	// lane swapped into x. False when the shape does not apply.
	bool svuSingleLaneCellShape(const SvuFmacArith& op, const SvuFmacOperands& o, int dest)
	{
		if (o.form != SvuFmacForm::Cell || !svuIsSingleField(o.mask) || o.mask == 8)
			return false;
		const unsigned lane = svuLaneOf(o.mask);
		const xMem cell = svuMem(o.cell);
		if (dest == o.s)
		{
			svuSwapLaneWithX(dest, lane);
			op.scalar.RegInd(svuXmm(dest), cell);
			svuSwapLaneWithX(dest, lane);
			return true;
		}
		if (dest == o.temp)
		{
			svuSwapLaneWithX(o.s, lane);
			xMOVSS.RegReg(svuXmm(o.temp), svuXmm(o.s));
			op.scalar.RegInd(svuXmm(o.temp), cell);
			svuSwapLaneWithX(o.s, lane);
			svuSwapLaneWithX(o.temp, lane); // the result back in its lane for the flags
			return true;
		}
		if (op.commutative)
			return false;
		svuMoveLaneToX(o.temp, o.s, lane);
		svuSwapLaneWithX(dest, lane);
		op.scalar.RegInd(svuXmm(o.temp), cell);
		xMOVSS.RegReg(svuXmm(dest), svuXmm(o.temp));
		svuSwapLaneWithX(dest, lane);
		return true;
	}
} // namespace

alignas(16) const uint32_t svuTwoW[4] = {0, 0, 0, 0x40000000};
alignas(16) const SvuMaskRows svuLaneMaskByMask = svuSelectedLanes();

const SvuFmacArith svuFmacAdd{xADDPS, xADDSS, true};
const SvuFmacArith svuFmacSub{xSUBPS, xSUBSS, false};
const SvuFmacArith svuFmacMul{xMULPS, xMULSS, true};

SvuFmacOperands svuFmacOperands(const VuRegisters& regs, uint32_t info, SvuFmacForm form, bool toAcc, const uint32_t* cell)
{
	const uint32_t word = regs.code;
	SvuFmacOperands o{};
	o.regs = &regs;
	o.info = info;
	o.form = form;
	o.mask = (word >> 21) & 15;
	o.fs = (word >> 11) & 31;
	o.ft = (word >> 16) & 31;
	o.fd = (word >> 6) & 31;
	o.bc = word & 3;
	o.cell = cell;
	o.s = (int)svuInfoS(info);
	o.t = (int)svuInfoT(info);
	o.acc = (int)svuInfoAcc(info);
	o.temp = (int)svuInfoTemp(info);
	o.dest = toAcc ? o.acc : o.fd == 0 ? o.temp
									   : (int)svuInfoDest(info);
	return o;
}

const uint32_t* svuICell()
{
	return svuGetVIAddress(REG_I, SvuViRead);
}

const uint32_t* svuQCell(const VuRegisters& regs)
{
	return &regs.VI[REG_Q].UL;
}

void svuClampFmacSources(const SvuFmacOperands& o)
{
	if (!svuExtraOverflow())
		return;
	if (o.form == SvuFmacForm::Cell)
		svuClampMemory(o.cell);
	if (o.fs != 0)
		svuClampSource(o.s, o.temp, o.mask);
	if (o.form == SvuFmacForm::Vector && o.ft != 0)
		svuClampSource(o.t, o.temp, o.mask);
	else if (o.form == SvuFmacForm::Broadcast && o.ft != 0)
		svuClampSource(o.t, o.temp, 1u << (3 - o.bc));
}

void svuClampFmacAccumulator(const SvuFmacOperands& o)
{
	if (svuExtraOverflow())
		svuClampSource(o.acc, o.temp, o.mask);
}

bool svuIsSingleField(unsigned mask)
{
	return mask == 8 || mask == 4 || mask == 2 || mask == 1;
}

bool svuFmacUsesScalarShape(unsigned mask, int dest, int temp)
{
	return mask == 8 && dest != temp;
}

void svuBroadcastCell(int reg, const uint32_t* cell)
{
	xMOVSS.RegInd(svuXmm(reg), svuMem(cell));
	xSHUFPS.RegRegImm(svuXmm(reg), svuXmm(reg), 0x00);
}

void svuEmitFmacArith(const SvuFmacArith& op, const SvuFmacOperands& o, int dest)
{
	if (svuFmacUsesScalarShape(o.mask, dest, o.temp))
	{
		svuScalarShape(op, o, dest);
		return;
	}
	if (svuSingleLaneCellShape(op, o, dest))
		return;
	if (o.form != SvuFmacForm::Vector)
	{
		svuSecondIntoTemp(o);
		svuWithSecondInTemp(op, o, dest);
		return;
	}
	// Vector: S op T.
	if (o.mask == 15 && dest != o.temp)
	{
		if (dest == o.s)
			op.packed.RegReg(svuXmm(dest), svuXmm(o.t));
		else if (dest == o.t && op.commutative)
			op.packed.RegReg(svuXmm(dest), svuXmm(o.s));
		else if (dest == o.t)
		{
			svuPackedInto(op, o.temp, o.s, o.t);
			xMOVAPS.RegReg(svuXmm(dest), svuXmm(o.temp));
		}
		else
			svuPackedInto(op, dest, o.s, o.t);
		return;
	}
	svuPackedInto(op, o.temp, o.s, o.t);
	svuMergeLanes(dest, o.temp, o.mask);
}
