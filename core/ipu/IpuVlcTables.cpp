// The code tables of MPEG video (macroblock address increment, macroblock
// types, coded block pattern, motion codes, dual-prime vectors, DC sizes,
// DCT coefficients, the non-linear quantiser scale and the two scans). Each
// code is written once as (bits, length, meaning); the lookup tables indexed
// by leading stream bits are generated from those lists at compile time.

#include "ipu/IpuVlc.h"

#include <array>
#include <cstddef>

// The tables keep their hand layout, rows of entries by index.
// clang-format off

namespace
{
	struct Code
	{
		uint16_t bits; // right-aligned
		uint8_t length;
		int8_t value;
		uint8_t placed = 0; // bits of `bits` that place the entry, when not its length
	};

	struct DctCode
	{
		uint16_t bits;
		uint8_t length;
		uint8_t run;
		uint8_t level;
	};

	// Entry k of the result stands for the index first + k of a table read with
	// `indexBits` leading bits; a code fills every index it is a prefix of.
	template <size_t N, size_t M>
	constexpr std::array<IpuVlcEntry, N> build(const Code (&codes)[M], unsigned indexBits, unsigned first,
		IpuVlcEntry fill = {0, 0})
	{
		std::array<IpuVlcEntry, N> table{};
		for (size_t k = 0; k < N; k++)
			table[k] = fill;
		for (const Code& code : codes)
		{
			const unsigned placed = code.placed ? code.placed : code.length;
			if (placed > indexBits)
				continue;
			const unsigned spare = indexBits - placed;
			for (unsigned low = 0; low < (1u << spare); low++)
			{
				const unsigned index = (unsigned(code.bits) << spare) | low;
				if (index >= first && index < first + N)
					table[index - first] = {code.value, code.length};
			}
		}
		return table;
	}

	template <size_t N, size_t M>
	constexpr std::array<IpuDctEntry, N> buildDct(const DctCode (&codes)[M], unsigned indexBits, unsigned first)
	{
		std::array<IpuDctEntry, N> table{};
		for (const DctCode& code : codes)
		{
			if (code.length > indexBits)
				continue;
			const unsigned spare = indexBits - code.length;
			for (unsigned low = 0; low < (1u << spare); low++)
			{
				const unsigned index = (unsigned(code.bits) << spare) | low;
				if (index >= first && index < first + N)
					table[index - first] = {code.run, code.level, code.length};
			}
		}
		return table;
	}

	// Macroblock address increment: value = increment - 1.
	constexpr Code mbAddrIncCodes[] = {
		{0b1, 1, 0}, {0b011, 3, 1}, {0b010, 3, 2}, {0b0011, 4, 3}, {0b0010, 4, 4},
		{0b00011, 5, 5}, {0b00010, 5, 6}, {0b0000111, 7, 7}, {0b0000110, 7, 8},
		{0b00001011, 8, 9}, {0b00001010, 8, 10}, {0b00001001, 8, 11}, {0b00001000, 8, 12},
		{0b00000111, 8, 13}, {0b00000110, 8, 14},
		{0b0000010111, 10, 15}, {0b0000010110, 10, 16}, {0b0000010101, 10, 17}, {0b0000010100, 10, 18},
		{0b0000010011, 10, 19}, {0b0000010010, 10, 20},
		{0b00000100011, 11, 21}, {0b00000100010, 11, 22}, {0b00000100001, 11, 23}, {0b00000100000, 11, 24},
		{0b00000011111, 11, 25}, {0b00000011110, 11, 26}, {0b00000011101, 11, 27}, {0b00000011100, 11, 28},
		{0b00000011011, 11, 29}, {0b00000011010, 11, 30}, {0b00000011001, 11, 31}, {0b00000011000, 11, 32},
	};

