// SuperVU's EFU lower ops with SSE sequences, WAITP and MFP.

#include "x86/supervu/SuperVuEfuOps.h"

#include "x86/FloatClampBounds.h"
#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuClamp.h"
#include "x86/supervu/SuperVuEmitHelpers.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/SimdForms.h"

#include <cassert>

namespace
{
	alignas(16) const uint32_t svuOneF = 0x3F800000; // 1.0f

	// Register form: copies the upper two lanes of the source to the lower two of the destination.
	const xSimdOpcode svuMOVHLPS(0x00, 0x12);

	// The squares and the SSE3 form of ESUM clamp their source only when both settings are on.
	bool svuClampsSources()
	{
		const auto& rec = EmuConfig.Cpu.Recompiler;
		return rec.vuExtraOverflow && rec.vuOverflow;
	}

	bool svuClampsResults() { return EmuConfig.Cpu.Recompiler.vuOverflow; }

	unsigned svuFsf(const VuRegisters& regs) { return (regs.code >> 21) & 3; }

	struct SvuEfuRegs
	{
		int s, tmp, r2;
	};

	// The registers of an op writing P: assignment gives it two distinct temporaries.
	SvuEfuRegs svuEfuRegs(uint32_t info)
	{
		const SvuEfuRegs r{(int)svuInfoS(info), (int)svuInfoTemp(info), (int)svuInfoDest(info)};
		assert(r.tmp < 8 && r.r2 != r.tmp && "an EFU op needs two distinct temporaries");
		return r;
	}

	// Stores lane 0 only. Write mode resolves to the unit's pendingP, so an MFP before the commit
	// still reads the old P.
	void svuStoreP(int reg)
	{
		xMOVSSStore.RegInd(svuXmm(reg), svuMem(svuGetVIAddress(REG_P, SvuViWrite)));
	}

	// Applies only the upper bound, which is enough because the callers pass sums of squares or
	// their reciprocals, never negative numbers. MINSS returns its second operand when either is
	// NaN, so a NaN also becomes the bound.
	void svuMinMax(int reg)
	{
		if (svuClampsResults())
			xMINSS.RegInd(svuXmm(reg), svuMem(maxFloatVec));
	}

	// Lane 0 to the finite range, when "vuOverflow" is set.
	void svuClampLane0(int reg)
	{
		if (!svuClampsResults())
			return;
		// MINSS comes first so that a NaN turns into the upper bound, which MAXSS then leaves
		// alone; swapped, it would end at the lower bound.
		xMINSS.RegInd(svuXmm(reg), svuMem(maxFloatVec));
		xMAXSS.RegInd(svuXmm(reg), svuMem(minFloatVec));
	}

	// Rtmp = 1 / lane 0 of `divisor`, clamped; to P.
	void svuStoreReciprocal(int tmp, int divisor)
	{
		// `tmp` and `divisor` must differ, as 1.0 is loaded before the division. A zero sum gives
		// infinity, which svuMinMax limits when "vuOverflow" is set.
		xMOVSS.RegInd(svuXmm(tmp), svuMem(&svuOneF));
		xDIVSS.RegReg(svuXmm(tmp), svuXmm(divisor));
		svuMinMax(tmp);
		svuStoreP(tmp);
	}

	const xMem svuMagnitudeMask() { return svuMem(svuMaxFloatsByMask[0].data()); } // 0x7FFFFFFF lanes

	// Rtmp = sqrt(|Fs.fsf|), the magnitude limited to the largest finite value when `limit`.
	void svuRootOfLane(const VuRegisters& regs, int tmp, int s, bool limit)
	{
		svuMoveLaneToX(tmp, s, svuFsf(regs));
		// Clearing the sign makes a negative operand give the root of its magnitude: -4.0 gives
		// 2.0, not NaN.
		xANDPS.RegInd(svuXmm(tmp), svuMagnitudeMask());
		if (limit)
			xMINSS.RegInd(svuXmm(tmp), svuMem(maxFloatVec));
		xSQRTSS.RegReg(svuXmm(tmp), svuXmm(tmp));
	}

