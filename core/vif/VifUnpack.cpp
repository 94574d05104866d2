// UNPACK element functions, generated from one template per kind of element,
// the mask set-up and the interpreter loops.

#include "vif/VifUnpack.h"

#include "vif/VifHw.h"
#include "vif/newVif_UnpackSSE.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

// Bytes the source advances per element, indexed by the low four format bits. V3 advances 12, 6 or
// 3 although its decoder reads four components. Formats 3, 7 and 11 have no element, hence 0.
const uint8_t vifUnpackElementSize[16] = {4, 2, 1, 0, 8, 4, 2, 0, 12, 6, 3, 0, 16, 8, 4, 2};

// Indexed by VIF, then write cycle * 4 + field. For a given entry at most one of the three arrays
// is nonzero, so masked data, old memory and fill can be merged with AND and OR.
alignas(16) uint32_t vifMaskKeepData[2][16];
alignas(16) uint32_t vifMaskKeepOld[2][16];
alignas(16) uint32_t vifMaskFill[2][16];

VifState& vifUnpackState(unsigned vif)
{
	return vifStateOf(vif);
}

VifRegisters& vifUnpackRegs(unsigned vif)
{
	return vifRegsOf(vif);
}

namespace
{
	enum ElementKind
	{
		KindS,   // one component in all four fields
		KindV2,  // x, y, x, y
		KindV4,  // four components (V3 reads the next element's first as W)
		KindV45, // one 16-bit 5:5:5:1 colour
	};

	// Widens one component to 32 bits. Signed 0x80 becomes 0xFFFFFF80, unsigned stays 0x80. The
	// memcpy calls allow a source at any byte alignment.
	template <int bytes, bool usn>
	inline uint32_t vifComponent(const uint8_t* p)
	{
		if constexpr (bytes == 4)
		{
			uint32_t v;
			std::memcpy(&v, p, 4);
			return v;
		}
		else if constexpr (bytes == 2)
		{
			uint16_t v;
			std::memcpy(&v, p, 2);
			return usn ? uint32_t(v) : uint32_t(int32_t(int16_t(v)));
		}
		else
		{
			const uint8_t v = *p;
			return usn ? uint32_t(v) : uint32_t(int32_t(int8_t(v)));
		}
	}

	template <int kind, int bytes, bool usn>
	inline void vifDecode(const uint8_t* src, uint32_t v[4])
	{
		if constexpr (kind == KindS)
		{
			v[0] = v[1] = v[2] = v[3] = vifComponent<bytes, usn>(src);
		}
		else if constexpr (kind == KindV2)
		{
			v[0] = v[2] = vifComponent<bytes, usn>(src);
			v[1] = v[3] = vifComponent<bytes, usn>(src + bytes);
		}
		else if constexpr (kind == KindV4)
		{
			for (int f = 0; f < 4; ++f)
				v[f] = vifComponent<bytes, usn>(src + f * bytes);
		}
		else
		{
			uint16_t a;
			std::memcpy(&a, src, 2);
			// Each 5-bit colour moves to the top of an 8-bit value, so 31 gives 248, and the
			// single top bit gives 0 or 128.
			v[0] = (a & 0x1F) << 3;
			v[1] = ((a >> 5) & 0x1F) << 3;
			v[2] = ((a >> 10) & 0x1F) << 3;
			v[3] = ((a >> 15) & 1) << 7;
		}
	}

	// MODE 0 writes the data, 1 adds the row, 2 accumulates into the row,
	// 3 writes the data and keeps it in the row (where a later vector's
	// field that the mask sends to the row finds it).
	template <unsigned vif, int mode, bool usn, bool masked, int kind, int bytes>
	void vifUnpackElement(uint32_t* dest, const uint8_t* src)
	{
		uint32_t v[4];
		vifDecode<kind, bytes, usn>(src, v);
		VifState& state = vifUnpackState(vif);
		const uint32_t mask = masked ? vifUnpackRegs(vif).mask : 0;
		// The mask has four rows, so the fourth and later write cycles all share row 3 and
		// column[3].
		const unsigned c = std::min<uint32_t>(state.writeCycle, 3);
		for (unsigned f = 0; f < 4; ++f)
		{
			// Two bits per field, eight per row: cycle 1, field 2 reads bits 12-13.
			const unsigned sel = masked ? (mask >> (8 * c + 2 * f)) & 3 : 0;
			switch (sel)
			{
				case 0:
					if constexpr (mode == 0)
						dest[f] = v[f];
					else if constexpr (mode == 1)
						dest[f] = v[f] + state.row[f];
					else if constexpr (mode == 2)
						dest[f] = state.row[f] += v[f];
					else
						dest[f] = state.row[f] = v[f];
					break;
				case 1:
					dest[f] = state.row[f];
					break;
				case 2:
					dest[f] = state.column[c];
					break;
				default: // protected
					break;
			}
		}
	}