	// Macroblock type mode bits: 1 intra, 2 pattern, 4 backward, 8 forward, 16 quant.
	// I pictures are read by the top 2 bits >> 1 and P pictures by the top 6
	// bits >> 1, after the caller has rejected all zeros: index 0 holds 01 and
	// 000001 respectively.
	constexpr Code mbTypeICodes[] = {{0b1, 1, 0x01}, {0b0, 2, 0x11, 1}};
	constexpr Code mbTypePCodes[] = {
		{0b1, 1, 0x0A}, {0b01, 2, 0x02}, {0b001, 3, 0x08}, {0b00011, 5, 0x01},
		{0b00010, 5, 0x1A}, {0b00001, 5, 0x12}, {0b00000, 6, 0x11, 5},
	};
	constexpr Code mbTypeBCodes[] = {
		{0b10, 2, 0x0C}, {0b11, 2, 0x0E}, {0b010, 3, 0x04}, {0b011, 3, 0x06},
		{0b0010, 4, 0x08}, {0b0011, 4, 0x0A}, {0b00011, 5, 0x01}, {0b00010, 5, 0x1E},
		{0b000011, 6, 0x1A}, {0b000010, 6, 0x16}, {0b000001, 6, 0x11},
	};

	constexpr Code cbpCodes[] = {
		{0b111, 3, 60},
		{0b1101, 4, 4}, {0b1100, 4, 8}, {0b1011, 4, 16}, {0b1010, 4, 32},
		{0b10011, 5, 12}, {0b10010, 5, 48}, {0b10001, 5, 20}, {0b10000, 5, 40},
		{0b01111, 5, 28}, {0b01110, 5, 44}, {0b01101, 5, 52}, {0b01100, 5, 56},
		{0b01011, 5, 1}, {0b01010, 5, 61}, {0b01001, 5, 2}, {0b01000, 5, 62},
		{0b001111, 6, 24}, {0b001110, 6, 36}, {0b001101, 6, 3}, {0b001100, 6, 63},
		{0b0010111, 7, 5}, {0b0010110, 7, 9}, {0b0010101, 7, 17}, {0b0010100, 7, 33},
		{0b0010011, 7, 6}, {0b0010010, 7, 10}, {0b0010001, 7, 18}, {0b0010000, 7, 34},
		{0b00011111, 8, 7}, {0b00011110, 8, 11}, {0b00011101, 8, 19}, {0b00011100, 8, 35},
		{0b00011011, 8, 13}, {0b00011010, 8, 49}, {0b00011001, 8, 21}, {0b00011000, 8, 41},
		{0b00010111, 8, 14}, {0b00010110, 8, 50}, {0b00010101, 8, 22}, {0b00010100, 8, 42},
		{0b00010011, 8, 15}, {0b00010010, 8, 51}, {0b00010001, 8, 23}, {0b00010000, 8, 43},
		{0b00001111, 8, 25}, {0b00001110, 8, 37}, {0b00001101, 8, 26}, {0b00001100, 8, 38},
		{0b00001011, 8, 29}, {0b00001010, 8, 45}, {0b00001001, 8, 53}, {0b00001000, 8, 57},
		{0b00000111, 8, 30}, {0b00000110, 8, 46}, {0b00000101, 8, 54}, {0b00000100, 8, 58},
		{0b000000111, 9, 31}, {0b000000110, 9, 47}, {0b000000101, 9, 55}, {0b000000100, 9, 59},
		{0b000000011, 9, 27}, {0b000000010, 9, 39}, {0b000000001, 9, 0},
	};

	// Motion code magnitude - 1, without the sign bit.
	constexpr Code motionCodes[] = {
		{0b01, 2, 0}, {0b001, 3, 1}, {0b0001, 4, 2}, {0b000011, 6, 3},
		{0b0000101, 7, 4}, {0b0000100, 7, 5}, {0b0000011, 7, 6},
		{0b000001011, 9, 7}, {0b000001010, 9, 8}, {0b000001001, 9, 9},
		{0b0000010001, 10, 10}, {0b0000010000, 10, 11}, {0b0000001111, 10, 12},
		{0b0000001110, 10, 13}, {0b0000001101, 10, 14}, {0b0000001100, 10, 15},
	};
	// The 4-bit index 0000 stands for 0000 11 (its caller checks the two bits after).
	constexpr Code motion4Codes[] = {{0b01, 2, 0}, {0b001, 3, 1}, {0b0001, 4, 2}, {0b0000, 6, 3, 4}};

	constexpr Code dmVectorCodes[] = {{0b0, 1, 0}, {0b10, 2, 1}, {0b11, 2, -1}};

