// The bit reader: two held quadwords, a bit position inside them and the
// refills from the input FIFO. Stream order is byte order, MSB first.

#include "ipu/Ipu.h"

namespace
{
	const uint8_t* heldBytes() { return ipuBits.buffered[0].UC; }

	// The 16 stream bits from bit position `bit` of the held data, in the top
	// of the result's low half. Reads stay inside the 32 held bytes.
	uint32_t byteAt(uint32_t bit)
	{
		const uint8_t* bytes = heldBytes();
		const uint32_t index = (bit >> 3) & 31;
		const uint32_t pair = (uint32_t(bytes[index]) << 8) | bytes[(index + 1) & 31];
		return (pair << (bit & 7)) >> 8 & 0xFF;
	}

	// A position that reached the end of the held data moves to the next quadword.
	void crossBoundary()
	{
		if (ipuBits.BP < 128)
			return;
		ipuBits.BP -= 128;
		if (ipuBits.FP == 2)
		{
			ipuBits.buffered[0] = ipuBits.buffered[1];
			ipuBits.FP = 1;
		}
		else if (ipuBits.FP == 1)
		{
			ipuBits.FP = 0;
		}
		else
		{
			// Skipping past a quadword that was never loaded drops it.
			ipuInFifoRead(ipuBits.buffered[0]);
		}
	}

	bool copyBytes(uint8_t* destination, unsigned count)
	{
		if (!ipuFillBits(count * 8))
			return false;
		for (unsigned i = 0; i < count; i++)
			destination[i] = uint8_t(byteAt(ipuBits.BP + 8 * i));
		return true;
	}
} // namespace

uint32_t ipuPeekBits(unsigned n)
{
	if (n == 0)
		return 0;
	const uint8_t* bytes = heldBytes();
	const uint32_t index = (ipuBits.BP >> 3) & 15;
	const uint32_t window = (uint32_t(bytes[index]) << 24) | (uint32_t(bytes[index + 1]) << 16) |
		(uint32_t(bytes[index + 2]) << 8) | bytes[index + 3];
	return (window << (ipuBits.BP & 7)) >> (32 - n);
}

void ipuAdvanceBits(unsigned n)
{
	ipuBits.BP += n;
	crossBoundary();
}

uint32_t ipuGetBits(unsigned n)
{
	const uint32_t value = ipuPeekBits(n);
	ipuAdvanceBits(n);
	return value;
}

void ipuAlignBits()
{
	ipuBits.BP = (ipuBits.BP + 7) & ~7u;
	crossBoundary();
}

bool ipuFillBits(unsigned n)
{
	while (ipuBits.FP < 2)
	{
		if (!ipuInFifoRead(ipuBits.buffered[ipuBits.FP]))
			return ipuBits.FP != 0 && ipuBits.BP + n <= 128;
		ipuBits.FP++;
	}
	return true;
}

bool ipuGetBits8(uint8_t* destination) { return copyBytes(destination, 1); }
bool ipuGetBits32(uint8_t* destination) { return copyBytes(destination, 4); }

bool ipuGetBits64(uint8_t* destination)
{
	if (!copyBytes(destination, 8))
		return false;
	ipuAdvanceBits(64);
	return true;
}
