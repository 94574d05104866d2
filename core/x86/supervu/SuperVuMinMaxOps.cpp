// SuperVU's MAX, MINI and ABS.

#include "x86/supervu/SuperVuMinMaxOps.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEmitHelpers.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "vu/VUmicro.h"

#include "x86emitter/SimdForms.h"

// Emits MAX, MINI and ABS as operations on bit patterns, so that no operand is rounded, flushed or
// treated as a NaN. MAX and MINI widen two lanes at a time into doubles that sort like the
// singles' sign-magnitude patterns, let MAXPD or MINPD choose, and merge the low words of the
// winners into the destination. ABS clears sign bits with a mask row picked by the instruction's
// lane mask. The table entries at the end only fix the operation, the operand form and the
// broadcast lane.
alignas(16) const uint32_t svuMinMaxKeepMask[4] = {0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000};
alignas(16) const uint32_t svuMinMaxExponent[4] = {0, 0x40000000, 0, 0x40000000};
alignas(16) uint32_t svuMinMaxSpillSlot[4];

namespace
{
	// Mask bit 3 stands for lane 0 (x), so 8u >> lane tests the lane's bit: row 10 (binary 1010)
	// clears the signs of x and z. The all-ones lanes let the AND run over a whole register
	// without changing unselected lanes.
	constexpr SvuMaskRows svuAbsRows()
	{
		SvuMaskRows r{};
		for (unsigned m = 0; m < 16; ++m)
			for (unsigned lane = 0; lane < 4; ++lane)
				r[m][lane] = (m & (8u >> lane)) ? 0x7FFFFFFF : 0xFFFFFFFF;
		return r;
	}

	const xSimdOpcode svuMOVDFromMem(0x66, 0x6E); // MOVD xmm, m32

	unsigned svuMask(const VuRegisters& regs) { return (regs.code >> 21) & 15; }

	// A VF source: its register, or for a VF0 read the block did not put in
	// one (MAXbc with fs = ft = 0 reads none), VF0 in memory.
	struct SvuSource
	{
		int reg;
		const void* mem;
	};

	SvuSource svuVfSource(const VuRegisters& regs, int reg, unsigned vf)
	{
		// The register number in the info word is used for VF0 only if the allocator's table
		// confirms that this register holds VF0 now.
		const XMMRegInfo& held = xmmRegTable[reg & 7];
		if (vf == 0 && !(held.inuse && held.type == XMMTYPE_VFREG && held.reg == 0))
			return {-1, &regs.VF[0]};
		return {reg, nullptr};
	}

	void svuShuffleFrom(int dest, const SvuSource& src, uint8_t imm)
	{
		if (src.mem)
			xPSHUFD.RegIndImm(xRegXmm(dest), svuMem(src.mem), imm);
		else
			xPSHUFD.RegRegImm(xRegXmm(dest), xRegXmm(src.reg), imm);
	}

	// The lanes of reg in double form (both halves of the register).
	void svuToDoubleForm(int reg)
	{
		// 1.0 (0x3F800000) becomes 0x40000000'3F800000 and -2.0 (0xC0000000) becomes
		// 0xC0000000'C0000000. The fixed exponent makes each a normal double, even for a NaN or
		// denormal pattern, and the low word orders values of the same sign.
		xPAND.RegInd(xRegXmm(reg), svuMem(svuMinMaxKeepMask));
		xPOR.RegInd(xRegXmm(reg), svuMem(svuMinMaxExponent));
	}

	// The broadcast or I operand in double form: the same for both halves.
	void svuScalarOperand(const VuRegisters& regs, int t2, const SvuSource& t, SvuMinMaxForm form, unsigned bc)
	{
		static const uint8_t broadcast[4] = {0x00, 0x55, 0xAA, 0xFF};
		if (form == SvuMinMaxForm::Broadcast)
			svuShuffleFrom(t2, t, broadcast[bc & 3]);
		else
		{
			svuMOVDFromMem.RegInd(xRegXmm(t2), svuMem(svuGetVIAddress(REG_I, SvuViRead)));
			xPSHUFD.RegRegImm(xRegXmm(t2), xRegXmm(t2), 0x00);
		}
		svuToDoubleForm(t2);
	}
} // namespace

alignas(16) const SvuMaskRows svuAbsMaskByMask = svuAbsRows();