	constexpr Code dcLumaCodes[] = {
		{0b100, 3, 0}, {0b00, 2, 1}, {0b01, 2, 2}, {0b101, 3, 3}, {0b110, 3, 4}, {0b1110, 4, 5},
		{0b11110, 5, 6}, {0b111110, 6, 7}, {0b1111110, 7, 8}, {0b11111110, 8, 9},
		{0b111111110, 9, 10}, {0b111111111, 9, 11},
	};
	constexpr Code dcChromaCodes[] = {
		{0b00, 2, 0}, {0b01, 2, 1}, {0b10, 2, 2}, {0b110, 3, 3}, {0b1110, 4, 4}, {0b11110, 5, 5},
		{0b111110, 6, 6}, {0b1111110, 7, 7}, {0b11111110, 8, 8}, {0b111111110, 9, 9},
		{0b1111111110, 10, 10}, {0b1111111111, 10, 11},
	};

	constexpr uint8_t EOB = IpuDctEndOfBlockRun;
	constexpr uint8_t ESC = IpuDctEscapeRun;

	// The first coefficient of a non-intra block: 1s is run 0, level 1.
	constexpr DctCode dctFirstCodes[] = {{0b1, 1, 0, 1}, {0b011, 3, 1, 1}, {0b0100, 4, 0, 2}, {0b0101, 4, 2, 1}};

	// DCT coefficients, intra VLC format 0 (later coefficients).
	constexpr DctCode dctZeroCodes[] = {
		{0b10, 2, EOB, 0}, {0b11, 2, 0, 1}, {0b011, 3, 1, 1}, {0b0100, 4, 0, 2}, {0b0101, 4, 2, 1},
		{0b00101, 5, 0, 3}, {0b00111, 5, 3, 1}, {0b00110, 5, 4, 1},
		{0b000110, 6, 1, 2}, {0b000111, 6, 5, 1}, {0b000101, 6, 6, 1}, {0b000100, 6, 7, 1},
		{0b0000110, 7, 0, 4}, {0b0000100, 7, 2, 2}, {0b0000111, 7, 8, 1}, {0b0000101, 7, 9, 1},
		{0b000001, 6, ESC, 0},
		{0b00100110, 8, 0, 5}, {0b00100001, 8, 0, 6}, {0b00100101, 8, 1, 3}, {0b00100100, 8, 3, 2},
		{0b00100111, 8, 10, 1}, {0b00100011, 8, 11, 1}, {0b00100010, 8, 12, 1}, {0b00100000, 8, 13, 1},
		{0b0000001010, 10, 0, 7}, {0b0000001100, 10, 1, 4}, {0b0000001011, 10, 2, 3}, {0b0000001111, 10, 4, 2},
		{0b0000001001, 10, 5, 2}, {0b0000001110, 10, 14, 1}, {0b0000001101, 10, 15, 1}, {0b0000001000, 10, 16, 1},
	};

	// DCT coefficients, intra VLC format 1, up to 10 bits; longer codes are shared.
	constexpr DctCode dctOneCodes[] = {
		{0b0110, 4, EOB, 0}, {0b10, 2, 0, 1}, {0b010, 3, 1, 1}, {0b110, 3, 0, 2}, {0b00101, 5, 2, 1},
		{0b0111, 4, 0, 3}, {0b00111, 5, 3, 1}, {0b000110, 6, 4, 1}, {0b00110, 5, 1, 2}, {0b000111, 6, 5, 1},
		{0b0000110, 7, 6, 1}, {0b0000100, 7, 7, 1}, {0b11100, 5, 0, 4}, {0b0000111, 7, 2, 2},
		{0b0000101, 7, 8, 1}, {0b1111000, 7, 9, 1}, {0b000001, 6, ESC, 0}, {0b11101, 5, 0, 5},
		{0b000101, 6, 0, 6}, {0b1111001, 7, 1, 3}, {0b00100110, 8, 3, 2}, {0b1111010, 7, 10, 1},
		{0b00100001, 8, 11, 1}, {0b00100101, 8, 12, 1}, {0b00100100, 8, 13, 1}, {0b000100, 6, 0, 7},
		{0b00100111, 8, 1, 4}, {0b11111100, 8, 2, 3}, {0b11111101, 8, 4, 2}, {0b000000100, 9, 5, 2},
		{0b000000101, 9, 14, 1}, {0b000000111, 9, 15, 1}, {0b0000001101, 10, 16, 1}, {0b1111011, 7, 0, 8},
		{0b1111100, 7, 0, 9}, {0b00100011, 8, 0, 10}, {0b00100010, 8, 0, 11}, {0b00100000, 8, 1, 5},
		{0b0000001100, 10, 2, 4}, {0b11111010, 8, 0, 12}, {0b11111011, 8, 0, 13}, {0b11111110, 8, 0, 14},
		{0b11111111, 8, 0, 15},
	};

