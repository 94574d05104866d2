// SuperVU's CLIP.

#include "x86/supervu/SuperVuClipOp.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuClamp.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEmitHelpers.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/SimdForms.h"

// Emits the code that judges x, y and z against plus and minus |w| and shifts the six result bits
// into the clip flag. Two compares turn the bounds into lane masks, which are interleaved and
// gathered by MOVMSKPS. The earlier flag is read from the last clip cell, or from
// VI[REG_CLIP_FLAG] when there is none, and the new one goes to the current pair's own cell.
alignas(16) const uint32_t svuAbsMask[4] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
alignas(16) const uint32_t svuPlusOnes[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
alignas(16) const uint32_t svuMinusOnes[4] = {0xBF800000, 0xBF800000, 0xBF800000, 0xBF800000};

namespace
{
	const xSimdOpcode svuMOVMSKPS(0x00, 0x50);
	// Not-less-or-equal is true for unordered operands and less-than is false, so a NaN sets the
	// minus bit alone. A value equal to a bound sets neither.
	constexpr uint8_t SvuCmpLt = 1, SvuCmpNle = 6;

} // namespace

void svuEmitCLIP(VuRegisters& regs, uint32_t info)
{
	uint32_t* const cell = svuCurInstr ? svuCurInstr->clipCell : nullptr;
	if (!cell)
	{
		Console.WriteLn("skipping vu clip");
		return;
	}
	uint32_t* const vi18 = &regs.VI[REG_CLIP_FLAG].UL;
	uint32_t* const previous = svuClipLast ? svuClipLast : vi18;
	// VI receives the earlier value here; the new one is written to the cell only.
	if (previous != vi18)
	{
		xMovRegInd(EAX, xMem32::FromPointer(previous));
		xMovIndReg(xMem32::FromPointer(vi18), EAX);
	}

	// Two byte-addressable host registers (EAX holds the flag); the word's
	// D and ACC fields name two more XMM temporaries.
	const int r1 = allocX86reg(-1, X86TYPE_TEMP, 0, MODE_8BITREG);
	const int r2 = allocX86reg(-1, X86TYPE_TEMP, 1, MODE_8BITREG);
	const int t1 = (int)svuInfoDest(info), t2 = (int)svuInfoAcc(info);
	freeXMMreg(t1);
	freeXMMreg(t2);
	const xRegXmm s((int)svuInfoS(info)), plus((int)svuInfoTemp(info)), minus(t1), high(t2);

	// plus = |w| in every lane, minus = -|w|.
	if (((regs.code >> 16) & 31) == 0)
	{
		xMOVAPS.RegInd(plus, svuMem(svuPlusOnes));
		xMOVAPS.RegInd(minus, svuMem(svuMinusOnes));
	}
	else
	{
		xPSHUFD.RegRegImm(plus, xRegXmm((int)svuInfoT(info)), 0xFF);
		xANDPS.RegInd(plus, svuMem(svuAbsMask));
		xMOVAPS.RegReg(minus, plus);
		xORPS.RegInd(minus, svuMem(svuSignMask));
	}

	xMovRegInd(EAX, xMem32::FromPointer(previous));
	xCMPPS.RegRegImm(minus, s, SvuCmpNle); // S < -|w|, or unordered
	xCMPPS.RegRegImm(plus, s, SvuCmpLt);   // S > |w|
	xSHL.RegImm(EAX, 6);

	// (+x, -x, +y, -y) and (+z, -z, +w, -w) as sign masks.
	xMOVAPS.RegReg(high, plus);
	// This overwrites plus, so its copy in high has to be made first.
	xUNPCKLPS.RegReg(plus, minus);
	xUNPCKHPS.RegReg(high, minus);
	const xReg8 low8(r2), high8(r1);
	svuMOVMSKPS.RegReg(xReg32(r2), plus);
	svuMOVMSKPS.RegReg(xReg32(r1), high);

	// Drops the w judgments before z's bits move to 4 and 5. With w = 1, the vector (3, -3, 0)
	// adds 0x09, so an earlier flag of 0x01 becomes 0x49.
	xAluRegImm(4, high8, 3);
	xSHL.RegImm(high8, 4);
	xAluRegReg(1, AL, high8);
	xAluRegImm(4, low8, 0x0F);
	xAluRegReg(1, AL, low8);
	// 24 bits hold four judgments of six bits; the oldest falls off.
	xAluRegImm(4, EAX, 0xFFFFFF);
	xMovIndReg(xMem32::FromPointer(cell), EAX);
	freeX86reg(r1);
	freeX86reg(r2);
}

void svuCLIP(VuRegisters& regs, uint32_t info) { svuEmitCLIP(regs, info); }
