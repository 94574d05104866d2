// VU divide instructions: DIV, SQRT and RSQRT leave their result in pendingQ
// and their flags in statusAccum; the step carries them into Q and Status.
// WAITQ only makes the step wait for the divider.

#include "vu/VuOps.h"

#include "vu/VuFloat.h"
#include "vu/VuInstruction.h"

#include "Utilities/HostFloatMode.h"

#include <cmath>

using namespace VuField;

namespace
{
	constexpr uint32_t Invalid = 0x10;
	constexpr uint32_t DivideByZero = 0x20;

	uint32_t& sOperand(VuRegisters& vu) { return vu.VF[Fs(vu.code)].UL[Fsf(vu.code)]; }
	uint32_t& tOperand(VuRegisters& vu) { return vu.VF[Ft(vu.code)].UL[Ftf(vu.code)]; }

	// The current invalid and divide-by-zero flags move into their sticky
	// copies and clear; bits 12-31 clear.
	void vuPrepareDivideFlags(VuRegisters& vu)
	{
		const uint32_t st = vu.statusAccum;
		vu.statusAccum = (st | ((st & ~0xfu) << 6)) & 0xfcf;
	}

	bool isZero(uint32_t clamped) { return (clamped & ~VuSignBit) == 0; }
	bool isNegative(uint32_t clamped) { return (clamped & VuSignBit) && !isZero(clamped); }

	uint32_t signedMax(uint32_t sign) { return (sign & VuSignBit) | VuPositiveMax; }

	uint32_t roundedClamped(double v) { return vuClampOperand(vuAsBits((float)v)); }
} // namespace

void vuDIV(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const uint32_t rawS = sOperand(vu), rawT = tOperand(vu);
	const uint32_t s = vuClampOperand(rawS), t = vuClampOperand(rawT);
	vuPrepareDivideFlags(vu);
	if (isZero(t))
	{
		vu.statusAccum |= isZero(s) ? Invalid : DivideByZero;
		vu.pendingQ.UL = signedMax(rawS ^ rawT);
		return;
	}
	vu.pendingQ.UL = roundedClamped((double)vuAsFloat(s) / (double)vuAsFloat(t));
}

void vuSQRT(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const uint32_t t = vuClampOperand(tOperand(vu));
	vuPrepareDivideFlags(vu);
	if (isNegative(t))
		vu.statusAccum |= Invalid;
	vu.pendingQ.UL = roundedClamped(std::sqrt((double)vuAsFloat(t & ~VuSignBit)));
}

void vuRSQRT(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const uint32_t rawS = sOperand(vu), rawT = tOperand(vu);
	const uint32_t s = vuClampOperand(rawS), t = vuClampOperand(rawT);
	vuPrepareDivideFlags(vu);
	if (isZero(t))
	{
		vu.statusAccum |= DivideByZero;
		if (isZero(s))
		{
			vu.statusAccum |= Invalid;
			vu.pendingQ.UL = (rawS ^ rawT) & VuSignBit;
		}
		else
			vu.pendingQ.UL = signedMax(rawS ^ rawT);
		return;
	}
	if (isNegative(t))
		vu.statusAccum |= Invalid;
	const float root = (float)std::sqrt((double)vuAsFloat(t & ~VuSignBit));
	vu.pendingQ.UL = roundedClamped((double)vuAsFloat(s) / (double)root);
}

void vuWAITQ(VuRegisters&)
{
}
