// The IPU's variable-length codes against a transcription of the MPEG video
// tables typed here as the standard prints them (code words as bit texts),
// and the coefficient decoders: values, escapes, saturation, and a resume
// at every bit of a code when the input runs dry there.

#include "ipu/Ipu.h"
#include "ipu/IpuVlc.h"

#include "IpuTestStream.h"
#include "support/ConsoleCapture.h"

#include "ee/R5900.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace IpuTest;

namespace
{
	// One row of a transcribed code table. The code is text made of 0 and 1, where blanks only
	// group the digits for reading, and what the value means depends on the table: an increment, a
	// set of flags, a pattern, a magnitude or a bit count.
	struct VlcText
	{
		const char* code;
		int value;
	};

	// One row of a coefficient table: the code stands for a count of skipped zero coefficients
	// followed by one non-zero level. The sign is a separate bit after the code, so the tests add
	// it themselves.
	struct DctText
	{
		const char* code; // without the sign bit
		int run;          // 64 end of block, 65 escape
		int level;
	};

	// macroblock_address_increment (increment).
	const VlcText tableB1[] = {
		{"1", 1},
		{"011", 2},
		{"010", 3},
		{"0011", 4},
		{"0010", 5},
		{"0001 1", 6},
		{"0001 0", 7},
		{"0000 111", 8},
		{"0000 110", 9},
		{"0000 1011", 10},
		{"0000 1010", 11},
		{"0000 1001", 12},
		{"0000 1000", 13},
		{"0000 0111", 14},
		{"0000 0110", 15},
		{"0000 0101 11", 16},
		{"0000 0101 10", 17},
		{"0000 0101 01", 18},
		{"0000 0101 00", 19},
		{"0000 0100 11", 20},
		{"0000 0100 10", 21},
		{"0000 0100 011", 22},
		{"0000 0100 010", 23},
		{"0000 0100 001", 24},
		{"0000 0100 000", 25},
		{"0000 0011 111", 26},
		{"0000 0011 110", 27},
		{"0000 0011 101", 28},
		{"0000 0011 100", 29},
		{"0000 0011 011", 30},
		{"0000 0011 010", 31},
		{"0000 0011 001", 32},
		{"0000 0011 000", 33},
	};

	// macroblock_type: quant 16, forward 8, backward 4, pattern 2, intra 1.
	const VlcText tableB2[] = {{"1", 0x01}, {"01", 0x11}};
	// Types for P pictures, with values adding up the flags listed above: 0x1A is 16 + 8 + 2, a
	// new quantiser, forward motion and a coded pattern.
	const VlcText tableB3[] = {
		{"1", 0x0A},
		{"01", 0x02},
		{"001", 0x08},
		{"0001 1", 0x01},
		{"0001 0", 0x1A},
		{"0000 1", 0x12},
		{"0000 01", 0x11},
	};
	// Types for B pictures in the same flags, where forward and backward can be set together: 0x1E
	// is 16 + 8 + 4 + 2.
	const VlcText tableB4[] = {
		{"10", 0x0C},
		{"11", 0x0E},
		{"010", 0x04},
		{"011", 0x06},
		{"0010", 0x08},
		{"0011", 0x0A},
		{"0001 1", 0x01},
		{"0001 0", 0x1E},
		{"0000 11", 0x1A},
		{"0000 10", 0x16},
		{"0000 01", 0x11},
	};

	// coded_block_pattern.
	const VlcText tableB9[] = {
		{"111", 60},
		{"1101", 4},
		{"1100", 8},
		{"1011", 16},
		{"1010", 32},
		{"1001 1", 12},
		{"1001 0", 48},
		{"1000 1", 20},
		{"1000 0", 40},
		{"0111 1", 28},
		{"0111 0", 44},
		{"0110 1", 52},
		{"0110 0", 56},
		{"0101 1", 1},
		{"0101 0", 61},
		{"0100 1", 2},
		{"0100 0", 62},
		{"0011 11", 24},
		{"0011 10", 36},
		{"0011 01", 3},
		{"0011 00", 63},
		{"0010 111", 5},
		{"0010 110", 9},
		{"0010 101", 17},
		{"0010 100", 33},
		{"0010 011", 6},
		{"0010 010", 10},
		{"0010 001", 18},
		{"0010 000", 34},
		{"0001 1111", 7},
		{"0001 1110", 11},
		{"0001 1101", 19},
		{"0001 1100", 35},
		{"0001 1011", 13},
		{"0001 1010", 49},
		{"0001 1001", 21},
		{"0001 1000", 41},
		{"0001 0111", 14},
		{"0001 0110", 50},
		{"0001 0101", 22},
		{"0001 0100", 42},
		{"0001 0011", 15},
		{"0001 0010", 51},
		{"0001 0001", 23},
		{"0001 0000", 43},
		{"0000 1111", 25},
		{"0000 1110", 37},
		{"0000 1101", 26},
		{"0000 1100", 38},
		{"0000 1011", 29},
		{"0000 1010", 45},
		{"0000 1001", 53},
		{"0000 1000", 57},
		{"0000 0111", 30},
		{"0000 0110", 46},
		{"0000 0101", 54},
		{"0000 0100", 58},
		{"0000 0011 1", 31},
		{"0000 0011 0", 47},
		{"0000 0010 1", 55},
		{"0000 0010 0", 59},
		{"0000 0001 1", 27},
		{"0000 0001 0", 39},
		{"0000 0000 1", 0},
	};

	// motion_code magnitudes; the sign bit follows (1 = negative).
	const VlcText tableB10[] = {
		{"01", 1},
		{"001", 2},
		{"0001", 3},
		{"0000 11", 4},
		{"0000 101", 5},
		{"0000 100", 6},
		{"0000 011", 7},
		{"0000 0101 1", 8},
		{"0000 0101 0", 9},
		{"0000 0100 1", 10},
		{"0000 0100 01", 11},
		{"0000 0100 00", 12},
		{"0000 0011 11", 13},
		{"0000 0011 10", 14},
		{"0000 0011 01", 15},
		{"0000 0011 00", 16},
	};

	// Dual prime vector differences. The three codes use up the whole code space, so there is no
	// invalid input to test for this table.
	const VlcText tableB11[] = {{"11", -1}, {"0", 0}, {"10", 1}};

