// EE hardware register rules as a guest program sees them, run by guestrun.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace
{
	std::map<std::string, uint64_t> runProgram(const char* name, int& exitCode)
	{
		const std::string cmd = std::string(KV_BUILD_DIR) + "/bin/guestrun " + KV_BUILD_DIR + "/roms/" + name +
								".rom --until END 2>/dev/null";
		std::string out;
		exitCode = -1;
		if (FILE* p = popen(cmd.c_str(), "r"))
		{
			char buf[4096];
			size_t n;
			while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
				out.append(buf, n);
			exitCode = pclose(p);
		}
		std::map<std::string, uint64_t> results;
		std::istringstream in(out);
		for (std::string l; std::getline(in, l);)
		{
			const size_t space = l.find(' ');
			if (space != std::string::npos && l.size() == space + 17)
				results[l.substr(0, space)] = std::strtoull(l.c_str() + space + 1, nullptr, 16);
		}
		return results;
	}

	uint64_t sx(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }

	TEST(HwRegsGuest, RegisterRulesSeenByTheGuest)
	{
		int exitCode;
		const auto r = runProgram("hwregs", exitCode);
		ASSERT_EQ(exitCode, 0);
		EXPECT_EQ(r.at("INTC_MASK"), 1u);               // 5 then a halfword toggle of 4
		EXPECT_EQ(r.at("DMAC_STAT"), sx(0xFFFF0000));   // the masks toggled, no status bit
		EXPECT_EQ(r.at("SBUS_F240"), sx(0xF0000102));
		EXPECT_EQ(r.at("SBUS_F260"), 0u);               // whatever the image holds
		EXPECT_EQ(r.at("ENABLER"), 0x1201u);
		EXPECT_EQ(r.at("DRD1"), 0x1Fu);
		EXPECT_EQ(r.at("DRD2"), 0x1Fu);
		EXPECT_EQ(r.at("DRD3"), 0u);                    // two devices only
		EXPECT_EQ(r.at("DRD23"), 0x0D0Du);
		EXPECT_EQ(r.at("DRD24"), 0x90u);
		EXPECT_EQ(r.at("RCNT0_MODE"), 0x82u);
	}
} // namespace
