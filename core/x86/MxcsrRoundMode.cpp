/*
 * Extracts the rounding mode from the configured FPU MXCSR on each call.
 */
#include "x86/MxcsrRoundMode.h"

#include "settings/Config.h"
#include "x86emitter/Mxcsr.h"

int GetMxcsrRoundMode()
{
	return MxcsrValue(EmuConfig.Cpu.FpuMxcsr.bitmask).GetRoundMode();
}
