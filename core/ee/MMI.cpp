// Parallel (MMI) lane operations of the R5900: lane-wise arithmetic,
// compares, shifts, logic, the rearrangements, pixel packing, PLZCW and
// QFSRV. The multiplies, divides and HI/LO moves are in MMIMultiply.cpp.
//
// Every routine copies its sources before writing, so rd may equal rs or rt,
// and writes nothing when rd is register 0.

#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <type_traits>

using namespace EeField;

namespace
{
	// Lanes of a register by element type.
	template <typename T>
	T* lanes(EeReg128& r);
	template <>
	uint8_t* lanes(EeReg128& r) { return r.UC; }
	template <>
	int8_t* lanes(EeReg128& r) { return r.SC; }
	template <>
	uint16_t* lanes(EeReg128& r) { return r.US; }
	template <>
	int16_t* lanes(EeReg128& r) { return r.SS; }
	template <>
	uint32_t* lanes(EeReg128& r) { return r.UL; }
	template <>
	int32_t* lanes(EeReg128& r) { return r.SL; }
	template <>
	uint64_t* lanes(EeReg128& r) { return r.UD; }

	template <typename T>
	constexpr size_t laneCount = 16 / sizeof(T);

	void writeRd(const EeReg128& value)
	{
		if (Rd() != 0)
			cpuRegs.GPR[Rd()] = value;
	}

	// rd lane = op(rs lane, rt lane) for every lane of type T.
	template <typename T, typename Op>
	void binaryLanes(Op op)
	{
		EeReg128 s = RsReg(), t = RtReg(), d;
		for (size_t i = 0; i < laneCount<T>; ++i)
			lanes<T>(d)[i] = T(op(lanes<T>(s)[i], lanes<T>(t)[i]));
		writeRd(d);
	}

	// rd lane = op(rt lane) for every lane of type T.
	template <typename T, typename Op>
	void unaryLanes(Op op)
	{
		EeReg128 t = RtReg(), d;
		for (size_t i = 0; i < laneCount<T>; ++i)
			lanes<T>(d)[i] = T(op(lanes<T>(t)[i]));
		writeRd(d);
	}

	template <typename T>
	T allOnesIf(bool condition) { return condition ? T(~T(0)) : T(0); }

	// The exact result clamped to the signed range of T.
	template <typename T>
	T saturateSigned(int64_t exact)
	{
		const int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
		return T(std::clamp(exact, lo, hi));
	}

	template <typename S>
	void addSaturated()
	{
		binaryLanes<S>([](S a, S b) { return saturateSigned<S>(int64_t(a) + b); });
	}
	template <typename S>
	void subSaturated()
	{
		binaryLanes<S>([](S a, S b) { return saturateSigned<S>(int64_t(a) - b); });
	}

	template <typename U>
	void addUnsignedSaturated()
	{
		binaryLanes<U>([](U a, U b) {
			const uint64_t sum = uint64_t(a) + b;
			return sum > std::numeric_limits<U>::max() ? std::numeric_limits<U>::max() : U(sum);
		});
	}
	template <typename U>
	void subUnsignedSaturated()
	{
		binaryLanes<U>([](U a, U b) { return a > b ? U(a - b) : U(0); });
	}

	template <typename U>
	void addWrapping()
	{
		binaryLanes<U>([](U a, U b) { return U(a + b); });
	}
	template <typename U>
	void subWrapping()
	{
		binaryLanes<U>([](U a, U b) { return U(a - b); });
	}

	template <typename S>
	void absSaturated()
	{
		unaryLanes<S>([](S a) { return saturateSigned<S>(a < 0 ? -int64_t(a) : int64_t(a)); });
	}

	// Shift kinds of the immediate and variable shifts.
	enum class Shift
	{
		Left,
		RightLogical,
		RightArithmetic,
	};

	template <typename U>
	U shiftLane(Shift kind, U value, unsigned amount)
	{
		using S = std::make_signed_t<U>;
		switch (kind)
		{
			case Shift::Left: return U(value << amount);
			case Shift::RightLogical: return U(value >> amount);
			case Shift::RightArithmetic: return U(S(value) >> amount);
		}
		return value;
	}

