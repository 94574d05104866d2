// A guest program uploads a VU0 micro program through EE memory, starts it
// with VCALLMS and reads the results back with QMFC2 and CFC2, then runs VU0
// instructions in macro mode; another starts a VU1 program through the VIF1
// FIFO. guestrun prints the results, on the VU interpreters and on zavedER,
// with VU1 inline and on its own thread, and on SuperVU.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
	uint32_t bits(float f)
	{
		uint32_t b;
		std::memcpy(&b, &f, 4);
		return b;
	}

	uint64_t pair(float lo, float hi) { return (uint64_t)bits(hi) << 32 | bits(lo); }
} // namespace

// Run on the interpreters and on zavedER, with VU1 inline and on its own
// thread, and on SuperVU (which keeps VU1 on the core thread).
class VuMicroGuestTest : public ::testing::TestWithParam<const char*>
{
};

INSTANTIATE_TEST_SUITE_P(Vu1Modes, VuMicroGuestTest,
	::testing::Values("", "--vu1-thread", "--vu0=zaveder --vu1=zaveder", "--vu0=zaveder --vu1=zaveder --vu1-thread",
		"--vu0=supervu --vu1=supervu"),
	[](const ::testing::TestParamInfo<const char*>& info) {
		const std::string p = info.param;
		const bool thread = p.find("thread") != std::string::npos;
		if (p.find("zaveder") != std::string::npos)
			return std::string(thread ? "ZavedErVu1Thread" : "ZavedEr");
		if (p.find("supervu") != std::string::npos)
			return std::string("SuperVu");
		return std::string(thread ? "Vu1Thread" : "Inline");
	});

TEST_P(VuMicroGuestTest, Vu0ProgramStartedFromTheEe)
{
	const char* const rom = "vu0micro";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << "guest ROM not built (MIPS cross tools missing)";
	int exitCode = -1;
	const auto r = KvTest::RunGuestProgram(rom, exitCode, GetParam());
	ASSERT_EQ(exitCode, 0);

	const float vf1[4] = {1.5f, -2.0f, 3.0f, 0.5f}, vf2[4] = {2.0f, 4.0f, -0.25f, 8.0f};
	float vf4[4];
	for (int i = 0; i < 4; ++i)
		vf4[i] = vf1[i] * vf2[i] + vf1[i]; // every step exact in single precision
	ASSERT_EQ(r.count("VF4_LO"), 1u);
	EXPECT_EQ(r.at("VF4_LO"), pair(vf4[0], vf4[1]));
	EXPECT_EQ(r.at("VF4_HI"), pair(vf4[2], vf4[3]));
	EXPECT_EQ(r.at("Q"), (uint64_t)bits(vf1[0] / vf2[1]));
	// The ADD's flags land last: y negative; the MUL before it had a negative
	// result too. zavedER computes flags only for instructions that a later
	// one reads, and finds no reader past the E bit; SuperVU's sticky ZS and
	// SS differ from the interpreter's (documented divergences).
	const std::string engines = GetParam();
	if (engines.find("--vu0=zaveder") == std::string::npos)
	{
		const bool superVu = engines.find("--vu0=supervu") != std::string::npos;
		EXPECT_EQ(r.at("MAC"), 0x40u);
		EXPECT_EQ(r.at("STATUS") & (superVu ? ~0xC0u : ~0u), superVu ? 0x02u : 0x82u);
	}

	// Macro mode: VMULx by vf2.x, its MAC flags at once, VDIV's Q at once.
	ASSERT_EQ(r.count("VMULX_LO"), 1u);
	EXPECT_EQ(r.at("VMULX_LO"), pair(vf1[0] * vf2[0], vf1[1] * vf2[0]));
	EXPECT_EQ(r.at("VMULX_HI"), pair(vf1[2] * vf2[0], vf1[3] * vf2[0]));
	EXPECT_EQ(r.at("VMULX_MAC"), 0x40u) << "y negative";
	EXPECT_EQ(r.at("VDIV_Q"), (uint64_t)bits(vf1[0] / vf2[1]));
}

