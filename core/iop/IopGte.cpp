// The IOP's geometry coprocessor. Products and sums are 32-bit signed with
// wrap-around unless a step says 64-bit; >> is an arithmetic shift.

#include "iop/IopGte.h"

#include "iop/R3000A.h"

#include <algorithm>

namespace
{
	// FLAG bits; lane i is 0, 1, 2 for X/R, Y/G, Z/B.
	constexpr uint32_t FlagSummary = 1u << 31;
	// Bits 30-23 and 18-13. The third IR lane (bit 22), the colour bits 21-19 and the IR0 bit 12
	// can be set without raising the summary bit.
	constexpr uint32_t FlagSummaryMask = 0x7F87E000;
	constexpr uint32_t FlagOtz = 1u << 18;
	constexpr uint32_t FlagDivide = 1u << 17;
	constexpr uint32_t FlagSxOverflow = 1u << 16;
	constexpr uint32_t FlagSyOverflow = 1u << 15;
	constexpr uint32_t FlagSx2 = 1u << 14;
	constexpr uint32_t FlagSy2 = 1u << 13;
	constexpr uint32_t FlagIr0 = 1u << 12;
	uint32_t flagMacNegative(unsigned i) { return 1u << (29 - i); }
	uint32_t flagMacPositive(unsigned i) { return 1u << (26 - i); }
	uint32_t flagIr(unsigned i) { return 1u << (24 - i); }
	uint32_t flagColour(unsigned i) { return 1u << (21 - i); }

	// These are the signed 16-bit limits carried with 12 more fraction bits: -0x8000 << 12 and
	// 0x7FFF << 12.
	constexpr int32_t FarMin = -0x8000000;
	constexpr int32_t LightMax = 0x7FFF000;

	// These are raw references into the register file. A store through them skips the queue
	// pushes, sign extension and unpacking that iopGteWriteData does, so instructions must keep
	// such registers consistent themselves.
	uint32_t& data(unsigned n) { return iopRegs.cp2d[n]; }
	uint32_t& control(unsigned n) { return iopRegs.cp2c[n]; }
	uint32_t& flag() { return control(IopGte_Flag); }
	int32_t dataS(unsigned n) { return int32_t(data(n)); }
	int32_t controlS(unsigned n) { return int32_t(control(n)); }
	int32_t low16(uint32_t w) { return int16_t(w & 0xFFFF); }
	int32_t high16(uint32_t w) { return int16_t(w >> 16); }

	// The arithmetic is done unsigned because signed overflow is undefined in C++, while the
	// wrap-around here must be dependable.
	int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
	int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
	int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

	// The operand fields come from the instruction word in iopRegs.code, which must hold the
	// current instruction before an operation runs.
	bool fieldSf() { return (iopRegs.code >> 19) & 1; }
	bool fieldLm() { return (iopRegs.code >> 10) & 1; }
	unsigned fieldMx() { return (iopRegs.code >> 17) & 3; }
	unsigned fieldV() { return (iopRegs.code >> 15) & 3; }
	unsigned fieldCv() { return (iopRegs.code >> 13) & 3; }

	using Vec = int32_t[3];

	// Values equal to a limit pass unflagged; only those beyond it set the bit. With the limits 0
	// and 255, 255 leaves FLAG alone and 256 returns 255 with the bit set.
	int64_t clampFlagged(int64_t v, int64_t lo, int64_t hi, uint32_t bit)
	{
		if (v < lo || v > hi)
			flag() |= bit;
		return std::min(std::max(v, lo), hi);
	}
	int32_t clamp16(int32_t v) { return std::min(std::max(v, -0x8000), 0x7FFF); }

	// Element (row, col) of the matrix whose first word is control register `base`.
	int32_t element(unsigned base, unsigned row, unsigned col)
	{
		// Elements are packed row by row, two to a word with the even one low: (1, 1) is i = 4,
		// the low half of base + 2.
		const unsigned i = row * 3 + col;
		const uint32_t w = control(base + i / 2);
		return (i & 1) ? high16(w) : low16(w);
	}
	int32_t dot(unsigned base, unsigned row, const Vec v)
	{
		// The sum is unscaled; callers shift it by 12 where they need to.
		int32_t sum = 0;
		for (unsigned col = 0; col < 3; ++col)
			sum = add32(sum, mul32(element(base, row, col), v[col]));
		return sum;
	}

