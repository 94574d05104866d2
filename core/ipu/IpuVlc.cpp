// Readers of the variable-length codes and the two coefficient block
// decoders. Every reader works on a 16-bit window of the bit reader; the
// block decoders fill before each step, so running dry never loses bits.

#include "ipu/IpuVlc.h"

#include "ipu/Ipu.h"

#include "Utilities/Console.h"

using namespace IpuVlcTables;

// Decodes header codes and coefficients by peeking at the stream, choosing a table by the size of
// the window value and consuming the length found there. The header readers run to completion on
// bits the caller has filled. The block decoders dequantize each coefficient and store it through
// a scan table into ipuDecoder.block. They keep their index in pos[4], while pos[5] and
// ipuCoefficientEntry remember a code whose level or sign is still unread, so a later call can
// resume between the two.
uint8_t ipuScanZigzag[64];
uint8_t ipuScanAlternate[64];

namespace
{
	struct ScanTableBuilder
	{
		ScanTableBuilder()
		{
			for (int i = 0; i < 64; i++)
			{
				// Combining the scan with the IDCT's order here spares a second lookup per
				// coefficient: raster position 1 becomes 4 and 8 becomes 32.
				ipuScanZigzag[i] = ipuIdctPermute(zigzagScan[i]);
				ipuScanAlternate[i] = ipuIdctPermute(alternateScan[i]);
			}
		}
	} scanTableBuilder;

	int32_t signExtend(uint32_t value, unsigned bits)
	{
		// The field's sign bit goes to bit 31 and is shifted back arithmetically: 0x800 with 12
		// bits gives -2048.
		return int32_t(value << (32 - bits)) >> (32 - bits);
	}

	uint32_t consume(const IpuVlcEntry& entry)
	{
		ipuAdvanceBits(entry.length);
		return uint32_t(entry.value);
	}

	// The table entry of the coefficient code at the window, or null for no
	// valid code; the code's length is consumed.
	const IpuDctEntry* lookupCoefficient(bool intra, bool first)
	{
		const uint32_t w = ipuPeekBits(16);
		const bool formatOne = intra && ipuDecoder.intraVlcFormat && !ipuDecoder.mpeg1;
		const IpuDctEntry* entry;
		// More leading zeros mean a longer code, so lower ranges index with more bits. A window of
		// 0x0280 has 10 in its top ten bits and reads entry 2 of dctTable1. Format one skips the
		// 4-bit tables, as its 8-bit table covers the high codes too.
		if (w >= 0x4000 && !formatOne)
			entry = &(first ? dctFirst : dctNext)[(w >> 12) - 4];
		else if (w >= 0x0400)
			entry = formatOne ? &dctTable0a[(w >> 8) - 4] : &dctTable0[(w >> 8) - 4];
		else if (w >= 0x0200)
			entry = formatOne ? &dctTable1a[(w >> 6) - 8] : &dctTable1[(w >> 6) - 8];
		else if (w >= 0x0100)
			entry = &dctTable2[(w >> 4) - 16];
		else if (w >= 0x0080)
			entry = &dctTable3[(w >> 3) - 16];
		else if (w >= 0x0040)
			entry = &dctTable4[(w >> 2) - 16];
		else if (w >= 0x0020)
			entry = &dctTable5[(w >> 1) - 16];
		else if (w >= 0x0010)
			entry = &dctTable6[w - 16];
		else
			return nullptr;
		ipuAdvanceBits(entry->length);
		// Kept for the block decoders, which may have to return between a code and its sign or
		// level.
		ipuCoefficientEntry = entry;
		return entry;
	}

	// An MPEG-1 escape level: 8 bits, or 16 when the first 8 hold 0 or -128.
	int32_t mpeg1EscapeLevel()
	{
		int32_t level = signExtend(ipuGetBits(8), 8);
		// A first byte of 0 followed by 200 gives 200; 0x80 followed by 1 gives 1 - 256 = -255.
		if ((level & 0x7F) == 0)
			level = int32_t(ipuGetBits(8)) + 2 * level;
		return level;
	}

	// Moves an even nonzero value one step towards zero, 6 to 5 and -6 to -5; odd values stay.
	int32_t oddify(int32_t value) { return value >= 0 ? (value - 1) | 1 : value | 1; }

	int16_t saturate(int32_t value)
	{
		return int16_t(value < -2048 ? -2048 : (value > 2047 ? 2047 : value));
	}

	const uint8_t* currentScan()
	{
		return (ipuDecoder.alternateScan & 0xFF) ? ipuScanAlternate : ipuScanZigzag;
	}
} // namespace

uint32_t ipuGetMacroblockAddressIncrement()
{
	const uint32_t w = ipuPeekBits(16);
	const IpuVlcEntry* entry;
	if (w >= 0x1000)
		entry = &mbAddrInc5[(w >> 11) - 2];
	else if (w >= 0x0300)
		entry = &mbAddrInc11[(w >> 5) - 24];
	else
	{
		switch (w >> 5)
		{
			case 0x08: // macroblock escape
				ipuAdvanceBits(11);
				return 0xB0023;
			case 0x0F: // macroblock stuffing, MPEG-1 only
				if (!ipuDecoder.mpeg1)
					return 0;
				ipuAdvanceBits(11);
				return 0xB0022;
			default:
				return 0;
		}
	}
	return (uint32_t(entry->length) << 16) + consume(*entry) + 1;
}

