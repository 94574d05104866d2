/*
 * Converts between the 12-bit console status value and the internal status word, and emits x86
 * code that derives MAC and status flags from an FMAC result. The emitter packs sign and zero
 * masks into one byte, sign in the high nibble. That byte is the MAC value and also lines up with
 * the sticky groups of the status word, so one OR accumulates it. Status starts from the last
 * written instance, which keeps earlier sticky bits.
 */
#include "x86/zaveder/ZavedErFlags.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErBlockCompiler.h"
#include "x86/zaveder/ZavedErClamp.h"
#include "x86/zaveder/ZavedErFields.h"

#include "vu/VUmicro.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"

namespace
{
	// Per-lane Z and S, U and O: what an instruction's own flags replace.
	constexpr int32_t KeepStickyBits = int32_t(0xFFFC00FF);

	const xSimdOpcode movmskps(0x00, 0x50);

	// Bit 3 (x) .. 0 (w) turned round.
	int reversedLanes(int xyzw)
	{
		// For example, xy (0xC) becomes 3, matching MOVMSKPS, which puts lane x in bit 0.
		return ((xyzw & 8) >> 3) | ((xyzw & 4) >> 1) | ((xyzw & 2) << 1) | ((xyzw & 1) << 3);
	}

	// The shift of a one-lane result's bit to its lane's MAC position.
	int lanePosition(int xyzw)
	{
		return xyzw == 8 ? 3 : xyzw == 4 ? 2
			: xyzw == 2                  ? 1
										 : 0;
	}

	xMem macInstance(ZavedErState& state, uint32_t instance)
	{
		if (instance < 4)
			return xMem::FromPointer(&state.macInstances[instance]);
		return xMem::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[REG_MAC_FLAG]);
	}
} // namespace

uint32_t dOV_StatusToConsole(uint32_t word)
{
	uint32_t v = 0;
	if (word & 0xF00)
		v |= 1;
	if (word & 0xF000)
		v |= 2;
	if (word & 0xF)
		v |= 0x40;
	if (word & 0xF0)
		v |= 0x80;
	return v | ((word & 0xFFFF0000) >> 14);
}

uint32_t dOV_StatusFromConsole(uint32_t value)
{
	// One bit per group is enough, since only "any bit set" counts: 0x41 becomes 0x808, which
	// converts back to 0x41.
	return ((value >> 3) & 0x18) | ((value << 11) & 0x1800) | ((value << 14) & 0x3CF0000);
}

void dOV_EmitStatusToConsole(const xReg32& r, const xReg32& w)
{
	static const struct
	{
		int32_t group, bit;
	} groups[] = {{0xF00, 1}, {0xF000, 2}, {0xF, 0x40}, {0xF0, 0x80}};
	// r must differ from w, because w is still tested after this clear.
	xXOR.RegReg(r, r);
	for (const auto& g : groups)
	{
		xTestRegImm(w, g.group);
		xWrite8(0x74); // JZ over the OR
		uint8_t* const slot = xWritePtr;
		xWrite8(0);
		xOR.RegImm(r, g.bit);
		xPatchJ8(slot);
	}
	xAND.RegImm(w, int32_t(0xFFFF0000));
	xSHR.RegImm(w, 14);
	xOR.RegReg(r, w);
}

void emitMacStatusUpdate(ZavedErState& state, const xRegXmm& result, const xRegXmm& temp1, const xRegXmm& temp2)
{
	const MicroInstrInfo& info = dOV_CurrentPair(state);
	if (!info.statusFlag.used && !info.macFlag.used)
		return;
	const int mask = ZavedErField::dest(state.currentWord);
	const bool oneLane = dOV_IsOneLane(mask);
	const bool reverse = info.macFlag.used && !oneLane;
	OptionalTempXmm zeros(state, temp1);
	OptionalTempXmm reversed(state, temp2, reverse);
	xRegXmm t = result;
	if (reverse)
	{
		t = reversed.reg;
		xPSHUFD.RegRegImm(t, result, 0x1B); // sign bits in MAC lane order
	}
	const xReg32 s = dOV_StatusRegister(info.statusFlag.writeInstance);
	if (info.statusFlag.used)
	{
		const xReg32 last = dOV_StatusRegister(info.statusFlag.lastWriteInstance);
		// The copy must come before the ORs below, or sticky bits from earlier instructions would
		// be lost.
		if (s != last)
			xMovRegReg(s, last);
		if (info.statusFlag.nonStickyUsed)
			xAND.RegImm(s, KeepStickyBits);
	}
	movmskps.RegReg(EAX, t);
	xXORPS.RegReg(zeros.reg, zeros.reg);
	// Compares equal to zero, so -0.0 sets both the zero and the sign flag.
	xCMPPS.RegRegImm(zeros.reg, t, 0);
	movmskps.RegReg(ECX, zeros.reg);
	const int laneMask = oneLane ? 1 : info.macFlag.used ? mask
														 : reversedLanes(mask);
	// A lone y result sits in bit 0; p = 2 moves its sign to bit 6 and its zero to bit 2.
	const int p = oneLane ? lanePosition(mask) : 0;
	xAND.RegImm(EAX, laneMask);
	xSHL.RegImm(EAX, uint8_t(4 + p));
	xAND.RegImm(ECX, laneMask);
	if (info.macFlag.used && oneLane)
		xSHL.RegImm(ECX, uint8_t(p));
	xOR.RegReg(EAX, ECX);
	// Stored before EAX is shifted for the non-sticky groups.
	if (info.macFlag.used)
		xMovIndReg(macInstance(state, info.macFlag.writeInstance), EAX);
	if (info.statusFlag.used)
	{
		xOR.RegReg(s, EAX);
		if (info.statusFlag.nonStickyUsed)
		{
			xSHL.RegImm(EAX, 8);
			xOR.RegReg(s, EAX);
		}
	}
}