	void vertex(unsigned n, Vec v)
	{
		// X and Y share the first word and Z has the low half of the second, so vertex 2 is read
		// from data registers 4 and 5.
		v[0] = low16(data(2 * n));
		v[1] = high16(data(2 * n));
		v[2] = low16(data(2 * n + 1));
	}
	int32_t colour(unsigned i) { return (data(IopGte_Rgb) >> (8 * i)) & 0xFF; }
	// Lane 0 is IR1, so IR0, the interpolation factor, has its own accessor. mac(i) likewise
	// starts at MAC1.
	int32_t ir(unsigned i) { return dataS(IopGte_Ir0 + 1 + i); }
	int32_t ir0() { return dataS(IopGte_Ir0); }
	int32_t& mac(unsigned i) { return reinterpret_cast<int32_t&>(data(IopGte_Mac0 + 1 + i)); }
	int32_t farColour(unsigned i) { return controlS(IopGte_Fc + i); }

	// FLAG only gathers bits during an operation, so begin must come before the first clamp and
	// finish after the last.
	void begin() { flag() = 0; }
	void finish()
	{
		if (flag() & FlagSummaryMask)
			flag() |= FlagSummary;
	}

	// IR_k := MAC_k clamped to 0-0x7FFF or -0x8000-0x7FFF.
	void irClamp(bool unsignedForm)
	{
		// MAC must already hold the final result, since IR is derived from it and MAC itself stays
		// unclamped.
		for (unsigned i = 0; i < 3; ++i)
			data(IopGte_Ir0 + 1 + i) = uint32_t(clampFlagged(mac(i), unsignedForm ? 0 : -0x8000, 0x7FFF, flagIr(i)));
	}

	uint32_t packColour(const Vec a, bool flagged)
	{
		// The top byte is carried over from the RGB register; only the three colour bytes come
		// from the vector.
		uint32_t packed = data(IopGte_Rgb) & 0xFF000000;
		for (unsigned i = 0; i < 3; ++i)
		{
			const int64_t c = flagged ? clampFlagged(a[i], 0, 255, flagColour(i)) : std::min(std::max(a[i], 0), 255);
			packed |= uint32_t(c) << (8 * i);
		}
		return packed;
	}
	void colourWrite(unsigned n, const Vec a) { data(IopGte_Rgb0 + n) = packColour(a, true); }
	void colourPush(const Vec a)
	{
		// The queue moves down one place and drops its oldest colour. The order matters: each
		// entry is copied before it is overwritten.
		data(IopGte_Rgb0) = data(IopGte_Rgb0 + 1);
		data(IopGte_Rgb0 + 1) = data(IopGte_Rgb0 + 2);
		colourWrite(2, a);
	}
	void pushMacColour()
	{
		// MAC holds a colour with four fraction bits, so 0xFF0 becomes 255, and anything from
		// 0x1000 up is clamped and flagged.
		const Vec a = {mac(0) >> 4, mac(1) >> 4, mac(2) >> 4};
		colourPush(a);
	}

	// t_k = (LLM_k . V) >> 12, clamped to 0-0x7FFF000.
	void lightVector(const Vec v, Vec t)
	{
		for (unsigned k = 0; k < 3; ++k)
			t[k] = int32_t(clampFlagged(dot(IopGte_Llm, k, v) >> 12, 0, LightMax, flagIr(k)));
	}
	// u_k = ((LCM_k . t) >> 12) + BK_k, clamped to 0-0x7FFF000.
	void lightColour(const Vec t, Vec u)
	{
		for (unsigned k = 0; k < 3; ++k)
			u[k] = int32_t(clampFlagged(add32(dot(IopGte_Lcm, k, t) >> 12, controlS(IopGte_Bk + k)), 0, LightMax, flagIr(k)));
	}
	void vertexLight(unsigned n, Vec u)
	{
		Vec v, t;
		vertex(n, v);
		lightVector(v, t);
		lightColour(t, u);
	}

