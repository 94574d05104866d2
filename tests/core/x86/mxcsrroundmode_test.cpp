/*
 * Cycles the rounding field of the global FPU MXCSR setting and expects GetMxcsrRoundMode to
 * return it.
 */
#include "x86/MxcsrRoundMode.h"

#include "settings/Config.h"

#include <gtest/gtest.h>

TEST(MxcsrRoundMode, ReadsTheEeFpuSetting)
{
	const SseMxcsr saved = EmuConfig.Cpu.FpuMxcsr;
	for (uint32_t mode = 0; mode < 4; ++mode)
	{
		// 0x9FC0 leaves bits 13-14 clear, so mode 2 gives 0xDFC0.
		EmuConfig.Cpu.FpuMxcsr.bitmask = 0x9FC0 | (mode << 13);
		EXPECT_EQ(GetMxcsrRoundMode(), static_cast<int>(mode));
	}
	// The vector-unit setting has no say.
	EmuConfig.Cpu.FpuMxcsr.bitmask = 0xFFC0;
	EmuConfig.Cpu.VuMxcsr.bitmask = 0x9FC0;
	EXPECT_EQ(GetMxcsrRoundMode(), 3);
	EmuConfig.Cpu.FpuMxcsr = saved;
}
