// Page 2 of the EE hardware: the IPU registers, with IPU_CTRL and IPU_BP
// rebuilt from the IPU on reads; an IPU_CMD write starts an IPU command.

#include "hw/HwPages.h"

#include "hw/Hw.h"
#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"

#include "Utilities/Console.h"

namespace
{
	void ipuCatchUp()
	{
		if (ipuRegs().ctrl & IpuCtrl_BUSY)
			ipuProcessCommand();
	}

	uint32_t& ipuImageWord(uint32_t addr) { return eeHwReg32(IpuCmdAddress + (addr & 0xFC)); }
} // namespace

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
		case 0x000: ipuCommandStart(value); return;
		case 0x010: ipuCtrlWrite32(value); return;
		default: eeHwReg32(addr) = value; return;
	}
}

void ipuRegisterWrite64(uint32_t addr, uint64_t value)
{
	if ((addr & 0xFFF) == 0)
	{
		ipuCommandStart(uint32_t(value));
		return;
	}
	eeHwReg32(addr & ~7u) = uint32_t(value);
	eeHwReg32((addr & ~7u) + 4) = uint32_t(value >> 32);
}
