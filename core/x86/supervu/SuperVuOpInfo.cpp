// SuperVU information words.

#include "x86/supervu/SuperVuOpInfo.h"

#include "x86/supervu/SuperVuLiveness.h"

namespace
{
	uint32_t svuField(int reg, unsigned shift)
	{
		return reg < 0 ? 0 : (uint32_t)(reg & 0xF) << shift;
	}
} // namespace

uint32_t svuPackOpInfo(const SuperVuInstr& pair, unsigned half, uint32_t word)
{
	half = half == SvuUpperHalf ? SvuUpperHalf : SvuLowerHalf;
	const VuInstructionRegUsage& u = half == SvuUpperHalf ? pair.upperUsage : pair.lowerUsage;
	const uint32_t temps = pair.tempRegs[half];
	auto tempAt = [temps](unsigned index) -> int {
		const uint32_t byte = temps >> (8 * index) & 0xFF;
		return (index == 0 && (temps & SvuNoTempRegs)) || byte == 0xFF ? -1 : (int)byte;
	};

	uint32_t info = SvuInfoAlwaysSet;
	if (svuPairComputesFlags(pair))
		info |= SvuInfoComputesFlags;
	info |= svuField(pair.xmmSrcS[half], 8);

	int t = pair.xmmSrcT[half];
	if (t < 0 && u.vfDest != 0 && u.vfDest == ((word >> 16) & 31))
		t = pair.xmmDest[half]; // the destination named by ft
	info |= svuField(t, 12);

	const bool writesClip = half == SvuUpperHalf && (u.viWriteMask & VuUsageClipFlag);
	const bool writesP = (u.viWriteMask & VuUsageP) != 0;
	info |= svuField(writesClip || writesP ? tempAt(1) : pair.xmmDest[half], 16);

	int acc = pair.xmmAcc[half];
	if (acc < 0 && (u.viWriteMask & VuUsageAcc) && u.vfDest == 0)
		acc = pair.xmmDest[half]; // an op that only writes the accumulator
	info |= svuField(writesClip ? tempAt(2) : acc, 20);

	const int first = tempAt(0);
	info |= (uint32_t)(first < 0 ? SvuInfoNoTemp : first) << 24;
	if (half == SvuLowerHalf && pair.upperUsage.pipeKind == VuPipeFmac)
		info |= SvuInfoUpperIsFmac;
	return info;
}
