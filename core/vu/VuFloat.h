#pragma once

// The console's single-precision rules shared by the VU instructions:
// operand clamping, the per-field MAC flags and the status summary.

#include "vu/VUmicro.h"

#include <cstdint>
#include <cstring>

constexpr uint32_t VuSignBit = 0x80000000;
constexpr uint32_t VuPositiveMax = 0x7f7fffff;

inline float vuAsFloat(uint32_t bits)
{
	float f;
	std::memcpy(&f, &bits, sizeof(f));
	return f;
}

inline uint32_t vuAsBits(float f)
{
	uint32_t bits;
	std::memcpy(&bits, &f, sizeof(bits));
	return bits;
}

inline uint32_t vuExponent(uint32_t v)
{
	return (v >> 23) & 0xff;
}

// Zeros and denormals read as a zero of their sign, infinities and NaNs as
// the largest finite value of their sign.
inline uint32_t vuClampOperand(uint32_t v)
{
	const uint32_t e = vuExponent(v);
	if (e == 0)
		return v & VuSignBit;
	if (e == 255)
		return (v & VuSignBit) | VuPositiveMax;
	return v;
}

inline double vuClampedDouble(uint32_t v)
{
	return vuAsFloat(vuClampOperand(v));
}

// Classifies the single result r of field 0-3 (x-w) into macAccum and
// returns the value to store: a denormal becomes a signed zero (zero and
// underflow set), an infinity the signed largest value (overflow set).
uint32_t vuSetMacField(VuRegisters& vu, unsigned field, uint32_t r);

// A field the instruction does not write: its four MAC bits clear.
inline void vuClearMacField(VuRegisters& vu, unsigned field)
{
	vu.macAccum &= ~(0x1111u << (3 - field));
}

// Z, S, U, O from macAccum into bits 0-3; the old 0-3 move to 6-9; bits 4,
// 5, 10 and 11 stay; the rest clear.
void vuUpdateStatus(VuRegisters& vu);

// ADDi's sum under the VuAddSubHack game fix: one operand pair gives the
// console's own (truncated) sum; everything else is clamped and added.
uint32_t vuAddWithHack(uint32_t a, uint32_t b);

// MAX and MINI on raw sign-magnitude words.
uint32_t vuFloatMax(uint32_t a, uint32_t b);
uint32_t vuFloatMin(uint32_t a, uint32_t b);

// ABS: VF[ft] = |clamped VF[fs]| over dest; nothing when ft is 0; no flags.
void vuAbs(VuRegisters& vu);

// The sink of a three-operand result whose fd is VF00: one per unit.
VuReg128& vuWriteSink(VuRegisters& vu);
