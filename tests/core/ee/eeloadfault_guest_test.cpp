// Loads that take a TLB miss, as a guest program run by guestrun: every
// kind leaves its target register as it was (no zero from the miss path, no
// host bytes merged in).

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
	TEST(EeLoadFaultGuest, FaultingLoadsLeaveTheirTargets)
	{
		int exitCode;
		const auto r = KvTest::RunGuestProgram("loadfault", exitCode);
		ASSERT_EQ(exitCode, 0);
		constexpr uint64_t Pattern = 0x0123456789ABCDEFull;
		for (const char* kind : {"LB", "LBU", "LH", "LHU", "LW", "LWU", "LWL", "LWR", "LD", "LDL", "LDR", "LQ",
				 "LQ_HIGH", "LQC2", "LQC2_HIGH"})
		{
			SCOPED_TRACE(kind);
			ASSERT_TRUE(r.count(kind));
			EXPECT_EQ(r.at(kind), Pattern);
		}
		EXPECT_EQ(r.at("LWC1"), 0xFFFFFFFF89ABCDEFull) << "the FPR's word, sign-extended by MFC1";
		EXPECT_EQ(r.at("EXCEPTIONS"), 14u) << "each load took its miss";
	}
} // namespace
