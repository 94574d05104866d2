// VU upper arithmetic: the FMAC forms (ADD, SUB, MUL, MADD, MSUB into VF or
// ACC, by a broadcast field, I, Q or the full vector), OPMULA and OPMSUB,
// MAX and MINI. One body per form serves both units and macro mode.
//
// Operands are clamped, each operation is computed in double precision and
// rounded once to single; results are classified into the MAC flags.

#include "vu/VuOps.h"

#include "vu/VuFloat.h"
#include "vu/VuInstruction.h"

#include "settings/Config.h"

#include "Utilities/HostFloatMode.h"

using namespace VuField;

namespace
{
	// One discard register per unit. An FMAC with fd = 0 still has to produce its flags, so its
	// result is written here and VF00 keeps its value.
	VuReg128 vfWriteSink[2];
} // namespace

VuReg128& vuWriteSink(VuRegisters& vu)
{
	return vfWriteSink[&vu == &VU1 ? 1 : 0];
}

// Replaces one field's four bits in macAccum and returns the word to store. Each flag owns a
// nibble: zero in bits 0-3, sign in 4-7, underflow in 8-11, overflow in 12-15, with x as the top
// bit of its nibble and w as the lowest. For x the shift is 3, so 0x8888 is cleared first; a
// result of 0x80000000 then sets 0x80 and 0x08.
uint32_t vuSetMacField(VuRegisters& vu, unsigned field, uint32_t r)
{
	const unsigned shift = 3 - field;
	uint32_t mac = vu.macAccum & ~(0x1111u << shift);
	if (r & VuSignBit)
		mac |= 0x10u << shift;
	uint32_t stored = r;
	const uint32_t e = vuExponent(r);
	if ((r & ~VuSignBit) == 0)
		mac |= 0x1u << shift;
	else if (e == 0)
	{
		// A denormal is flushed to zero with its sign kept, so it raises zero and underflow
		// together.
		mac |= 0x101u << shift;
		stored = r & VuSignBit;
	}
	else if (e == 255)
	{
		// Exponent 255, an infinity or NaN to the host, raises overflow and is stored as
		// VuPositiveMax with the sign of r.
		mac |= 0x1000u << shift;
		stored = (r & VuSignBit) | VuPositiveMax;
	}
	vu.macAccum = mac;
	return stored;
}

void vuUpdateStatus(VuRegisters& vu)
{
	const uint32_t mac = vu.macAccum;
	// Folds each MAC nibble into one status bit, set when any field has that flag: mac 0x0181
	// gives 1 | 2 | 4 = 7.
	const uint32_t summary = ((mac & 0x000f) ? 1u : 0u) | ((mac & 0x00f0) ? 2u : 0u) | ((mac & 0x0f00) ? 4u : 0u) |
		((mac & 0xf000) ? 8u : 0u);
	const uint32_t old = vu.statusAccum;
	vu.statusAccum = (old & 0xc30) | ((old & 0xf) << 6) | summary;
}

// The pair is matched on raw words and in this order only; swapped operands take the ordinary
// path. For the pair, rounding to nearest would give 0x4b1ed5e8, one unit in the last place above
// the fixed result.
uint32_t vuAddWithHack(uint32_t a, uint32_t b)
{
	if (a == 0x4b1ed4a8 && b == 0x43a02666)
		return 0x4b1ed5e7;
	return vuAsBits((float)(vuClampedDouble(a) + vuClampedDouble(b)));
}

// Orders the words by sign and magnitude, so denormals and exponent 255 take part unclamped. With
// unlike signs the positive word wins, even +0 over -0. Of two negatives the smaller magnitude is
// the larger value: 0xBF800000 beats 0xC0000000.
uint32_t vuFloatMax(uint32_t a, uint32_t b)
{
	const uint32_t ma = a & ~VuSignBit, mb = b & ~VuSignBit;
	if ((a ^ b) & VuSignBit)
		return (a & VuSignBit) ? b : a;
	if (!(a & VuSignBit))
		return ma > mb ? a : b;
	return ma > mb ? b : a;
}

uint32_t vuFloatMin(uint32_t a, uint32_t b)
{
	const uint32_t ma = a & ~VuSignBit, mb = b & ~VuSignBit;
	if ((a ^ b) & VuSignBit)
		return (a & VuSignBit) ? a : b;
	if (!(a & VuSignBit))
		return ma < mb ? a : b;
	return ma < mb ? b : a;
}

namespace
{
	enum class Kind
	{
		Add,
		Sub,
		Mul,
		Madd,
		Msub,
	};

