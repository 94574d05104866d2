// MXCSR values: round modes, masks, flush-to-zero, denormals-are-zero.

#include "x86emitter/CpuDetect.h"
#include "x86emitter/Mxcsr.h"

#include <gtest/gtest.h>
#include <string>

TEST(Mxcsr, RoundModeNames)
{
	const std::pair<int, const char*> cases[] = {{0, "Nearest"}, {1, "NegativeInfinity"}, {2, "PositiveInfinity"},
		{3, "Chop"}, {4, "Invalid"}, {7, "Invalid"}, {-1, "Invalid"}};
	for (const auto& c : cases)
		EXPECT_STREQ(RoundModeName(c.first), c.second) << c.first;
}

TEST(Mxcsr, ValueOperations)
{
	struct Case
	{
		uint32_t start;
		int mode;
		uint32_t rounded;
	};
	const Case cases[] = {{0xFFC0, 3, 0xFFC0}, {0x1F80, 3, 0x7F80}, {0xFFC0, 0, 0x9FC0}, {0x1F80, 2, 0x5F80},
		{0x7F80, 1, 0x3F80}, {0x1F80, 5, 0x3F80}}; // a mode beyond two bits keeps only its low bits
	for (const Case& c : cases)
	{
		MxcsrValue v(c.start);
		EXPECT_EQ(v.SetRoundMode(c.mode).value, c.rounded) << std::hex << c.start << " mode " << c.mode;
		EXPECT_EQ(v.GetRoundMode(), c.mode & 3);
	}

	// The operations chain and keep DAZ (bit 6) and FTZ (bit 15) apart.
	MxcsrValue v(0x803F | 0x40);
	v.ClearExceptionFlags().MaskAllExceptions();
	EXPECT_EQ(v.value, 0x8000u | 0x40u | 0x1F80u);

	const uint32_t saved = HostMxcsrMask;
	HostMxcsrMask = 0xFFBF; // a host without denormals-are-zero
	EXPECT_EQ(MxcsrValue(0xFFC0).ApplyMask().value, 0xFF80u);
	HostMxcsrMask = 0xFFFF;
	EXPECT_EQ(MxcsrValue(0xFFC0).ApplyMask().value, 0xFFC0u);
	HostMxcsrMask = saved;
}