void svuEmitMinMax(VuRegisters& regs, uint32_t info, bool max, SvuMinMaxForm form, unsigned bc)
{
	const unsigned mask = svuMask(regs);
	const unsigned fd = (regs.code >> 6) & 31, fs = (regs.code >> 11) & 31, ft = (regs.code >> 16) & 31;
	if (fd == 0 || mask == 0)
		return;
	const int d = (int)svuInfoDest(info), t2 = (int)svuInfoTemp(info);
	const SvuSource s = svuVfSource(regs, (int)svuInfoS(info), fs);
	const SvuSource t = form == SvuMinMaxForm::I ? SvuSource{-1, nullptr} : svuVfSource(regs, (int)svuInfoT(info), ft);
	// The borrowed register must differ from the destination, the temporary and both sources,
	// which are all still needed while the halves are built.
	uint32_t excluded = 1u << d | 1u << t2;
	for (const SvuSource* src : {&s, &t})
		if (src->reg >= 0)
			excluded |= 1u << src->reg;
	// Taken after the early return above, so every path that takes it reaches the release at the
	// end.
	const SvuScratchXmm t1 = svuTakeScratchXmm(info, excluded, svuMinMaxSpillSlot);

	// A broadcast operand is taken once, before the first half writes D:
	// D may be T, and lane bc one the first half writes.
	if (form != SvuMinMaxForm::Vector)
		svuScalarOperand(regs, t2, t, form, bc);
	const xSimdOpcode& pick = max ? xMAXPD : xMINPD;
	for (unsigned half = 0; half < 2; ++half)
	{
		// Mask 1010 gives 1000 for the x, y half and 0010 for the z, w half; a half with no
		// written lane emits nothing.
		const unsigned lanes = mask & (half == 0 ? 0xC : 0x3);
		if (!lanes)
			continue;
		const uint8_t spread = half == 0 ? 0x50 : 0xFA; // (x, x, y, y) or (z, z, w, w)
		// S is read again for the second half. That works even when D is S, because the first half
		// writes only x and y while the second reads only z and w.
		svuShuffleFrom(t1.reg, s, spread);
		svuToDoubleForm(t1.reg);
		if (form == SvuMinMaxForm::Vector)
		{
			svuShuffleFrom(t2, t, spread);
			svuToDoubleForm(t2);
		}
		pick.RegReg(xRegXmm(t1.reg), xRegXmm(t2));
		// The two winning patterns into lanes 0-1 and again 2-3.
		xPSHUFD.RegRegImm(xRegXmm(t1.reg), xRegXmm(t1.reg), 0x88);
		// Having the winners in both pairs lets either half merge from the lanes of its own
		// position.
		svuMergeTable[lanes](d, t1.reg);
	}
	svuReleaseScratchXmm(t1);
}

void svuEmitMAXbc(VuRegisters& regs, uint32_t info, unsigned bc)
{
	svuEmitMinMax(regs, info, true, SvuMinMaxForm::Broadcast, bc);
}

void svuEmitMINIbc(VuRegisters& regs, uint32_t info, unsigned bc)
{
	svuEmitMinMax(regs, info, false, SvuMinMaxForm::Broadcast, bc);
}

void svuEmitABS(VuRegisters& regs, uint32_t info)
{
	const unsigned mask = svuMask(regs);
	// ABS writes VF[ft], not VF[fd], so ft = 0 is the case with nothing to write.
	if (((regs.code >> 16) & 31) == 0 || mask == 0)
		return;
	const xRegXmm s((int)svuInfoS(info)), t((int)svuInfoT(info)), tmp((int)svuInfoTemp(info));
	const xMem absMask = svuMem(svuAbsMaskByMask[mask].data());
	// These two masks can work directly in the destination: MOVSS between registers replaces only
	// x, and the all-ones lanes of the mask row preserve y, z and w.
	if (mask == 15 || mask == 8)
	{
		if (mask == 8)
			xMOVSS.RegReg(t, s);
		else
			xMOVAPS.RegReg(t, s);
		xANDPS.RegInd(t, absMask);
		return;
	}
	// For other masks a full copy into T would destroy its unselected lanes, so the result is
	// built in the temporary and merged.
	xMOVAPS.RegReg(tmp, s);
	xANDPS.RegInd(tmp, absMask);
	svuMergeLanes((int)svuInfoT(info), (int)svuInfoTemp(info), mask);
}

void svuMAXx(VuRegisters& regs, uint32_t info) { svuEmitMAXbc(regs, info, 0); }
void svuMAXy(VuRegisters& regs, uint32_t info) { svuEmitMAXbc(regs, info, 1); }
void svuMAXz(VuRegisters& regs, uint32_t info) { svuEmitMAXbc(regs, info, 2); }
void svuMAXw(VuRegisters& regs, uint32_t info) { svuEmitMAXbc(regs, info, 3); }
void svuMAXi(VuRegisters& regs, uint32_t info) { svuEmitMinMax(regs, info, true, SvuMinMaxForm::I, 0); }
void svuMAX(VuRegisters& regs, uint32_t info) { svuEmitMinMax(regs, info, true, SvuMinMaxForm::Vector, 0); }
void svuMINIx(VuRegisters& regs, uint32_t info) { svuEmitMINIbc(regs, info, 0); }
void svuMINIy(VuRegisters& regs, uint32_t info) { svuEmitMINIbc(regs, info, 1); }
void svuMINIz(VuRegisters& regs, uint32_t info) { svuEmitMINIbc(regs, info, 2); }
void svuMINIw(VuRegisters& regs, uint32_t info) { svuEmitMINIbc(regs, info, 3); }
void svuMINIi(VuRegisters& regs, uint32_t info) { svuEmitMinMax(regs, info, false, SvuMinMaxForm::I, 0); }
void svuMINI(VuRegisters& regs, uint32_t info) { svuEmitMinMax(regs, info, false, SvuMinMaxForm::Vector, 0); }
void svuABS(VuRegisters& regs, uint32_t info) { svuEmitABS(regs, info); }
