#pragma once

// What BDEC and IDEC share of the macroblock work.

#include <cstdint>

// Where block 1-6 (Y0, Y1, Y2, Y3, Cb, Cr) of the macroblock goes, by the
// DCT type in macroblockModes bit 5.
struct IpuBlockPlace
{
	uint8_t* mb8;
	int16_t* mb16;
	int stride;    // in samples
	int component; // 0 Y, 1 Cb, 2 Cr
};
IpuBlockPlace ipuBlockPlace(int block);

// All three DC predictors to 128 << intraDcPrecision.
void ipuResetDcPredictors();

// The six intra blocks into mb8; `step` is the resume point (0 start, 1-6
// the block being decoded), pos[3] of IpuCommandState says the DC must be
// read again. False when the input ran dry.
bool ipuDecodeIntraBlocks(int32_t& step);