	// Where the second operand t comes from.
	enum class Form
	{
		Bc, // VF[ft] field bc, read once
		I,
		Q,
		Full, // the same field of VF[ft]
	};

	// acc matters to Madd and Msub alone. A product of two singles fits a double exactly (24 + 24
	// bits in 53), so for Mul the cast is the one rounding.
	template <Kind K>
	uint32_t vuCompute(double acc, double a, double t)
	{
		switch (K)
		{
			case Kind::Add: return vuAsBits((float)(a + t));
			case Kind::Sub: return vuAsBits((float)(a - t));
			case Kind::Mul: return vuAsBits((float)(a * t));
			case Kind::Madd: return vuAsBits((float)(acc + a * t));
			case Kind::Msub: return vuAsBits((float)(acc - a * t));
		}
		return 0;
	}

	template <Kind K, Form F, bool ToAcc, unsigned Bc = 0>
	void vuFmac(VuRegisters& vu)
	{
		HostFloatModeScope mode;
		const uint32_t code = vu.code;
		const uint32_t dest = Dest(code);
		const VuReg128& s = vu.VF[Fs(code)];
		const VuReg128& tReg = vu.VF[Ft(code)];
		VuReg128& d = ToAcc ? vu.ACC : (Fd(code) ? vu.VF[Fd(code)] : vuWriteSink(vu));

		// The scalar is fetched once, before the loop, because fd may be the same register as ft:
		// broadcasting x into a destination that includes x would otherwise feed the new x to y, z
		// and w.
		uint32_t rawScalar = 0;
		if (F == Form::Bc)
			rawScalar = tReg.UL[Bc];
		else if (F == Form::I)
			rawScalar = vu.VI[REG_I].UL;
		else if (F == Form::Q)
			rawScalar = vu.VI[REG_Q].UL;
		const double scalar = vuClampedDouble(rawScalar);
		// The fixed-pair add is limited to ADDi into VF; the ACC form does not use it.
		const bool addHack = K == Kind::Add && F == Form::I && !ToAcc && EmuConfig.Gamefixes.VuAddSubHack;

		for (unsigned f = 0; f < 4; ++f)
		{
			// Dest bit 3 stands for x and bit 0 for w. An unselected field keeps its register word
			// but still passes through vuClearMacField.
			if (!(dest & (8u >> f)))
			{
				vuClearMacField(vu, f);
				continue;
			}
			uint32_t r;
			if (addHack)
				r = vuAddWithHack(s.UL[f], rawScalar);
			else
			{
				const double t = F == Form::Full ? vuClampedDouble(tReg.UL[f]) : scalar;
				const double acc = (K == Kind::Madd || K == Kind::Msub) ? vuClampedDouble(vu.ACC.UL[f]) : 0.0;
				r = vuCompute<K>(acc, vuClampedDouble(s.UL[f]), t);
			}
			d.UL[f] = vuSetMacField(vu, f, r);
		}
		vuUpdateStatus(vu);
	}

	// ACC.x = fs.y * ft.z, ACC.y = fs.z * ft.x, ACC.z = fs.x * ft.y; w untouched.
	void vuOpmula(VuRegisters& vu)
	{
		HostFloatModeScope mode;
		const VuReg128& s = vu.VF[Fs(vu.code)];
		const VuReg128& t = vu.VF[Ft(vu.code)];
		static constexpr unsigned sField[3] = {1, 2, 0}, tField[3] = {2, 0, 1};
		for (unsigned f = 0; f < 3; ++f)
		{
			const uint32_t r = vuCompute<Kind::Mul>(0.0, vuClampedDouble(s.UL[sField[f]]), vuClampedDouble(t.UL[tField[f]]));
			vu.ACC.UL[f] = vuSetMacField(vu, f, r);
		}
		vuUpdateStatus(vu);
	}

	// fd.x = ACC.x - fs.y * ft.z, and so on; all six VF operands read first.
	void vuOpmsub(VuRegisters& vu)
	{
		HostFloatModeScope mode;
		const uint32_t code = vu.code;
		const VuReg128& sReg = vu.VF[Fs(code)];
		const VuReg128& tReg = vu.VF[Ft(code)];
		static constexpr unsigned sField[3] = {1, 2, 0}, tField[3] = {2, 0, 1};
		// Results cross fields, so fd may overlap a source not yet used: with fd = fs, writing x
		// first would spoil the fs.x that z needs.
		double s[3], t[3];
		for (unsigned f = 0; f < 3; ++f)
		{
			s[f] = vuClampedDouble(sReg.UL[sField[f]]);
			t[f] = vuClampedDouble(tReg.UL[tField[f]]);
		}
		VuReg128& d = Fd(code) ? vu.VF[Fd(code)] : vuWriteSink(vu);
		for (unsigned f = 0; f < 3; ++f)
		{
			const uint32_t r = vuCompute<Kind::Msub>(vuClampedDouble(vu.ACC.UL[f]), s[f], t[f]);
			d.UL[f] = vuSetMacField(vu, f, r);
		}
		vuUpdateStatus(vu);
	}

