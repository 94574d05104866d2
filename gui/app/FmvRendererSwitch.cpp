#include "gui/app/FmvRendererSwitch.h"

#include "ipu/IpuCommands.h"

FmvSwitchRequest TakeFmvSwitchRequest(uint32_t eeCycle)
{
	if (ipuFmvStartRequest.exchange(0) != 0)
		return FmvSwitch_On;
	// The cycle counter wraps: the distance is taken modulo 2^32.
	if (ipuFmvActive.load() != 0 && eeCycle - ipuLastVdecCycle.load() > FmvIdleCycles)
	{
		ipuFmvActive.store(0);
		return FmvSwitch_Off;
	}
	return FmvSwitch_None;
}
