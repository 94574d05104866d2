// Dispatch of the running IPU command and its end.

#include "ipu/IpuCommands.h"

#include "ipu/Ipu.h"

#include "Utilities/Console.h"

namespace
{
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
} // namespace

void ipuProcessCommand()
{
	switch (ipuCommand.current == IpuNoCommand ? 0 : ipuCommand.current >> 28)
	{
		default:
			ipuDropUnknownCommand();
			break;
	}
}

bool ipuCommandResumeValid(const IpuCommandState& command)
{
	return true;
}
