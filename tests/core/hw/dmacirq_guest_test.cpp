// A DMAC interrupt raised by a channel start and taken through the EE's
// exception vector, as a guest program run by guestrun.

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

	TEST(DmacInterruptGuest, ChannelInterruptEntersTheExceptionVectorOnce)
	{
		int exitCode;
		const auto r = runProgram("dmacirq", exitCode);
		ASSERT_EQ(exitCode, 0);
		EXPECT_EQ(r.at("EXCEPTIONS"), 1u);
		EXPECT_EQ(r.at("EXCCODE"), 0u); // Int
		EXPECT_EQ(r.at("PENDING"), 2u); // INT1 only
		EXPECT_EQ(r.at("DMAC_STAT"), 0x00080008u);
		EXPECT_EQ(r.at("CHCR"), 0u); // the refused start stopped the channel
		EXPECT_EQ(r.at("CLEARED"), 0x00080000u);
	}
} // namespace