	template <typename U>
	void shiftImmediate(Shift kind, unsigned amount)
	{
		unaryLanes<U>([=](U v) { return shiftLane<U>(kind, v, amount); });
	}

	// Words 0 and 2 of rt shifted by words 0 and 2 of rs, sign-extended into
	// the doublewords (also after a logical shift).
	void shiftVariable(Shift kind)
	{
		const EeReg128 s = RsReg(), t = RtReg();
		EeReg128 d;
		for (unsigned i = 0; i < 2; ++i)
			d.UD[i] = Sext32(shiftLane<uint32_t>(kind, t.UL[2 * i], s.UL[2 * i] & 31));
		writeRd(d);
	}

	// One destination lane of a rearrangement: which source, which lane.
	enum Source : uint8_t
	{
		Rs_,
		Rt_,
	};
	struct LaneSel
	{
		Source src;
		uint8_t lane;
	};

	template <typename T, size_t N>
	void rearrange(const std::array<LaneSel, N>& sel)
	{
		static_assert(N == laneCount<T>, "one selector per destination lane");
		EeReg128 s = RsReg(), t = RtReg(), d;
		for (size_t i = 0; i < N; ++i)
			lanes<T>(d)[i] = lanes<T>(sel[i].src == Rs_ ? s : t)[sel[i].lane];
		writeRd(d);
	}

	// rt lane first, then rs lane, from lane `first` upwards (PEXTL*, PEXTU*).
	template <size_t N>
	constexpr std::array<LaneSel, N> interleave(uint8_t first)
	{
		std::array<LaneSel, N> sel{};
		for (size_t i = 0; i < N / 2; ++i)
		{
			sel[2 * i] = {Rt_, uint8_t(first + i)};
			sel[2 * i + 1] = {Rs_, uint8_t(first + i)};
		}
		return sel;
	}

	// The even lanes of rt, then the even lanes of rs (PPAC*).
	template <size_t N>
	constexpr std::array<LaneSel, N> packEven()
	{
		std::array<LaneSel, N> sel{};
		for (size_t i = 0; i < N / 2; ++i)
		{
			sel[i] = {Rt_, uint8_t(2 * i)};
			sel[N / 2 + i] = {Rs_, uint8_t(2 * i)};
		}
		return sel;
	}

	// Lanes of rt only, listed by the source lane of each destination lane.
	template <size_t N>
	constexpr std::array<LaneSel, N> fromRt(const uint8_t (&order)[N])
	{
		std::array<LaneSel, N> sel{};
		for (size_t i = 0; i < N; ++i)
			sel[i] = {Rt_, order[i]};
		return sel;
	}

	template <typename T>
	void interleaveLow() { rearrange<T>(interleave<laneCount<T>>(0)); }
	template <typename T>
	void interleaveHigh() { rearrange<T>(interleave<laneCount<T>>(laneCount<T> / 2)); }
	template <typename T>
	void pack() { rearrange<T>(packEven<laneCount<T>>()); }

	// Leading bits equal to bit 31, not counting bit 31 itself.
	uint32_t leadingSignBitsMinusOne(uint32_t v)
	{
		if (v & 0x80000000u)
			v = ~v;
		return v == 0 ? 31 : uint32_t(__builtin_clz(v)) - 1;
	}
} // namespace