	// The depth-cued colour of vertex n into MAC (NCDS, NCDT).
	void depthCuedVertex(unsigned n)
	{
		Vec u;
		vertexLight(n, u);
		for (unsigned k = 0; k < 3; ++k)
		{
			// With colour 128, light 0x1000, far colour 4080 and IR0 0x800: p = 524288, d =
			// 1044480 - 524288 = 520192, half of d is 260096, and the sum 784384 >> 8 gives MAC
			// 3064. The colour queue then gets 3064 >> 4 = 191, midway between 128 and 255.
			const int64_t p = int32_t(int64_t(colour(k)) * u[k]);
			const int64_t d = clampFlagged((int64_t(farColour(k)) << 8) - p, FarMin, LightMax, flagIr(k));
			mac(k) = int32_t((((d * ir0()) >> 12) + p) >> 8);
		}
	}

	// The plain light colour of vertex n into MAC (NCS, NCT).
	void lightColourVertex(unsigned n)
	{
		Vec u;
		vertexLight(n, u);
		for (unsigned k = 0; k < 3; ++k)
			mac(k) = u[k];
	}

	// The depth-cued colour col + (FC - col) x IR0 of the colour bytes of `rgb`.
	void depthCue(uint32_t rgb, Vec m)
	{
		for (unsigned k = 0; k < 3; ++k)
		{
			const int32_t c16 = int32_t((rgb >> (8 * k)) & 0xFF) << 4;
			// The distance is clamped without a flag. Byte 128 becomes 2048; with far colour 4080
			// and IR0 0x1000 the result is 2048 + 2032 = 4080, the far colour itself.
			m[k] = add32(mul32(clamp16(sub32(farColour(k), c16)), ir0()) >> 12, c16);
		}
	}

	void averageZ(int32_t sum, unsigned factor)
	{
		// The factor carries the division: depths of 1000 each with factor 1365 give 3000 x 1365
		// >> 12 = 999. MAC0 keeps the value before the clamp.
		const int32_t m = mul32(sum, low16(control(factor))) >> 12;
		data(IopGte_Mac0) = uint32_t(m);
		const uint32_t otz = uint32_t(clampFlagged(m, 0, 0xFFFF, FlagOtz));
		data(IopGte_Otz) = (data(IopGte_Otz) & 0xFFFF0000) | otz;
	}

	// Depths are unsigned, while screen coordinates are sign-extended.
	int32_t sz(unsigned n) { return int32_t(data(IopGte_Sz0 + n) & 0xFFFF); }
	int32_t sx(unsigned n) { return low16(data(IopGte_Sxy0 + n)); }
	int32_t sy(unsigned n) { return high16(data(IopGte_Sxy0 + n)); }
} // namespace

uint32_t iopGteReadData(unsigned n)
{
	if (n == IopGte_Orgb)
	{
		// Each component saturates to 0..0x1F: full brightness (0x1000) packs
		// as 0x1F, a negative one as 0.
		uint32_t orgb = 0;
		for (unsigned i = 0; i < 3; ++i)
			orgb |= uint32_t(std::clamp(ir(i) >> 7, 0, 0x1F)) << (5 * i);
		// The packed value is also stored, so reading this register changes the register file.
		data(IopGte_Orgb) = orgb;
	}
	return data(n);
}