	template <unsigned vif, int mode, bool usn, bool m>
	constexpr VifUnpackElementFn vifElementFor(unsigned format)
	{
		// Entries that behave alike share one function: usn is moot for
		// 32-bit components, V3 and V4 decode alike, V4-5 ignores MODE and usn.
		switch (format)
		{
			case 0: return &vifUnpackElement<vif, mode, false, m, KindS, 4>;
			case 1: return &vifUnpackElement<vif, mode, usn, m, KindS, 2>;
			case 2: return &vifUnpackElement<vif, mode, usn, m, KindS, 1>;
			case 4: return &vifUnpackElement<vif, mode, false, m, KindV2, 4>;
			case 5: return &vifUnpackElement<vif, mode, usn, m, KindV2, 2>;
			case 6: return &vifUnpackElement<vif, mode, usn, m, KindV2, 1>;
			case 8:
			case 12: return &vifUnpackElement<vif, mode, false, m, KindV4, 4>;
			case 9:
			case 13: return &vifUnpackElement<vif, mode, usn, m, KindV4, 2>;
			case 10:
			case 14: return &vifUnpackElement<vif, mode, usn, m, KindV4, 1>;
			case 15: return &vifUnpackElement<vif, 0, false, m, KindV45, 2>;
			// Formats 3, 7 and 11 yield null, which vifUnpackLoop tests before it writes anything.
			default: return nullptr;
		}
	}

	template <unsigned i>
	constexpr VifUnpackElementFn vifElementEntry()
	{
		// Within one VIF the index is mode * 64 + usn * 32 + masked * 16 + format. For r = 165
		// that gives mode 2, unsigned, unmasked, format 5 (V2 with 16-bit components).
		constexpr unsigned r = i % VifUnpackElementsPerVif;
		return vifElementFor<i / VifUnpackElementsPerVif, r / 64, (r / 32) % 2 != 0, (r / 16) % 2 != 0>(r % 16);
	}

	template <unsigned... Is>
	constexpr auto vifMakeElementTable(std::integer_sequence<unsigned, Is...>)
	{
		return std::array<VifUnpackElementFn, sizeof...(Is)>{vifElementEntry<Is>()...};
	}
} // namespace

// Built at compile time. vifUnpackLoop finds its entry through vifUnpackElementIndex, so that
// function and vifElementEntry must agree on the layout.
const std::array<VifUnpackElementFn, 2 * VifUnpackElementsPerVif> vifUnpackElementTable =
	vifMakeElementTable(std::make_integer_sequence<unsigned, 2 * VifUnpackElementsPerVif>{});

void vifUnpackSetupMasks(unsigned vif, const VifState& state, const VifRegisters& regs)
{
	vif &= 1;
	for (unsigned i = 0; i < 16; ++i)
	{
		const unsigned sel = (regs.mask >> (2 * i)) & 3;
		vifMaskKeepData[vif][i] = sel == 0 ? 0xFFFFFFFFu : 0;
		vifMaskKeepOld[vif][i] = sel == 3 ? 0xFFFFFFFFu : 0;
		// The fill is a snapshot of row and column, so a later change to either needs another
		// call. Entry 6 is cycle 1, field 2: it takes row[2] or column[1].
		vifMaskFill[vif][i] = sel == 1 ? state.row[i & 3] : sel == 2 ? state.column[i >> 2]
																	 : 0;
	}
}

namespace
{
	// Unpacks whose elements would be read past the readable data get a
	// zero-padded copy of what is left.
	struct VifElementReader
	{
		const uint8_t* source;
		uint32_t sourceBytes;
		alignas(16) uint8_t padded[16];