	// dct_dc_size_luminance and _chrominance.
	const VlcText tableB12[] = {
		{"100", 0},
		{"00", 1},
		{"01", 2},
		{"101", 3},
		{"110", 4},
		{"1110", 5},
		{"1111 0", 6},
		{"1111 10", 7},
		{"1111 110", 8},
		{"1111 1110", 9},
		{"1111 1111 0", 10},
		{"1111 1111 1", 11},
	};
	// Chrominance sizes. This table must keep as many rows as the luminance one, because the DC
	// test picks between the two arrays with a conditional expression inside a range-for, which
	// needs both to have the same array type.
	const VlcText tableB13[] = {
		{"00", 0},
		{"01", 1},
		{"10", 2},
		{"110", 3},
		{"1110", 4},
		{"1111 0", 5},
		{"1111 10", 6},
		{"1111 110", 7},
		{"1111 1110", 8},
		{"1111 1111 0", 9},
		{"1111 1111 10", 10},
		{"1111 1111 11", 11},
	};

	// Markers kept in the run field. Real runs end at 63, so 64 and 65 cannot clash with one, and
	// a test for run >= EOB catches both markers at once.
	constexpr int EOB = 64;
	constexpr int ESC = 65;

	// DCT coefficients, table zero (the later-coefficient form of its first code).
	const DctText tableB14[] = {
		{"10", EOB, 0},
		{"11", 0, 1},
		{"011", 1, 1},
		{"0100", 0, 2},
		{"0101", 2, 1},
		{"0010 1", 0, 3},
		{"0011 1", 3, 1},
		{"0011 0", 4, 1},
		{"0001 10", 1, 2},
		{"0001 11", 5, 1},
		{"0001 01", 6, 1},
		{"0001 00", 7, 1},
		{"0000 110", 0, 4},
		{"0000 100", 2, 2},
		{"0000 111", 8, 1},
		{"0000 101", 9, 1},
		{"0000 01", ESC, 0},
		{"0010 0110", 0, 5},
		{"0010 0001", 0, 6},
		{"0010 0101", 1, 3},
		{"0010 0100", 3, 2},
		{"0010 0111", 10, 1},
		{"0010 0011", 11, 1},
		{"0010 0010", 12, 1},
		{"0010 0000", 13, 1},
		{"0000 0010 10", 0, 7},
		{"0000 0011 00", 1, 4},
		{"0000 0010 11", 2, 3},
		{"0000 0011 11", 4, 2},
		{"0000 0010 01", 5, 2},
		{"0000 0011 10", 14, 1},
		{"0000 0011 01", 15, 1},
		{"0000 0010 00", 16, 1},
		{"0000 0001 1101", 0, 8},
		{"0000 0001 1000", 0, 9},
		{"0000 0001 0011", 0, 10},
		{"0000 0001 0000", 0, 11},
		{"0000 0001 1011", 1, 5},
		{"0000 0001 0100", 2, 4},
		{"0000 0001 1100", 3, 3},
		{"0000 0001 0010", 4, 3},
		{"0000 0001 1110", 6, 2},
		{"0000 0001 0101", 7, 2},
		{"0000 0001 0001", 8, 2},
		{"0000 0001 1111", 17, 1},
		{"0000 0001 1010", 18, 1},
		{"0000 0001 1001", 19, 1},
		{"0000 0001 0111", 20, 1},
		{"0000 0001 0110", 21, 1},
		{"0000 0000 1101 0", 0, 12},
		{"0000 0000 1100 1", 0, 13},
		{"0000 0000 1100 0", 0, 14},
		{"0000 0000 1011 1", 0, 15},
		{"0000 0000 1011 0", 1, 6},
		{"0000 0000 1010 1", 1, 7},
		{"0000 0000 1010 0", 2, 5},
		{"0000 0000 1001 1", 3, 4},
		{"0000 0000 1001 0", 5, 3},
		{"0000 0000 1000 1", 9, 2},
		{"0000 0000 1000 0", 10, 2},
		{"0000 0000 1111 1", 22, 1},
		{"0000 0000 1111 0", 23, 1},
		{"0000 0000 1110 1", 24, 1},
		{"0000 0000 1110 0", 25, 1},
		{"0000 0000 1101 1", 26, 1},
		{"0000 0000 0111 11", 0, 16},
		{"0000 0000 0111 10", 0, 17},
		{"0000 0000 0111 01", 0, 18},
		{"0000 0000 0111 00", 0, 19},
		{"0000 0000 0110 11", 0, 20},
		{"0000 0000 0110 10", 0, 21},
		{"0000 0000 0110 01", 0, 22},
		{"0000 0000 0110 00", 0, 23},
		{"0000 0000 0101 11", 0, 24},
		{"0000 0000 0101 10", 0, 25},
		{"0000 0000 0101 01", 0, 26},
		{"0000 0000 0101 00", 0, 27},
		{"0000 0000 0100 11", 0, 28},
		{"0000 0000 0100 10", 0, 29},
		{"0000 0000 0100 01", 0, 30},
		{"0000 0000 0100 00", 0, 31},
		{"0000 0000 0011 000", 0, 32},
		{"0000 0000 0010 111", 0, 33},
		{"0000 0000 0010 110", 0, 34},
		{"0000 0000 0010 101", 0, 35},
		{"0000 0000 0010 100", 0, 36},
		{"0000 0000 0010 011", 0, 37},
		{"0000 0000 0010 010", 0, 38},
		{"0000 0000 0010 001", 0, 39},
		{"0000 0000 0010 000", 0, 40},
		{"0000 0000 0011 111", 1, 8},
		{"0000 0000 0011 110", 1, 9},
		{"0000 0000 0011 101", 1, 10},
		{"0000 0000 0011 100", 1, 11},
		{"0000 0000 0011 011", 1, 12},
		{"0000 0000 0011 010", 1, 13},
		{"0000 0000 0011 001", 1, 14},
		{"0000 0000 0001 0011", 1, 15},
		{"0000 0000 0001 0010", 1, 16},
		{"0000 0000 0001 0001", 1, 17},
		{"0000 0000 0001 0000", 1, 18},
		{"0000 0000 0001 0100", 6, 3},
		{"0000 0000 0001 1010", 11, 2},
		{"0000 0000 0001 1001", 12, 2},
		{"0000 0000 0001 1000", 13, 2},
		{"0000 0000 0001 0111", 14, 2},
		{"0000 0000 0001 0110", 15, 2},
		{"0000 0000 0001 0101", 16, 2},
		{"0000 0000 0001 1111", 27, 1},
		{"0000 0000 0001 1110", 28, 1},
		{"0000 0000 0001 1101", 29, 1},
		{"0000 0000 0001 1100", 30, 1},
		{"0000 0000 0001 1011", 31, 1},
	};

