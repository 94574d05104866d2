// The runner's debugger options end to end on both EE cores: breakpoints
// (plain, resumed, conditional, in a delay slot) and memory checks on the
// dbgstop program, whose own first lines name the addresses it stops at.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
	const char* const Cores[] = {"--ee=interp", "--ee=rec"};

	class GuestDebugger : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			if (!KvTest::GuestRomBuilt("dbgstop"))
				GTEST_SKIP() << "dbgstop.rom is not built";
			const KvTest::GuestRunResult r = Run("--ee=interp", "");
			ASSERT_EQ(r.exitCode, 0) << r.err;
			at = KvTest::GuestNamedAddresses(r.out);
			ASSERT_EQ(at.size(), 4u) << r.out;
		}

		static KvTest::GuestRunResult Run(const char* core, const std::string& options)
		{
			return KvTest::GuestRunnerRun(KvTest::GuestRomPath("dbgstop") + " --until END --cycles 50000000 " + core + " " + options);
		}

		std::string Hex(const char* name) { return "0x" + ToHex(at.at(name)); }
		static std::string ToHex(uint32_t v)
		{
			char text[16];
			std::snprintf(text, sizeof(text), "%08x", v);
			return text;
		}

		std::map<std::string, uint32_t> at; // store, func, branch, slot
	};
} // namespace

TEST_F(GuestDebugger, ABreakpointStopsBeforeItsInstruction)
{
	for (const char* core : Cores)
	{
		SCOPED_TRACE(core);
		const KvTest::GuestRunResult r = Run(core, "--break " + Hex("store") + " --regs");
		EXPECT_EQ(r.exitCode, 3) << r.err;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, "debugger stop at"), 1u) << r.err;
		EXPECT_NE(r.err.find(KvTest::DebuggerStopLine(at["store"])), std::string::npos) << r.err;
		EXPECT_EQ(r.out.find("done"), std::string::npos) << "the program went on past the stop";
		EXPECT_NE(r.out.find("pc   " + ToHex(at["store"])), std::string::npos) << r.out;
	}
}

TEST_F(GuestDebugger, ResumesPassTheStopsAndTheLastOneHolds)
{
	for (const char* core : Cores)
	{
		SCOPED_TRACE(core);
		KvTest::GuestRunResult r = Run(core, "--break " + Hex("store") + " --resume 2 --regs");
		EXPECT_EQ(r.exitCode, 3) << r.err;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, KvTest::DebuggerStopLine(at["store"])), 3u) << r.err;
		EXPECT_NE(r.out.find("t0   00000000000000000000000000000002"), std::string::npos) << "the third visit";

		// More resumes than visits: the program ends.
		r = Run(core, "--break " + Hex("store") + " --resume 20");
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, KvTest::DebuggerStopLine(at["store"])), 8u) << r.err;
	}
}

TEST_F(GuestDebugger, AConditionStopsOnlyWhenItEvaluatesToNonZero)
{
	for (const char* core : Cores)
	{
		SCOPED_TRACE(core);
		KvTest::GuestRunResult r = Run(core, "--break " + Hex("store") + " --if t0==5 --regs");
		EXPECT_EQ(r.exitCode, 3) << r.err;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, "debugger stop at"), 1u) << r.err;
		EXPECT_NE(r.out.find("t0   00000000000000000000000000000005"), std::string::npos) << r.out;

		// Neither a condition that fails to evaluate (a misaligned read, an operand
		// missing) nor one
		// that does not compile stops; one that does not compile says so once,
		// also when the part before its fault ("t0", not 0 on most visits) would.
		for (const char* bad : {"'[0x00100001]'", "'t0=='", "nosuchlabel", "'t0>=a'", "'t0>=('", "'t0+nosuchlabel'"})
		{
			r = Run(core, "--break " + Hex("store") + " --if " + bad);
			EXPECT_EQ(r.exitCode, 0) << bad << r.err;
			EXPECT_EQ(KvTest::CountOccurrences(r.err, "debugger stop at"), 0u) << bad << r.err;
			const bool compiles = std::string(bad) == "'[0x00100001]'" || std::string(bad) == "'t0=='";
			EXPECT_EQ(KvTest::CountOccurrences(r.err, "does not compile"), compiles ? 0u : 1u) << bad << r.err;
		}
	}
}