	// Lane `lane` of reg and lane 0 swapped (its own inverse).
	void svuSwapToX(int reg, unsigned lane)
	{
		// Each immediate exchanges two lanes and keeps the others. 0xC6, for example, selects
		// lanes 2, 1, 0, 3 for positions 0 to 3.
		switch (lane)
		{
			case 1: xPSHUFLW.RegRegImm(svuXmm(reg), svuXmm(reg), 0x4E); break;
			case 2: xSHUFPS.RegRegImm(svuXmm(reg), svuXmm(reg), 0xC6); break;
			case 3: xSHUFPS.RegRegImm(svuXmm(reg), svuXmm(reg), 0x27); break;
			default: break;
		}
	}
} // namespace

void svuSumSquares(int d, int s, int t)
{
	if (HostCpuCaps.Has(CpuFeature_SSE41))
	{
		xMOVAPS.RegReg(svuXmm(d), svuXmm(s));
		if (svuClampsSources())
			svuClampTempTable[15](d, t);
		// In 0x71 the high nibble 7 multiplies x, y and z but not w, and the low nibble 1 writes
		// the sum to lane 0 and zeroes the others.
		xDPPS.RegRegImm(svuXmm(d), svuXmm(d), 0x71);
		return;
	}
	xMOVAPS.RegReg(svuXmm(t), svuXmm(s));
	if (svuClampsSources())
		svuClampTempTable[15](t, d);
	xMULPS.RegReg(svuXmm(t), svuXmm(t));
	if (HostCpuCaps.Has(CpuFeature_SSE3))
	{
		// Lane 2 collects the result: HADDPS puts x*x + y*y there, ADDPS adds z*z, and MOVHLPS
		// brings it down to lane 0. For (1, 2, 3) that is 5, then 14. This needs d and t to be
		// different registers.
		xHADDPS.RegReg(svuXmm(d), svuXmm(t));
		xADDPS.RegReg(svuXmm(d), svuXmm(t));
		svuMOVHLPS.RegReg(svuXmm(d), svuXmm(d));
		return;
	}
	if (d != t)
		xMOVSS.RegReg(svuXmm(d), svuXmm(t));
	// Swaps the two low lanes so that y*y can be added as a scalar; the 0xD2 shuffle then brings
	// z*z from lane 2 to lane 0.
	xPSHUFLW.RegRegImm(svuXmm(t), svuXmm(t), 0x4E);
	xADDSS.RegReg(svuXmm(d), svuXmm(t));
	xSHUFPS.RegRegImm(svuXmm(t), svuXmm(t), 0xD2);
	xADDSS.RegReg(svuXmm(d), svuXmm(t));
}

void svuESADD(VuRegisters&, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	svuSumSquares(r.r2, r.s, r.tmp);
	svuMinMax(r.r2);
	svuStoreP(r.r2);
}

void svuERSADD(VuRegisters&, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	svuSumSquares(r.r2, r.s, r.tmp);
	// The sum is already in R2, so Rtmp, the work register of svuSumSquares, can be reused for the
	// quotient.
	svuStoreReciprocal(r.tmp, r.r2);
}

void svuELENG(VuRegisters&, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	svuSumSquares(r.r2, r.s, r.tmp);
	// Limiting the sum before the root keeps an overflowed sum from giving an infinite length.
	svuMinMax(r.r2);
	xSQRTSS.RegReg(svuXmm(r.r2), svuXmm(r.r2));
	svuStoreP(r.r2);
}

void svuERLENG(VuRegisters&, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	svuSumSquares(r.r2, r.s, r.tmp);
	svuMinMax(r.r2);
	xSQRTSS.RegReg(svuXmm(r.r2), svuXmm(r.r2));
	svuStoreReciprocal(r.tmp, r.r2);
}

void svuESQRT(VuRegisters& regs, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	svuRootOfLane(regs, r.tmp, r.s, svuClampsResults());
	svuStoreP(r.tmp);
}

void svuERSQRT(VuRegisters& regs, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	// R2 is this op's own second temporary, so no register need be borrowed.
	svuRootOfLane(regs, r.tmp, r.s, true);
	// The root was limited whatever the settings, so an infinite operand gives a tiny reciprocal
	// rather than 0. A zero operand gives infinity, left to svuClampLane0.
	xMOVSS.RegInd(svuXmm(r.r2), svuMem(&svuOneF));
	xDIVSS.RegReg(svuXmm(r.r2), svuXmm(r.tmp));
	svuClampLane0(r.r2);
	svuStoreP(r.r2);
}