	// 12 to 16 bits, the same in both formats.
	constexpr DctCode dctLongCodes[] = {
		{0b000000011101, 12, 0, 8}, {0b000000011000, 12, 0, 9}, {0b000000010011, 12, 0, 10},
		{0b000000010000, 12, 0, 11}, {0b000000011011, 12, 1, 5}, {0b000000010100, 12, 2, 4},
		{0b000000011100, 12, 3, 3}, {0b000000010010, 12, 4, 3}, {0b000000011110, 12, 6, 2},
		{0b000000010101, 12, 7, 2}, {0b000000010001, 12, 8, 2}, {0b000000011111, 12, 17, 1},
		{0b000000011010, 12, 18, 1}, {0b000000011001, 12, 19, 1}, {0b000000010111, 12, 20, 1},
		{0b000000010110, 12, 21, 1},
		{0b0000000011010, 13, 0, 12}, {0b0000000011001, 13, 0, 13}, {0b0000000011000, 13, 0, 14},
		{0b0000000010111, 13, 0, 15}, {0b0000000010110, 13, 1, 6}, {0b0000000010101, 13, 1, 7},
		{0b0000000010100, 13, 2, 5}, {0b0000000010011, 13, 3, 4}, {0b0000000010010, 13, 5, 3},
		{0b0000000010001, 13, 9, 2}, {0b0000000010000, 13, 10, 2}, {0b0000000011111, 13, 22, 1},
		{0b0000000011110, 13, 23, 1}, {0b0000000011101, 13, 24, 1}, {0b0000000011100, 13, 25, 1},
		{0b0000000011011, 13, 26, 1},
		{0b00000000011111, 14, 0, 16}, {0b00000000011110, 14, 0, 17}, {0b00000000011101, 14, 0, 18},
		{0b00000000011100, 14, 0, 19}, {0b00000000011011, 14, 0, 20}, {0b00000000011010, 14, 0, 21},
		{0b00000000011001, 14, 0, 22}, {0b00000000011000, 14, 0, 23}, {0b00000000010111, 14, 0, 24},
		{0b00000000010110, 14, 0, 25}, {0b00000000010101, 14, 0, 26}, {0b00000000010100, 14, 0, 27},
		{0b00000000010011, 14, 0, 28}, {0b00000000010010, 14, 0, 29}, {0b00000000010001, 14, 0, 30},
		{0b00000000010000, 14, 0, 31},
		{0b000000000011000, 15, 0, 32}, {0b000000000010111, 15, 0, 33}, {0b000000000010110, 15, 0, 34},
		{0b000000000010101, 15, 0, 35}, {0b000000000010100, 15, 0, 36}, {0b000000000010011, 15, 0, 37},
		{0b000000000010010, 15, 0, 38}, {0b000000000010001, 15, 0, 39}, {0b000000000010000, 15, 0, 40},
		{0b000000000011111, 15, 1, 8}, {0b000000000011110, 15, 1, 9}, {0b000000000011101, 15, 1, 10},
		{0b000000000011100, 15, 1, 11}, {0b000000000011011, 15, 1, 12}, {0b000000000011010, 15, 1, 13},
		{0b000000000011001, 15, 1, 14},
		{0b0000000000010011, 16, 1, 15}, {0b0000000000010010, 16, 1, 16}, {0b0000000000010001, 16, 1, 17},
		{0b0000000000010000, 16, 1, 18}, {0b0000000000010100, 16, 6, 3}, {0b0000000000011010, 16, 11, 2},
		{0b0000000000011001, 16, 12, 2}, {0b0000000000011000, 16, 13, 2}, {0b0000000000010111, 16, 14, 2},
		{0b0000000000010110, 16, 15, 2}, {0b0000000000010101, 16, 16, 2}, {0b0000000000011111, 16, 27, 1},
		{0b0000000000011110, 16, 28, 1}, {0b0000000000011101, 16, 29, 1}, {0b0000000000011100, 16, 30, 1},
		{0b0000000000011011, 16, 31, 1},
	};

} // namespace

