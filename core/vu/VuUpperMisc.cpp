// VU upper conversion, clip and misc instructions: ITOF, FTOI, ABS, CLIP, NOP.

#include "vu/VuOps.h"

#include "vu/VuFloat.h"
#include "vu/VuInstruction.h"

#include "Utilities/HostFloatMode.h"

using namespace VuField;

namespace
{
	// Fixed point with FractionBits to float.
	template <unsigned FractionBits>
	void vuItof(VuRegisters& vu)
	{
		const uint32_t code = vu.code;
		if (Ft(code) == 0)
			return;
		HostFloatModeScope mode;
		const VuReg128& s = vu.VF[Fs(code)];
		VuReg128& d = vu.VF[Ft(code)];
		const uint32_t dest = Dest(code);
		constexpr float scale = 1.0f / (float)(1u << FractionBits);
		for (unsigned f = 0; f < 4; ++f)
			if (dest & (8u >> f))
				d.F[f] = (float)s.SL[f] * scale;
	}

	// Float to fixed point with FractionBits, truncating; out of range gives 0x80000000.
	template <unsigned FractionBits>
	void vuFtoi(VuRegisters& vu)
	{
		const uint32_t code = vu.code;
		if (Ft(code) == 0)
			return;
		HostFloatModeScope mode;
		const VuReg128& s = vu.VF[Fs(code)];
		VuReg128& d = vu.VF[Ft(code)];
		const uint32_t dest = Dest(code);
		constexpr double scale = (double)(1u << FractionBits);
		for (unsigned f = 0; f < 4; ++f)
		{
			if (!(dest & (8u >> f)))
				continue;
			const double v = vuClampedDouble(s.UL[f]) * scale;
			// The range test comes first: converting an out-of-range double is undefined.
			d.SL[f] = (v < 2147483648.0 && v > -2147483649.0) ? (int32_t)v : (int32_t)0x80000000;
		}
	}
} // namespace

void vuAbs(VuRegisters& vu)
{
	const uint32_t code = vu.code;
	if (Ft(code) == 0)
		return;
	const VuReg128& s = vu.VF[Fs(code)];
	VuReg128& d = vu.VF[Ft(code)];
	const uint32_t dest = Dest(code);
	for (unsigned f = 0; f < 4; ++f)
		if (dest & (8u >> f))
			d.UL[f] = vuClampOperand(s.UL[f]) & ~VuSignBit;
}

void vuITOF0(VuRegisters& vu) { vuItof<0>(vu); }
void vuITOF4(VuRegisters& vu) { vuItof<4>(vu); }
void vuITOF12(VuRegisters& vu) { vuItof<12>(vu); }
void vuITOF15(VuRegisters& vu) { vuItof<15>(vu); }
void vuFTOI0(VuRegisters& vu) { vuFtoi<0>(vu); }
void vuFTOI4(VuRegisters& vu) { vuFtoi<4>(vu); }
void vuFTOI12(VuRegisters& vu) { vuFtoi<12>(vu); }
void vuFTOI15(VuRegisters& vu) { vuFtoi<15>(vu); }

void vuABS(VuRegisters& vu)
{
	vuAbs(vu);
}

// x, y, z of VF[fs] against +-|VF[ft].w|: a new six-bit judgement, the
// older ones shifted up, four kept.
void vuCLIP(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const uint32_t code = vu.code;
	const VuReg128& s = vu.VF[Fs(code)];
	const float w = vuAsFloat(vuClampOperand(vu.VF[Ft(code)].UL[3]) & ~VuSignBit);
	uint32_t clip = vu.clipAccum << 6;
	for (unsigned f = 0; f < 3; ++f)
	{
		const float v = vuAsFloat(vuClampOperand(s.UL[f]));
		if (v > w)
			clip |= 1u << (2 * f);
		if (v < -w)
			clip |= 2u << (2 * f);
	}
	vu.clipAccum = clip & 0xffffff;
}

void vuNOP(VuRegisters&)
{
}
