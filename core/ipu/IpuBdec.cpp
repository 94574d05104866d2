// BDEC: one macroblock of coded blocks into a RAW16 macroblock, and the
// intra block steps it shares with IDEC.

#include "ipu/IpuDecode.h"
#include "ipu/IpuDecodeBlocks.h"

#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"
#include "ipu/IpuVlc.h"

#include <cstring>

// Decodes one BDEC macroblock as a chain of phases kept in ipuCommand.pos[0], so a call that runs
// short of input or output room returns false and the next one re-enters at the same phase. pos[1]
// holds the block being decoded and pos[3] marks a DC code still to be read. Intra blocks go
// through mb8 and are widened into mb16, pattern-coded ones go straight to mb16, and mb16 is what
// reaches the output FIFO.
int32_t ipuMbaSkipCount = 0;

void ipuResetDcPredictors()
{
	// Mid-level at each precision: 128 at 0 and 1024 at 3, both giving a DC coefficient of 1024 in
	// ipuDecodeIntraDc.
	const int16_t reset = int16_t(128 << (ipuDecoder.intraDcPrecision & 3));
	for (int16_t& predictor : ipuDecoder.dcPredictor)
		predictor = reset;
}

void ipuDecodeIntraDc(int component)
{
	const int differential = component == 0 ? ipuGetLumaDcDiff() : ipuGetChromaDcDiff();
	int16_t& predictor = ipuDecoder.dcPredictor[component];
	predictor = int16_t(predictor + differential);
	ipuDecoder.block[0] = int16_t(predictor * (1 << (3 - (ipuDecoder.intraDcPrecision & 3))));
}

IpuBlockPlace ipuBlockPlace(int block)
{
	const bool fieldDct = ipuDecoder.macroblockModes & 32;
	// Field DCT puts the lower blocks one row down and steps two rows, interleaving them with the
	// upper ones; frame DCT starts them at row 8 (8 * 16 = 128).
	const int offset = fieldDct ? 16 : 128;
	const int stride = fieldDct ? 32 : 16;
	IpuMacroblock8& mb8 = ipuDecoder.mb8;
	IpuMacroblock16& mb16 = ipuDecoder.mb16;
	switch (block)
	{
		case 1: return {&mb8.Y[0][0], &mb16.Y[0][0], stride, 0};
		case 2: return {&mb8.Y[0][8], &mb16.Y[0][8], stride, 0};
		case 3: return {&mb8.Y[0][0] + offset, &mb16.Y[0][0] + offset, stride, 0};
		case 4: return {&mb8.Y[0][0] + offset + 8, &mb16.Y[0][0] + offset + 8, stride, 0};
		case 5: return {&mb8.Cb[0][0], &mb16.Cb[0][0], 8, 1};
		default: return {&mb8.Cr[0][0], &mb16.Cr[0][0], 8, 2};
	}
}

bool ipuDecodeIntraBlocks(int32_t& step)
{
	int32_t* pos = ipuCommand.pos;
	if (step == 0)
		ipuDecoder.codedBlockPattern = 0x3F;
	for (int k = step < 1 ? 1 : step; k <= 6; k++)
	{
		const IpuBlockPlace place = ipuBlockPlace(k);
		// On resume with step == k and pos[3] clear, the DC code is already consumed, so only the
		// coefficients continue.
		if (step != k || pos[3])
		{
			pos[3] = 0;
			// The DC code and its differential take up to 21 bits.
			if (!ipuFillBits(32))
			{
				pos[3] = 1;
				step = k;
				return false;
			}
			ipuDecodeIntraDc(place.component);
		}
		if (!ipuGetIntraBlock())
		{
			step = k;
			return false;
		}
		ipuIdctPut8(place.mb8, place.stride);
		step = k;
	}
	return true;
}

bool ipuRunBdec()
{
	int32_t* pos = ipuCommand.pos;
	IpuRegisters& regs = ipuRegs();
	switch (pos[0])
	{
		case 0:
			if (ipuDecoder.dcReset)
				ipuResetDcPredictors();
			regs.ctrl &= ~IpuCtrl_ECD;
			regs.topBstop = 0;
			memset(&ipuDecoder.mb8, 0, sizeof(ipuDecoder.mb8));
			memset(&ipuDecoder.mb16, 0, sizeof(ipuDecoder.mb16));
			pos[0] = 1;
			// fall through
		case 1:
			if (!ipuFillBits(32))
				return false;
			pos[0] = 2;
			// fall through
		case 2:
			if (ipuDecoder.macroblockModes & 1)
			{
				if (!ipuDecodeIntraBlocks(pos[1]))
					return false;
				const uint8_t* from = &ipuDecoder.mb8.Y[0][0];
				int16_t* to = &ipuDecoder.mb16.Y[0][0];
				for (size_t i = 0; i < sizeof(ipuDecoder.mb8); i++)
					to[i] = from[i];
			}
			else if (ipuDecoder.macroblockModes & 2)
			{
				if (pos[1] == 0)
					ipuDecoder.codedBlockPattern = ipuGetCodedBlockPattern();
				for (int k = pos[1] < 1 ? 1 : pos[1]; k <= 6; k++)
				{
					// Block 1 tests 0x20 and block 6 tests 0x01; a block not coded keeps the zeros
					// from phase 0.
					if (!(ipuDecoder.codedBlockPattern & (0x40 >> k)))
						continue;
					// A resumed block must keep the coefficients it already has.
					if (pos[1] != k)
						memset(ipuDecoder.block, 0, sizeof(ipuDecoder.block));
					pos[1] = k;
					int last = 0;
					if (!ipuGetNonIntraBlock(last))
						return false;
					const IpuBlockPlace place = ipuBlockPlace(k);
					ipuIdctPut16(place.mb16, place.stride);
				}
			}
			regs.ctrl &= ~IpuCtrl_SCD;
			ipuCodedBlockPattern = uint32_t(ipuDecoder.codedBlockPattern);
			ipuDecoderSetOutput(IpuOutput_Mb16);
			pos[0] = 3;
			// fall through
		case 3:
			// The 48 quadwords of mb16 cannot fit the 8-entry FIFO at once, so this phase may be
			// re-entered.
			ipuDecoderAdvanceOutput(ipuOutFifoWrite(ipuDecoderOutputData(), ipuDecoder.outputQwc));
			if (ipuDecoder.outputQwc != 0)
				return false;
			ipuMbaSkipCount = 0;
			pos[0] = 4;
			// fall through
		default:
			return ipuFinishDecode(4);
	}
}