namespace EeInterp
{
	// Wrapping and saturating add and subtract.
	void PADDW() { addWrapping<uint32_t>(); }
	void PSUBW() { subWrapping<uint32_t>(); }
	void PADDH() { addWrapping<uint16_t>(); }
	void PSUBH() { subWrapping<uint16_t>(); }
	void PADDB() { addWrapping<uint8_t>(); }
	void PSUBB() { subWrapping<uint8_t>(); }
	void PADDSW() { addSaturated<int32_t>(); }
	void PSUBSW() { subSaturated<int32_t>(); }
	void PADDSH() { addSaturated<int16_t>(); }
	void PSUBSH() { subSaturated<int16_t>(); }
	void PADDSB() { addSaturated<int8_t>(); }
	void PSUBSB() { subSaturated<int8_t>(); }
	void PADDUW() { addUnsignedSaturated<uint32_t>(); }
	void PSUBUW() { subUnsignedSaturated<uint32_t>(); }
	void PADDUH() { addUnsignedSaturated<uint16_t>(); }
	void PSUBUH() { subUnsignedSaturated<uint16_t>(); }
	void PADDUB() { addUnsignedSaturated<uint8_t>(); }
	void PSUBUB() { subUnsignedSaturated<uint8_t>(); }

	void PADSBH()
	{
		EeReg128 s = RsReg(), t = RtReg(), d;
		for (unsigned i = 0; i < 8; ++i)
			d.US[i] = uint16_t(i < 4 ? s.US[i] - t.US[i] : s.US[i] + t.US[i]);
		writeRd(d);
	}

	// Compares, minimum, maximum, absolute value.
	void PCGTW()
	{
		binaryLanes<int32_t>([](int32_t a, int32_t b) { return allOnesIf<int32_t>(a > b); });
	}
	void PCGTH()
	{
		binaryLanes<int16_t>([](int16_t a, int16_t b) { return allOnesIf<int16_t>(a > b); });
	}
	void PCGTB()
	{
		binaryLanes<int8_t>([](int8_t a, int8_t b) { return allOnesIf<int8_t>(a > b); });
	}
	void PCEQW()
	{
		binaryLanes<uint32_t>([](uint32_t a, uint32_t b) { return allOnesIf<uint32_t>(a == b); });
	}
	void PCEQH()
	{
		binaryLanes<uint16_t>([](uint16_t a, uint16_t b) { return allOnesIf<uint16_t>(a == b); });
	}
	void PCEQB()
	{
		binaryLanes<uint8_t>([](uint8_t a, uint8_t b) { return allOnesIf<uint8_t>(a == b); });
	}
	void PMAXW()
	{
		binaryLanes<int32_t>([](int32_t a, int32_t b) { return std::max(a, b); });
	}
	void PMAXH()
	{
		binaryLanes<int16_t>([](int16_t a, int16_t b) { return std::max(a, b); });
	}
	void PMINW()
	{
		binaryLanes<int32_t>([](int32_t a, int32_t b) { return std::min(a, b); });
	}
	void PMINH()
	{
		binaryLanes<int16_t>([](int16_t a, int16_t b) { return std::min(a, b); });
	}
	void PABSW() { absSaturated<int32_t>(); }
	void PABSH() { absSaturated<int16_t>(); }

	// Shifts.
	void PSLLH() { shiftImmediate<uint16_t>(Shift::Left, Sa() & 15); }
	void PSRLH() { shiftImmediate<uint16_t>(Shift::RightLogical, Sa() & 15); }
	void PSRAH() { shiftImmediate<uint16_t>(Shift::RightArithmetic, Sa() & 15); }
	void PSLLW() { shiftImmediate<uint32_t>(Shift::Left, Sa()); }
	void PSRLW() { shiftImmediate<uint32_t>(Shift::RightLogical, Sa()); }
	void PSRAW() { shiftImmediate<uint32_t>(Shift::RightArithmetic, Sa()); }
	void PSLLVW() { shiftVariable(Shift::Left); }
	void PSRLVW() { shiftVariable(Shift::RightLogical); }
	void PSRAVW() { shiftVariable(Shift::RightArithmetic); }

	// Logic over all 128 bits.
	void PAND()
	{
		binaryLanes<uint64_t>([](uint64_t a, uint64_t b) { return a & b; });
	}
	void POR()
	{
		binaryLanes<uint64_t>([](uint64_t a, uint64_t b) { return a | b; });
	}
	void PXOR()
	{
		binaryLanes<uint64_t>([](uint64_t a, uint64_t b) { return a ^ b; });
	}
	void PNOR()
	{
		binaryLanes<uint64_t>([](uint64_t a, uint64_t b) { return ~(a | b); });
	}

