// The IPU's integer inverse DCT: the accuracy procedure of IEEE 1180
// (random blocks in three ranges, both signs, against a double-precision
// transform), a few blocks worked out by hand, and the two block stores.

#include "ipu/Ipu.h"
#include "ipu/IpuDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
	// Entry k is where frequency k is stored along a row or a column. Frequency 1 goes to position
	// 4 and frequency 2 to position 1.
	const int permute[8] = {0, 4, 1, 5, 2, 6, 3, 7};

	// Takes coefficients in natural order and scatters them to the positions ipuIdct expects. The
	// coefficient at row 1, column 0 goes to 8 x 4 + 0 = 32.
	void loadCoefficients(const int (&f)[8][8])
	{
		for (int r = 0; r < 8; r++)
			for (int c = 0; c < 8; c++)
				ipuDecoder.block[8 * permute[r] + permute[c]] = int16_t(f[r][c]);
	}

	// The generator of the procedure: a linear congruential sequence.
	struct Ieee1180Random
	{
		uint32_t seed = 1;
		int next(int low, int high)
		{
			// The unsigned product wraps modulo 2^32, as the sequence requires. Fifteen bits of
			// the seed give x in [0, 1), so for -5..5 the scaled value is 0..10 before low is
			// added and both ends can occur.
			seed = seed * 1103515245u + 12345u;
			const double x = double((seed >> 16) & 0x7FFF) / 32768.0;
			return int(x * (high - low + 1)) + low;
		}
	};

	// This is the orthonormal DCT basis, so the same table serves the forward and the inverse
	// transform, with the roles of k and n exchanged.
	double basis(int k, int n)
	{
		const double scale = k == 0 ? std::sqrt(0.125) : 0.5;
		return scale * std::cos((2 * n + 1) * k * M_PI / 16);
	}

	// Random pixels go through a double-precision forward transform. The rounded coefficients are
	// then inverted twice, by a double-precision reference and by ipuIdct, and the differences are
	// collected per sample position over 10000 blocks.
	TEST(IpuIdct, MeetsTheIeee1180AccuracyLimits)
	{
		const struct
		{
			int low, high, sign;
		} runs[] = {{-256, 255, 1}, {-5, 5, 1}, {-300, 300, 1}, {-256, 255, -1}, {-5, 5, -1}, {-300, 300, -1}};
		constexpr int blocks = 10000;
		struct Basis
		{
			double c[8][8];
			Basis()
			{
				for (int k = 0; k < 8; k++)
					for (int n = 0; n < 8; n++)
						c[k][n] = basis(k, n);
			}
		} const table;
		for (const auto& run : runs)
		{
			// A new generator for each run restarts the sequence at seed 1, so the runs with sign
			// -1 see exactly the negated pixels of their positive counterparts.
			Ieee1180Random random;
			double errorSum[64] = {}, squareSum[64] = {};
			int peak = 0;
			for (int n = 0; n < blocks; n++)
			{
				double pixels[8][8];
				for (auto& row : pixels)
					for (double& p : row)
						p = random.next(run.low, run.high) * run.sign;
				// Forward transform, rounded and clipped to 12 bits.
				double rows[8][8];
				for (int u = 0; u < 8; u++)
					for (int x = 0; x < 8; x++)
					{
						double sum = 0;
						for (int y = 0; y < 8; y++)
							sum += table.c[u][y] * pixels[y][x];
						rows[u][x] = sum;
					}
				int coefficients[8][8];
				for (int u = 0; u < 8; u++)
					for (int v = 0; v < 8; v++)
					{
						double sum = 0;
						for (int x = 0; x < 8; x++)
							sum += table.c[v][x] * rows[u][x];
						// Adding 0.5 before floor rounds to the nearest integer for negative
						// values too, where a plain cast would round towards zero.
						const int c = int(std::floor(sum + 0.5));
						coefficients[u][v] = c < -2048 ? -2048 : (c > 2047 ? 2047 : c);
					}
				// Reference inverse in double precision.
				double columns[8][8];
				for (int y = 0; y < 8; y++)
					for (int v = 0; v < 8; v++)
					{
						double sum = 0;
						for (int u = 0; u < 8; u++)
							sum += table.c[u][y] * coefficients[u][v];
						columns[y][v] = sum;
					}
				int reference[8][8];
				for (int y = 0; y < 8; y++)
					for (int x = 0; x < 8; x++)
					{
						double sum = 0;
						for (int v = 0; v < 8; v++)
							sum += table.c[v][x] * columns[y][v];
						const int p = int(std::floor(sum + 0.5));
						reference[y][x] = p < -256 ? -256 : (p > 255 ? 255 : p);
					}
				// ipuIdct works in place and leaves its samples in raster order, so the
				// coefficients have to be loaded again for each block.
				loadCoefficients(coefficients);
				ipuIdct();
				for (int i = 0; i < 64; i++)
				{
					int p = ipuDecoder.block[i];
					// The reference was clipped to -256..255. Clipping here the same way keeps
					// values outside that range from counting as errors.
					p = p < -256 ? -256 : (p > 255 ? 255 : p);
					const int error = p - reference[i >> 3][i & 7];
					peak = std::max(peak, std::abs(error));
					// The signed sum reveals a bias, in which opposite errors cancel, while the
					// square sum measures the size of the errors whatever their sign.
					errorSum[i] += error;
					squareSum[i] += error * error;
				}
			}
			double totalError = 0, totalSquare = 0, worstMean = 0, worstSquare = 0;
			for (int i = 0; i < 64; i++)
			{
				worstMean = std::max(worstMean, std::fabs(errorSum[i] / blocks));
				worstSquare = std::max(worstSquare, squareSum[i] / blocks);
				totalError += errorSum[i];
				totalSquare += squareSum[i];
			}
			SCOPED_TRACE(testing::Message() << run.low << ".." << run.high << " sign " << run.sign);
			EXPECT_LE(peak, 1);
			EXPECT_LE(worstSquare, 0.06);
			EXPECT_LE(totalSquare / (64.0 * blocks), 0.02);
			// A mean of 0.015 over 10000 blocks allows a signed error sum of at most 150 at any
			// one position.
			EXPECT_LE(worstMean, 0.015);
			EXPECT_LE(std::fabs(totalError) / (64.0 * blocks), 0.0015);
		}
	}

	TEST(IpuIdct, WorkedBlocks)
	{
		// DC 8: rows give 64 each, the columns (64 + 32) x 2048 >> 17 = 1.
		memset(ipuDecoder.block, 0, sizeof(ipuDecoder.block));
		ipuDecoder.block[0] = 8;
		ipuIdct();
		for (int i = 0; i < 64; i++)
			EXPECT_EQ(ipuDecoder.block[i], 1) << i;

		// All zero stays zero: the column rounding alone does not reach 1.
		memset(ipuDecoder.block, 0, sizeof(ipuDecoder.block));
		// The rounding term gives 32 x 2048 = 65536, and shifting that right by 17 yields 0.
		ipuIdct();
		for (int i = 0; i < 64; i++)
			EXPECT_EQ(ipuDecoder.block[i], 0) << i;

		// Flat blocks: DC x 8 in the rows (kept to 16 bits), then (v + 32) x 2048 >> 17.
		const struct
		{
			int dc;
			int sample;
		} flats[] = {{-512, -64}, {4088, 511}, {-4088, -511}, {8184, -1}, {4, 1}, {3, 0}, {12, 2}, {-4, 0}, {-5, -1}};
		for (const auto& flat : flats)
		{
			memset(ipuDecoder.block, 0, sizeof(ipuDecoder.block));
			// For 8184 the row value 65472 becomes -64 in 16 bits, and (-64 + 32) x 2048 >> 17 is
			// -1. The values 3 and 4 straddle a rounding step: 24 + 32 = 56 gives 0, 32 + 32 = 64
			// gives 1.
			ipuDecoder.block[0] = int16_t(flat.dc);
			ipuIdct();
			for (int i = 0; i < 64; i++)
				ASSERT_EQ(ipuDecoder.block[i], flat.sample) << flat.dc << " " << i;
		}

		// One horizontal frequency 1 of 100: row pass by hand for row 0, then
		// the column pass with only y0 set in each column.
		memset(ipuDecoder.block, 0, sizeof(ipuDecoder.block));
		ipuDecoder.block[4] = 100; // row 0, frequency 1 sits at position 4
		int expectedRow[8];
		{
			const int x4 = 100;
			// The coefficient is weighted with 565 + 2276 = 2841 for the outermost pair and with
			// 565 for the innermost. That makes u0 = 284100 and u1 = 56500.
			const int m = 565 * x4, u0 = m + 2276 * x4, u1 = m; // x7 = 0
			const int u2 = 0, u3 = 0;
			const int b0 = u0 + u2, b3 = u1 + u3, d0 = u0 - u2, d1 = u1 - u3;
			// 181 / 256 approximates 1 / sqrt(2), which turns the two outer results into the two
			// middle ones.
			const int b1 = (181 * (d0 + d1)) >> 8, b2 = (181 * (d0 - d1)) >> 8;
			const int a = 128;
			// The first sample is (128 + 284100) >> 8 = 1110 and the last (128 - 284100) >> 8 =
			// -1110. The column pass turns them into 17 and -17.
			const int row[8] = {(a + b0) >> 8, (a + b1) >> 8, (a + b2) >> 8, (a + b3) >> 8, (a - b3) >> 8,
				(a - b2) >> 8, (a - b1) >> 8, (a - b0) >> 8};
			for (int x = 0; x < 8; x++)
				expectedRow[x] = ((row[x] + 32) * 2048) >> 17;
		}
		ipuIdct();
		// With no vertical frequency in the block, all eight rows must be equal.
		for (int y = 0; y < 8; y++)
			for (int x = 0; x < 8; x++)
				EXPECT_EQ(ipuDecoder.block[8 * y + x], expectedRow[x]) << y << "," << x;
	}

	TEST(IpuIdct, StoresClampOnlyTheIntraBlockAndLeaveTheBlockZero)
	{
		const struct
		{
			// A DC of 2400 gives (19200 + 32) x 2048 >> 17 = 300, which the 8-bit store limits to
			// 255 and the 16-bit store keeps. The DC of 1000 gives 125, where both agree.
			int dc;
			int sample8;
			int sample16;
		} cases[] = {{-40, 0, -5}, {2400, 255, 300}, {-4088, 0, -511}, {4088, 255, 511}, {1000, 125, 125}};
		for (const auto& c : cases)
		{
			uint8_t out8[16 * 8];
			int16_t out16[16 * 8];
			// The stride of 16 is twice the block's width, so the filler in columns 8 to 15 shows
			// any write outside the block.
			memset(out8, 0xEE, sizeof(out8));
			memset(ipuDecoder.block, 0, sizeof(ipuDecoder.block));
			ipuDecoder.block[0] = int16_t(c.dc);
			ipuIdctPut8(out8, 16);
			for (int r = 0; r < 8; r++)
				for (int x = 0; x < 16; x++)
					ASSERT_EQ(out8[16 * r + x], x < 8 ? c.sample8 : 0xEE) << c.dc;
			for (int i = 0; i < 64; i++)
				ASSERT_EQ(ipuDecoder.block[i], 0);

			memset(out16, 0x11, sizeof(out16));
			// Setting the DC alone is enough, because the store before has left the whole block at
			// zero.
			ipuDecoder.block[0] = int16_t(c.dc);
			ipuIdctPut16(out16, 16);
			for (int r = 0; r < 8; r++)
				for (int x = 0; x < 16; x++)
					ASSERT_EQ(out16[16 * r + x], x < 8 ? c.sample16 : 0x1111) << c.dc;
			for (int i = 0; i < 64; i++)
				ASSERT_EQ(ipuDecoder.block[i], 0);
		}
		EXPECT_EQ(ipuClipTable[0], 0);
		// The table is indexed with the sample plus 384, so negative samples have entries as well.
		// Entry 584 stands for 200, and entry 1023, for 639, is limited to 255.
		EXPECT_EQ(ipuClipTable[384], 0);
		EXPECT_EQ(ipuClipTable[384 + 200], 200);
		EXPECT_EQ(ipuClipTable[1023], 255);
	}
} // namespace