uint32_t ipuGetMacroblockModes()
{
	const bool framePicture = ipuDecoder.pictureStructure == 3;
	switch (ipuDecoder.codingType)
	{
		case 1:
		{
			const uint32_t top = ipuPeekBits(2);
			// Index 0 would serve both 00 and 01, so the invalid 00 is rejected before the lookup.
			if (top == 0)
				return 0;
			uint32_t modes = consume(mbTypeI[top >> 1]);
			if (!ipuDecoder.framePredFrameDct && framePicture)
				modes |= ipuGetBits(1) << 5;
			return modes;
		}
		case 2:
		{
			const uint32_t top = ipuPeekBits(6);
			if (top == 0)
				return 0;
			uint32_t modes = consume(mbTypeP[top >> 1]);
			if (!framePicture)
			{
				if (modes & 8)
					modes |= ipuGetBits(2) << 6;
			}
			else if (ipuDecoder.framePredFrameDct)
			{
				// The stream carries no motion type here; 0x80 puts the implied frame prediction,
				// type 2, into bits 6 and 7.
				if (modes & 8)
					modes += 0x80;
			}
			else
			{
				if (modes & 8)
					modes |= ipuGetBits(2) << 6;
				if (modes & 3)
					modes |= ipuGetBits(1) << 5;
			}
			return modes;
		}
		case 3:
		{
			const uint32_t top = ipuPeekBits(6);
			if (top == 0)
				return 0;
			const IpuVlcEntry& entry = mbTypeB[top];
			uint32_t modes = consume(entry);
			if (!framePicture)
			{
				if (!(modes & 1))
					modes |= ipuGetBits(2) << 6;
			}
			else if (ipuDecoder.framePredFrameDct)
			{
				modes += 0x80;
			}
			else if (modes & 1)
			{
				modes |= ipuGetBits(1) << 5;
			}
			else
			{
				modes |= ipuGetBits(2) << 6;
				if (modes & 3)
					modes |= ipuGetBits(1) << 5;
			}
			return modes + (uint32_t(entry.length) << 16);
		}
		case 4:
		{
			const uint32_t bit = ipuGetBits(1);
			if (DevConsoleEnabled)
				DevConsole.Warning(" Rare MPEG command! ");
			return bit * 0x10001;
		}
		default:
			return 0;
	}
}

int ipuGetCodedBlockPattern()
{
	const uint32_t w = ipuPeekBits(16);
	const IpuVlcEntry& entry = w >= 0x2000 ? cbp7[(w >> 9) - 16] : cbp9[w >> 7];
	return int(consume(entry));
}

int ipuGetQuantizerScale()
{
	const uint32_t code = ipuGetBits(5);
	return ipuDecoder.qScaleType ? nonLinearQuantizerScale[code] : int(code * 2);
}

uint32_t ipuGetMotionCode()
{
	if (ipuPeekBits(1))
	{
		ipuAdvanceBits(1);
		return 0x10000;
	}
	const uint32_t w = ipuPeekBits(16);
	// Codes starting with 000011 share entry 0 of motion4; the others below 0x1000 need ten bits
	// and reach at most entry 47.
	const IpuVlcEntry& entry = (w >= 0x1000 || (w >> 10) == 3) ? motion4[w >> 12] : motion10[w >> 6];
	int32_t delta = int32_t(consume(entry)) + 1;
	if (ipuGetBits(1))
		delta = -delta;
	// The length leaves out the sign bit, and a negative delta fills the upper half with ones: -1
	// returns 0xFFFFFFFF.
	return (uint32_t(entry.length) << 16) | uint32_t(delta);
}

uint32_t ipuGetDmVector()
{
	const IpuVlcEntry& entry = dmVector[ipuPeekBits(2)];
	const int32_t value = int32_t(consume(entry));
	return (uint32_t(entry.length) << 16) | uint32_t(value);
}

namespace
{
	int dcDifferential(uint32_t size)
	{
		if (size == 0)
			return 0;
		const uint32_t bits = ipuGetBits(size);
		// A leading 1 marks a positive value; otherwise 2^size - 1 is subtracted. With size 3, 101
		// is 5 and 010 is 2 - 7 = -5.
		return (bits >> (size - 1)) ? int(bits) : int(bits) - (1 << size) + 1;
	}
} // namespace

int ipuGetLumaDcDiff()
{
	const uint32_t top = ipuPeekBits(5);
	const IpuVlcEntry& entry = top < 31 ? dcLumaShort[top] : dcLumaLong[ipuPeekBits(9) - 0x1F0];
	return dcDifferential(consume(entry));
}