void iopGteWriteData(unsigned n, uint32_t value)
{
	switch (n)
	{
		case IopGte_Ir0:
		case IopGte_Ir0 + 1:
		case IopGte_Ir0 + 2:
		case IopGte_Ir0 + 3:
			// IR values are kept sign-extended to 32 bits: writing 0x8000 stores -32768.
			data(n) = uint32_t(low16(value));
			break;
		case IopGte_Sxyp:
			// A write here pushes the screen queue, and the new point is then visible both as its
			// last entry and in this register.
			data(IopGte_Sxy0) = data(IopGte_Sxy0 + 1);
			data(IopGte_Sxy0 + 1) = data(IopGte_Sxy0 + 2);
			data(IopGte_Sxy0 + 2) = value;
			data(IopGte_Sxyp) = value;
			break;
		case IopGte_Sz0:
		case IopGte_Sz0 + 1:
		case IopGte_Sz0 + 2:
		case IopGte_Sz0 + 3:
			data(n) = value & 0xFFFF;
			break;
		case IopGte_Irgb:
			data(n) = value;
			// Five-bit fields expand by a shift of 7: 0x1F becomes 0xF80, which a later ORGB read
			// packs back to 0x1F.
			for (unsigned i = 0; i < 3; ++i)
				data(IopGte_Ir0 + 1 + i) = ((value >> (5 * i)) & 0x1F) << 7;
			break;
		case IopGte_Lzcs:
		{
			data(n) = value;
			// This counts the leading bits equal to the sign bit: 0xF0000000 inverts to 0x0FFFFFFF
			// and gives 4. Zero is handled apart because __builtin_clz is undefined for it.
			const uint32_t x = (value & 0x80000000) ? ~value : value;
			data(IopGte_Lzcr) = x == 0 ? 32 : uint32_t(__builtin_clz(x));
			break;
		}
		default:
			data(n) = value;
			break;
	}
}

void iopGteRTPS()
{
	begin();
	Vec v;
	vertex(0, v);
	for (unsigned k = 0; k < 3; ++k)
		mac(k) = add32(dot(IopGte_Rt, k, v) >> 12, controlS(IopGte_Tr + k));
	// The projection below uses these clamped IR values, but the depth comes from the unclamped
	// MAC3.
	irClamp(false);

	for (unsigned n = 0; n < 3; ++n)
		data(IopGte_Sz0 + n) = data(IopGte_Sz0 + n + 1);
	const uint32_t sz3 = uint32_t(clampFlagged(mac(2), 0, 0xFFFF, FlagOtz));
	data(IopGte_Sz0 + 3) = sz3;
	data(IopGte_Sxy0) = data(IopGte_Sxy0 + 1);
	data(IopGte_Sxy0 + 1) = data(IopGte_Sxy0 + 2);

	uint32_t q = 0x20000;
	const uint32_t h = control(IopGte_H) & 0xFFFF;
	// Testing zero first guards the division. The ratio has 16 fraction bits: H 512 over depth
	// 1024 gives 0x8000, or one half. Ratios above 0x20000 are flagged and leave q at that limit.
	if (sz3 == 0 || (h << 16) / sz3 > 0x20000)
		flag() |= FlagDivide;
	else
		q = (h << 16) / sz3;

	// The projected point in 64 bits: flagged when the sum leaves the 32-bit range.
	auto project = [&](int32_t irValue, unsigned offset, uint32_t overflowBit, uint32_t clampBit) {
		const int64_t p = int64_t(irValue) * q + controlS(offset);
		if (p < INT32_MIN || p > INT32_MAX)
			flag() |= overflowBit;
		return uint32_t(clampFlagged(p >> 16, -0x400, 0x3FF, clampBit));
	};
	const uint32_t sx2 = project(ir(0), IopGte_Ofx, FlagSxOverflow, FlagSx2);
	const uint32_t sy2 = project(ir(1), IopGte_Ofy, FlagSyOverflow, FlagSy2);
	// The mask keeps the sign bits of a negative X out of the Y half.
	data(IopGte_Sxy0 + 2) = (sx2 & 0xFFFF) | (sy2 << 16);
	data(IopGte_Sxyp) = data(IopGte_Sxy0 + 2);

	const int64_t depth = int64_t(low16(control(IopGte_Dqa))) * q + controlS(IopGte_Dqb);
	// MAC0 takes the low 32 bits, while IR0 is clamped from the full 64-bit sum.
	data(IopGte_Mac0) = uint32_t(depth);
	data(IopGte_Ir0) = uint32_t(clampFlagged(depth >> 12, 0, 0xFFFF, FlagIr0));
	finish();
}

