// The IPU's integer inverse DCT: a row pass on the permuted coefficients and
// a column pass, bit-exact as the decoded pictures depend on it, and the two
// block stores.

#include "ipu/IpuDecode.h"

#include "ipu/Ipu.h"

#include <cstring>

// Turns the 64 coefficients of ipuDecoder.block into samples in place and stores them as one 8x8
// block. Both stores run the transform first, then copy the result row by row and zero each row
// behind them, so the next block starts from an empty coefficient array. The 8-bit store also
// clamps to 0..255 through this table, which is filled during static initialization; the 16-bit
// store keeps the signed values.
uint8_t ipuClipTable[1024];

namespace
{
	struct ClipTableBuilder
	{
		ClipTableBuilder()
		{
			// Entry 0 stands for -384 and entry 1023 for 639, so value + 384 is the index.
			for (int i = -384; i < 640; i++)
				ipuClipTable[i + 384] = uint8_t(i < 0 ? 0 : (i > 255 ? 255 : i));
		}
	} clipTableBuilder;

	// Fixed-point 2048 x sqrt(2) x cos(k pi / 16) and their sums and differences.
	constexpr int32_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

	void idctRow(int16_t* x)
	{
		// With only a DC the full path would give (DC * 2048 + 128) >> 8, which is exactly DC * 8,
		// so the shortcut changes no result.
		if (!(x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]))
		{
			const int16_t dc = int16_t(x[0] * 8);
			for (int i = 0; i < 8; i++)
				x[i] = dc;
			return;
		}
		// The 128 rounds the final shift by 8. Slots 0 to 7 hold the frequencies 0, 2, 4, 6, 1, 3,
		// 5, 7.
		const int32_t a = x[0] * 2048 + 128, b = x[2] * 2048;
		const int32_t t0 = a + b, t1 = a - b;
		int32_t m = W6 * (x[3] + x[1]);
		const int32_t t2 = m + (W2 - W6) * x[1], t3 = m - (W2 + W6) * x[3];
		const int32_t a0 = t0 + t2, a1 = t1 + t3, a2 = t1 - t3, a3 = t0 - t2;
		m = W7 * (x[7] + x[4]);
		const int32_t u0 = m + (W1 - W7) * x[4], u1 = m - (W1 + W7) * x[7];
		m = W3 * (x[5] + x[6]);
		const int32_t u2 = m - (W3 - W5) * x[6], u3 = m - (W3 + W5) * x[5];
		const int32_t b0 = u0 + u2, b3 = u1 + u3, d0 = u0 - u2, d1 = u1 - u3;
		// Coefficients at the saturation limits can take these products past 32 bits.
		const int32_t b1 = int32_t((181 * int64_t(d0 + d1)) >> 8), b2 = int32_t((181 * int64_t(d0 - d1)) >> 8);
		x[0] = int16_t((a0 + b0) >> 8);
		x[1] = int16_t((a1 + b1) >> 8);
		x[2] = int16_t((a2 + b2) >> 8);
		x[3] = int16_t((a3 + b3) >> 8);
		x[4] = int16_t((a3 - b3) >> 8);
		x[5] = int16_t((a2 - b2) >> 8);
		x[6] = int16_t((a1 - b1) >> 8);
		x[7] = int16_t((a0 - b0) >> 8);
	}

	void idctColumn(int16_t* y)
	{
		// The 32, once scaled, is half of 1 << 17. A lone DC of 100 leaves the row pass as 800 and
		// ends here as (832 * 2048) >> 17 = 13.
		const int32_t a = (y[0] + 32) * 2048, b = y[16] * 2048;
		const int32_t t0 = a + b, t1 = a - b;
		int32_t m = W6 * (y[24] + y[8]);
		const int32_t t2 = m + (W2 - W6) * y[8], t3 = m - (W2 + W6) * y[24];
		const int32_t a0 = t0 + t2, a1 = t1 + t3, a2 = t1 - t3, a3 = t0 - t2;
		m = W7 * (y[56] + y[32]);
		const int32_t u0 = m + (W1 - W7) * y[32], u1 = m - (W1 + W7) * y[56];
		m = W3 * (y[40] + y[48]);
		const int32_t u2 = m - (W3 - W5) * y[48], u3 = m - (W3 + W5) * y[40];
		const int32_t b0 = u0 + u2, b3 = u1 + u3;
		// Unlike in the row pass, the differences lose their low 8 bits before the multiplication
		// by 181; the other order could change the result.
		const int32_t d0 = (u0 - u2) >> 8, d1 = (u1 - u3) >> 8;
		const int32_t b1 = 181 * (d0 + d1), b2 = 181 * (d0 - d1);
		y[0] = int16_t((a0 + b0) >> 17);
		y[8] = int16_t((a1 + b1) >> 17);
		y[16] = int16_t((a2 + b2) >> 17);
		y[24] = int16_t((a3 + b3) >> 17);
		y[32] = int16_t((a3 - b3) >> 17);
		y[40] = int16_t((a2 - b2) >> 17);
		y[48] = int16_t((a1 - b1) >> 17);
		y[56] = int16_t((a0 - b0) >> 17);
	}

	uint8_t clip(int value)
	{
		if (value < -384)
			return 0;
		if (value > 639)
			return 255;
		return ipuClipTable[value + 384];
	}
} // namespace

void ipuIdct()
{
	int16_t* block = ipuDecoder.block;
	for (int r = 0; r < 8; r++)
		idctRow(block + 8 * r);
	for (int c = 0; c < 8; c++)
		idctColumn(block + c);
}

void ipuIdctPut8(uint8_t* destination, int stride)
{
	ipuIdct();
	int16_t* block = ipuDecoder.block;
	for (int r = 0; r < 8; r++)
	{
		for (int x = 0; x < 8; x++)
			destination[r * stride + x] = clip(block[8 * r + x]);
		memset(block + 8 * r, 0, 16);
	}
}

void ipuIdctPut16(int16_t* destination, int stride)
{
	ipuIdct();
	int16_t* block = ipuDecoder.block;
	for (int r = 0; r < 8; r++)
	{
		memcpy(destination + r * stride, block + 8 * r, 16);
		memset(block + 8 * r, 0, 16);
	}
}
