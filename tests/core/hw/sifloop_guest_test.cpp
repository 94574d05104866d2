// SIF chains that never end, started by a guest program on both processors:
// each start returns, the EE runs on and can stop the channel.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

namespace
{
	TEST(SifLoopGuest, EndlessChainsLeaveTheProcessorsRunning)
	{
		int exitCode;
		const auto r = KvTest::RunGuestProgram("sifloop", exitCode);
		ASSERT_EQ(exitCode, 0);
		EXPECT_EQ(r.at("SIF1_STARTED"), 1u);
		EXPECT_EQ(r.at("SIF1_STR"), 0u);
		EXPECT_EQ(r.at("IOP_RETURNED"), 1u) << "the IOP's CHCR store returned";
		EXPECT_EQ(r.at("SIF0_STR"), 0u);
	}
} // namespace