	// DCT coefficients, table one: the codes it has of its own. Its 14- to
	// 16-bit codes are those of table zero.
	const DctText tableB15Own[] = {
		{"0110", EOB, 0},
		{"10", 0, 1},
		{"010", 1, 1},
		{"110", 0, 2},
		{"0010 1", 2, 1},
		{"0111", 0, 3},
		{"0011 1", 3, 1},
		{"0001 10", 4, 1},
		{"0011 0", 1, 2},
		{"0001 11", 5, 1},
		{"0000 110", 6, 1},
		{"0000 100", 7, 1},
		{"1110 0", 0, 4},
		{"0000 111", 2, 2},
		{"0000 101", 8, 1},
		{"1111 000", 9, 1},
		{"0000 01", ESC, 0},
		{"1110 1", 0, 5},
		{"0001 01", 0, 6},
		{"1111 001", 1, 3},
		{"0010 0110", 3, 2},
		{"1111 010", 10, 1},
		{"0010 0001", 11, 1},
		{"0010 0101", 12, 1},
		{"0010 0100", 13, 1},
		{"0001 00", 0, 7},
		{"0010 0111", 1, 4},
		{"1111 1100", 2, 3},
		{"1111 1101", 4, 2},
		{"0000 0010 0", 5, 2},
		{"0000 0010 1", 14, 1},
		{"0000 0011 1", 15, 1},
		{"0000 0011 01", 16, 1},
		{"1111 011", 0, 8},
		{"1111 100", 0, 9},
		{"0010 0011", 0, 10},
		{"0010 0010", 0, 11},
		{"0010 0000", 1, 5},
		{"0000 0011 00", 2, 4},
		{"0000 0001 1100", 3, 3},
		{"0000 0001 0010", 4, 3},
		{"0000 0001 1110", 6, 2},
		{"0000 0001 0101", 7, 2},
		{"0000 0001 0001", 8, 2},
		{"0000 0001 1111", 17, 1},
		{"0000 0001 1010", 18, 1},
		{"0000 0001 1001", 19, 1},
		{"0000 0001 0111", 20, 1},
		{"0000 0001 0110", 21, 1},
		{"1111 1010", 0, 12},
		{"1111 1011", 0, 13},
		{"1111 1110", 0, 14},
		{"1111 1111", 0, 15},
		{"0000 0000 1011 0", 1, 6},
		{"0000 0000 1010 1", 1, 7},
		{"0000 0000 1010 0", 2, 5},
		{"0000 0000 1001 1", 3, 4},
		{"0000 0000 1001 0", 5, 3},
		{"0000 0000 1000 1", 9, 2},
		{"0000 0000 1000 0", 10, 2},
		{"0000 0000 1111 1", 22, 1},
		{"0000 0000 1111 0", 23, 1},
		{"0000 0000 1110 1", 24, 1},
		{"0000 0000 1110 0", 25, 1},
		{"0000 0000 1101 1", 26, 1},
	};

	// Scale by 5-bit code. The step doubles as the codes grow: 1 up to 8, 2 up to 24, 4 up to 56
	// and 8 up to 112, so code 9 gives 10 and code 31 gives 112.
	const int quantiserScaleType1[32] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 32,
		36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

	// Each cell holds the scan position of the coefficient at that row and column, not the other
	// way round: zigzag[1][0] is 2, so the coefficient numbered 2 sits in row 1, column 0.
	// raster() searches it to go from position to cell.
	const int zigzag[8][8] = {
		{0, 1, 5, 6, 14, 15, 27, 28},
		{2, 4, 7, 13, 16, 26, 29, 42},
		{3, 8, 12, 17, 25, 30, 41, 43},
		{9, 11, 18, 24, 31, 40, 44, 53},
		{10, 19, 23, 32, 39, 45, 52, 54},
		{20, 22, 33, 38, 46, 51, 55, 60},
		{21, 34, 37, 47, 50, 56, 59, 61},
		{35, 36, 48, 49, 57, 58, 62, 63},
	};
	// The second scan order, in the same layout as the zigzag: cell to scan position.
	const int alternate[8][8] = {
		{0, 4, 6, 20, 22, 36, 38, 52},
		{1, 5, 7, 21, 23, 37, 39, 53},
		{2, 8, 19, 24, 34, 40, 50, 54},
		{3, 9, 18, 25, 35, 41, 51, 55},
		{10, 17, 26, 30, 42, 46, 56, 60},
		{11, 16, 27, 31, 43, 47, 57, 61},
		{12, 15, 28, 32, 44, 48, 58, 62},
		{13, 14, 29, 33, 45, 49, 59, 63},
	};

	// Drops the blanks, so that the size of the result is the code length in bits. The tests
	// compare that length with the bits the decoder consumed.
	std::string strip(const char* code)
	{
		std::string bits;
		for (const char* c = code; *c; c++)
			if (*c != ' ')
				bits += *c;
		return bits;
	}

	// Kraft sum and prefix freedom of a transcription: catches typing errors in it.
	template <typename T, size_t N>
	void expectPrefixCode(const T (&table)[N], double expectedSum, const char* name)
	{
		double sum = 0;
		for (size_t i = 0; i < N; i++)
		{
			const std::string a = strip(table[i].code);
			// A code of n bits claims 1/2^n of all bit sequences, so the sum shows how much of the
			// space the table fills. A lost or repeated digit changes it.
			sum += 1.0 / double(1u << a.size());
			for (size_t j = 0; j < N; j++)
			{
				const std::string b = strip(table[j].code);
				if (i != j)
				{
					// Compares only the first a.size() characters of b. A shorter b can never
					// match, while the same code typed in two rows does match and fails here too.
					EXPECT_NE(b.compare(0, a.size(), a), 0) << name << ": " << a << " is a prefix of " << b;
				}
			}
		}
		// Exact comparison is fine, because sums of such small powers of two have no rounding
		// error in a double.
		EXPECT_DOUBLE_EQ(sum, expectedSum) << name;
	}

	// Checks the typed tables themselves before they are used to judge the decoder. Each expected
	// sum is one minus the share of the code words that the table leaves unused.
	TEST(IpuVlcTranscription, EveryTableIsAPrefixCodeThatFillsItsSpace)
	{
		expectPrefixCode(tableB1, 1.0 - 3.0 / 256, "B-1"); // 0000 000 (escape, stuffing) and 0000 0010 are free
		// The codes 1 and 01 fill 1/2 + 1/4, and words that start with 00 are unused.
		expectPrefixCode(tableB2, 0.75, "B-2");
		// Only 0000 00 is unused, a 6-bit word and so 1/64. The next table has the same gap.
		expectPrefixCode(tableB3, 1.0 - 1.0 / 64, "B-3");
		expectPrefixCode(tableB4, 1.0 - 1.0 / 64, "B-4");
		// The one free word is nine zeros, 1/512 of the space. The coded block pattern test feeds
		// exactly that word as its invalid input.
		expectPrefixCode(tableB9, 1.0 - 1.0 / 512, "B-9");
		// Half the space belongs to the code 1, zero motion, which has no sign and is left out of
		// the table. Of the 10-bit words, the twelve below 0000 0011 00 are unused, hence 12/1024.
		expectPrefixCode(tableB10, 0.5 - 12.0 / 1024, "B-10");
		expectPrefixCode(tableB11, 1.0, "B-11");
		expectPrefixCode(tableB12, 1.0, "B-12");
		expectPrefixCode(tableB13, 1.0, "B-13");
		// The lowest code is 0000 0000 0001 0000, so only words that start with twelve zeros are
		// unused: 1/4096.
		expectPrefixCode(tableB14, 1.0 - 1.0 / 4096, "B-14");
		// Table one leaves free six 12-bit and four 13-bit codes and everything
		// below 0000 0000 01 (shared with table zero, or invalid).
		expectPrefixCode(tableB15Own, 1.0 - 1.0 / 256, "B-15");
	}
} // namespace

