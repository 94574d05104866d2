/*
 * Emits the SSE code that keeps guest floats within the finite range, and the add, subtract,
 * multiply, divide, minimum and maximum built on it. The overflow settings are read while code is
 * emitted, so they choose which clamp instructions go into a block and cost nothing when it runs.
 * The arithmetic wrappers clamp operands, emit the operation, then clamp the result, each stage
 * depending on the mode. Minimum and maximum clamp nothing and compare bit patterns instead. Two
 * tables at the end expose the operations by index.
 */
#include "x86/zaveder/ZavedErClamp.h"

#include "x86/zaveder/ZavedErState.h"

#include "settings/Config.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"

#include <utility>

// The rows are matched to the struct's members by position, so both must keep one order. A lane
// limit of 0x7FFFFFFF under a signed minimum, or 0xFFFFFFFF under an unsigned one, leaves that
// lane unchanged.
const ZavedErConstants zavedErConstants = {
	{0x7F7FFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
	{0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
	{0xFF7FFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
	{0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF},
	{0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
	{0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF},
	{0x80000000, 0x80000000, 0x80000000, 0x80000000},
	{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
	{0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
	{0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000},
	{0x00000000, 0x40000000, 0x00000000, 0x40000000},
	{0x80000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
};

// The emitted instruction refers to the vector by address, so the vector must outlive the code.
xMem dOV_Constant(const uint32_t (&vector)[4])
{
	return xMem::FromPointer(vector);
}

OptionalTempXmm::OptionalTempXmm(ZavedErState& state, const xRegXmm& given, bool wanted)
	: reg(given)
	, m_state(state)
{
	// A negative Id means the caller gave no register; one is then acquired only if wanted,
	// otherwise reg stays unusable.
	if (wanted && reg.Id < 0)
	{
		reg = m_state.regAlloc->Acquire(-1);
		m_taken = true;
	}
}

OptionalTempXmm::~OptionalTempXmm()
{
	// Only a register acquired here is released; one passed in remains the caller's to manage.
	if (m_taken)
		m_state.regAlloc->clearNeeded(reg);
}

namespace
{
	const ZavedErConstants& k = zavedErConstants;

	const RecompilerSettings& settings()
	{
		return EmuConfig.Cpu.Recompiler;
	}

	bool extraOn() { return settings().vuExtraOverflow; }
	bool signOn() { return settings().vuSignOverflow; }

	// MIN against +Fmax, MAX against -Fmax: NaNs become +Fmax, infinities
	// the largest value of their sign.
	void clampToMax(const xRegXmm& reg, bool oneLane)
	{
		(oneLane ? xMINSS : xMINPS).RegInd(reg, dOV_Constant(k.positiveMax));
		(oneLane ? xMAXSS : xMAXPS).RegInd(reg, dOV_Constant(k.negativeMax));
	}

	// Infinities and NaNs to the largest value of their own sign.
	void clampKeepingSign(ZavedErState& state, const xRegXmm& reg, const xRegXmm& temp, bool oneLane)
	{
		if (HostCpuCaps.Has(CpuFeature_SSE41))
		{
			// As signed integers, positive infinity 0x7F800000 drops to 0x7F7FFFFF while negative
			// floats are already lower. The unsigned minimum then takes 0xFF800000 to 0xFF7FFFFF
			// and leaves positive floats alone.
			xPMINSD.RegInd(reg, dOV_Constant(oneLane ? k.signHighOne : k.signHighFour));
			xPMINUD.RegInd(reg, dOV_Constant(oneLane ? k.signLowOne : k.signLowFour));
			return;
		}
		const bool spill = temp.Id < 0;
		// Without a temporary, the next register is borrowed; it may hold a live value, so it is
		// stored in clampTemp and reloaded afterwards.
		const xRegXmm t = spill ? xRegXmm((reg.Id + 1) % 8) : temp;
		if (spill)
			xMOVAPS.IndReg(xMem::FromPointer(state.clampTemp), t);
		// The sign is saved first because the minimum turns a NaN of either sign into the positive
		// limit; the OR afterwards makes a negative one negative again.
		xMOVAPS.RegReg(t, reg);
		xANDPS.RegInd(t, dOV_Constant(k.signMask));
		clampToMax(reg, oneLane);
		xORPS.RegReg(reg, t);
		if (spill)
			xMOVAPS.RegInd(t, xMem::FromPointer(state.clampTemp));
	}

	// The operand clamps of the extra modes, and the result clamp.
	void clampOperandsIfExtra(ZavedErState& state, const xRegXmm& dst, const xRegXmm& src, const xRegXmm& temp, bool oneLane)
	{
		if (!extraOn())
			return;
		// Both registers are clamped in place, so the source register changes too.
		for (const xRegXmm* r : {&dst, &src})
		{
			if (signOn())
				clampKeepingSign(state, *r, temp, oneLane);
			else
				clampToMax(*r, oneLane);
		}
	}

	// The result clamp: in the basic mode too, whose operand clamps leave
	// some operands as they are, so that no infinity or NaN an op makes of
	// them is left in a register.
	void clampResult(const xRegXmm& dst, bool oneLane)
	{
		if (extraOn() ? !signOn() : settings().vuOverflow)
			clampToMax(dst, oneLane);
	}

	void clampedScalar(const xSimdOpcode& op, ZavedErState& state, const xRegXmm& dst, const xRegXmm& src, const xRegXmm& temp)
	{
		clampOperandsIfExtra(state, dst, src, temp, true);
		op.RegReg(dst, src);
		clampResult(dst, true);
	}

	void clampedVector(const xSimdOpcode& op, ZavedErState& state, const xRegXmm& dst, const xRegXmm& src, const xRegXmm& temp)
	{
		if (extraOn())
		{
			// Force is needed: with the extra mode on, an unforced call emits nothing.
			clampOverflowSigned(state, dst, temp, 0xF, true);
			clampOverflowSigned(state, src, temp, 0xF, true);
		}
		op.RegReg(dst, src);
		clampResult(dst, false);
	}

	// Emits a short jump with an empty displacement and hands back its address for xPatchJ8, so
	// the target must lie within 127 bytes.
	void jcc8(uint8_t opcode, uint8_t*& slot)
	{
		xWrite8(opcode);
		slot = xWritePtr;
		xWrite8(0);
	}
} // namespace

void clampOverflow(const xRegXmm& reg, int xyzw, bool force)
{
	// In the basic mode force has no effect; in the extra mode only forced calls clamp.
	const bool clamp = (settings().vuOverflow && !extraOn()) || (extraOn() && force);
	if (clamp)
		clampToMax(reg, dOV_IsOneLane(xyzw));
}

void clampOverflowSigned(ZavedErState& state, const xRegXmm& reg, const xRegXmm& temp, int xyzw, bool force)
{
	if (signOn() && (!extraOn() || force))
		clampKeepingSign(state, reg, temp, dOV_IsOneLane(xyzw));
	else
		clampOverflow(reg, xyzw, force);
}

void clampResultIfExtra(const xRegXmm& reg, int xyzw, bool force)
{
	if (extraOn() && !signOn())
		clampOverflow(reg, xyzw, force);
}

void clampSignedIfExtra(ZavedErState& state, const xRegXmm& reg, const xRegXmm& temp, int xyzw)
{
	if (extraOn())
		clampOverflowSigned(state, reg, temp, xyzw, true);
}

// Adds the low lanes, first masking the operand whose exponent is at least 25 below the other's.
// With exponents 150 for a and 120 for b the difference is -30, so b is masked; at -24 both are
// added as they are. The emitted code overwrites EAX and ECX, and may change b as well as a.
void addExponentRule(const xRegXmm& a, const xRegXmm& b)
{
	// This is the store form of movd, so the XMM source comes first and the integer register
	// receives the value.
	const xSimdOpcode movdFromXmm(0x66, 0x7E);
	movdFromXmm.RegReg(a, EAX);
	movdFromXmm.RegReg(b, ECX);
	xSHR.RegImm(EAX, 23);
	xSHR.RegImm(ECX, 23);
	// The shift leaves the sign in bit 8; the mask removes it so that only the exponents are
	// compared.
	xAND.RegImm(EAX, 0xFF);
	xAND.RegImm(ECX, 0xFF);
	xSUB.RegReg(ECX, EAX); // exponent(b) - exponent(a)
	uint8_t *toSmallB, *toAdd, *toAdd2;
	xCmpRegImm(ECX, -25);
	jcc8(0x7E, toSmallB); // JLE
	xCmpRegImm(ECX, 25);
	jcc8(0x7C, toAdd); // JL
	xPAND.RegInd(a, dOV_Constant(k.exponentRuleMask));
	jcc8(0xEB, toAdd2);
	xPatchJ8(toSmallB);
	xPAND.RegInd(b, dOV_Constant(k.exponentRuleMask));
	xPatchJ8(toAdd);
	xPatchJ8(toAdd2);
	xADDSS.RegReg(a, b);
}

void clampedAddSS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm&)
{
	clampedScalar(xADDSS, s, d, r, t1);
}
void clampedSubSS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm&)
{
	clampedScalar(xSUBSS, s, d, r, t1);
}
void clampedMulSS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm&)
{
	clampedScalar(xMULSS, s, d, r, t1);
}
void clampedDivSS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm&)
{
	clampedScalar(xDIVSS, s, d, r, t1);
}
void clampedAddExpSS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm& t2)
{
	// The exponent rule replaces the clamped add entirely, so no clamp is emitted on this path.
	if (EmuConfig.Gamefixes.VuAddSubHack)
		addExponentRule(d, r);
	else
		clampedAddSS(s, d, r, t1, t2);
}
void vuMinSS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm&)
{
	intOrderSelectSS(s, d, r, t1, true);
}
void vuMaxSS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm&)
{
	intOrderSelectSS(s, d, r, t1, false);
}
void clampedAddPS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm&)
{
	clampedVector(xADDPS, s, d, r, t1);
}
void clampedSubPS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm&)
{
	clampedVector(xSUBPS, s, d, r, t1);
}
void clampedMulPS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm&)
{
	clampedVector(xMULPS, s, d, r, t1);
}
void clampedAddExpPS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm& t2)
{
	// The vector form has no exponent rule, whatever the game fix says.
	clampedAddPS(s, d, r, t1, t2);
}
void vuMinPS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm& t2)
{
	intOrderSelectPS(s, d, r, t1, t2, true);
}
void vuMaxPS(ZavedErState& s, const xRegXmm& d, const xRegXmm& r, const xRegXmm& t1, const xRegXmm& t2)
{
	intOrderSelectPS(s, d, r, t1, t2, false);
}

