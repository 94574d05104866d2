// VIF0 driven by a guest program through its FIFO register: the program
// stores vifcode quadwords with SQ and prints VU0 memory through guestrun.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace
{
	std::string buildPath(const char* rel) { return std::string(KV_BUILD_DIR) + rel; }

	bool exists(const std::string& path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	}

	// "LABEL <16 hex digits>" lines of the program's output.
	std::map<std::string, uint64_t> runProgram(const std::string& rom, int& exitCode)
	{
		const std::string cmd = buildPath("/bin/guestrun") + " " + rom + " --until END 2>/dev/null";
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

	TEST(GuestVif0Fifo, FifoWritesReachVuMemory)
	{
		const std::string rom = buildPath("/roms/vif0fifo.rom");
		if (!exists(rom))
			GTEST_SKIP() << rom << " is not built";
		int exitCode = 0;
		const std::map<std::string, uint64_t> r = runProgram(rom, exitCode);
		EXPECT_EQ(0, exitCode);
		const std::map<std::string, uint64_t> expected = {
			{"V4X0", 0x11111111}, {"V4Y0", 0x22222222}, {"V4Z0", 0x33333333}, {"V4W0", 0x44444444},
			{"V4X1", 0x55555555}, {"V4W1", 0x88888888},
			// S-16 -2 in offset mode on the row (1, 2, 3, 0x80000000).
			{"S16X", 0xFFFFFFFF}, {"S16Y", 0}, {"S16Z", 1}, {"S16W", 0x7FFFFFFE},
			{"MPG0", 0xCAFEF00D}, {"MPG1", 0x12345678},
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
