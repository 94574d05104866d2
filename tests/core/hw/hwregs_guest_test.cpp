// EE hardware register rules as a guest program sees them, run by guestrun.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
	uint64_t sx(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }

	TEST(HwRegsGuest, RegisterRulesSeenByTheGuest)
	{
		int exitCode;
		const auto r = KvTest::RunGuestProgram("hwregs", exitCode);
		ASSERT_EQ(exitCode, 0);
		EXPECT_EQ(r.at("INTC_MASK"), 1u);             // 5 then a halfword toggle of 4
		EXPECT_EQ(r.at("DMAC_STAT"), sx(0xFFFF0000)); // the masks toggled, no status bit
		EXPECT_EQ(r.at("SBUS_F240"), sx(0xF0000102));
		EXPECT_EQ(r.at("SBUS_F260"), 0u); // whatever the image holds
		EXPECT_EQ(r.at("ENABLER"), 0x1201u);
		EXPECT_EQ(r.at("DRD1"), 0x1Fu);
		EXPECT_EQ(r.at("DRD2"), 0x1Fu);
		EXPECT_EQ(r.at("DRD3"), 0u); // two devices only
		EXPECT_EQ(r.at("DRD23"), 0x0D0Du);
		EXPECT_EQ(r.at("DRD24"), 0x90u);
		EXPECT_EQ(r.at("RCNT0_MODE"), 0x82u);
	}
} // namespace