	// Rearrangements.
	void PEXTLW() { interleaveLow<uint32_t>(); }
	void PEXTUW() { interleaveHigh<uint32_t>(); }
	void PEXTLH() { interleaveLow<uint16_t>(); }
	void PEXTUH() { interleaveHigh<uint16_t>(); }
	void PEXTLB() { interleaveLow<uint8_t>(); }
	void PEXTUB() { interleaveHigh<uint8_t>(); }
	void PPACW() { pack<uint32_t>(); }
	void PPACH() { pack<uint16_t>(); }
	void PPACB() { pack<uint8_t>(); }

	void PINTH()
	{
		rearrange<uint16_t>(std::array<LaneSel, 8>{
			{{Rt_, 0}, {Rs_, 4}, {Rt_, 1}, {Rs_, 5}, {Rt_, 2}, {Rs_, 6}, {Rt_, 3}, {Rs_, 7}}});
	}
	void PINTEH()
	{
		rearrange<uint16_t>(std::array<LaneSel, 8>{
			{{Rt_, 0}, {Rs_, 0}, {Rt_, 2}, {Rs_, 2}, {Rt_, 4}, {Rs_, 4}, {Rt_, 6}, {Rs_, 6}}});
	}
	void PCPYLD() { rearrange<uint64_t>(std::array<LaneSel, 2>{{{Rt_, 0}, {Rs_, 0}}}); }
	void PCPYUD() { rearrange<uint64_t>(std::array<LaneSel, 2>{{{Rs_, 1}, {Rt_, 1}}}); }
	void PCPYH() { rearrange<uint16_t>(fromRt({0, 0, 0, 0, 4, 4, 4, 4})); }
	void PEXCH() { rearrange<uint16_t>(fromRt({0, 2, 1, 3, 4, 6, 5, 7})); }
	void PEXCW() { rearrange<uint32_t>(fromRt({0, 2, 1, 3})); }
	void PEXEH() { rearrange<uint16_t>(fromRt({2, 1, 0, 3, 6, 5, 4, 7})); }
	void PEXEW() { rearrange<uint32_t>(fromRt({2, 1, 0, 3})); }
	void PREVH() { rearrange<uint16_t>(fromRt({3, 2, 1, 0, 7, 6, 5, 4})); }
	void PROT3W() { rearrange<uint32_t>(fromRt({1, 2, 0, 3})); }

	// 32-bit colour to 1:5:5:5 and back, per word of rt.
	void PPAC5()
	{
		unaryLanes<uint32_t>([](uint32_t v) {
			return ((v >> 3) & 0x1F) | (((v >> 11) & 0x1F) << 5) | (((v >> 19) & 0x1F) << 10) | ((v >> 31) << 15);
		});
	}
	void PEXT5()
	{
		unaryLanes<uint32_t>([](uint32_t v) {
			return ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19) | (((v >> 15) & 1) << 31);
		});
	}

	void PLZCW()
	{
		const EeReg128 s = RsReg();
		if (Rd() == 0)
			return;
		EeReg128& d = cpuRegs.GPR[Rd()];
		d.UL[0] = leadingSignBitsMinusOne(s.UL[0]);
		d.UL[1] = leadingSignBitsMinusOne(s.UL[1]);
	}

	// rs:rt shifted right by sa bytes.
	void QFSRV()
	{
		const EeReg128 s = RsReg(), t = RtReg();
		uint8_t both[32];
		for (unsigned i = 0; i < 16; ++i)
		{
			both[i] = t.UC[i];
			both[16 + i] = s.UC[i];
		}
		// sa holds 0-15; a savestate could hold more, keep the index in range.
		const unsigned shift = cpuRegs.sa & 15;
		EeReg128 d;
		for (unsigned i = 0; i < 16; ++i)
			d.UC[i] = both[shift + i];
		writeRd(d);
	}
} // namespace EeInterp
