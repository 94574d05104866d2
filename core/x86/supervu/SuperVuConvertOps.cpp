// SuperVU's ITOF and FTOI.

#include "x86/supervu/SuperVuConvertOps.h"

#include "x86/supervu/SuperVuClamp.h"
#include "x86/supervu/SuperVuEmitHelpers.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "vu/VUmicro.h"

#include "x86emitter/SimdForms.h"

// A brace initialiser as a macro body, kept as written.
// clang-format off
#define SVU_FOUR(word) {word, word, word, word}
// clang-format on
alignas(16) const uint32_t svuItof4Scale[4] = SVU_FOUR(0x3D800000);  // 0.0625
alignas(16) const uint32_t svuItof12Scale[4] = SVU_FOUR(0x39800000); // 2^-12
alignas(16) const uint32_t svuItof15Scale[4] = SVU_FOUR(0x38000000); // 2^-15
alignas(16) const uint32_t svuFtoi4Scale[4] = SVU_FOUR(0x41800000);  // 16.0
alignas(16) const uint32_t svuFtoi12Scale[4] = SVU_FOUR(0x45800000); // 4096.0
alignas(16) const uint32_t svuFtoi15Scale[4] = SVU_FOUR(0x47000000); // 32768.0
#undef SVU_FOUR
alignas(16) uint32_t svuFtoiSpillSlots[2][4];

namespace
{
	const xSimdOpcode svuCVTDQ2PS(0x00, 0x5B);
	const xSimdOpcode svuCVTTPS2DQ(0xF3, 0x5B);

	// The destination mask, bits 21 to 24 of the opcode; 15 selects all four lanes.
	unsigned svuMask(const VuRegisters& regs) { return (regs.code >> 21) & 15; }
	bool svuToVf0(const VuRegisters& regs) { return ((regs.code >> 16) & 31) == 0; }
} // namespace

void svuEmitITOF(VuRegisters& regs, uint32_t info, const uint32_t* scale)
{
	if (svuToVf0(regs))
		return;
	const unsigned mask = svuMask(regs);
	const int t = (int)svuInfoT(info), tmp = (int)svuInfoTemp(info);
	// With a full mask the conversion lands directly in Rt. A partial one goes to Rtmp first, so
	// the lanes of Rt outside the mask survive until svuMergeLanes.
	const int r = mask == 15 ? t : tmp;
	svuCVTDQ2PS.RegReg(xRegXmm(r), xRegXmm((int)svuInfoS(info)));
	// Scaling follows the integer conversion: for ITOF4 the integer 24 becomes 24.0, then 24.0 *
	// 0.0625 = 1.5.
	if (scale)
		xMULPS.RegInd(xRegXmm(r), svuMem(scale));
	svuClampNoTemp(r, 15);
	if (mask != 15)
		svuMergeLanes(t, tmp, mask);
}

// CVTTPS2DQ gives 0x80000000 for overflow of either sign. Adding an all-ones lane (-1) where the
// source is positive wraps that to 0x7FFFFFFF, while a negative overflow stays. All four registers
// must differ, as u1 and u2 are written while source and result are still needed.
void svuFtoiSaturate(int source, int result, int u1, int u2)
{
	const xRegXmm a(u1), b(u2);
	xMOVAPS.RegReg(a, xRegXmm(source));
	xPXOR.RegInd(a, svuMem(svuSignMask));
	xPSRA.D.XmmImm(a, 31); // all ones where the source is positive
	xMOVAPS.RegReg(b, xRegXmm(result));
	xPCMPEQD.RegInd(b, svuMem(svuSignMask)); // all ones where the conversion overflowed
	xANDPS.RegReg(a, b);
	xPADDD.RegReg(xRegXmm(result), a);
}

void svuEmitFTOI(VuRegisters& regs, uint32_t info, const uint32_t* scale)
{
	if (svuToVf0(regs))
		return;
	const unsigned mask = svuMask(regs);
	const int s = (int)svuInfoS(info), t = (int)svuInfoT(info), tmp = (int)svuInfoTemp(info);
	// S must survive until the saturation.
	const int r = mask == 15 && t != s ? t : tmp;
	const xRegXmm rx(r);
	xMOVAPS.RegReg(rx, xRegXmm(s));
	// The scale is applied before truncation: FTOI4 of 1.53125 gives 24.5, then 24.
	if (scale)
		xMULPS.RegInd(rx, svuMem(scale));
	svuClampNoTemp(r, 15);
	svuCVTTPS2DQ.RegReg(rx, rx);

	// Rt is excluded even when the result is built in Rtmp, because it still holds the lanes the
	// merge must keep.
	uint32_t excluded = 1u << s | 1u << t | 1u << tmp;
	// When the result is in Rt, Rtmp is free to serve as u1. It belongs to the pair, so it is not
	// released below.
	SvuScratchXmm u1{tmp, nullptr};
	if (r == tmp)
	{
		u1 = svuTakeScratchXmm(info, excluded, svuFtoiSpillSlots[0]);
		// Keeps u2 from being the same register as u1; separate spill cells let both be borrowed
		// at once.
		excluded |= 1u << u1.reg;
	}
	const SvuScratchXmm u2 = svuTakeScratchXmm(info, excluded, svuFtoiSpillSlots[1]);
	svuFtoiSaturate(s, r, u1.reg, u2.reg);
	svuReleaseScratchXmm(u2);
	if (r == tmp)
	{
		svuReleaseScratchXmm(u1);
		svuMergeLanes(t, tmp, mask);
	}
}

void svuITOF0(VuRegisters& regs, uint32_t info) { svuEmitITOF(regs, info, nullptr); }
void svuITOF4(VuRegisters& regs, uint32_t info) { svuEmitITOF(regs, info, svuItof4Scale); }
void svuITOF12(VuRegisters& regs, uint32_t info) { svuEmitITOF(regs, info, svuItof12Scale); }
void svuITOF15(VuRegisters& regs, uint32_t info) { svuEmitITOF(regs, info, svuItof15Scale); }
void svuFTOI0(VuRegisters& regs, uint32_t info) { svuEmitFTOI(regs, info, nullptr); }
void svuFTOI4(VuRegisters& regs, uint32_t info) { svuEmitFTOI(regs, info, svuFtoi4Scale); }
void svuFTOI12(VuRegisters& regs, uint32_t info) { svuEmitFTOI(regs, info, svuFtoi12Scale); }
void svuFTOI15(VuRegisters& regs, uint32_t info) { svuEmitFTOI(regs, info, svuFtoi15Scale); }
