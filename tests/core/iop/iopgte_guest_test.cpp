// The geometry coprocessor as a guest program run by guestrun: the IOP side
// of the iopgte ROM runs RTPS, NCLIP, AVSZ3, MVMVA and the register moves
// through the interpreter's COP2 path and prints their results; with the IOP
// on its recompiler the same commands run through the interpreter's routines.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(GuestGte, CommandsThroughTheInterpreter)
{
	const char* rom = "iopgte";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << KvTest::GuestRomPath(rom) << " is not built";
	const std::map<std::string, uint64_t> want = {
		{"RTPS_SXY2", 0xFFF00020}, // (0x20, -0x10) at q = 1.0
		{"RTPS_SZ3", 0x100},
		{"RTPS_MAC0", 0x10000}, // q
		{"RTPS_IR0", 0x10},
		{"RTPS_FLAG", 0},
		{"NCLIP_MAC0", 0x100},
		{"AVSZ3_OTZ", 0xFFFF},
		{"AVSZ3_MAC0", 0x2FFFD},
		{"AVSZ3_FLAG", 0x80040000},
		{"MVMVA_MAC3", 0x100}, // TRZ through the zero matrix
		{"IRGB_IR1", 0xF80},
		{"ORGB", 0x7FFF},
		{"LZCR", 15},
		{"LWC2_IR1", 0xFFFF8000},
	};
	for (const char* iop : {" --iop=interp", " --iop=rec"})
	{
		int exitCode;
		const auto r = KvTest::RunGuestProgram(rom, exitCode, iop);
		ASSERT_EQ(exitCode, 0) << iop;
		for (const auto& [label, value] : want)
		{
			ASSERT_TRUE(r.count(label)) << label << " missing" << iop;
			EXPECT_EQ(r.at(label), value) << label << iop;
		}
	}
}