namespace
{
	class IpuVlc : public ::testing::Test
	{
	protected:
		// Puts the decoder in a known state before each test. The scale and matrices are chosen to
		// make expected values easy: an intra level comes out as level x 16 x 1 >> 4, the level
		// itself, and a non-intra one as (2 x level + 1) x 32 x 1 / 32, so level 1 gives 3.
		void SetUp() override
		{
			ipuReset();
			cpuRegs.pendingEvents = 0;
			cpuRegs.eventDelay[4] = 0;
			ipuDecoder.codingType = 1;
			ipuDecoder.framePredFrameDct = 1;
			ipuDecoder.quantizerScale = 1;
			memset(ipuDecoder.intraQuantMatrix, 16, 64);
			memset(ipuDecoder.nonIntraQuantMatrix, 32, 64);
		}

		// Starts the reader on the stream; padding bits are ones unless asked.
		static void load(const BitStream& stream, bool fill = true)
		{
			// Empties the FIFO and puts the reader at bit 0, which is why the tests can compare BP
			// directly with the number of bits consumed.
			ipuClearInputFifo(0);
			const auto bytes = stream.quadwords(fill);
			// The call below feeds at most eight quadwords of 16 bytes, so a longer stream would
			// be cut short. A failing ASSERT here leaves only this helper, and the calling test
			// carries on.
			ASSERT_LE(bytes.size(), 128u);
			feed(bytes, 0, 8);
			// The tests call the decoders directly, so the first 32 bits have to be buffered
			// beforehand. That covers the longest code used with this helper.
			ASSERT_TRUE(ipuFillBits(32));
		}

		// Finds the cell that holds scan position i by searching the table, and returns it as 8 x
		// row + column. i has to be 0 to 63: the -1 for no match is not a usable index for
		// stored().
		static int raster(int i, bool alternateScan)
		{
			for (int r = 0; r < 8; r++)
				for (int c = 0; c < 8; c++)
					if ((alternateScan ? alternate : zigzag)[r][c] == i)
						return 8 * r + c;
			return -1;
		}

		// Where coefficient i (scan order) lives in the block: row and column
		// each stored with their bits b2b1b0 as b0b2b1.
		static int stored(int i, bool alternateScan = false)
		{
			// Index bits b2b1b0 become b0b2b1: 1 (001) goes to 4 (100) and 6 (110) to 3 (011).
			// Coefficient 1 of the zigzag, in row 0 and column 1, is therefore stored at index 4,
			// and coefficient 2, in row 1 and column 0, at index 32.
			static const int p[8] = {0, 4, 1, 5, 2, 6, 3, 7};
			const int at = raster(i, alternateScan);
			return 8 * p[at >> 3] + p[at & 7];
		}

		// Returns a copy, so a result can still be compared after later runs have overwritten the
		// decoder's block.
		static std::vector<int16_t> block() { return std::vector<int16_t>(ipuDecoder.block, ipuDecoder.block + 64); }
	};

	TEST_F(IpuVlc, MacroblockAddressIncrementMatchesTheTable)
	{
		for (const VlcText& code : tableB1)
		{
			load(BitStream().bits(code.code));
			const uint32_t length = uint32_t(strip(code.code).size());
			// The result packs the code length into the high half and the increment into the low
			// half: 011 gives 0x30002.
			EXPECT_EQ(ipuGetMacroblockAddressIncrement(), (length << 16) + uint32_t(code.value)) << code.code;
			EXPECT_EQ(ipuBits.BP, length) << code.code;
		}

		// Words outside the table. The escape gives 0x23 in both modes, the stuffing word gives
		// 0x22 only in MPEG-1, and both report a length of 11 (0xB). An invalid word gives 0 and
		// must leave the reader where it was, so the caller can tell that nothing was read.
		const struct
		{
			const char* code;
			bool mpeg1;
			uint32_t result;
			uint32_t consumed;
		} special[] = {
			{"0000 0001 000", false, 0xB0023, 11},
			{"0000 0001 000", true, 0xB0023, 11},
			{"0000 0001 111", true, 0xB0022, 11},
			{"0000 0001 111", false, 0, 0},
			{"0000 0010 111", false, 0, 0},
			{"0000 0000 0000 0001", false, 0, 0},
		};
		for (const auto& s : special)
		{
			ipuDecoder.mpeg1 = s.mpeg1;
			load(BitStream().bits(s.code).bits("0"), false);
			EXPECT_EQ(ipuGetMacroblockAddressIncrement(), s.result) << s.code;
			EXPECT_EQ(ipuBits.BP, s.consumed) << s.code;
		}
	}

	TEST_F(IpuVlc, MacroblockTypesMatchTheTablesInFramePicturesWithFrameDct)
	{
		// The row count travels with the pointer, because the array size is lost when the table
		// becomes a pointer. It has to follow the tables above.
		const struct
		{
			int codingType;
			const VlcText* codes;
			size_t count;
		} tables[] = {{1, tableB2, 2}, {2, tableB3, 7}, {3, tableB4, 11}};
		for (const auto& t : tables)
		{
			ipuDecoder.codingType = t.codingType;
			for (size_t i = 0; i < t.count; i++)
			{
				const VlcText& code = t.codes[i];
				load(BitStream().bits(code.code));
				const uint32_t length = uint32_t(strip(code.code).size());
				uint32_t expected = uint32_t(code.value);
				// With framePredFrameDct set, no motion type is in the stream and the decoder
				// fills in type 2 at bits 6 and 7, which is 0x80. In P pictures this is for
				// forward macroblocks only: code 1 gives 0x0A + 0x80 = 0x8A.
				if (t.codingType == 2 && (expected & 8))
					expected += 0x80;
				// In B pictures every type gets the 0x80, even intra, and the code length goes
				// into the high half: 0001 1 gives 0x50081.
				if (t.codingType == 3)
					expected += 0x80 + (length << 16);
				EXPECT_EQ(ipuGetMacroblockModes(), expected) << t.codingType << " " << code.code;
				EXPECT_EQ(ipuBits.BP, length) << code.code;
			}
			// Eight zeros match no code in any of the three tables, so the result is 0 and no bit
			// is consumed.
			load(BitStream().bits("0000 0000"), false);
			EXPECT_EQ(ipuGetMacroblockModes(), 0u);
			EXPECT_EQ(ipuBits.BP, 0u);
		}
	}

