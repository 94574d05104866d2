#pragma once

// zavedER's clamping of SSE values to the largest finite magnitude and the
// clamped arithmetic every FMAC, FDIV and EFU emitter goes through. The
// settings ("vuOverflow", "vuExtraOverflow", "vuSignOverflow",
// "VuAddSubHack") are read when the code is emitted. A register handle with
// a negative number means "none". Lane masks: x 8, y 4, z 2, w 1; a one-lane
// value sits in lane x.

#include "x86emitter/x86types.h"

#include <cstdint>

struct ZavedErState;

// The constant vectors the clamps and the emitters address.
struct alignas(16) ZavedErConstants
{
	uint32_t signHighOne[4]; // PMINSD bound, one lane
	uint32_t signHighFour[4];
	uint32_t signLowOne[4]; // PMINUD bound, one lane
	uint32_t signLowFour[4];
	uint32_t positiveMax[4];
	uint32_t negativeMax[4];
	uint32_t signMask[4];
	uint32_t absMask[4];
	uint32_t one[4];
	uint32_t minMaxWidening[4];
	uint32_t minMaxExponent[4];
	uint32_t exponentRuleMask[4];
};
extern const ZavedErConstants zavedErConstants;

xMem dOV_Constant(const uint32_t (&vector)[4]);

void clampOverflow(const xRegXmm& reg, int xyzw, bool force);
void clampOverflowSigned(ZavedErState& state, const xRegXmm& reg, const xRegXmm& temp, int xyzw, bool force);
void clampResultIfExtra(const xRegXmm& reg, int xyzw, bool force);
void clampSignedIfExtra(ZavedErState& state, const xRegXmm& reg, const xRegXmm& temp, int xyzw);

// a.x += b.x where operands whose exponents differ by 25 or more add only
// the smaller one's sign; b may be changed. EAX and ECX are scratch.
void addExponentRule(const xRegXmm& a, const xRegXmm& b);

// dst op= src, one lane (x) or all four.
typedef void (*ClampedOp)(ZavedErState& state, const xRegXmm& dst, const xRegXmm& src, const xRegXmm& temp1,
	const xRegXmm& temp2);

void clampedAddSS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void clampedSubSS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void clampedMulSS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void clampedDivSS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void clampedAddExpSS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void vuMinSS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void vuMaxSS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void clampedAddPS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void clampedSubPS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void clampedMulPS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void clampedAddExpPS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void vuMinPS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);
void vuMaxPS(ZavedErState&, const xRegXmm&, const xRegXmm&, const xRegXmm&, const xRegXmm&);

// MAX/MINI by sign-magnitude order; lanes y-w of `to` are not kept.
void intOrderSelectSS(ZavedErState& state, const xRegXmm& to, const xRegXmm& from, const xRegXmm& temp, bool isMin);
void intOrderSelectPS(ZavedErState& state, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1,
	const xRegXmm& t2, bool isMin);

// By FMAC operation type: 0 ADD, 1 SUB, 2 MUL, 3 MAX, 4 MINI, 5 ADD with the
// exponent rule.
enum FmacType
{
	FmacAdd = 0,
	FmacSub = 1,
	FmacMul = 2,
	FmacMax = 3,
	FmacMin = 4,
	FmacAddExp = 5,
};
extern const ClampedOp fmacScalarOps[6];
extern const ClampedOp fmacVectorOps[6];

// A temporary XMM register: the one given, or (when "none" is given and
// `wanted`) one from the allocator for the scope of the object.
class OptionalTempXmm
{
public:
	OptionalTempXmm(ZavedErState& state, const xRegXmm& given, bool wanted = true);
	~OptionalTempXmm();
	OptionalTempXmm(const OptionalTempXmm&) = delete;
	OptionalTempXmm& operator=(const OptionalTempXmm&) = delete;

	xRegXmm reg;

private:
	ZavedErState& m_state;
	bool m_taken = false;
};

inline bool dOV_IsOneLane(int xyzw)
{
	return xyzw == 8 || xyzw == 4 || xyzw == 2 || xyzw == 1;
}
