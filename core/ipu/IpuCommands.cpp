// The command start, the dispatch of the running command, its end, and the
// commands without decoding loops (VDEC, FDEC, SETIQ, SETVQ).

#include "ipu/IpuCommands.h"

#include "ipu/Ipu.h"
#include "ipu/IpuDecode.h"
#include "ipu/IpuVlc.h"

#include "ee/R5900.h"
#include "hw/Hw.h"
#include "settings/Config.h"

#include "Utilities/Console.h"

#include <cstring>

// Starts, resumes and ends IPU commands. ipuCommandStart clears the resume record, takes the
// command's fields into the decoder state and, when BUSY is set, calls ipuProcessCommand, which
// picks the handler from the top four bits of the stored command word. A handler that returns
// false leaves its position in ipuCommand and BUSY set, and the next ipuProcessCommand enters it
// again; true leads to ipuEndCommand. BUSY in the upper words of IPU_CMD and IPU_TOP is separate:
// it drops when ipuLoadTop or FDEC delivers the stream bits.
int32_t ipuVdecCount = 0;
std::atomic<uint8_t> ipuFmvStartRequest{0};
std::atomic<uint8_t> ipuFmvActive{0};
std::atomic<uint32_t> ipuLastVdecCycle{0};

namespace
{
	uint32_t commandCode(uint32_t command) { return command >> 28; }

	// BUSY set with no command the processor knows: the unit goes idle.
	void ipuDropUnknownCommand()
	{
		if (DevConsoleEnabled)
			DevConsole.Warning("IPU: busy with no runnable command (%08x), clearing the busy state", ipuCommand.current);
		IpuRegisters& regs = ipuRegs();
		regs.ctrl &= ~IpuCtrl_BUSY;
		regs.cmdHigh &= ~IpuBusyWord;
		regs.topHigh &= ~IpuBusyWord;
		ipuCommand.current = IpuNoCommand;
	}

	uint32_t bigEndian(const uint8_t* bytes)
	{
		return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
	}

	// The picture parameters that IDEC and BDEC take from IPU_CTRL.
	void takePictureParameters(uint32_t ctrl)
	{
		ipuDecoder.codingType = 1;
		ipuDecoder.mpeg1 = (ctrl & IpuCtrl_MP1) ? 1 : 0;
		ipuDecoder.qScaleType = (ctrl & IpuCtrl_QST) ? 1 : 0;
		ipuDecoder.intraVlcFormat = (ctrl & IpuCtrl_IVF) ? 1 : 0;
		ipuDecoder.alternateScan = (ctrl & IpuCtrl_AS) ? 1 : 0;
		ipuDecoder.intraDcPrecision = int32_t((ctrl & IpuCtrl_IDP) >> IpuCtrl_IDP_Shift);
	}

	// The quantiser scale of a 5-bit code, linear or from the non-linear table.
	int32_t quantizerScaleOf(uint32_t code)
	{
		// Callers pass the command shifted right by 16, so higher fields must be masked off;
		// qScaleType must already be set by takePictureParameters. Linear code 5 gives 10.
		code &= 0x1F;
		return ipuDecoder.qScaleType ? IpuVlcTables::nonLinearQuantizerScale[code] : int32_t(code * 2);
	}

	void countVdecForSoftwareFmv()
	{
		if (!EmuConfig.Gamefixes.FMVinSoftwareHack)
			return;
		// The value before the increment is compared, so counts 0 to 5 pass and the seventh call
		// triggers and starts the count again.
		if (ipuVdecCount++ > 5)
		{
			ipuVdecCount = 0;
			if (!ipuFmvActive.load())
			{
				ipuFmvStartRequest.store(1);
				ipuFmvActive.store(1);
			}
		}
		ipuLastVdecCycle.store(cpuRegs.cycle);
	}

	// Each command's resume points stay within what its steps leave.
	struct ResumeLimits
	{
		int32_t index, pos0, pos1, pos2, pos3;
	};
} // namespace