void iopGteNCLIP()
{
	begin();
	// The result is twice the signed area of the screen triangle. Points (0,0), (10,0) and (0,10)
	// give 100, the reverse order gives -100, and points in a line give 0. Nothing here raises a
	// flag, so finish isn't needed.
	int32_t m = mul32(sub32(sy(0), sy(1)), sx(2));
	m = add32(m, mul32(sub32(sy(1), sy(2)), sx(0)));
	m = add32(m, mul32(sub32(sy(2), sy(0)), sx(1)));
	data(IopGte_Mac0) = uint32_t(m);
}

void iopGteOP()
{
	begin();
	const int32_t d[3] = {element(IopGte_Rt, 0, 0), element(IopGte_Rt, 1, 1), element(IopGte_Rt, 2, 2)};
	const unsigned shift = fieldSf() ? 12 : 0;
	for (unsigned k = 0; k < 3; ++k)
	{
		const unsigned a = (k + 1) % 3, b = (k + 2) % 3;
		// A cross product of the rotation matrix's diagonal with IR; lane 0 is d[1] x IR3 - d[2] x
		// IR2. IR is rewritten only after the loop, since later lanes still read it.
		mac(k) = sub32(mul32(d[a], ir(b)), mul32(d[b], ir(a))) >> shift;
	}
	irClamp(false);
	finish();
}

void iopGteDPCS()
{
	begin();
	Vec m;
	depthCue(data(IopGte_Rgb), m);
	for (unsigned k = 0; k < 3; ++k)
		mac(k) = m[k];
	irClamp(false);
	pushMacColour();
	finish();
}

void iopGteINTPL()
{
	begin();
	// The same blend as depthCue, but starting from IR rather than from colour bytes.
	for (unsigned k = 0; k < 3; ++k)
		mac(k) = add32(mul32(clamp16(sub32(farColour(k), ir(k))), ir0()) >> 12, ir(k));
	irClamp(false);
	pushMacColour();
	finish();
}

void iopGteMVMVA()
{
	begin();
	Vec v;
	if (fieldV() == 3)
		for (unsigned k = 0; k < 3; ++k)
			v[k] = low16(uint32_t(ir(k)));
	else
		vertex(fieldV(), v);

	static const unsigned matrixBase[3] = {IopGte_Rt, IopGte_Llm, IopGte_Lcm};
	static const unsigned translationBase[3] = {IopGte_Tr, IopGte_Bk, IopGte_Fc};
	for (unsigned k = 0; k < 3; ++k)
	{
		// Matrix choice 3 gives a zero product, which leaves just the translation; translation
		// choice 3 adds nothing. The product has already wrapped to 32 bits, so the range test
		// below can only catch overflow from the addition.
		int64_t p = fieldMx() == 3 ? 0 : dot(matrixBase[fieldMx()], k, v);
		if (fieldSf())
			p >>= 12;
		if (fieldCv() != 3)
			p += controlS(translationBase[fieldCv()] + k);
		if (p < INT32_MIN)
			flag() |= flagMacNegative(k);
		else if (p > INT32_MAX)
			flag() |= flagMacPositive(k);
		mac(k) = int32_t(p);
	}
	irClamp(fieldLm());
	finish();
}

void iopGteNCDS()
{
	begin();
	depthCuedVertex(0);
	pushMacColour();
	irClamp(true);
	finish();
}

void iopGteNCDT()
{
	begin();
	for (unsigned n = 0; n < 3; ++n)
	{
		depthCuedVertex(n);
		const Vec a = {mac(0) >> 4, mac(1) >> 4, mac(2) >> 4};
		colourWrite(n, a);
		// Clamping inside the loop is harmless to the next vertex, which needs IR0 but not
		// IR1-IR3. Those and MAC end up holding the third vertex, while flags gather over all
		// three.
		irClamp(true);
	}
	finish();
}

void iopGteNCS()
{
	begin();
	lightColourVertex(0);
	pushMacColour();
	irClamp(true);
	finish();
}

void iopGteNCT()
{
	begin();
	for (unsigned n = 0; n < 3; ++n)
	{
		lightColourVertex(n);
		const Vec a = {mac(0) >> 4, mac(1) >> 4, mac(2) >> 4};
		// The three results go straight to their own queue slots, so no push is needed.
		colourWrite(n, a);
		irClamp(true);
	}
	finish();
}