const IpuDctEntry ipuDctEndOfBlock = {IpuDctEndOfBlockRun, 0, 2};

const std::array<IpuVlcEntry, 30> IpuVlcTables::mbAddrInc5 = build<30>(mbAddrIncCodes, 5, 2);
const std::array<IpuVlcEntry, 104> IpuVlcTables::mbAddrInc11 = build<104>(mbAddrIncCodes, 11, 24);
const std::array<IpuVlcEntry, 2> IpuVlcTables::mbTypeI = build<2>(mbTypeICodes, 1, 0);
const std::array<IpuVlcEntry, 32> IpuVlcTables::mbTypeP = build<32>(mbTypePCodes, 5, 0);
const std::array<IpuVlcEntry, 64> IpuVlcTables::mbTypeB = build<64>(mbTypeBCodes, 6, 0);
const std::array<IpuVlcEntry, 112> IpuVlcTables::cbp7 = build<112>(cbpCodes, 7, 16);
const std::array<IpuVlcEntry, 64> IpuVlcTables::cbp9 = build<64>(cbpCodes, 9, 0);
const std::array<IpuVlcEntry, 16> IpuVlcTables::motion4 = build<16>(motion4Codes, 4, 0);
const std::array<IpuVlcEntry, 48> IpuVlcTables::motion10 = build<48>(motionCodes, 10, 0, {0, 10});
const std::array<IpuVlcEntry, 4> IpuVlcTables::dmVector = build<4>(dmVectorCodes, 2, 0);
const std::array<IpuVlcEntry, 31> IpuVlcTables::dcLumaShort = build<31>(dcLumaCodes, 5, 0);
const std::array<IpuVlcEntry, 16> IpuVlcTables::dcLumaLong = build<16>(dcLumaCodes, 9, 0x1F0);
const std::array<IpuVlcEntry, 31> IpuVlcTables::dcChromaShort = build<31>(dcChromaCodes, 5, 0);
const std::array<IpuVlcEntry, 32> IpuVlcTables::dcChromaLong = build<32>(dcChromaCodes, 10, 0x3E0);
const std::array<IpuDctEntry, 12> IpuVlcTables::dctFirst = buildDct<12>(dctFirstCodes, 4, 4);
const std::array<IpuDctEntry, 12> IpuVlcTables::dctNext = buildDct<12>(dctZeroCodes, 4, 4);
const std::array<IpuDctEntry, 60> IpuVlcTables::dctTable0 = buildDct<60>(dctZeroCodes, 8, 4);
const std::array<IpuDctEntry, 252> IpuVlcTables::dctTable0a = buildDct<252>(dctOneCodes, 8, 4);
const std::array<IpuDctEntry, 8> IpuVlcTables::dctTable1 = buildDct<8>(dctZeroCodes, 10, 8);
const std::array<IpuDctEntry, 8> IpuVlcTables::dctTable1a = buildDct<8>(dctOneCodes, 10, 8);
const std::array<IpuDctEntry, 16> IpuVlcTables::dctTable2 = buildDct<16>(dctLongCodes, 12, 16);
const std::array<IpuDctEntry, 16> IpuVlcTables::dctTable3 = buildDct<16>(dctLongCodes, 13, 16);
const std::array<IpuDctEntry, 16> IpuVlcTables::dctTable4 = buildDct<16>(dctLongCodes, 14, 16);
const std::array<IpuDctEntry, 16> IpuVlcTables::dctTable5 = buildDct<16>(dctLongCodes, 15, 16);
const std::array<IpuDctEntry, 16> IpuVlcTables::dctTable6 = buildDct<16>(dctLongCodes, 16, 16);

const int32_t IpuVlcTables::nonLinearQuantizerScale[32] = {
	0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22,
	24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

const uint8_t IpuVlcTables::zigzagScan[64] = {
	0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
	12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
	35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
	58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

const uint8_t IpuVlcTables::alternateScan[64] = {
	0, 8, 16, 24, 1, 9, 2, 10, 17, 25, 32, 40, 48, 56, 57, 49,
	41, 33, 26, 18, 3, 11, 4, 12, 19, 27, 34, 42, 50, 58, 35, 43,
	51, 59, 20, 28, 5, 13, 6, 14, 21, 29, 36, 44, 52, 60, 37, 45,
	53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};
// clang-format on