void svuERCPR(VuRegisters& regs, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	const unsigned lane = svuFsf(regs);
	// The lane is swapped to x inside Rs itself, not copied. The second swap must follow the
	// division, or later readers of Rs would find its lanes exchanged.
	svuSwapToX(r.s, lane);
	if (EmuConfig.Cpu.Recompiler.vuExtraOverflow)
		svuClampSource(r.s, r.tmp, 8);
	// Loaded only now because Rtmp was handed to svuClampSource before.
	xMOVSS.RegInd(svuXmm(r.tmp), svuMem(&svuOneF));
	xDIVSS.RegReg(svuXmm(r.tmp), svuXmm(r.s));
	svuSwapToX(r.s, lane);
	svuClampLane0(r.tmp);
	svuStoreP(r.tmp);
}

void svuESUM(VuRegisters&, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	if (HostCpuCaps.Has(CpuFeature_SSE3))
	{
		xMOVAPS.RegReg(svuXmm(r.tmp), svuXmm(r.s));
		if (svuClampsSources())
			svuClampTempTable[15](r.tmp, r.r2);
		// Two horizontal adds sum all lanes: (1, 2, 3, 4) gives 3 and 7, then 10.
		xHADDPS.RegReg(svuXmm(r.tmp), svuXmm(r.tmp));
		xHADDPS.RegReg(svuXmm(r.tmp), svuXmm(r.tmp));
	}
	else
	{
		// The same sum without HADDPS: x+z and y+w are formed in lanes 0 and 1, UNPCKLPS copies
		// y+w to the upper half, and MOVHLPS fetches it for the last add. (1, 2, 3, 4) gives 4 and
		// 6, then 10.
		svuMOVHLPS.RegReg(svuXmm(r.tmp), svuXmm(r.s));
		xADDPS.RegReg(svuXmm(r.tmp), svuXmm(r.s));
		xUNPCKLPS.RegReg(svuXmm(r.tmp), svuXmm(r.tmp));
		svuMOVHLPS.RegReg(svuXmm(r.r2), svuXmm(r.tmp));
		xADDSS.RegReg(svuXmm(r.tmp), svuXmm(r.r2));
	}
	// Unlike a sum of squares this one can be negative, so both bounds are needed.
	svuClampLane0(r.tmp);
	svuStoreP(r.tmp);
}

void svuWAITP(VuRegisters&, uint32_t)
{
}

void svuMFP(VuRegisters& regs, uint32_t info)
{
	const unsigned ft = (regs.code >> 16) & 31, dest = (regs.code >> 21) & 15;
	// VF0 is constant, and an empty mask selects no lane, so no code is needed.
	if (ft == 0 || dest == 0)
		return;
	const int t = (int)svuInfoT(info), tmp = (int)svuInfoTemp(info);
	const xMem p = svuMem(&regs.VI[REG_P]);
	if (dest == 0xF)
	{
		xMOVSS.RegInd(svuXmm(t), p);
		xSHUFPS.RegRegImm(svuXmm(t), svuXmm(t), 0);
	}
	else if (dest == 8 || dest == 4 || dest == 2 || dest == 1)
	{
		// A MOVSS load zeroes the upper three lanes, while the register form keeps them. P is
		// therefore loaded into Rtmp and moved into lane 0 of Rt between the two flips.
		svuFlipSingleLane(regs, t);
		xMOVSS.RegInd(svuXmm(tmp), p);
		if (tmp != t)
			xMOVSS.RegReg(svuXmm(t), svuXmm(tmp));
		svuFlipSingleLane(regs, t);
	}
	else
	{
		// Two or three lanes: P is copied to all lanes of Rtmp and merged under the mask.
		xMOVSS.RegInd(svuXmm(tmp), p);
		xSHUFPS.RegRegImm(svuXmm(tmp), svuXmm(tmp), 0);
		svuMergeLanes(t, tmp, dest);
	}
}
