// A guest program uploads a VU0 micro program through EE memory, starts it
// with VCALLMS and reads the results back with QMFC2 and CFC2, then runs VU0
// instructions in macro mode; guestrun prints the results.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

	uint32_t bits(float f)
	{
		uint32_t b;
		std::memcpy(&b, &f, 4);
		return b;
	}

	uint64_t pair(float lo, float hi) { return (uint64_t)bits(hi) << 32 | bits(lo); }
} // namespace

TEST(VuMicroGuestTest, Vu0ProgramStartedFromTheEe)
{
	const std::string rom = buildPath("/roms/vu0micro.rom");
	if (!exists(rom))
		GTEST_SKIP() << "guest ROM not built (MIPS cross tools missing)";
	int exitCode = -1;
	const auto r = runProgram(rom, exitCode);
	ASSERT_EQ(exitCode, 0);

	const float vf1[4] = {1.5f, -2.0f, 3.0f, 0.5f}, vf2[4] = {2.0f, 4.0f, -0.25f, 8.0f};
	float vf4[4];
	for (int i = 0; i < 4; ++i)
		vf4[i] = vf1[i] * vf2[i] + vf1[i]; // every step exact in single precision
	ASSERT_EQ(r.count("VF4_LO"), 1u);
	EXPECT_EQ(r.at("VF4_LO"), pair(vf4[0], vf4[1]));
	EXPECT_EQ(r.at("VF4_HI"), pair(vf4[2], vf4[3]));
	EXPECT_EQ(r.at("Q"), (uint64_t)bits(vf1[0] / vf2[1]));
	// The ADD's flags land last: y negative; the MUL before it had a negative result too.
	EXPECT_EQ(r.at("MAC"), 0x40u);
	EXPECT_EQ(r.at("STATUS"), 0x82u);

	// Macro mode: VMULx by vf2.x, its MAC flags at once, VDIV's Q at once.
	ASSERT_EQ(r.count("VMULX_LO"), 1u);
	EXPECT_EQ(r.at("VMULX_LO"), pair(vf1[0] * vf2[0], vf1[1] * vf2[0]));
	EXPECT_EQ(r.at("VMULX_HI"), pair(vf1[2] * vf2[0], vf1[3] * vf2[0]));
	EXPECT_EQ(r.at("VMULX_MAC"), 0x40u) << "y negative";
	EXPECT_EQ(r.at("VDIV_Q"), (uint64_t)bits(vf1[0] / vf2[1]));
}