int ipuGetChromaDcDiff()
{
	const uint32_t top = ipuPeekBits(5);
	const IpuVlcEntry& entry = top < 31 ? dcChromaShort[top] : dcChromaLong[ipuPeekBits(10) - 0x3E0];
	return dcDifferential(consume(entry));
}

bool ipuGetIntraBlock()
{
	int32_t* pos = ipuCommand.pos;
	const uint8_t* scan = currentScan();
	const uint8_t* matrix = ipuDecoder.intraQuantMatrix;
	const int32_t q = ipuDecoder.quantizerScale;
	// Index 0 is the DC, so a fresh block, with pos[4] at 0, starts at 1; the early returns store
	// i - 1 to match.
	int i = pos[4] + 1;

	for (;;)
	{
		if (pos[5] != 1)
		{
			if (!ipuFillBits(16))
			{
				pos[4] = i - 1;
				return false;
			}
			const IpuDctEntry* entry = lookupCoefficient(true, false);
			if (!entry || entry->run == IpuDctEndOfBlockRun)
				break;
			const int run = entry->run == IpuDctEscapeRun ? int(ipuGetBits(6)) : entry->run;
			// A run past the last coefficient ends the block as complete, just as an invalid code
			// does, and keeps the index below 64.
			if (i + run >= 64)
				break;
			i += run;
		}
		else if (i > 63)
		{
			break; // only a corrupt resume point gets here
		}

		if (!ipuFillBits(16))
		{
			pos[5] = 1;
			pos[4] = i - 1;
			return false;
		}

		const IpuDctEntry& entry = *ipuCoefficientEntry;
		// The matrix is indexed in scan order, while the place in the block goes through scan[i].
		const int32_t m = matrix[i];
		int32_t value;
		if (entry.run == IpuDctEscapeRun)
		{
			if (!ipuDecoder.mpeg1)
			{
				value = (signExtend(ipuGetBits(12), 12) * m * q) >> 4;
			}
			else
			{
				value = oddify((mpeg1EscapeLevel() * m * q) >> 4);
			}
		}
		else
		{
			// Level 3, matrix value 16 and scale 4 give 192 >> 4 = 12, or 11 after the MPEG-1 step
			// to odd. The table level is a magnitude, so the sign is applied last.
			value = (int32_t(entry.level) * m * q) >> 4;
			if (ipuDecoder.mpeg1)
				value = (value - 1) | 1;
			if (ipuGetBits(1))
				value = -value;
		}

		ipuDecoder.block[scan[i]] = saturate(value);
		pos[5] = 0;
		i++;
	}

	pos[4] = 0;
	return true;
}

bool ipuGetNonIntraBlock(int& last)
{
	int32_t* pos = ipuCommand.pos;
	const uint8_t* scan = currentScan();
	const uint8_t* matrix = ipuDecoder.nonIntraQuantMatrix;
	const int32_t q = ipuDecoder.quantizerScale;
	// Here index 0 is an ordinary coefficient of the loop, so pos[4] holds i itself.
	int i = pos[4];

	for (;;)
	{
		if (pos[5] != 1)
		{
			if (!ipuFillBits(16))
			{
				pos[4] = i;
				return false;
			}
			const IpuDctEntry* entry = lookupCoefficient(false, i == 0);
			if (!entry)
			{
				pos[4] = 0;
				return true;
			}
			if (entry->run == IpuDctEndOfBlockRun)
			{
				// One past the last coefficient written: values at 0 and 3 give 4.
				last = i;
				pos[4] = 0;
				return true;
			}
			i += entry->run == IpuDctEscapeRun ? int(ipuGetBits(6)) : entry->run;
			if (i > 63)
			{
				last = i;
				pos[4] = 0;
				return true;
			}
		}

		if (!ipuFillBits(16))
		{
			pos[5] = 1;
			pos[4] = i;
			return false;
		}

		const IpuDctEntry& entry = *ipuCoefficientEntry;
		const int32_t m = matrix[i];
		int32_t value;
		if (entry.run == IpuDctEscapeRun)
		{
			if (!ipuDecoder.mpeg1)
			{
				const int32_t level = signExtend(ipuGetBits(12), 12);
				// Makes both signs mirror each other: level 3 gives a factor of 7 and -3 gives -7.
				const int32_t s = level < 0 ? -1 : 0;
				value = ((2 * (level + s) + 1) * m * q) >> 5;
			}
			else
			{
				const int32_t level = mpeg1EscapeLevel();
				const int32_t s = level < 0 ? -1 : 0;
				// Division truncates towards zero, so -238 / 32 is -7, where the shift in the
				// MPEG-2 branch gives -8.
				value = oddify(((2 * (level + s) + 1) * m * q) / 32);
			}
		}
		else
		{
			value = ((2 * int32_t(entry.level) + 1) * m * q) >> 5;
			if (ipuDecoder.mpeg1)
				value = (value - 1) | 1;
			if (ipuGetBits(1))
				value = -value;
		}

		ipuDecoder.block[scan[i]] = saturate(value);
		pos[5] = 0;
		i++;
	}
}
