#pragma once

// Bit streams for the IPU tests: written MSB first from "0101 1" texts and
// numbers, cut into quadwords and offered to the input FIFO.

#include "ipu/Ipu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace IpuTest
{
	class BitStream
	{
	public:
		// Bits as '0'/'1' characters; spaces are ignored.
		BitStream& bits(const std::string& text)
		{
			for (char c : text)
				if (c == '0' || c == '1')
					m_bits.push_back(c == '1');
			return *this;
		}
		// The low n bits of v, highest first; above bit 31 they are zeros.
		BitStream& value(uint32_t v, unsigned n)
		{
			for (unsigned i = n; i-- > 0;)
				m_bits.push_back(i < 32 && ((v >> i) & 1));
			return *this;
		}
		size_t size() const { return m_bits.size(); }

		// The bytes, padded with `fill` bits to a whole number of quadwords.
		std::vector<uint8_t> quadwords(bool fill = false) const
		{
			std::vector<bool> padded = m_bits;
			while (padded.size() % 128 != 0 || padded.empty())
				padded.push_back(fill);
			std::vector<uint8_t> bytes(padded.size() / 8, 0);
			for (size_t i = 0; i < padded.size(); i++)
				if (padded[i])
					bytes[i / 8] |= uint8_t(0x80 >> (i % 8));
			return bytes;
		}

	private:
		std::vector<bool> m_bits;
	};

	// Offers quadwords [first, first + count) of the bytes to the input FIFO.
	inline int feed(const std::vector<uint8_t>& bytes, size_t first, size_t count)
	{
		const size_t total = bytes.size() / 16;
		if (first >= total)
			return 0;
		if (count > total - first)
			count = total - first;
		return ipuInFifoWrite(bytes.data() + 16 * first, int(count));
	}

	// The stream bits as a text of '0'/'1' for failure messages.
	inline std::string codeText(uint32_t bits, unsigned length)
	{
		std::string text;
		for (unsigned i = length; i-- > 0;)
			text += ((bits >> i) & 1) ? '1' : '0';
		return text;
	}
} // namespace IpuTest