	TEST_F(IpuVlc, MacroblockTypesReadMotionAndDctTypeBits)
	{
		// The two motion type bits land in bits 6 and 7 and the DCT type in bit 5. For P code 1
		// followed by 10 and 1 that is 0x0A + 0x80 + 0x20 = 0xAA. Picture structure 3 is a frame.
		// The DCT type is read only there, and only for intra or pattern macroblocks: in the 10 11
		// 1 row the last bit stays unread.
		const struct
		{
			int codingType, pictureStructure, framePredFrameDct;
			const char* bits;
			uint32_t result;
			uint32_t consumed;
		} cases[] = {
			{1, 3, 0, "1 1", 0x21, 2},
			{1, 1, 0, "01 1", 0x11, 2},    // field pictures have no DCT type
			{2, 3, 0, "1 10 1", 0xAA, 4},  // forward + pattern: motion type, DCT type
			{2, 3, 0, "001 01", 0x48, 5},  // forward only: motion type, no DCT type
			{2, 1, 0, "1 01 1", 0x4A, 3},  // field picture: motion type only
			{2, 3, 1, "0000 01", 0x11, 6}, // intra in a P picture: no motion
			{3, 3, 0, "0001 1 1", 0x21 + (5u << 16), 6},
			{3, 3, 0, "10 11 1", 0xCC + (2u << 16), 4},
			{3, 3, 0, "11 01 1", 0x6E + (2u << 16), 5},
			{3, 2, 0, "0001 1 1", 0x01 + (5u << 16), 5},
			{3, 2, 0, "010 10", 0x84 + (3u << 16), 5},
		};
		for (const auto& c : cases)
		{
			ipuDecoder.codingType = c.codingType;
			ipuDecoder.pictureStructure = c.pictureStructure;
			ipuDecoder.framePredFrameDct = c.framePredFrameDct;
			// The zero bits after each case differ from the final 1 in most rows, so reading a bit
			// too many or too few shows in the result or in BP.
			load(BitStream().bits(c.bits).bits("0"), false);
			EXPECT_EQ(ipuGetMacroblockModes(), c.result) << c.bits;
			EXPECT_EQ(ipuBits.BP, c.consumed) << c.bits;
		}
	}

	TEST_F(IpuVlc, DPictureMacroblocksWarnOnTheDeveloperConsole)
	{
		// Coding type 4 has a single one-bit code. Its result still carries the length in the high
		// half, hence 0x10001.
		ipuDecoder.codingType = 4;
		{
			KvTest::ConsoleCapture capture(true);
			load(BitStream().bits("1"), false);
			EXPECT_EQ(ipuGetMacroblockModes(), 0x10001u);
			load(BitStream().bits("0"), false);
			EXPECT_EQ(ipuGetMacroblockModes(), 0u);
			// Unlike an invalid code in the other picture types, the wrong bit is consumed here
			// although the result is 0.
			EXPECT_EQ(ipuBits.BP, 1u);
			// Both calls warn, the failed one too. This is an ASSERT because the next line indexes
			// the list.
			ASSERT_EQ(capture.texts().size(), 2u);
			EXPECT_EQ(capture.texts()[0], L" Rare MPEG command! ");
		}
		// The first capture has gone out of scope by now. This one is made without the flag, and
		// the same macroblock must give the same result with no text at all.
		KvTest::ConsoleCapture quiet;
		load(BitStream().bits("1"), false);
		EXPECT_EQ(ipuGetMacroblockModes(), 0x10001u);
		EXPECT_TRUE(quiet.texts().empty());
		// A coding type without a table gives 0.
		ipuDecoder.codingType = 5;
		EXPECT_EQ(ipuGetMacroblockModes(), 0u);
	}

	TEST_F(IpuVlc, CodedBlockPatternMatchesTheTable)
	{
		for (const VlcText& code : tableB9)
		{
			load(BitStream().bits(code.code));
			// This decoder returns the bare pattern, without the code length in the high half.
			EXPECT_EQ(ipuGetCodedBlockPattern(), code.value) << code.code;
			EXPECT_EQ(ipuBits.BP, strip(code.code).size()) << code.code;
		}
		// The result 0 alone proves little, since the valid code 0000 0000 1 also means pattern 0.
		// The difference is in BP: 0 bits consumed here, 9 there.
		load(BitStream().bits("0000 0000 0"), false);
		EXPECT_EQ(ipuGetCodedBlockPattern(), 0);
		EXPECT_EQ(ipuBits.BP, 0u);
	}

	TEST_F(IpuVlc, QuantiserScaleIsLinearOrFromTheNonLinearTable)
	{
		for (int code = 0; code < 32; code++)
		{
			for (int type = 0; type < 2; type++)
			{
				ipuDecoder.qScaleType = type;
				load(BitStream().value(uint32_t(code), 5));
				// The linear scale is twice the code, the other comes from the table: code 9 gives
				// 18 or 10. Code 0 gives 0 in both.
				EXPECT_EQ(ipuGetQuantizerScale(), type ? quantiserScaleType1[code] : 2 * code) << code;
				EXPECT_EQ(ipuBits.BP, 5u);
			}
		}
	}

	TEST_F(IpuVlc, MotionCodesAndDualPrimeVectorsCarryLengthAndSignedValue)
	{
		for (const VlcText& code : tableB10)
		{
			const uint32_t length = uint32_t(strip(code.code).size());
			for (int negative = 0; negative < 2; negative++)
			{
				load(BitStream().bits(code.code).value(uint32_t(negative), 1));
				const int32_t value = negative ? -code.value : code.value;
				// The length counts the code without its sign bit. For a negative value the sign
				// extension sets the whole high half, so the length is lost in the OR: -4 gives
				// 0xFFFFFFFC whatever the code length. Only results of zero or more carry a
				// length.
				EXPECT_EQ(ipuGetMotionCode(), (length << 16) | uint32_t(value)) << code.code << " " << negative;
				EXPECT_EQ(ipuBits.BP, length + 1) << code.code;
			}
		}
		// Zero motion is the single bit 1 with no sign after it, so only one bit may be consumed
		// even though the bits that follow are ones.
		load(BitStream().bits("1"));
		EXPECT_EQ(ipuGetMotionCode(), 0x10000u);
		EXPECT_EQ(ipuBits.BP, 1u);
		load(BitStream().bits("0000 0010 11 0"), false); // below every code: magnitude 1, 10 bits
		EXPECT_EQ(ipuGetMotionCode(), (10u << 16) | 1u);
		EXPECT_EQ(ipuBits.BP, 11u);

		for (const VlcText& code : tableB11)
		{
			const uint32_t length = uint32_t(strip(code.code).size());
			load(BitStream().bits(code.code).bits("0"), false);
			// As with motion codes, -1 fills the word with ones and hides the length, while 1
			// gives 0x20001.
			EXPECT_EQ(ipuGetDmVector(), (length << 16) | uint32_t(code.value)) << code.code;
			EXPECT_EQ(ipuBits.BP, length);
		}
	}