TEST_F(GuestDebugger, ABreakpointInADelaySlotStopsAtItsBranch)
{
	for (const char* core : Cores)
	{
		SCOPED_TRACE(core);
		const KvTest::GuestRunResult r = Run(core, "--break " + Hex("slot"));
		EXPECT_EQ(r.exitCode, 3) << r.err;
		EXPECT_NE(r.err.find(KvTest::DebuggerStopLine(at["branch"])), std::string::npos) << r.err;
	}
}

TEST_F(GuestDebugger, ACallStopsAtTheFunctionOnce)
{
	for (const char* core : Cores)
	{
		SCOPED_TRACE(core);
		const KvTest::GuestRunResult r = Run(core, "--break " + Hex("func") + " --resume 1");
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, KvTest::DebuggerStopLine(at["func"])), 1u) << r.err;
	}
}

TEST_F(GuestDebugger, MemoryChecksOnTheStoredWord)
{
	for (const char* core : Cores)
	{
		SCOPED_TRACE(core);
		// A folded alias of the word the loop stores into at 0x80100000.
		KvTest::GuestRunResult r = Run(core, "--memcheck 0x00100000,0x00100004,w,break");
		EXPECT_EQ(r.exitCode, 3) << r.err;
		EXPECT_NE(r.err.find(KvTest::DebuggerStopLine(at["store"])), std::string::npos) << r.err;

		r = Run(core, "--memcheck 0x80100000,0x80100004,w,log");
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, "Hit store breakpoint @0x100000"), 8u) << r.err;

		r = Run(core, "--memcheck 0x80100000,0x80100004,r,both");
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, "Hit "), 0u) << r.err;

		// A range that ends right before the word does not overlap it.
		r = Run(core, "--memcheck 0x800FFFFC,0x80100000,rw,both");
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, "Hit "), 0u) << r.err;

		// Resuming a memory-check stop runs the store, and the next visit stops again.
		r = Run(core, "--memcheck 0x80100000,0x80100004,w,break --resume 1 --regs");
		EXPECT_EQ(r.exitCode, 3) << r.err;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, KvTest::DebuggerStopLine(at["store"])), 2u) << r.err;
		EXPECT_NE(r.out.find("t0   00000000000000000000000000000001"), std::string::npos) << r.out;
	}
}

TEST(GuestDebuggerOptions, BadOptionsAreRefused)
{
	const std::string rom = KvTest::GuestRomPath("dbgstop");
	for (const char* bad : {"--if t0==5", "--break", "--memcheck 1,2,x,break", "--memcheck 1,2,r,stop",
			 "--memcheck 1,2,r", "--resume 0", "--break 0x100 --if a --if b"})
	{
		const KvTest::GuestRunResult r = KvTest::GuestRunnerRun(rom + " " + bad);
		EXPECT_EQ(r.exitCode, 1) << bad;
		EXPECT_NE(r.err.find("usage"), std::string::npos) << bad << r.err;
	}
	if (!KvTest::GuestRomBuilt("dbgstop"))
		return;
	const KvTest::GuestRunResult r = KvTest::GuestRunnerRun(rom + " --break nosuchlabel");
	EXPECT_EQ(r.exitCode, 1);
	EXPECT_NE(r.err.find("nosuchlabel"), std::string::npos) << r.err;

	// A memory check whose END is not above its START (folded) would never fire.
	for (const char* empty : {"0x00100004,0x00100004", "0x00100008,0x00100004", "0x80100004,0x00100004"})
	{
		const KvTest::GuestRunResult refused = KvTest::GuestRunnerRun(rom + " --memcheck " + empty + ",w,break");
		EXPECT_EQ(refused.exitCode, 1) << empty;
		EXPECT_NE(refused.err.find("END must lie above START"), std::string::npos) << empty << refused.err;
		EXPECT_EQ(refused.out, "") << "refused before the machine runs";
	}
}