void intOrderSelectSS(ZavedErState& state, const xRegXmm& to, const xRegXmm& from, const xRegXmm& temp, bool isMin)
{
	OptionalTempXmm t(state, temp);
	// Each half a double: the float's sign with a fixed exponent above, its
	// 32 bits below; doubles then compare as sign-magnitude integers.
	xSHUFPS.RegRegImm(to, from, 0x00);
	// 1.0 becomes the double 0x400000003F800000 and -1.0 becomes 0xC0000000BF800000. With the
	// exponent fixed, no input pattern can form a NaN or denormal double.
	xPAND.RegInd(to, dOV_Constant(k.minMaxWidening));
	xPOR.RegInd(to, dOV_Constant(k.minMaxExponent));
	// Brings the second operand's double down to the low half. The result is the low lane of to;
	// its other lanes are lost.
	xPSHUFD.RegRegImm(t.reg, to, 0xEE);
	(isMin ? xMINPD : xMAXPD).RegReg(to, t.reg);
}

void intOrderSelectPS(ZavedErState& state, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm& t2, bool isMin)
{
	OptionalTempXmm a(state, t1);
	OptionalTempXmm b(state, t2);
	// Integers whose signed order is the float order.
	for (const auto& pair : {std::make_pair(a.reg, to), std::make_pair(b.reg, from)})
	{
		// The shifts give 0x7FFFFFFF for a negative float and 0 otherwise, so the XOR flips the
		// magnitude bits of negatives only. -2.0 becomes 0xBFFFFFFF and -1.0 becomes 0xC07FFFFF,
		// which is the larger signed integer, as it should be.
		xMOVAPS.RegReg(pair.first, pair.second);
		xPSRA.D.XmmImm(pair.first, 31);
		xPSRL.D.XmmImm(pair.first, 1);
		xPXOR.RegReg(pair.first, pair.second);
	}
	// The mask marks lanes where to wins: from above to for a minimum, to above from for a
	// maximum. Other lanes, equal ones included, take from, which is left unmodified.
	const xRegXmm& mask = isMin ? b.reg : a.reg;
	xPCMPGTD.RegReg(mask, isMin ? a.reg : b.reg);
	xPAND.RegReg(to, mask);
	xPANDN.RegReg(mask, from);
	xPOR.RegReg(to, mask);
}

// Both tables use the same order, add, subtract, multiply, maximum, minimum, add with exponent
// rule, so an index means the same operation in either; reorder them together.
const ClampedOp fmacScalarOps[6] = {clampedAddSS, clampedSubSS, clampedMulSS, vuMaxSS, vuMinSS, clampedAddExpSS};
const ClampedOp fmacVectorOps[6] = {clampedAddPS, clampedSubPS, clampedMulPS, vuMaxPS, vuMinPS, clampedAddExpPS};