	TEST_F(IpuVlc, DcDifferentialsFollowTheSizeTables)
	{
		for (int chroma = 0; chroma < 2; chroma++)
		{
			for (const VlcText& code : chroma ? tableB13 : tableB12)
			{
				const int size = code.value;
				const uint32_t length = uint32_t(strip(code.code).size());
				// The size says how many bits follow. If the first of them is 1 they are the
				// value, otherwise the value is the bits minus (2^size - 1). For size 3, 111 is 7,
				// 000 is -7 and 100 is 4. Size 0 has no further bits and means 0, so its three
				// rows are the same.
				const struct
				{
					uint32_t bits;
					int expected;
				} values[] = {
					{(1u << size) - 1, (1 << size) - 1}, // all ones: the largest
					{0, size ? -((1 << size) - 1) : 0},  // all zeros: the most negative
					{size ? 1u << (size - 1) : 0, size ? 1 << (size - 1) : 0},
				};
				for (const auto& v : values)
				{
					load(BitStream().bits(code.code).value(v.bits, unsigned(size)).bits("0"), false);
					EXPECT_EQ(chroma ? ipuGetChromaDcDiff() : ipuGetLumaDcDiff(), v.expected) << code.code;
					// Both the size code and the difference bits must be gone, for size 0 just the
					// code.
					EXPECT_EQ(ipuBits.BP, length + unsigned(size)) << code.code;
				}
			}
		}
	}

	// --------------------------------------------------------------------------------------
	//  Coefficient blocks
	// --------------------------------------------------------------------------------------
	// Decodes the stream as a non-intra or intra block after placing its first
	// `split` bits at the end of a quadword that arrives alone; the rest comes
	// only after the first call has run dry.
	struct SplitRun
	{
		// What the final decoder call returned. It is true for a block that an invalid code cut
		// short as well, so it means finished, not well formed.
		bool complete;
		// For non-intra blocks, the scan position after the last coefficient. It stays -1 for
		// intra blocks, whose decoder does not report it, and after an invalid code.
		int last;
		std::vector<int16_t> block;
	};

	// Fixture for whole blocks. It runs the same bits either in one go or cut at a chosen place,
	// so that the resume path can be held against the plain one.
	class Blocks : public IpuVlc
	{
	protected:
		// Runs a block decoder on `body` (the block's bits) placed so that the
		// input runs dry after its first `split` bits (0: all there at once).
		SplitRun run(const std::string& body, bool intra, unsigned split)
		{
			BitStream stream;
			// With a split of 5 the body starts at bit 123, so its first five bits are the last
			// ones of the first quadword. The split can be 1 to 128.
			const unsigned offset = split ? 128 - split : 0;
			for (unsigned i = 0; i < offset; i++)
				stream.bits("0");
			stream.bits(body);
			for (int i = 0; i < 128; i++) // more data always follows
				stream.bits("1");
			const auto bytes = stream.quadwords(true);

			// The reader starts at the offset, past the padding zeros, which would otherwise be
			// taken for code bits.
			ipuClearInputFifo(offset);
			// The expected blocks are zero wherever no coefficient was decoded, so leftovers of
			// the previous run have to go. This happens once before the first call and not before
			// the resume, which must keep what is already stored.
			memset(ipuDecoder.block, 0, sizeof(ipuDecoder.block));
			// These two hold the resume state of a block. They must be zero at the start, or the
			// decoder would take the new block for the rest of an unfinished one.
			ipuCommand.pos[4] = ipuCommand.pos[5] = 0;
			SplitRun result{};
			result.last = -1;
			feed(bytes, 0, split ? 1 : 8);
			bool done = intra ? ipuGetIntraBlock() : ipuGetNonIntraBlock(result.last);
			if (!done)
			{
				// A false return means the input ran dry, which is acceptable only when part of it
				// was held back.
				EXPECT_NE(split, 0u);
				feed(bytes, 1, 7);
				// The second call gets the same block and the same last, and has to go on from the
				// saved state instead of starting over.
				done = intra ? ipuGetIntraBlock() : ipuGetNonIntraBlock(result.last);
			}
			result.complete = done;
			result.block = block();
			// A finished block leaves the resume state at zero, ready for the next one.
			EXPECT_EQ(ipuCommand.pos[4], 0);
			EXPECT_EQ(ipuCommand.pos[5], 0);
			return result;
		}

		// The decode of `body` at every split must match the unsplit one.
		void expectSplitsAgree(const std::string& body, bool intra, const SplitRun& whole, const std::string& what)
		{
			// Counts only the digits, as the body also has blanks. The last split places the whole
			// body at the very end of the first quadword, with nothing after it until the second
			// feed.
			unsigned bits = 0;
			for (char c : body)
				bits += c == '0' || c == '1';
			for (unsigned split = 1; split <= bits; split++)
			{
				const SplitRun part = run(body, intra, split);
				ASSERT_TRUE(part.complete) << what << " split " << split;
				ASSERT_EQ(part.block, whole.block) << what << " split " << split;
				ASSERT_EQ(part.last, whole.last) << what << " split " << split;
			}
		}
	};

	std::string withSign(const char* code, bool negative) { return std::string(code) + (negative ? " 1" : " 0"); }

