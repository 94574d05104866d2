// Guest programs of EE code the recompiler once ran unlike the interpreter
// (tests/guest/eeedgecases.S, smallblocks.S), on both EE engines: the same
// lines, the values the interpreter gives, inside the runner's bounds.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(GuestEeEdgeCases, BothEnginesEndAlikeWithTheInterpretersValues)
{
	const char* const rom = "eeedgecases";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << KvTest::GuestRomPath(rom) << " is not built";
	const std::map<std::string, uint64_t> want = {
		{"UPPER_AFTER_ADDIU", 0x11112222},
		{"UPPER_AFTER_ADDU", 0x33334444},
		{"UPPER_AFTER_SLL", 0x11112222},
		{"AT_AFTER_PMADDH", 0x12340000},
		{"AT_AFTER_PMTLO", 0x43210000},
		{"AFTER_SLOT_TRAP", 1}, // the branch did not go on to its target
		{"EXL_AFTER_SLOT_TRAP", 0},
		{"BD_OF_SLOT_TRAP", 1},
		{"EPC_OF_SLOT_TRAP", 0}, // the branch's address
		{"SLOT_TRAPS", 1},
		{"SLOT_TRAP_CODE", 13},
		{"FETCH_70000000", 1},
		{"FETCH_70000000_CODE", 2},
		{"FETCH_70000000_EPC", 0x70000000},
		{"FETCH_20000000", 1},
		{"FETCH_20000000_CODE", 2},
		{"FETCH_20000000_EPC", 0x20000000},
		{"FETCH_FFFF0000", 1},
		{"FETCH_FFFF0000_CODE", 2},
		{"FETCH_FFFF0000_EPC", 0xFFFFFFFFFFFF0000ull},
	};
	for (const char* ee : {" --ee=interp", " --ee=rec"})
	{
		SCOPED_TRACE(ee);
		int exitCode;
		const auto got = KvTest::RunGuestProgram(rom, exitCode, std::string(ee) + " --seconds 20");
		EXPECT_EQ(exitCode, 0);
		EXPECT_EQ(got, want);
	}
}

// A million `jr $ra` stubs, each called once at a lower address than the
// last: a block list that moved every block per insert took minutes on the
// recompiler, and --seconds did not end it in time.
TEST(GuestEeEdgeCases, AMillionSmallBlocksEndInsideTheRunnersBound)
{
	const char* const rom = "smallblocks";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << KvTest::GuestRomPath(rom) << " is not built";
	for (const char* ee : {" --ee=interp", " --ee=rec"})
	{
		SCOPED_TRACE(ee);
		int exitCode;
		const auto got = KvTest::RunGuestProgram(rom, exitCode, std::string(ee) + " --seconds 20");
		EXPECT_EQ(exitCode, 0) << "the run ended inside its 20 seconds";
		EXPECT_EQ(got, (std::map<std::string, uint64_t>{{"SMALL_BLOCKS", 1000000}}));
	}
}

// Code written and run in turn (a stub stored, called, the next one stored
// 8 bytes lower, a million times, then the top thousand stored again over
// their translations): every stub runs as last written, on both engines,
// inside the runner's bound. Each store once cleared by walking every block.
TEST(GuestEeEdgeCases, StubsWrittenAndCalledInTurnRunAsWritten)
{
	const char* const rom = "writtenstubs";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << KvTest::GuestRomPath(rom) << " is not built";
	for (const char* ee : {" --ee=interp", " --ee=rec"})
	{
		SCOPED_TRACE(ee);
		int exitCode;
		const auto got = KvTest::RunGuestProgram(rom, exitCode, std::string(ee) + " --seconds 20");
		EXPECT_EQ(exitCode, 0) << "the run ended inside its 20 seconds";
		EXPECT_EQ(got, (std::map<std::string, uint64_t>{{"WRITTEN_STUBS", 1000000}, {"REWRITTEN_STUBS", 2000}}));
	}
}
