// SuperVU's EFU lower ops with SSE sequences, WAITP and MFP.

#include "x86/supervu/SuperVuEfuOps.h"

#include "x86/FloatBounds.h"
#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuClamp.h"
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

	const xSimdOpcode svuMOVHLPS(0x00, 0x12);

	xRegXmm X(int reg) { return xRegXmm(reg & 7); }
	xMem At(const void* p) { return xMem::FromPointer(p); }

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

	void svuStoreP(int reg)
	{
		xMOVSSStore.RegInd(X(reg), At(svuGetVIAddress(REG_P, SvuViWrite)));
	}

	void svuMinMax(int reg)
	{
		if (svuClampsResults())
			xMINSS.RegInd(X(reg), At(maxFloatVec));
	}

	// Lane 0 to the finite range, when "vuOverflow" is set.
	void svuClampLane0(int reg)
	{
		if (!svuClampsResults())
			return;
		xMINSS.RegInd(X(reg), At(maxFloatVec));
		xMAXSS.RegInd(X(reg), At(minFloatVec));
	}

	// Rtmp = 1 / lane 0 of `divisor`, clamped; to P.
	void svuStoreReciprocal(int tmp, int divisor)
	{
		xMOVSS.RegInd(X(tmp), At(&svuOneF));
		xDIVSS.RegReg(X(tmp), X(divisor));
		svuMinMax(tmp);
		svuStoreP(tmp);
	}

	const xMem svuMagnitudeMask() { return At(svuMaxFloatsByMask[0].data()); } // 0x7FFFFFFF lanes

	// Rtmp = sqrt(|Fs.fsf|), the magnitude limited to the largest finite value when `limit`.
	void svuRootOfLane(const VuRegisters& regs, int tmp, int s, bool limit)
	{
		svuMoveLaneToX(tmp, s, svuFsf(regs));
		xANDPS.RegInd(X(tmp), svuMagnitudeMask());
		if (limit)
			xMINSS.RegInd(X(tmp), At(maxFloatVec));
		xSQRTSS.RegReg(X(tmp), X(tmp));
	}

	// Lane `lane` of reg and lane 0 swapped (its own inverse).
	void svuSwapToX(int reg, unsigned lane)
	{
		switch (lane)
		{
			case 1: xPSHUFLW.RegRegImm(X(reg), X(reg), 0x4E); break;
			case 2: xSHUFPS.RegRegImm(X(reg), X(reg), 0xC6); break;
			case 3: xSHUFPS.RegRegImm(X(reg), X(reg), 0x27); break;
			default: break;
		}
	}
} // namespace

void svuSumSquares(int d, int s, int t)
{
	if (HostCpuCaps.Has(CpuFeature_SSE41))
	{
		xMOVAPS.RegReg(X(d), X(s));
		if (svuClampsSources())
			svuClampTempTable[15](d, t);
		xDPPS.RegRegImm(X(d), X(d), 0x71);
		return;
	}
	xMOVAPS.RegReg(X(t), X(s));
	if (svuClampsSources())
		svuClampTempTable[15](t, d);
	xMULPS.RegReg(X(t), X(t));
	if (HostCpuCaps.Has(CpuFeature_SSE3))
	{
		xHADDPS.RegReg(X(d), X(t));
		xADDPS.RegReg(X(d), X(t));
		svuMOVHLPS.RegReg(X(d), X(d));
		return;
	}
	if (d != t)
		xMOVSS.RegReg(X(d), X(t));
	xPSHUFLW.RegRegImm(X(t), X(t), 0x4E);
	xADDSS.RegReg(X(d), X(t));
	xSHUFPS.RegRegImm(X(t), X(t), 0xD2);
	xADDSS.RegReg(X(d), X(t));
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
	svuStoreReciprocal(r.tmp, r.r2);
}

void svuELENG(VuRegisters&, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	svuSumSquares(r.r2, r.s, r.tmp);
	svuMinMax(r.r2);
	xSQRTSS.RegReg(X(r.r2), X(r.r2));
	svuStoreP(r.r2);
}

void svuERLENG(VuRegisters&, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	svuSumSquares(r.r2, r.s, r.tmp);
	svuMinMax(r.r2);
	xSQRTSS.RegReg(X(r.r2), X(r.r2));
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
	xMOVSS.RegInd(X(r.r2), At(&svuOneF));
	xDIVSS.RegReg(X(r.r2), X(r.tmp));
	svuClampLane0(r.r2);
	svuStoreP(r.r2);
}

void svuERCPR(VuRegisters& regs, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	const unsigned lane = svuFsf(regs);
	svuSwapToX(r.s, lane);
	if (EmuConfig.Cpu.Recompiler.vuExtraOverflow)
		svuClampSource(r.s, r.tmp, 8);
	xMOVSS.RegInd(X(r.tmp), At(&svuOneF));
	xDIVSS.RegReg(X(r.tmp), X(r.s));
	svuSwapToX(r.s, lane);
	svuClampLane0(r.tmp);
	svuStoreP(r.tmp);
}

void svuESUM(VuRegisters&, uint32_t info)
{
	const SvuEfuRegs r = svuEfuRegs(info);
	if (HostCpuCaps.Has(CpuFeature_SSE3))
	{
		xMOVAPS.RegReg(X(r.tmp), X(r.s));
		if (svuClampsSources())
			svuClampTempTable[15](r.tmp, r.r2);
		xHADDPS.RegReg(X(r.tmp), X(r.tmp));
		xHADDPS.RegReg(X(r.tmp), X(r.tmp));
	}
	else
	{
		svuMOVHLPS.RegReg(X(r.tmp), X(r.s));
		xADDPS.RegReg(X(r.tmp), X(r.s));
		xUNPCKLPS.RegReg(X(r.tmp), X(r.tmp));
		svuMOVHLPS.RegReg(X(r.r2), X(r.tmp));
		xADDSS.RegReg(X(r.tmp), X(r.r2));
	}
	svuClampLane0(r.tmp);
	svuStoreP(r.tmp);
}

void svuWAITP(VuRegisters&, uint32_t)
{
}

void svuMFP(VuRegisters& regs, uint32_t info)
{
	const unsigned ft = (regs.code >> 16) & 31, dest = (regs.code >> 21) & 15;
	if (ft == 0 || dest == 0)
		return;
	const int t = (int)svuInfoT(info), tmp = (int)svuInfoTemp(info);
	const xMem p = At(&regs.VI[REG_P]);
	if (dest == 0xF)
	{
		xMOVSS.RegInd(X(t), p);
		xSHUFPS.RegRegImm(X(t), X(t), 0);
	}
	else if (dest == 8 || dest == 4 || dest == 2 || dest == 1)
	{
		svuFlipSingleLane(regs, t);
		xMOVSS.RegInd(X(tmp), p);
		if (tmp != t)
			xMOVSS.RegReg(X(t), X(tmp));
		svuFlipSingleLane(regs, t);
	}
	else
	{
		xMOVSS.RegInd(X(tmp), p);
		xSHUFPS.RegRegImm(X(tmp), X(tmp), 0);
		svuMergeLanes(t, tmp, dest);
	}
}