	TEST_F(Blocks, EveryNonIntraCodeDecodesAndResumesAtEveryBit)
	{
		for (const DctText& code : tableB14)
		{
			for (int negative = 0; negative < 2; negative++)
			{
				// First coefficient 1s (run 0, level 1, +), then the code, then end of block.
				std::string body = "1 0 ";
				std::vector<int16_t> expected(64, 0);
				// Level 1 with the fixture's scale and matrix: (2 x 1 + 1) x 32 x 1 / 32 = 3.
				expected[stored(0)] = 3;
				int last = 1;
				if (code.run == EOB)
				{
					body += code.code;
					// End of block has no sign bit, so there is nothing to test in the second
					// pass.
					if (negative)
						continue;
				}
				else if (code.run == ESC)
				{
					// The escape is followed by 6 bits of run and 12 bits of two's complement
					// level. 000101 is run 5, which puts the coefficient at 1 + 5 = 6, and 1111
					// 1001 1100 is -100.
					body += std::string(code.code) + " 000101" + (negative ? " 1111 1001 1100" : " 0000 0110 0100") + " 10";
					expected[stored(6)] = negative ? -201 : 201; // +-(2 * 100 + 1)
					last = 7;
				}
				else
				{
					body += withSign(code.code, negative) + " 10";
					// The leading coefficient took position 0, so counting starts at 1: run 2
					// lands at position 3 and last becomes 4.
					const int at = 1 + code.run;
					expected[stored(at)] = int16_t((negative ? -1 : 1) * (2 * code.level + 1));
					last = at + 1;
				}
				const SplitRun whole = run(body, false, 0);
				ASSERT_TRUE(whole.complete) << code.code;
				EXPECT_EQ(whole.block, expected) << code.code;
				EXPECT_EQ(whole.last, last) << code.code;
				expectSplitsAgree(body, false, whole, code.code);
			}
		}
	}

	TEST_F(Blocks, FirstNonIntraCoefficientUsesItsOwnShortCode)
	{
		// 1s is run 0 level 1 first; every other code reads as in later positions.
		for (const DctText& code : tableB14)
		{
			// Leaves out the two markers and the code 11, which has only two digits. In first
			// position a leading 1 is already the complete code and the next bit its sign.
			if (code.run >= EOB || strip(code.code).size() < 3)
				continue;
			const std::string body = withSign(code.code, true) + " 10";
			const SplitRun whole = run(body, false, 0);
			std::vector<int16_t> expected(64, 0);
			expected[stored(code.run)] = int16_t(-(2 * code.level + 1));
			EXPECT_EQ(whole.block, expected) << code.code;
			EXPECT_EQ(whole.last, code.run + 1);
		}
		const SplitRun first = run("1 1 10", false, 0);
		EXPECT_EQ(first.block[stored(0)], -3);
		EXPECT_EQ(first.last, 1);
		// The same bits later: 11s is level 1, 10 ends the block.
		const SplitRun later = run("1 0 11 1 10", false, 0);
		EXPECT_EQ(later.block[stored(1)], -3);
		EXPECT_EQ(later.last, 2);
	}

	TEST_F(Blocks, EveryIntraCodeOfBothFormatsDecodesAndResumesAtEveryBit)
	{
		for (int format = 0; format < 2; format++)
		{
			ipuDecoder.intraVlcFormat = format;
			// The two tables end a block with different codes, so the terminator has to follow the
			// format.
			const std::string eob = format ? " 0110" : " 10";
			std::vector<const DctText*> codes;
			if (format)
			{
				for (const DctText& code : tableB15Own)
					codes.push_back(&code);
			}
			// For format one, only the codes of 14 bits and more are added from table zero. The
			// shorter ones have other meanings there or none.
			for (const DctText& code : tableB14) // the long codes are shared by table one
				if (!format || strip(code.code).size() >= 14)
					codes.push_back(&code);
			for (const DctText* entry : codes)
			{
				const DctText& code = *entry;
				std::string body;
				std::vector<int16_t> expected(64, 0);
				if (code.run == EOB)
					body = code.code;
				else if (code.run == ESC)
				{
					body = std::string(code.code) + " 000011 1000 0000 0001" + eob; // run 3, level -2047
					// Intra decoding starts at scan position 1, because position 0 is the DC value
					// and is not part of these codes. Run 3 therefore lands at 4.
					expected[stored(4)] = -2047;
				}
				else
				{
					// Odd levels are tested as negative and even ones as positive, which covers
					// both signs without running each code twice.
					body = withSign(code.code, code.level & 1) + eob;
					expected[stored(1 + code.run)] = int16_t((code.level & 1) ? -code.level : code.level);
				}
				const SplitRun whole = run(body, true, 0);
				ASSERT_TRUE(whole.complete) << format << " " << code.code;
				EXPECT_EQ(whole.block, expected) << format << " " << code.code;
				expectSplitsAgree(body, true, whole, code.code);
			}
		}
	}

	TEST_F(Blocks, IntraFormatOneReadsTableZeroInMpeg1)
	{
		ipuDecoder.intraVlcFormat = 1;
		// In table one 10 is run 0, level 1, and 0110 ends the block.
		const SplitRun formatOne = run("10 0 0110", true, 0);
		EXPECT_EQ(formatOne.block[stored(1)], 1);
		ipuDecoder.mpeg1 = 1;
		// The same format setting with MPEG-1 on. Table one would take the first four bits, 0110,
		// as end of block and leave the block empty, so the coefficient at position 2 proves that
		// table zero was used.
		const SplitRun mpeg1 = run("011 0 10", true, 0); // 1/1, then end of block in table zero
		EXPECT_EQ(mpeg1.block[stored(2)], 1);            // (1 x 16 >> 4) - 1 | 1
		EXPECT_EQ(std::count(mpeg1.block.begin(), mpeg1.block.end(), 0), 63);
	}

	TEST_F(Blocks, AlternateScanPlacesCoefficientsByItsOrder)
	{
		ipuDecoder.alternateScan = 0x100; // only the low byte counts
		// Run 5 from position 1 gives position 6, looked up here in the zigzag order.
		EXPECT_EQ(run("0001 11 0 10", true, 0).block[stored(6)], 1);
		ipuDecoder.alternateScan = 1;
		// Reaches every position from 1 to 63 by an escape with run at - 1, so each cell of the
		// alternate table except the DC one is checked.
		for (int at = 1; at < 64; at++)
		{
			BitStream run6;
			run6.value(uint32_t(at - 1), 6);
			std::string runBits;
			for (int i = 5; i >= 0; i--)
				runBits += ((at - 1) >> i) & 1 ? '1' : '0';
			const SplitRun r = run("0000 01 " + runBits + " 0000 0000 0101 10", true, 0);
			std::vector<int16_t> expected(64, 0);
			expected[stored(at, true)] = 5;
			EXPECT_EQ(r.block, expected) << at;
		}
	}

