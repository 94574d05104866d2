// The colour pipeline (YCbCr 4:2:0 to RGB32, the alpha thresholds, RGB16
// packing) and the two commands built on it alone, CSC and PACK.

#include "ipu/IpuDecode.h"

#include "ipu/Ipu.h"

#include "Utilities/Console.h"

// Converts YCbCr macroblocks from the stream into RGB for CSC and PACK, one macroblock per loop
// turn. ipuCommand.index counts finished macroblocks, pos[0] the 64-bit units read and pos[1] the
// quadwords sent, so a starved or blocked call picks up where it stopped. The steps hand over
// through ipuDecoder: mb8 becomes rgb32, the thresholds edit rgb32 in place, and the packer turns
// it into rgb16.
uint8_t ipuIndexBuffer[8 * 16];

namespace
{
	bool packIndexWarned = false;

	uint8_t clamp8(int value) { return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value)); }

	// Sends what is left of a `total`-quadword block; true once all is sent.
	bool sendBlock(const void* block, int total)
	{
		int32_t& sent = ipuCommand.pos[1];
		sent += ipuOutFifoWrite(static_cast<const uint8_t*>(block) + 16 * sent, total - sent);
		return sent >= total;
	}

	// Reads 64-bit stream units into mb8 until `units` are there.
	bool readMacroblockBytes(int units)
	{
		int32_t& reads = ipuCommand.pos[0];
		uint8_t* bytes = &ipuDecoder.mb8.Y[0][0];
		for (; reads < units; reads++)
		{
			if (!ipuGetBits64(bytes + 8 * reads))
				return false;
		}
		return true;
	}
} // namespace

void ipuYcbcrToRgb32()
{
	const IpuMacroblock8& mb = ipuDecoder.mb8;
	for (int j = 0; j < 8; j++)
	{
		for (int y = 2 * j; y <= 2 * j + 1; y++)
		{
			for (int x = 0; x < 16; x++)
			{
				const int cb = mb.Cb[j][x >> 1] - 128;
				const int cr = mb.Cr[j][x >> 1] - 128;
				const int luma = mb.Y[y][x] > 16 ? mb.Y[y][x] - 16 : 0;
				// The factors are scaled by 512, so >> 8 keeps one fraction bit for the rounding
				// (+ 1) >> 1 below. With Y 235 and neutral chroma, 596 * 219 >> 8 is 509 and each
				// channel becomes 255.
				const int yT = (596 * luma) >> 8;
				const int rT = (816 * cr) >> 8;
				const int gT = ((-416 * cr) >> 8) + ((-200 * cb) >> 8);
				const int bT = (1032 * cb) >> 8;
				IpuRgb32Pixel& pixel = ipuDecoder.rgb32[y][x];
				pixel.r = clamp8((yT + rT + 1) >> 1);
				pixel.g = clamp8((yT + gT + 1) >> 1);
				pixel.b = clamp8((yT + bT + 1) >> 1);
				pixel.a = 0x80;
			}
		}
	}
}

void ipuApplyThresholds()
{
	const uint8_t th0 = ipuThresholds[0], th1 = ipuThresholds[1];
	if (th0 == 0 && th1 == 0)
		return;
	for (auto& row : ipuDecoder.rgb32)
	{
		for (IpuRgb32Pixel& p : row)
		{
			// With TH0 16 and TH1 32, (10, 10, 10) becomes all zero, (20, 20, 20) only gets alpha
			// 0x40, and (20, 40, 20) stays as it is.
			if (th0 != 0 && p.r < th0 && p.g < th0 && p.b < th0)
				p = {0, 0, 0, 0};
			else if (p.r < th1 && p.g < th1 && p.b < th1)
				p.a = 0x40;
		}
	}
}

void ipuRgb32ToRgb16()
{
	for (int y = 0; y < 16; y++)
	{
		for (int x = 0; x < 16; x++)
		{
			const IpuRgb32Pixel& p = ipuDecoder.rgb32[y][x];
			// Alpha 0x40 becomes bit 15, so the thresholds must have run before. (255, 128, 8)
			// with alpha 0x80 packs to 0x061F.
			ipuDecoder.rgb16[y][x] = uint16_t((p.r >> 3) | (p.g >> 3) << 5 | (p.b >> 3) << 10 | (p.a == 0x40 ? 0x8000 : 0));
		}
	}
}

bool ipuRunCsc(uint32_t command)
{
	const int32_t count = int32_t(command & 0x7FF);
	const bool rgb16 = (command >> 27) & 1;
	while (ipuCommand.index < count)
	{
		// A call resumed during sending finds all 48 units read, converts the unchanged mb8 again
		// and goes on sending from pos[1].
		if (!readMacroblockBytes(48))
			return false;
		ipuYcbcrToRgb32();
		ipuApplyThresholds();
		if (rgb16)
			ipuRgb32ToRgb16();
		if (!(rgb16 ? sendBlock(ipuDecoder.rgb16, 32) : sendBlock(ipuDecoder.rgb32, 64)))
			return false;
		ipuCommand.index++;
		ipuCommand.pos[0] = 0;
		ipuCommand.pos[1] = 0;
	}
	return true;
}

bool ipuRunPack(uint32_t command)
{
	const int32_t count = int32_t(command & 0x7FF);
	const bool rgb16 = (command >> 27) & 1;
	while (ipuCommand.index < count)
	{
		if (!readMacroblockBytes(8))
			return false;
		ipuYcbcrToRgb32();
		ipuApplyThresholds();
		ipuRgb32ToRgb16();
		if (!rgb16 && !packIndexWarned)
		{
			// The 4-bit index output would need vector quantisation through the
			// colour table; it is sent unfilled.
			packIndexWarned = true;
			Console.Error("IPU: VQ not implemented");
		}
		if (!(rgb16 ? sendBlock(ipuDecoder.rgb16, 32) : sendBlock(ipuIndexBuffer, 8)))
			return false;
		ipuCommand.index++;
		// Both counters restart, or the next macroblock would count as already read and sent.
		ipuCommand.pos[0] = 0;
		ipuCommand.pos[1] = 0;
	}
	return true;
}

void ipuPackResetWarning()
{
	packIndexWarned = false;
}