		const uint8_t* at(uint32_t pos)
		{
			// Testing pos first keeps the unsigned subtraction from wrapping. A full 16 bytes are
			// demanded whatever the element size: with 20 source bytes, pos 4 reads in place,
			// while pos 8 gets the last 12 bytes and 4 zeros.
			if (pos <= sourceBytes && sourceBytes - pos >= sizeof(padded))
				return source + pos;
			std::memset(padded, 0, sizeof(padded));
			if (pos < sourceBytes)
				std::memcpy(padded, source + pos, sourceBytes - pos);
			// This buffer is overwritten by the next padded read, so the pointer must be used
			// before at() is called again.
			return padded;
		}
	};

	template <unsigned vif, bool filling, bool modeNonZero>
	void vifUnpackLoop(const uint8_t* source, uint32_t sourceBytes)
	{
		VifState& state = vifUnpackState(vif);
		VifRegisters& regs = vifUnpackRegs(vif);
		uint8_t* const mem = vifVuDataMemory(vif);
		// Wraps the address within 16 KB for VIF1 or 4 KB for VIF0 and clears the low four bits,
		// so each write lands on a whole quadword.
		const uint32_t addrMask = vif ? 0x3FF0 : 0xFF0;
		const uint32_t cl = regs.cycle.cl;
		const uint32_t wl = regs.cycle.wl;
		const uint32_t format = state.command & 0x1F;
		const uint32_t size = vifUnpackElementSize[format & 0x0F];
		const bool usn = state.unsignedFlag != 0;
		const unsigned mode = modeNonZero ? regs.mode & 3 : 0;
		const VifUnpackElementFn fn = vifUnpackElementTable[vifUnpackElementIndex(vif, mode, usn, format)];
		// Leaves num, the address and the write cycle untouched.
		if (!fn || !mem)
			return;
		// Needed only for MODE 0, as the other modes read the mask in vifUnpackElement. Once per
		// call is enough, because MODE 0 never changes the row.
		if (!modeNonZero && (format & 0x10))
			vifUnpackSetupMasks(vif, state, regs);

		// MODE 0 takes the generated routine of each quadword's cycle row when there is one.
		const VifUnpackSseFn* const sse =
			modeNonZero || !vifUnpackSseTable[vif][format * 4] ? nullptr : &vifUnpackSseTable[vif][(usn ? 128 : 0) + format * 4];

		VifElementReader reader{source, sourceBytes, {}};
		uint32_t pos = 0;
		while (regs.num > 0)
		{
			uint32_t* const dest = reinterpret_cast<uint32_t*>(mem + (state.dataAddress & addrMask));
			// Each format has four consecutive routines, one per mask row. The unsigned set starts
			// 128 entries on, after 32 formats * 4.
			if (sse)
				sse[std::min<uint32_t>(state.writeCycle, 3)](dest, reader.at(pos));
			else
				fn(dest, reader.at(pos));
			state.writeCycle += 1;
			state.dataAddress += 16;
			// num counts quadwords written, not elements read, so filled quadwords use it up too.
			regs.num -= 1;
			if constexpr (!filling)
			{
				pos += size;
				if (state.writeCycle >= wl)
				{
					// Skipping write: with cl 4 and wl 1, every quadword written is followed by a
					// gap of three, 48 bytes.
					state.dataAddress += (cl - wl) * 16;
					state.writeCycle = 0;
				}
			}
			else
			{
				// Filling write: with cl 2 and wl 4, the first two writes advance the source. The
				// third and fourth both read the element after those, and the next cycle starts
				// with that same element.
				if (state.writeCycle <= cl)
					pos += size;
				else if (state.writeCycle == wl)
					state.writeCycle = 0;
			}
		}
	}
} // namespace

// Index is vif * 4 + (MODE nonzero) * 2 + filling, so entry 6 is VIF1 with a nonzero MODE and
// skipping writes.
const VifUnpackLoopFn vifUnpackLoopTable[8] = {
	vifUnpackLoop<0, false, false>,
	vifUnpackLoop<0, true, false>,
	vifUnpackLoop<0, false, true>,
	vifUnpackLoop<0, true, true>,
	vifUnpackLoop<1, false, false>,
	vifUnpackLoop<1, true, false>,
	vifUnpackLoop<1, false, true>,
	vifUnpackLoop<1, true, true>,
};