	TEST_F(Blocks, Mpeg1EscapesReadEightOrSixteenLevelBits)
	{
		ipuDecoder.mpeg1 = 1;
		// A first byte of 0000 0000 or 1000 0000 means that the level is in a second byte, taken
		// as it is after the former and less 256 after the latter: 1000 0000 0000 0001 is 1 - 256
		// = -255. The last two rows are levels 128 and -128, listed with the value they have once
		// made odd.
		const struct
		{
			const char* level;
			int value;
		} cases[] = {
			{"1000 0000 0000 0001", -255},
			{"0000 0000 1111 1111", 255},
			{"0000 0101", 5},
			{"1111 1011", -5},
			{"0000 0000 1000 0000", 127},
			{"1000 0000 1000 0000", -127},
		};
		for (const auto& c : cases)
		{
			const SplitRun r = run(std::string("0000 01 000000 ") + c.level + " 10", true, 0);
			int expected = c.value; // (level x 16 x 1) >> 4, then made odd
			// Even values move one step towards zero: 128 becomes 127 and -128 becomes -127. Odd
			// ones stay, so the values listed above pass through unchanged.
			expected = expected >= 0 ? (expected - 1) | 1 : expected | 1;
			EXPECT_EQ(r.block[stored(1)], expected) << c.level;
			expectSplitsAgree(std::string("0000 01 000000 ") + c.level + " 10", true, r, c.level);
		}
		// Non-intra: +-(2|level| + 1) x m x q / 32 towards zero, made odd.
		ipuDecoder.quantizerScale = 3;
		memset(ipuDecoder.nonIntraQuantMatrix, 16, 64);
		const SplitRun neg = run("0000 01 000010 1000 0000 0000 0001 10", false, 0);
		// Level -255 gives -511 x 48 / 32 = -766 after dropping the fraction, then -765 as the odd
		// number nearer to zero. Run 2 lands at position 2, as non-intra blocks start at 0.
		EXPECT_EQ(neg.block[stored(2)], ((-511 * 48) / 32) | 1);
		const SplitRun pos = run("0000 01 000010 0000 0011 10", false, 0);
		// Level 3 gives 7 x 48 / 32 = 10, made odd as 9.
		EXPECT_EQ(pos.block[stored(2)], ((7 * 48 / 32) - 1) | 1);
	}

	TEST_F(Blocks, ValuesSaturateAtTwelveBits)
	{
		ipuDecoder.quantizerScale = 62;
		// 2047 x 16 x 62 >> 4 is 126914, far above the limit of 2047. The negative limit is one
		// larger in size, -2048.
		EXPECT_EQ(run("0000 01 000000 0111 1111 1111 10", true, 0).block[stored(1)], 2047);
		EXPECT_EQ(run("0000 01 000000 1000 0000 0001 10", true, 0).block[stored(1)], -2048);
		memset(ipuDecoder.intraQuantMatrix, 255, 64);
		// Saturation also applies to levels from ordinary codes: 40 x 255 x 62 >> 4 is 39525.
		EXPECT_EQ(run("0000 0000 0010 000 0 10", true, 0).block[stored(1)], 2047); // 0/40 x 255 x 62
		EXPECT_EQ(run("0000 0000 0010 000 1 10", true, 0).block[stored(1)], -2048);
		// The sign applies after the shift: 2 x 7 >> 4 is 0 either way.
		ipuDecoder.quantizerScale = 1;
		memset(ipuDecoder.intraQuantMatrix, 7, 64);
		// Shifting the negative product instead, -14 >> 4, would give -1.
		EXPECT_EQ(run("0100 1 10", true, 0).block[stored(1)], 0);
	}

	TEST_F(Blocks, RunsPastTheLastCoefficientOrInvalidCodesEndTheBlock)
	{
		// Intra: the run would reach 64, so the block ends and nothing is stored.
		SplitRun intra = run("0000 01 111111 0000 0000 0001 10", true, 0);
		EXPECT_EQ(std::count(intra.block.begin(), intra.block.end(), 0), 64);
		EXPECT_EQ(ipuBits.BP, 12u) << "the escape and its run read; its level and the end of block left";
		// Non-intra: last tells where the run went.
		SplitRun past = run("1 0 0000 01 111111 0000 0000 0001 10", false, 0);
		// Position 1 plus run 63 is 64, just past the end. last keeps that value although nothing
		// was stored there.
		EXPECT_EQ(past.last, 64);
		EXPECT_EQ(past.block[stored(0)], 3);
		// Sixty-four coefficients: the end of block comes at 64.
		std::string full = "1 0";
		// Sixty-three times level 1 with a plus sign fills positions 1 to 63. The body is longer
		// than a quadword, so it is only decoded unsplit.
		for (int i = 1; i < 64; i++)
			full += " 11 0";
		SplitRun all = run(full + " 10", false, 0);
		EXPECT_EQ(all.last, 64);
		EXPECT_EQ(std::count(all.block.begin(), all.block.end(), 3), 64);
		// An invalid code ends the block and leaves last alone.
		SplitRun invalid = run("1 0 0000 0000 0000 1111", false, 0);
		// The call still counts as finished, and coefficients stored before the bad code stay. The
		// only sign of the error is last, which keeps the -1 that run() put there.
		EXPECT_TRUE(invalid.complete);
		EXPECT_EQ(invalid.last, -1);
		EXPECT_EQ(invalid.block[stored(0)], 3);
	}

	TEST_F(Blocks, RunningDryBeforeTheSignKeepsTheCodeRead)
	{
		// 1/15 (16 bits) in the last 16 bits of the first quadword; its sign in the next.
		BitStream stream;
		// Built by hand rather than with run(), because the test has to look at the state between
		// the two calls.
		for (int i = 0; i < 112; i++)
			stream.bits("0");
		stream.bits("0000 0000 0001 0011 1 10");
		const auto bytes = stream.quadwords(true);
		ipuClearInputFifo(112);
		feed(bytes, 0, 1);
		EXPECT_FALSE(ipuGetIntraBlock());
		// Non-zero here, unlike after a finished block: the code has been read but its sign has
		// not, and the next call must go straight to the sign.
		EXPECT_EQ(ipuCommand.pos[5], 1);
		EXPECT_EQ(ipuCommand.pos[4], 1);
		EXPECT_EQ(ipuBits.BP, 0u);        // the code was consumed: bit 128 is the start of the next quadword
		EXPECT_FALSE(ipuGetIntraBlock()); // still dry: nothing changes
		EXPECT_EQ(ipuCommand.pos[5], 1);
		feed(bytes, 1, 1);
		EXPECT_TRUE(ipuGetIntraBlock());
		// Run 1 from position 1 gives position 2, and level 15 with the sign bit from the second
		// quadword gives -15. Had the code been forgotten, the sign would have been read as the
		// start of a new one.
		EXPECT_EQ(ipuDecoder.block[stored(2)], -15);
		// One sign bit and the two bits of the end of block.
		EXPECT_EQ(ipuBits.BP, 3u);
	}
} // namespace