void ipuCommandStart(uint32_t command)
{
	IpuRegisters& regs = ipuRegs();
	regs.ctrl &= ~(IpuCtrl_ECD | IpuCtrl_SCD);
	// Zeroed resume points make each handler begin at its first step; the command word is stored
	// afterwards because the clear wipes it too.
	memset(&ipuCommand, 0, sizeof(ipuCommand));
	ipuCommand.current = command;

	switch (commandCode(command))
	{
		case IpuCmd_BCLR:
			ipuClearInputFifo(command);
			intcRaiseInterrupt(INTC_IPU);
			regs.ctrl &= ~IpuCtrl_BUSY;
			ipuCommand.current = IpuNoCommand; // done: the unit is idle again
			break;

		case IpuCmd_IDEC:
			// Skips 0 to 63 bits. From the highest position, 127 + 63 = 190 crosses one quadword
			// and leaves 62, so a single boundary step is enough.
			ipuAdvanceBits(command & 0x3F);
			regs.ctrl = (regs.ctrl & ~IpuCtrl_PCT) | (1u << IpuCtrl_PCT_Shift);
			takePictureParameters(regs.ctrl);
			ipuDecoder.dcReset = 1;
			// The code is scaled as BDEC's is: the raw code would decode every
			// macroblock before the first quantiser change at half the step.
			ipuDecoder.quantizerScale = quantizerScaleOf(command >> 16);
			ipuDecoder.framePredFrameDct = (command >> 24) & 1 ? 0 : 1;
			ipuDecoder.sgn = (command >> 25) & 1;
			ipuDecoder.dte = (command >> 26) & 1;
			ipuDecoder.ofm = (command >> 27) & 1;
			regs.topHigh |= IpuBusyWord;
			regs.ctrl |= IpuCtrl_BUSY;
			break;

		case IpuCmd_BDEC:
		{
			ipuAdvanceBits(command & 0x3F);
			takePictureParameters(regs.ctrl);
			ipuDecoder.quantizerScale = quantizerScaleOf(command >> 16);
			ipuDecoder.dcReset = (command >> 26) & 1;
			// Builds the flags ipuRunBdec tests: 32 for field DCT, 1 for intra, 2 for
			// pattern-coded. Command 0x2A000000 has bits 27 and 25 set and gives 33.
			ipuDecoder.macroblockModes = ((command >> 25) & 1 ? 32 : 0) + ((command >> 27) & 1 ? 1 : 2);
			memset(&ipuDecoder.mb8, 0, sizeof(ipuDecoder.mb8));
			memset(&ipuDecoder.mb16, 0, sizeof(ipuDecoder.mb16));
			regs.topHigh |= IpuBusyWord;
			regs.ctrl |= IpuCtrl_BUSY;
			break;
		}

		case IpuCmd_VDEC:
		case IpuCmd_FDEC:
			ipuAdvanceBits(command & 0x3F);
			regs.cmdHigh |= IpuBusyWord;
			regs.topHigh |= IpuBusyWord;
			regs.ctrl |= IpuCtrl_BUSY;
			break;

		case IpuCmd_SETIQ:
			ipuAdvanceBits(command & 0x3F);
			regs.ctrl |= IpuCtrl_BUSY;
			break;

		case IpuCmd_SETTH:
			ipuThresholds[0] = uint8_t(command);
			ipuThresholds[1] = uint8_t(command >> 16);
			intcRaiseInterrupt(INTC_IPU);
			regs.ctrl &= ~IpuCtrl_BUSY;
			ipuCommand.current = IpuNoCommand;
			break;

		default: // SETVQ, CSC, PACK, and the codes without a command
			regs.ctrl |= IpuCtrl_BUSY;
			break;
	}

	if (regs.ctrl & IpuCtrl_BUSY)
		ipuProcessCommand();
}

void ipuProcessCommand()
{
	const uint32_t command = ipuCommand.current;
	bool done;
	// Code 0 has no case below, so an idle unit with BUSY set ends in ipuDropUnknownCommand.
	switch (command == IpuNoCommand ? 0 : commandCode(command))
	{
		case IpuCmd_IDEC: done = ipuRunIdec(); break;
		case IpuCmd_BDEC: done = ipuRunBdec(); break;
		case IpuCmd_VDEC: done = ipuRunVdec(); break;
		case IpuCmd_FDEC: done = ipuRunFdec(); break;
		case IpuCmd_SETIQ: done = ipuRunSetiq(command); break;
		case IpuCmd_SETVQ: done = ipuRunSetvq(); break;
		case IpuCmd_CSC: done = ipuRunCsc(command); break;
		case IpuCmd_PACK: done = ipuRunPack(command); break;
		default:
			ipuDropUnknownCommand();
			return;
	}
	if (done)
		ipuEndCommand();
}

void ipuEndCommand()
{
	ipuRegs().ctrl &= ~IpuCtrl_BUSY;
	ipuCommand.current = IpuNoCommand;
	intcRaiseInterrupt(INTC_IPU);
}

bool ipuLoadTop()
{
	uint8_t bits[4];
	// The bits are only peeked, so the next command still starts from them.
	if (!ipuGetBits32(bits))
		return false;
	IpuRegisters& regs = ipuRegs();
	regs.topBstop = bigEndian(bits);
	regs.topHigh &= ~IpuBusyWord;
	regs.cmdHigh &= ~IpuBusyWord;
	return true;
}

bool ipuFinishDecode(int checkPhase)
{
	int32_t& phase = ipuCommand.pos[0];
	if (phase == checkPhase)
	{
		uint8_t next;
		if (!ipuGetBits8(&next))
			return false;
		// A zero byte may open a start code, so the position moves to a byte boundary. The phase
		// then advances so that a wait for IPU_TOP does not repeat the check.
		if (next == 0)
		{
			ipuAlignBits();
			ipuRegs().ctrl |= IpuCtrl_SCD;
		}
		phase = checkPhase + 1;
	}
	return ipuLoadTop();
}