// A VU1 program written through EE memory and started three times by MSCAL
// through the VIF1 FIFO, without DMA: each run adds 1.0 to the quadword it
// stores, and each ends the VIF1 wait (VEW), so the next MSCAL starts it
// again and VIF1_STAT reads without VEW after each run.
TEST_P(VuMicroGuestTest, Vu1ProgramStartedThreeTimesThroughTheVif1Fifo)
{
	const char* const rom = "vu1micro";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << "guest ROM not built (MIPS cross tools missing)";
	int exitCode = -1;
	const auto r = KvTest::RunGuestProgram(rom, exitCode, GetParam());
	ASSERT_EQ(exitCode, 0);
	const float counts[3] = {1.0f, 2.0f, 3.0f};
	for (int run = 0; run < 3; ++run)
	{
		const std::string tag = "RUN" + std::to_string(run + 1);
		ASSERT_EQ(r.count(tag + "_XW"), 1u) << tag;
		EXPECT_EQ(r.at(tag + "_XW"), pair(counts[run], counts[run])) << tag << ": x and w of the stored quadword";
		EXPECT_EQ(r.at(tag + "_STAT") & 0x7u, 0u) << tag << ": VIF1_STAT " << std::hex << r.at(tag + "_STAT");
	}
}

// A CMSAR1 program of 20 outer loops (about ten million VU cycles, past the
// budget of a start and of a wait), DMA disabled: it still runs to its E bit
// while the EE polls VPU_STAT, inline and on the VU1 thread (which carries
// it on in step with the EE and shows it running once it outlives its start).
TEST_P(VuMicroGuestTest, ALongCmsar1ProgramRunsToItsEnd)
{
	const std::string engines = GetParam();
	const char* const rom = "vu1long";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << "guest ROM not built (MIPS cross tools missing)";
	int exitCode = -1;
	const auto r = KvTest::RunGuestProgram(rom, exitCode, engines + " --cycles 1000000000");
	ASSERT_EQ(exitCode, 0);
	ASSERT_EQ(r.count("LOOPS"), 1u);
	EXPECT_EQ(r.at("VPU_STAT") & 0x100u, 0u) << "VU1 still running";
	EXPECT_EQ(r.at("LOOPS"), 20u);
}

// The control words of the settings reach the recompilers with
// denormals-are-zero: a denormal operand reads as zero in MUL and SUB, on
// VU1 and on the EE FPU (interpreted and recompiled), as the interpreters
// read it.
TEST_P(VuMicroGuestTest, DenormalOperandsReadAsZero)
{
	const char* const rom = "denormals";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << "guest ROM not built (MIPS cross tools missing)";
	for (const char* ee : {"", " --ee=rec"})
	{
		SCOPED_TRACE(ee);
		int exitCode = -1;
		const auto r = KvTest::RunGuestProgram(rom, exitCode, GetParam() + std::string(ee));
		ASSERT_EQ(exitCode, 0);
		ASSERT_EQ(r.count("MUL_X"), 1u);
		EXPECT_EQ(r.at("MUL_X"), 0u) << "2^-127 x 2^100";
		EXPECT_EQ(r.at("SUB_Y"), 0x00C00000u) << "1.5 x 2^-126 - 2^-127";
		EXPECT_EQ(r.at("FPU_MUL"), 0u);
		EXPECT_EQ(r.at("FPU_SUB"), 0x00C00000u);
	}
}

// Starts that reach VIF1 while VU1 runs, through the FIFO (quadwords stored
// back to back) and by DMA: each waits for the program before it (VEW held,
// the rest of its quadword kept) and runs when VU1 ends, none is lost and
// none waits for a later write. A long program outlives its start; two
// starts packed in one quadword; MSCNT going on at B after A.
TEST_P(VuMicroGuestTest, StartsThatFindVu1BusyAllRunInOrder)
{
	const char* const rom = "vu1starts";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << "guest ROM not built (MIPS cross tools missing)";
	int exitCode = -1;
	const auto r = KvTest::RunGuestProgram(rom, exitCode, GetParam() + std::string(" --cycles 3000000000"));
	ASSERT_EQ(exitCode, 0);
	struct Case
	{
		const char* name;
		uint64_t runsOfA, runsOfB;
	};
	const Case cases[] = {
		{"LONG", 2, 0},      // [MSCAL 0], [MSCAL 0] while the first still runs
		{"AA", 2, 0},        // [MSCAL 0, MSCAL 0, 0, 0]
		{"ABAB", 2, 2},      // [MSCAL 0, MSCNT, MSCAL 0, MSCNT]
		{"NINE_FOUR", 9, 4}, // five quadwords, 9 starts of A and 4 of B
		{"LONG_ABAB", 2, 2}, // [MSCAL 0, MSCNT, MSCAL 0, MSCNT], A long
	};
	for (const char* path : {"FIFO", "DMA"})
		for (const Case& c : cases)
		{
			const std::string tag = std::string(path) + "_" + c.name;
			ASSERT_EQ(r.count(tag + "_A"), 1u) << tag;
			EXPECT_EQ(r.at(tag + "_A"), c.runsOfA) << tag << ": runs of A";
			EXPECT_EQ(r.at(tag + "_B"), c.runsOfB) << tag << ": runs of B";
		}
}
