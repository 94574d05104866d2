#pragma once

// The VIF unpack rules written out plainly, as the tests' reference: the
// element decode, the field write with MODE, mask, row and column, and where
// each quadword of an UNPACK goes and which element it takes.

#include "vif/VifUnpack.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace VifTest
{
	// The element decode and the field write as written out plainly.
	struct Reference
	{
		uint32_t row[4];
		uint32_t column[4];

		static uint32_t read(const std::vector<uint8_t>& src, size_t at, int bytes, bool usn)
		{
			uint32_t v = 0;
			for (int b = 0; b < bytes; ++b)
				v |= uint32_t(at + b < src.size() ? src[at + b] : 0) << (8 * b);
			if (!usn && bytes < 4 && (v >> (8 * bytes - 1)) & 1)
				v |= ~0u << (8 * bytes);
			return v;
		}

		static void decode(const std::vector<uint8_t>& src, size_t at, unsigned format, bool usn, uint32_t v[4])
		{
			const unsigned vn = format >> 2, vl = format & 3;
			const int bytes = 4 >> vl;
			if (format == 15)
			{
				const uint32_t a = read(src, at, 2, true);
				v[0] = (a & 0x1F) << 3;
				v[1] = ((a >> 5) & 0x1F) << 3;
				v[2] = ((a >> 10) & 0x1F) << 3;
				v[3] = ((a >> 15) & 1) << 7;
				return;
			}
			if (vn == 0)
				v[0] = v[1] = v[2] = v[3] = read(src, at, bytes, usn);
			else if (vn == 1)
			{
				v[0] = v[2] = read(src, at, bytes, usn);
				v[1] = v[3] = read(src, at + bytes, bytes, usn);
			}
			else
				for (int f = 0; f < 4; ++f)
					v[f] = read(src, at + f * bytes, bytes, usn);
		}

		void write(uint32_t* q, const uint32_t v[4], unsigned mode, bool masked, uint32_t mask, unsigned cycle, bool v45)
		{
			const unsigned c = std::min(cycle, 3u);
			for (int f = 0; f < 4; ++f)
			{
				const unsigned s = masked ? (mask >> (8 * c + 2 * f)) & 3 : 0;
				if (s == 1)
					q[f] = row[f];
				else if (s == 2)
					q[f] = column[c];
				else if (s == 0)
				{
					if (v45 || mode == 0)
						q[f] = v[f];
					else if (mode == 2)
						q[f] = row[f] = row[f] + v[f];
					else if (mode == 3)
						q[f] = row[f] = v[f];
					else
						q[f] = v[f] + row[f];
				}
			}
		}
	};

	struct Unpack
	{
		unsigned vif;
		unsigned format;
		bool usn;
		bool masked;
		unsigned mode;
		unsigned cl, wl;
		unsigned num;
		uint32_t address; // quadword-aligned byte address
		uint32_t mask;
	};

	// Where each quadword of the unpack goes and which element it takes.
	// zeroW(element): the element's W is taken as 0 before the MODE and mask
	// (the compiled programs' V2-32 and V3-32 rule).
	inline void referenceUnpack(const Unpack& u, const std::vector<uint8_t>& src, Reference& ref, uint8_t* mem,
		uint32_t memSize, const std::function<bool(uint32_t)>& zeroW = nullptr)
	{
		const uint32_t size = vifUnpackElementSize[u.format];
		for (unsigned k = 0; k < u.num; ++k)
		{
			uint32_t addr, elem, cycle;
			if (u.wl == 0)
			{
				addr = u.address + 16 * k;
				elem = k;
				cycle = 0;
			}
			else if (u.cl >= u.wl)
			{
				const unsigned block = k / u.wl, pos = k % u.wl;
				addr = u.address + 16 * (block * u.cl + pos);
				elem = k;
				cycle = pos;
			}
			else
			{
				const unsigned block = k / u.wl, pos = k % u.wl;
				addr = u.address + 16 * k;
				elem = block * u.cl + std::min(pos, u.cl);
				cycle = pos;
			}
			uint32_t v[4];
			Reference::decode(src, size_t(elem) * size, u.format, u.usn, v);
			if (zeroW && zeroW(elem))
				v[3] = 0;
			uint32_t* q = reinterpret_cast<uint32_t*>(mem + (addr & (memSize - 16)));
			ref.write(q, v, u.mode, u.masked, u.mask, cycle, u.format == 15);
		}
	}

	inline uint32_t lcg(uint32_t& seed)
	{
		seed = seed * 1664525u + 1013904223u;
		return seed >> 8;
	}

} // namespace VifTest
