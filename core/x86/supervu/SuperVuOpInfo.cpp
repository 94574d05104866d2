// SuperVU information words.

#include "x86/supervu/SuperVuOpInfo.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuLiveness.h"
#include "x86/supervu/SuperVuPipeline.h"

namespace
{
	// Turns the host registers that assignment chose for one half of a pair into the packed word
	// its emitter decodes. svuBuildOpInfo maps those registers through the allocator, empties the
	// temporaries and ends with svuPackOpInfo, which only reads the pair. An absent operand packs
	// as 0, the same as XMM0, so an emitter has to know from its op which fields count; only a
	// missing first temporary has a marker of its own.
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
		// Each byte names one register and 0xFF none: 0x05 in bits 8-15 makes tempAt(1) return 5.
		// SvuNoTempRegs voids index 0 alone.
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
	// An op that writes the clip flag or P gets its second temporary in this field, and xmmDest is
	// ignored.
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

uint32_t svuBuildOpInfo(const SuperVuInstr& pair, unsigned half, uint32_t word)
{
	half = half == SvuUpperHalf ? SvuUpperHalf : SvuLowerHalf;
	const VuInstructionRegUsage& u = half == SvuUpperHalf ? pair.upperUsage : pair.lowerUsage;
	const int vu = (int)(svuCurUnit & 1);
	// 0xF means all four lanes. A narrower write, say 0x8, loads the old value first, since the
	// whole register is written back and the other lanes must survive.
	const int partial = u.vfDestFields != 0xF ? MODE_READ : 0;
	const bool writesAcc = (u.viWriteMask & VuUsageAcc) != 0;
	if (pair.xmmSrcS[half] >= 0)
		allocVFtoXMMreg(pair.xmmSrcS[half], u.vfSrc0, MODE_READ, vu);
	if (pair.xmmSrcT[half] >= 0)
		allocVFtoXMMreg(pair.xmmSrcT[half], u.vfSrc1, MODE_READ, vu);
	// The accumulator is mapped for writing here only when the op has no VF destination; otherwise
	// it is purely a source.
	if (pair.xmmAcc[half] >= 0)
		allocACCtoXMMreg(pair.xmmAcc[half], MODE_READ | (writesAcc && u.vfDest == 0 ? MODE_WRITE : 0), vu);
	if (pair.xmmDest[half] >= 0)
	{
		if (u.vfDest != 0)
			allocVFtoXMMreg(pair.xmmDest[half], u.vfDest, MODE_WRITE | partial, vu);
		else if (writesAcc)
			allocACCtoXMMreg(pair.xmmDest[half], MODE_WRITE | partial, vu);
	}
	const uint32_t temps = pair.tempRegs[half];
	for (unsigned i = 0; i < 3; ++i)
	{
		const uint32_t reg = temps >> (8 * i) & 0xFF;
		if ((i == 0 && (temps & SvuNoTempRegs)) || reg >= 8)
			continue;
		// Whatever the temporary held goes home; the emitter may clobber it.
		allocTempXMMreg(true, (int)reg);
		freeXMMreg((int)reg);
	}
	for (int reg : {pair.xmmSrcS[half], pair.xmmSrcT[half], pair.xmmDest[half], pair.xmmAcc[half]})
		if (reg >= 0 && reg < 8)
			xmmRegTable[reg].needed = 1;
	return svuPackOpInfo(pair, half, word);
}
