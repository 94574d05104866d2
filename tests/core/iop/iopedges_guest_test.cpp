// IOP code the recompiler once ran unlike the interpreter, as a guest program
// run by guestrun on both IOP engines (tests/guest/iopedges.iop.S): a function
// run on from RAM's last words into its first and rewritten between calls,
// and SYSCALL/BREAK in the delay slots of taken and not-taken branches and
// outside a slot. Both engines give the same values.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(GuestIopEdges, BothEnginesRunTheRewrittenCodeAndReportTheSlots)
{
	const char* rom = "iopedges";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << KvTest::GuestRomPath(rom) << " is not built";
	const std::map<std::string, uint64_t> want = {
		{"MIRROR_FIRST", 0x11},       // 1 at 0x1FFFF8, then 0x10 at 0 through the next mirror
		{"MIRROR_SECOND", 0x12},      // the first word rewritten to add 2
		{"MIRROR_SLOT_FIRST", 0x20},  // jr ra at 0x1FFFFC, its slot at 0
		{"MIRROR_SLOT_SECOND", 0x30}, // the slot rewritten
		// Taken BEQ: BD, EPC at the branch.
		{"TAKEN_SLOT_BD", 1}, {"TAKEN_SLOT_CODE", 8}, {"TAKEN_SLOT_EPC", 0}, {"TAKEN_SLOT_TAKEN", 1},
		// Outside a slot, after the one in a slot: BD clear, EPC at the SYSCALL.
		{"PLAIN_BD", 0}, {"PLAIN_CODE", 8}, {"PLAIN_EPC", 0}, {"PLAIN_TAKEN", 1},
		// Not-taken branches: BD, EPC at the branch, as for a taken one.
		{"BNE_SLOT_BD", 1}, {"BNE_SLOT_CODE", 8}, {"BNE_SLOT_EPC", 0}, {"BNE_SLOT_TAKEN", 1},
		{"BNE_RAN_ON", 0x55},
		{"BLTZ_SLOT_BD", 1}, {"BLTZ_SLOT_CODE", 9}, {"BLTZ_SLOT_EPC", 0}, {"BLTZ_SLOT_TAKEN", 1},
		{"BLTZAL_SLOT_BD", 1}, {"BLTZAL_SLOT_CODE", 8}, {"BLTZAL_SLOT_EPC", 0}, {"BLTZAL_SLOT_TAKEN", 1},
		{"BLTZAL_LINK", 8}, // linked though not taken
	};
	for (const char* iop : {" --iop=interp", " --iop=rec"})
	{
		SCOPED_TRACE(iop);
		int exitCode;
		const auto got = KvTest::RunGuestProgram(rom, exitCode, std::string(iop) + " --seconds 20");
		EXPECT_EQ(exitCode, 0);
		EXPECT_EQ(got, want);
	}
}