bool ipuRunVdec()
{
	countVdecForSoftwareFmv();
	int32_t& phase = ipuCommand.pos[0];
	IpuRegisters& regs = ipuRegs();
	if (phase == 0)
	{
		// The symbol is decoded only once 32 bits are held; phase 1 then keeps a retry for IPU_TOP
		// from consuming a second symbol.
		if (!ipuFillBits(32))
			return false;
		switch ((ipuCommand.current >> 26) & 3)
		{
			case 0:
				ipuDecoder.mpeg1 = (regs.ctrl & IpuCtrl_MP1) ? 1 : 0;
				regs.cmdData = ipuGetMacroblockAddressIncrement();
				break;
			case 1:
				ipuDecoder.framePredFrameDct = 1;
				ipuDecoder.codingType = int32_t((regs.ctrl & IpuCtrl_PCT) >> IpuCtrl_PCT_Shift);
				regs.cmdData = ipuGetMacroblockModes();
				break;
			case 2: regs.cmdData = ipuGetMotionCode(); break;
			case 3: regs.cmdData = ipuGetDmVector(); break;
		}
		// A zero result counts as a decoding error.
		regs.ctrl = regs.cmdData == 0 ? regs.ctrl | IpuCtrl_ECD : regs.ctrl & ~IpuCtrl_ECD;
		phase = 1;
	}
	return ipuLoadTop();
}

bool ipuRunFdec()
{
	uint8_t bits[4];
	// Nothing is consumed, so a retry needs no resume point, and IPU_CMD and IPU_TOP show the same
	// bits.
	if (!ipuGetBits32(bits))
		return false;
	IpuRegisters& regs = ipuRegs();
	regs.cmdData = bigEndian(bits);
	regs.topBstop = regs.cmdData;
	regs.topHigh &= ~IpuBusyWord;
	regs.cmdHigh &= ~IpuBusyWord;
	return true;
}

bool ipuRunSetiq(uint32_t command)
{
	uint8_t* matrix = (command >> 27) & 1 ? ipuDecoder.nonIntraQuantMatrix : ipuDecoder.intraQuantMatrix;
	int32_t& reads = ipuCommand.pos[0];
	for (; reads < 8; reads++)
	{
		if (!ipuGetBits64(matrix + 8 * reads))
			return false;
	}
	return true;
}

bool ipuRunSetvq()
{
	uint8_t* clut = reinterpret_cast<uint8_t*>(ipuVqClut);
	int32_t& reads = ipuCommand.pos[0];
	// Four 8-byte units fill the 16 table entries, stored in stream byte order.
	for (; reads < 4; reads++)
	{
		if (!ipuGetBits64(clut + 8 * reads))
			return false;
	}
	return true;
}

bool ipuCommandResumeValid(const IpuCommandState& command)
{
	if (command.pos[5] < 0 || command.pos[5] > 1)
		return false;
	if (command.current == IpuNoCommand)
		return true;

	const uint32_t mbc = command.current & 0x7FF;
	const bool rgb16 = (command.current >> 27) & 1;
	ResumeLimits limits = {0, 0, 0, 0, 0};
	// The maxima are inclusive. BDEC reaches phase 5 in ipuFinishDecode(4), block 6 in pos[1] and
	// a DC flag of 1 in pos[3]; FDEC keeps all zeros.
	switch (commandCode(command.current))
	{
		case IpuCmd_IDEC: limits = {0, 4, 4, 6, 1}; break;
		case IpuCmd_BDEC: limits = {0, 5, 6, 0, 1}; break;
		case IpuCmd_VDEC: limits = {0, 1, 0, 0, 0}; break;
		case IpuCmd_FDEC: break;
		case IpuCmd_SETIQ: limits = {0, 8, 0, 0, 0}; break;
		case IpuCmd_SETVQ: limits = {0, 4, 0, 0, 0}; break;
		case IpuCmd_CSC: limits = {int32_t(mbc), 48, rgb16 ? 32 : 64, 0, 0}; break;
		case IpuCmd_PACK: limits = {int32_t(mbc), 8, rgb16 ? 32 : 8, 0, 0}; break;
		// BCLR and SETTH finish in ipuCommandStart and unknown codes are dropped on dispatch, so
		// none of them can stay current between calls.
		default: return false;
	}
	const int32_t values[5] = {command.index, command.pos[0], command.pos[1], command.pos[2], command.pos[3]};
	const int32_t maxima[5] = {limits.index, limits.pos0, limits.pos1, limits.pos2, limits.pos3};
	for (int i = 0; i < 5; i++)
	{
		// Handlers scale these values into buffer offsets, such as 8 * pos[0] or 16 * pos[1], so
		// one outside its range would reach past a buffer.
		if (values[i] < 0 || values[i] > maxima[i])
			return false;
	}
	return true;
}
