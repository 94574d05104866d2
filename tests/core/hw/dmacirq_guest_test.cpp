// A DMAC interrupt raised by a channel start and taken through the EE's
// exception vector, as a guest program run by guestrun.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
	TEST(DmacInterruptGuest, ChannelInterruptEntersTheExceptionVectorOnce)
	{
		int exitCode;
		const auto r = KvTest::RunGuestProgram("dmacirq", exitCode);
		ASSERT_EQ(exitCode, 0);
		EXPECT_EQ(r.at("EXCEPTIONS"), 1u);
		EXPECT_EQ(r.at("EXCCODE"), 0u); // Int
		EXPECT_EQ(r.at("PENDING"), 2u); // INT1 only
		EXPECT_EQ(r.at("DMAC_STAT"), 0x00080008u);
		EXPECT_EQ(r.at("CHCR"), 0u); // the refused start stopped the channel
		EXPECT_EQ(r.at("CLEARED"), 0x00080000u);
	}
} // namespace