	// MAX / MINI on the raw words; no flags, nothing at all into VF00.
	template <bool Max, Form F, unsigned Bc = 0>
	void vuMinMax(VuRegisters& vu)
	{
		const uint32_t code = vu.code;
		// MAX and MINI produce no flags, so fd = 0 can return at once where the FMAC forms need
		// the write sink.
		if (Fd(code) == 0)
			return;
		const uint32_t dest = Dest(code);
		const VuReg128& s = vu.VF[Fs(code)];
		const VuReg128& t = vu.VF[Ft(code)];
		VuReg128& d = vu.VF[Fd(code)];
		const uint32_t scalar = F == Form::Bc ? t.UL[Bc] : vu.VI[REG_I].UL;
		for (unsigned f = 0; f < 4; ++f)
		{
			if (!(dest & (8u >> f)))
				continue;
			const uint32_t b = F == Form::Full ? t.UL[f] : scalar;
			d.UL[f] = Max ? vuFloatMax(s.UL[f], b) : vuFloatMin(s.UL[f], b);
		}
	}
} // namespace

// Each FMAC kind in its broadcast, I, Q and full forms, into VF[fd] or ACC.
#define VU_FMAC_FORMS(name, kind, toAcc) \
	void vu##name##x(VuRegisters& vu) { vuFmac<kind, Form::Bc, toAcc, 0>(vu); } \
	void vu##name##y(VuRegisters& vu) { vuFmac<kind, Form::Bc, toAcc, 1>(vu); } \
	void vu##name##z(VuRegisters& vu) { vuFmac<kind, Form::Bc, toAcc, 2>(vu); } \
	void vu##name##w(VuRegisters& vu) { vuFmac<kind, Form::Bc, toAcc, 3>(vu); } \
	void vu##name##i(VuRegisters& vu) { vuFmac<kind, Form::I, toAcc>(vu); } \
	void vu##name##q(VuRegisters& vu) { vuFmac<kind, Form::Q, toAcc>(vu); } \
	void vu##name(VuRegisters& vu) { vuFmac<kind, Form::Full, toAcc>(vu); }

// The broadcast number 0 to 3 picks x to w, so vuADDAy is vuFmac<Kind::Add, Form::Bc, true, 1>.
VU_FMAC_FORMS(ADD, Kind::Add, false)
VU_FMAC_FORMS(SUB, Kind::Sub, false)
VU_FMAC_FORMS(MUL, Kind::Mul, false)
VU_FMAC_FORMS(MADD, Kind::Madd, false)
VU_FMAC_FORMS(MSUB, Kind::Msub, false)
VU_FMAC_FORMS(ADDA, Kind::Add, true)
VU_FMAC_FORMS(SUBA, Kind::Sub, true)
VU_FMAC_FORMS(MULA, Kind::Mul, true)
VU_FMAC_FORMS(MADDA, Kind::Madd, true)
VU_FMAC_FORMS(MSUBA, Kind::Msub, true)
#undef VU_FMAC_FORMS

#define VU_MINMAX_FORMS(name, isMax) \
	void vu##name##x(VuRegisters& vu) { vuMinMax<isMax, Form::Bc, 0>(vu); } \
	void vu##name##y(VuRegisters& vu) { vuMinMax<isMax, Form::Bc, 1>(vu); } \
	void vu##name##z(VuRegisters& vu) { vuMinMax<isMax, Form::Bc, 2>(vu); } \
	void vu##name##w(VuRegisters& vu) { vuMinMax<isMax, Form::Bc, 3>(vu); } \
	void vu##name##i(VuRegisters& vu) { vuMinMax<isMax, Form::I>(vu); } \
	void vu##name(VuRegisters& vu) { vuMinMax<isMax, Form::Full>(vu); }

VU_MINMAX_FORMS(MAX, true)
VU_MINMAX_FORMS(MINI, false)
#undef VU_MINMAX_FORMS

void vuOPMULA(VuRegisters& vu)
{
	vuOpmula(vu);
}

void vuOPMSUB(VuRegisters& vu)
{
	vuOpmsub(vu);
}
