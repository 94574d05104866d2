// Page 2 of the EE hardware: the IPU registers, with IPU_CTRL and IPU_BP
// rebuilt from the IPU on reads, and the start of an IPU command.

#include "hw/HwPages.h"

#include "hw/Hw.h"
#include "hw/Intc.h"
#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"
#include "memory/Memory.h"

#include "Utilities/Console.h"

#include <cstring>

namespace
{
	// The non-linear quantiser_scale of q_scale_type 1.
	constexpr uint8_t ipuNonLinearQuantiserScale[32] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22, 24,
		28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

	void ipuCatchUp()
	{
		if (ipuRegs().ctrl & IpuCtrl_BUSY)
			ipuProcessCommand();
	}

	uint32_t& ipuImageWord(uint32_t addr) { return eeHwReg32(IpuCmdAddress + (addr & 0xFC)); }

	// The picture settings IDEC and BDEC take from IPU_CTRL.
	void ipuDecoderTakeCtrl(uint32_t ctrl)
	{
		IpuDecoderState& d = ipuDecoder;
		d.codingType = 1;
		d.mpeg1 = (ctrl & IpuCtrl_MP1) ? 1 : 0;
		d.qScaleType = (ctrl & IpuCtrl_QST) ? 1 : 0;
		d.intraVlcFormat = (ctrl & IpuCtrl_IVF) ? 1 : 0;
		d.alternateScan = (ctrl & IpuCtrl_AS) ? 1 : 0;
		d.intraDcPrecision = (ctrl & IpuCtrl_IDP) >> IpuCtrl_IDP_Shift;
	}

	// BCLR and SETTH finish at once.
	void ipuFinishAtOnce()
	{
		intcRaiseInterrupt(INTC_IPU);
		ipuRegs().ctrl &= ~IpuCtrl_BUSY;
	}
} // namespace

void ipuStartCommand(uint32_t command)
{
	IpuRegisters& regs = ipuRegs();
	regs.ctrl &= ~(IpuCtrl_ECD | IpuCtrl_SCD);
	ipuCommand = IpuCommandState{};
	ipuCommand.current = command;

	const uint32_t code = command >> 28;
	const unsigned fb = command & 0x3F;
	const uint32_t qsc = (command >> 16) & 0x1F;
	switch (code)
	{
		case IpuCmd_BCLR:
			ipuClearInputFifo(command);
			ipuFinishAtOnce();
			return;
		case IpuCmd_IDEC:
			ipuAdvanceBits(fb);
			regs.ctrl = (regs.ctrl & ~IpuCtrl_PCT) | (1u << IpuCtrl_PCT_Shift);
			ipuDecoderTakeCtrl(regs.ctrl);
			ipuDecoder.dcReset = 1;
			ipuDecoder.quantizerScale = int32_t(qsc);
			ipuDecoder.framePredFrameDct = (command >> 24) & 1 ? 0 : 1;
			ipuDecoder.sgn = (command >> 25) & 1;
			ipuDecoder.dte = (command >> 26) & 1;
			ipuDecoder.ofm = (command >> 27) & 1;
			regs.topHigh = IpuBusyWord;
			break;
		case IpuCmd_BDEC:
			ipuAdvanceBits(fb);
			ipuDecoderTakeCtrl(regs.ctrl);
			ipuDecoder.quantizerScale = (regs.ctrl & IpuCtrl_QST) ? ipuNonLinearQuantiserScale[qsc] : int32_t(qsc * 2);
			ipuDecoder.dcReset = (command >> 26) & 1;
			ipuDecoder.macroblockModes = int32_t((((command >> 25) & 1) << 5) | ((command >> 27) & 1 ? 1 : 2));
			std::memset(&ipuDecoder.mb8, 0, sizeof(ipuDecoder.mb8));
			std::memset(&ipuDecoder.mb16, 0, sizeof(ipuDecoder.mb16));
			regs.topHigh = IpuBusyWord;
			break;
		case IpuCmd_VDEC:
		case IpuCmd_FDEC:
			ipuAdvanceBits(fb);
			ipuSetBusy();
			break;
		case IpuCmd_SETIQ:
			ipuAdvanceBits(fb);
			break;
		case IpuCmd_SETVQ:
		case IpuCmd_CSC:
		case IpuCmd_PACK:
			break;
		case IpuCmd_SETTH:
			ipuThresholds[0] = uint8_t(command);
			ipuThresholds[1] = uint8_t(command >> 16);
			ipuFinishAtOnce();
			return;
		default:
			// Codes 10-15 are no IPU commands: nothing starts, so nothing is left busy.
			if (DevConsoleEnabled)
				DevConsole.Warning("IPU: unknown command %08x ignored", command);
			ipuCommand.current = IpuNoCommand;
			return;
	}
	regs.ctrl |= IpuCtrl_BUSY;
	ipuProcessCommand();
}

uint32_t ipuRegisterRead32(uint32_t addr)
{
	ipuCatchUp();
	switch (addr & 0xFF)
	{
		case 0x10: return ipuCtrlRead();
		case 0x20: return ipuBpRead();
		default: return ipuImageWord(addr);
	}
}

uint64_t ipuRegisterRead64(uint32_t addr)
{
	ipuCatchUp();
	if ((addr & 0xFF) == 0x10 && DevConsoleEnabled)
		DevConsole.WriteLn("reading 64bit IPU ctrl");
	const uint32_t low = ipuImageWord(addr & ~7u);
	const uint32_t high = ipuImageWord((addr & ~7u) + 4);
	return uint64_t(high) << 32 | low;
}

void ipuRegisterWrite32(uint32_t addr, uint32_t value)
{
	switch (addr & 0xFFF)
	{
		case 0x000: ipuStartCommand(value); return;
		case 0x010: ipuCtrlWrite32(value); return;
		default: eeHwReg32(addr) = value; return;
	}
}

void ipuRegisterWrite64(uint32_t addr, uint64_t value)
{
	if ((addr & 0xFFF) == 0)
	{
		ipuStartCommand(uint32_t(value));
		return;
	}
	eeHwReg32(addr & ~7u) = uint32_t(value);
	eeHwReg32((addr & ~7u) + 4) = uint32_t(value >> 32);
}
