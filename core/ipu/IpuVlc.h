#pragma once

// Variable-length codes of MPEG-1 and MPEG-2 video as the IPU reads them:
// lookup tables indexed by the leading bits of the stream, the readers of
// the macroblock header codes and the two coefficient block decoders, which
// stop when the input runs dry and continue exactly there on the next call.

#include <array>
#include <cstdint>

// {value, code length}.
struct IpuVlcEntry
{
	int8_t value;
	uint8_t length;
};

// {run, level, code length}; the sign bit that follows is not counted.
struct IpuDctEntry
{
	uint8_t run; // IpuDctEndOfBlockRun, IpuDctEscapeRun or 0..63
	uint8_t level;
	uint8_t length;
};
static_assert(sizeof(IpuDctEntry) == 3, "three bytes per coefficient entry");

constexpr uint8_t IpuDctEndOfBlockRun = 64;
constexpr uint8_t IpuDctEscapeRun = 65;

extern const IpuDctEntry ipuDctEndOfBlock;

// The tables, each indexed from its first entry (see the readers).
namespace IpuVlcTables
{
	extern const std::array<IpuVlcEntry, 30> mbAddrInc5;   // top 5 bits, entries 2..31 (increment - 1)
	extern const std::array<IpuVlcEntry, 104> mbAddrInc11; // top 11 bits, entries 24..127
	extern const std::array<IpuVlcEntry, 2> mbTypeI;       // top 2 bits >> 1
	extern const std::array<IpuVlcEntry, 32> mbTypeP;      // top 6 bits >> 1
	extern const std::array<IpuVlcEntry, 64> mbTypeB;      // top 6 bits
	extern const std::array<IpuVlcEntry, 112> cbp7;        // top 7 bits, entries 16..127
	extern const std::array<IpuVlcEntry, 64> cbp9;         // top 9 bits, entries 0..63
	extern const std::array<IpuVlcEntry, 16> motion4;      // top 4 bits (magnitude - 1)
	extern const std::array<IpuVlcEntry, 48> motion10;     // top 10 bits, entries 0..47
	extern const std::array<IpuVlcEntry, 4> dmVector;      // top 2 bits (signed value)
	extern const std::array<IpuVlcEntry, 31> dcLumaShort;  // top 5 bits below 11111
	extern const std::array<IpuVlcEntry, 16> dcLumaLong;   // top 9 bits - 0x1F0
	extern const std::array<IpuVlcEntry, 31> dcChromaShort;
	extern const std::array<IpuVlcEntry, 32> dcChromaLong; // top 10 bits - 0x3E0
	extern const std::array<IpuDctEntry, 12> dctFirst;     // top 4 bits, entries 4..15: first non-intra coefficient
	extern const std::array<IpuDctEntry, 12> dctNext;      // top 4 bits, entries 4..15
	extern const std::array<IpuDctEntry, 60> dctTable0;    // top 8 bits, entries 4..63
	extern const std::array<IpuDctEntry, 252> dctTable0a;  // top 8 bits, entries 4..255 (intra VLC format 1)
	extern const std::array<IpuDctEntry, 8> dctTable1;     // top 10 bits, entries 8..15
	extern const std::array<IpuDctEntry, 8> dctTable1a;    // the same for intra VLC format 1
	extern const std::array<IpuDctEntry, 16> dctTable2;    // top 12 bits, entries 16..31
	extern const std::array<IpuDctEntry, 16> dctTable3;    // top 13 bits
	extern const std::array<IpuDctEntry, 16> dctTable4;    // top 14 bits
	extern const std::array<IpuDctEntry, 16> dctTable5;    // top 15 bits
	extern const std::array<IpuDctEntry, 16> dctTable6;    // top 16 bits
	extern const int32_t nonLinearQuantizerScale[32];
	extern const uint8_t zigzagScan[64]; // raster positions in scan order
	extern const uint8_t alternateScan[64];
} // namespace IpuVlcTables

// The scans mapped into the IDCT's coefficient order (built at start-up).
extern uint8_t ipuScanZigzag[64];
extern uint8_t ipuScanAlternate[64];
// Rewrites a raster position's row and column b2b1b0 as b0b2b1.
constexpr uint8_t ipuIdctPermute(uint8_t p) { return uint8_t(((p >> 1) & 0x1B) | ((p & 9) << 2)); }

// The readers below expect 16 bits to be available (the caller filled).
// (length << 16) + increment; 0xB0023 escape, 0xB0022 MPEG-1 stuffing, 0 invalid.
uint32_t ipuGetMacroblockAddressIncrement();
// Mode bits by codingType (B pictures + length << 16; D 0x10001 or 0); 0 invalid.
uint32_t ipuGetMacroblockModes();
int ipuGetCodedBlockPattern();
int ipuGetQuantizerScale();
// (length << 16) OR the signed value.
uint32_t ipuGetMotionCode();
uint32_t ipuGetDmVector();
int ipuGetLumaDcDiff();
int ipuGetChromaDcDiff();

// The coefficients after the DC of an intra block; true when the block is
// complete, false when the input ran dry (call again to continue).
bool ipuGetIntraBlock();
// All coefficients of a non-intra block; `last` gets the index where the
// block ended (left alone for an invalid code).
bool ipuGetNonIntraBlock(int& last);
