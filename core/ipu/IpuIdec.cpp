// IDEC: a slice of intra macroblocks decoded and sent as RGB32 or RGB16.

#include "ipu/IpuDecode.h"
#include "ipu/IpuDecodeBlocks.h"

#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"
#include "ipu/IpuVlc.h"

#include <cstring>

namespace
{
	// Kept in pos[0] across calls, so a decode that stops for input or output re-enters at the
	// phase it had reached.
	enum IdecPhase : int32_t
	{
		Idec_Start = 0,
		Idec_FirstFill = 1,
		Idec_Macroblocks = 2,
		Idec_StartCode = 3,
	};

	enum IdecStep : int32_t
	{
		Step_Header = 0,
		Step_Blocks = 1,
		Step_Output = 2,
		Step_AddressIncrement = 3,
		Step_NextMacroblock = 4,
	};

	void convertMacroblock()
	{
		ipuYcbcrToRgb32();
		ipuApplyThresholds();
		if (ipuDecoder.sgn)
		{
			for (auto& row : ipuDecoder.rgb32)
				for (IpuRgb32Pixel& pixel : row)
				{
					// Flipping the top bit subtracts 128 in two's complement: 200 becomes 72 and 0
					// becomes -128. This comes after the thresholds and before the RGB16
					// conversion.
					pixel.r ^= 0x80;
					pixel.g ^= 0x80;
					pixel.b ^= 0x80;
				}
		}
		if (ipuDecoder.ofm == 0)
		{
			ipuDecoderSetOutput(IpuOutput_Rgb32);
		}
		else
		{
			ipuRgb32ToRgb16();
			ipuDecoderSetOutput(IpuOutput_Rgb16);
		}
	}

	// True at a valid increment (the next macroblock follows), false when the
	// input ran dry; `sliceEnded` when neither a code nor an escape or
	// stuffing stands at the window.
	bool readAddressIncrement(bool& sliceEnded)
	{
		using namespace IpuVlcTables;
		for (;;)
		{
			if (!ipuFillBits(16))
				return false;
			const uint32_t c = ipuPeekBits(16);
			const IpuVlcEntry* entry = nullptr;
			if (c >= 0x1000)
				entry = &mbAddrInc5[(c >> 11) - 2];
			else if (c >= 0x0300)
				entry = &mbAddrInc11[(c >> 5) - 24];
			else if ((c >> 5) == 8) // escape: 33 more
			{
				// The count survives a return for lack of input, so an escape already consumed
				// still counts on re-entry. An escape followed by increment 1 gives 33 + 0.
				ipuMbaSkipCount += 33;
				ipuAdvanceBits(11);
				continue;
			}
			else if ((c >> 5) == 15) // stuffing
			{
				ipuAdvanceBits(11);
				continue;
			}
			else
			{
				sliceEnded = true;
				return true;
			}
			ipuAdvanceBits(entry->length);
			ipuMbaSkipCount += entry->value;
			// Table values are the increment minus one, so nonzero means that macroblocks were
			// skipped, and DC prediction starts afresh after the gap.
			if (ipuMbaSkipCount != 0)
				ipuResetDcPredictors();
			return true;
		}
	}
} // namespace

bool ipuRunIdec()
{
	int32_t* pos = ipuCommand.pos;
	IpuRegisters& regs = ipuRegs();
	switch (pos[0])
	{
		case Idec_Start:
			ipuResetDcPredictors();
			regs.topBstop = 0;
			regs.ctrl &= ~IpuCtrl_ECD;
			pos[0] = Idec_FirstFill;
			// fall through
		case Idec_FirstFill:
			// The header step reads its bits without checking for them; this fill, and the 16-bit
			// one before each later macroblock, provides them.
			if (!ipuFillBits(32))
				return false;
			pos[0] = Idec_Macroblocks;
			// fall through
		case Idec_Macroblocks:
			for (;;)
			{
				switch (pos[1])
				{
					case Step_Header:
						ipuDecoder.macroblockModes = int32_t(ipuGetMacroblockModes());
						if (ipuDecoder.macroblockModes & 16)
						{
							const uint32_t q = ipuGetBits(5);
							ipuDecoder.quantizerScale = ipuDecoder.qScaleType ? IpuVlcTables::nonLinearQuantizerScale[q] : int32_t(q * 2);
						}
						ipuDecoder.codedBlockPattern = 0x3F;
						memset(&ipuDecoder.mb8, 0, sizeof(ipuDecoder.mb8));
						memset(ipuDecoder.rgb32, 0, sizeof(ipuDecoder.rgb32));
						pos[1] = Step_Blocks;
						// fall through
					case Step_Blocks:
						if (!ipuDecodeIntraBlocks(pos[2]))
							return false;
						convertMacroblock();
						pos[1] = Step_Output;
						// fall through
					case Step_Output:
						// The FIFO holds eight quadwords, so a larger macroblock leaves in parts:
						// the accepted count advances the output and the rest waits for the next
						// call.
						ipuDecoderAdvanceOutput(ipuOutFifoWrite(ipuDecoderOutputData(), ipuDecoder.outputQwc));
						if (ipuDecoder.outputQwc != 0)
							return false;
						// Cleared here and not in the next step, which can be re-entered halfway
						// through a run of escapes.
						ipuMbaSkipCount = 0;
						pos[1] = Step_AddressIncrement;
						// fall through
					case Step_AddressIncrement:
					{
						bool sliceEnded = false;
						if (!readAddressIncrement(sliceEnded))
							return false;
						if (sliceEnded)
						{
							regs.ctrl &= ~IpuCtrl_SCD;
							ipuCodedBlockPattern = uint32_t(ipuDecoder.codedBlockPattern);
							// Later calls then go straight to ipuFinishDecode through the default
							// branch.
							pos[0] = Idec_StartCode;
							return ipuFinishDecode(Idec_StartCode);
						}
						pos[1] = Step_NextMacroblock;
					}
						// fall through
					default:
						// pos[1] changes only after the fill, so a dry input repeats the fill and
						// not the increment already read.
						if (!ipuFillBits(16))
							return false;
						pos[1] = Step_Header;
						pos[2] = 0;
						break;
				}
			}
		default:
			return ipuFinishDecode(Idec_StartCode);
	}
}