void iopGteNCCS()
{
	begin();
	Vec u;
	vertexLight(0, u);
	// A light of 0x1000 leaves the colour as it was: 128 x 0x1000 >> 8 = 2048, and the push shifts
	// that back to 128.
	for (unsigned k = 0; k < 3; ++k)
		mac(k) = int32_t((int64_t(colour(k)) * u[k]) >> 8);
	pushMacColour();
	irClamp(true);
	finish();
}

void iopGteCC()
{
	begin();
	// The light vector is whatever IR1-IR3 hold on entry, so this continues from an earlier
	// lighting step instead of reading a vertex.
	const Vec irv = {ir(0), ir(1), ir(2)};
	Vec pushed;
	for (unsigned k = 0; k < 3; ++k)
	{
		const int32_t u = add32(dot(IopGte_Lcm, k, irv) >> 12, controlS(IopGte_Bk + k));
		const int32_t e = mul32(colour(k), u);
		mac(k) = e >> 8;
		pushed[k] = e >> 12;
	}
	irClamp(true);
	colourPush(pushed);
	finish();
}

void iopGteCDP()
{
	begin();
	const Vec irv = {ir(0), ir(1), ir(2)};
	for (unsigned k = 0; k < 3; ++k)
	{
		const int32_t u = add32(dot(IopGte_Lcm, k, irv), controlS(IopGte_Bk + k));
		const int64_t e = int64_t(colour(k)) * u;
		// The distance to the far colour is limited to 16 bits, and flagged, before IR0 scales it.
		const int64_t c = clampFlagged(farColour(k) - e, -0x8000, 0x7FFF, flagIr(k));
		mac(k) = int32_t(e + int64_t(ir0()) * c);
	}
	irClamp(true);
	pushMacColour();
	finish();
}

void iopGteSQR()
{
	begin();
	const unsigned shift = fieldSf() ? 12 : 0;
	// 0x1000 squared and shifted by 12 is 0x1000 again. Squares can't be negative, so the unsigned
	// clamp only cuts at the top.
	for (unsigned k = 0; k < 3; ++k)
		mac(k) = mul32(ir(k), ir(k)) >> shift;
	irClamp(true);
	finish();
}

void iopGteDCPL()
{
	begin();
	Vec pushed;
	for (unsigned k = 0; k < 3; ++k)
	{
		const int32_t lit = mul32(colour(k), ir(k));
		const int32_t s = add32(mul32(clamp16(sub32(farColour(k), lit >> 12)), ir0()), lit);
		mac(k) = s >> 8;
		// The pushed colour equals MAC >> 4, as in the other colour operations.
		pushed[k] = s >> 12;
	}
	irClamp(false);
	colourPush(pushed);
	finish();
}

void iopGteDPCT()
{
	begin();
	Vec m[3];
	// All three blends are computed before the queue is written. Only the third sets colour flags
	// and reaches MAC and IR; the first two are packed with an unflagged clamp.
	for (unsigned n = 0; n < 3; ++n)
		depthCue(data(IopGte_Rgb0 + n), m[n]);
	for (unsigned n = 0; n < 2; ++n)
	{
		const Vec a = {m[n][0] >> 4, m[n][1] >> 4, m[n][2] >> 4};
		data(IopGte_Rgb0 + n) = packColour(a, false);
	}
	for (unsigned k = 0; k < 3; ++k)
		mac(k) = m[2][k];
	irClamp(false);
	const Vec a = {mac(0) >> 4, mac(1) >> 4, mac(2) >> 4};
	colourWrite(2, a);
	finish();
}

void iopGteAVSZ3()
{
	begin();
	// The three-point form skips SZ0, the oldest depth in the queue.
	averageZ(sz(1) + sz(2) + sz(3), IopGte_Zsf3);
	finish();
}

void iopGteAVSZ4()
{
	begin();
	averageZ(sz(0) + sz(1) + sz(2) + sz(3), IopGte_Zsf4);
	finish();
}
