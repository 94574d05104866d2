// VIF0 driven by a guest program through its FIFO register: the program
// stores vifcode quadwords with SQ and prints VU0 memory through guestrun.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
	TEST(GuestVif0Fifo, FifoWritesReachVuMemory)
	{
		const char* const rom = "vif0fifo";
		if (!KvTest::GuestRomBuilt(rom))
			GTEST_SKIP() << KvTest::GuestRomPath(rom) << " is not built";
		int exitCode = 0;
		const std::map<std::string, uint64_t> r = KvTest::RunGuestProgram(rom, exitCode);
		EXPECT_EQ(0, exitCode);
		const std::map<std::string, uint64_t> expected = {
			{"V4X0", 0x11111111},
			{"V4Y0", 0x22222222},
			{"V4Z0", 0x33333333},
			{"V4W0", 0x44444444},
			{"V4X1", 0x55555555},
			{"V4W1", 0x88888888},
			// S-16 -2 in offset mode on the row (1, 2, 3, 0x80000000).
			{"S16X", 0xFFFFFFFF},
			{"S16Y", 0},
			{"S16Z", 1},
			{"S16W", 0x7FFFFFFE},
			{"MPG0", 0xCAFEF00D},
			{"MPG1", 0x12345678},
			{"MARK", 0x1234},
		};
		for (const auto& [label, value] : expected)
		{
			const auto it = r.find(label);
			ASSERT_NE(r.end(), it) << label << " missing";
			EXPECT_EQ(value, it->second) << label;
		}
	}
} // namespace
