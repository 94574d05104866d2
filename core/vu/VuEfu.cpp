// VU elementary-function instructions: each leaves one single-precision
// result in pendingP, which the step retires into P. The sources are
// clamped, the results are not (P can hold an infinity). MFP reads P;
// WAITP only makes the step wait for the EFU.

#include "vu/VuOps.h"

#include "vu/VuFloat.h"
#include "vu/VuInstruction.h"

#include "Utilities/HostFloatMode.h"

#include <cmath>

using namespace VuField;

namespace
{
	// The clamp runs before any test or arithmetic, so a denormal source reaches the zero checks
	// below as a signed zero and an infinity as the largest finite value.
	double field(const VuRegisters& vu, unsigned f) { return vuClampedDouble(vu.VF[Fs(vu.code)].UL[f]); }
	double selected(const VuRegisters& vu) { return field(vu, Fsf(vu.code)); }

	// The cast rounds in the host's current mode, so it must run inside the caller's
	// HostFloatModeScope.
	float rounded(double v) { return (float)v; }

	void setP(VuRegisters& vu, float v) { vu.pendingP.UL = vuAsBits(v); }

	// (x*x + y*y) + z*z of VF[fs], rounded.
	float squareSum(const VuRegisters& vu)
	{
		// The largest clamped operand squares to about 1.2e77, well inside double range, so only
		// the final narrowing can leave the finite range.
		const double x = field(vu, 0), y = field(vu, 1), z = field(vu, 2);
		return rounded((x * x + y * y) + z * z);
	}

	// XZ selects z instead of y as the first atan2 argument.
	template <bool XZ>
	void vuEatanPair(VuRegisters& vu)
	{
		HostFloatModeScope mode;
		const double x = field(vu, 0);
		// Either zero, or a denormal x, gives +0 here; atan2 would return plus or minus pi/2 for a
		// nonzero y.
		if (x == 0.0)
		{
			setP(vu, 0.0f);
			return;
		}
		// atan2 keeps the quadrant: y = 1, x = -1 gives 3*pi/4, where atan(y / x) would give
		// -pi/4.
		setP(vu, rounded(std::atan2(field(vu, XZ ? 2 : 1), x)));
	}
} // namespace

void vuESADD(VuRegisters& vu)
{
	HostFloatModeScope mode;
	setP(vu, squareSum(vu));
}

void vuERSADD(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const float s = squareSum(vu);
	// A zero sum is returned as it is instead of being divided into 1. For (1, 2, 2) the sum is 9
	// and P gets 1/9.
	setP(vu, s == 0.0f ? s : rounded(1.0 / (double)s));
}

void vuELENG(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const float s = squareSum(vu);
	setP(vu, s < 0.0f ? s : rounded(std::sqrt((double)s)));
}

void vuERLENG(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const float s = squareSum(vu);
	if (s < 0.0f)
	{
		setP(vu, s);
		return;
	}
	// The root is rounded to single before the reciprocal, so the result carries two roundings;
	// folding them into one could change its last bit. (3, 4, 0) gives 25, then 5, then 0.2.
	const float r = rounded(std::sqrt((double)s));
	setP(vu, r == 0.0f ? r : rounded(1.0 / (double)r));
}

void vuEATANxy(VuRegisters& vu)
{
	vuEatanPair<false>(vu);
}

void vuEATANxz(VuRegisters& vu)
{
	vuEatanPair<true>(vu);
}

void vuESUM(VuRegisters& vu)
{
	HostFloatModeScope mode;
	setP(vu, rounded(((field(vu, 0) + field(vu, 1)) + field(vu, 2)) + field(vu, 3)));
}

void vuESQRT(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const double v = selected(vu);
	// A negative source passes through unchanged, so -4 gives -4 rather than a NaN.
	setP(vu, v < 0.0 ? (float)v : rounded(std::sqrt(v)));
}

void vuERSQRT(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const double v = selected(vu);
	if (v < 0.0)
	{
		setP(vu, (float)v);
		return;
	}
	const float r = rounded(std::sqrt(v)); // sqrt(-0) is -0
	setP(vu, r == 0.0f ? r : rounded(1.0 / (double)r));
}

void vuERCPR(VuRegisters& vu)
{
	HostFloatModeScope mode;
	const double v = selected(vu);
	// A zero source, denormals included, comes back with its sign instead of as an infinity.
	setP(vu, v == 0.0 ? (float)v : rounded(1.0 / v));
}

void vuESIN(VuRegisters& vu)
{
	HostFloatModeScope mode;
	setP(vu, rounded(std::sin(selected(vu))));
}

void vuEATAN(VuRegisters& vu)
{
	HostFloatModeScope mode;
	setP(vu, rounded(std::atan(selected(vu))));
}

void vuEEXP(VuRegisters& vu)
{
	HostFloatModeScope mode;
	// The exponent is negated: 0 gives 1, while -100 gives e^100, which is beyond single range.
	setP(vu, rounded(std::exp(-selected(vu))));
}

void vuMFP(VuRegisters& vu)
{
	const uint32_t code = vu.code;
	// VF00 is never written.
	if (Ft(code) == 0)
		return;
	VuReg128& d = vu.VF[Ft(code)];
	const uint32_t dest = Dest(code);
	// Bit 3 of dest is x and bit 0 is w, so dest 1010 copies P into x and z. The source is the
	// retired P, not pendingP.
	for (unsigned f = 0; f < 4; ++f)
		if (dest & (8u >> f))
			d.UL[f] = vu.VI[REG_P].UL;
}

void vuWAITP(VuRegisters&)
{
}
