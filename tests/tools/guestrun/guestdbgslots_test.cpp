// The debugger's stop rules on both EE engines, on the dbgslots program:
// breakpoints and memory checks in delay slots (one execution is one stop,
// at the branch, whatever the branch does) and memory checks of every load
// and store width, the FPU's and VU0's included.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
	const char* const Cores[] = {"--ee=interp", "--ee=rec"};

	std::string Hex(uint32_t v)
	{
		char text[16];
		std::snprintf(text, sizeof(text), "0x%08x", v);
		return text;
	}

	std::vector<std::string> HitLines(const std::string& err)
	{
		std::vector<std::string> hits;
		for (const std::string& line : KvTest::GuestOutputLines(err))
			if (line.compare(0, 4, "Hit ") == 0)
				hits.push_back(line);
		return hits;
	}

	class GuestDebuggerSlots : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			if (!KvTest::GuestRomBuilt("dbgslots"))
				GTEST_SKIP() << "dbgslots.rom is not built";
			const KvTest::GuestRunResult r = Run("--ee=interp", "");
			ASSERT_EQ(r.exitCode, 0) << r.err;
			at = KvTest::GuestNamedAddresses(r.out);
			ASSERT_EQ(at.size(), 4u) << r.out;
		}

		static KvTest::GuestRunResult Run(const char* core, const std::string& options)
		{
			return KvTest::GuestRunnerRun(KvTest::GuestRomPath("dbgslots") + " --until END --cycles 50000000 " + core + " " + options);
		}

		// "@name" in a case's options stands for that address.
		std::string Expand(std::string options)
		{
			for (const auto& named : at)
				for (size_t pos; (pos = options.find("@" + named.first + " ")) != std::string::npos;)
					options.replace(pos, named.first.size() + 1, Hex(named.second));
			return options;
		}

		std::map<std::string, uint32_t> at; // loopbr, loopslot, storebr, storeslot
	};

	// The ACCESS_BASE slots of the program, in its order.
	struct Access
	{
		const char* what;
		uint32_t offset; // of the aligned access in its slot's region
		uint32_t bytes;
		bool store;
	};
	const Access Accesses[] = {{"lb", 0, 1, false}, {"lbu", 32, 1, false}, {"lh", 64, 2, false}, {"lhu", 96, 2, false},
		{"lw", 128, 4, false}, {"lwu", 160, 4, false}, {"lwl", 192, 4, false}, {"lwr", 224, 4, false}, {"ld", 256, 8, false},
		{"ldl", 288, 8, false}, {"ldr", 320, 8, false}, {"lq", 352, 16, false}, {"lwc1", 384, 4, false},
		{"lqc2", 416, 16, false}, {"sb", 448, 1, true}, {"sh", 480, 2, true}, {"sw", 512, 4, true}, {"swl", 544, 4, true},
		{"swr", 576, 4, true}, {"sd", 608, 8, true}, {"sdl", 640, 8, true}, {"sdr", 672, 8, true}, {"sq", 704, 16, true},
		{"swc1", 736, 4, true}, {"sqc2", 768, 16, true}, {"lq at +4", 800, 16, false}, {"sqc2 at +8", 832, 16, true}};
	constexpr uint32_t AccessBase = 0x80100100;
} // namespace

// One table of slot stops over both engines: whatever the branch does, the
// slot's breakpoint is judged by its own condition and stops once per run of
// the slot, at the branch; the same for a memory check on a store in a slot.
TEST_F(GuestDebuggerSlots, OneStopPerExecutionAtTheBranch)
{
	struct Case
	{
		const char* what;
		const char* options;
		int exitCode;
		size_t branchStops; // at loopbr, or at storebr for the memory checks
		const char* branch;
		const char* regsLine; // in --regs, or nullptr
		size_t storeHits;     // "Hit store breakpoint" lines
	};
	const Case cases[] = {
		{"a condition never true", "--break @loopslot --if 't5==99'", 0, 0, "loopbr", nullptr, 0},
		{"a condition true at the 5th turn", "--break @loopslot --if 't5==4' --regs", 3, 1, "loopbr",
			"t5   00000000000000000000000000000004", 0},
		{"no condition", "--break @loopslot --resume 20", 0, 12, "loopbr", nullptr, 0},
		{"the slot of the branch not taken", "--break @loopslot --if 't6==0' --resume 5 --regs", 0, 1, "loopbr",
			"t5   0000000000000000000000000000000c", 0},
		{"a conditional branch does not gate its slot", "--break @loopbr --if 't5==99' --break @loopslot --resume 20", 0,
			12, "loopbr", nullptr, 0},
		{"a conditional slot beside a plain branch", "--break @loopbr --break @loopslot --if 't5==99' --resume 20", 0, 12,
			"loopbr", nullptr, 0},
		{"both plain: one stop per turn", "--break @loopbr --break @loopslot --resume 30", 0, 12, "loopbr", nullptr, 0},
		{"a store check in the slot, both", "--memcheck 0x801000F0,0x801000F4,w,both --resume 20", 0, 12, "storebr",
			nullptr, 12},
		{"a store check in the slot, log", "--memcheck 0x801000F0,0x801000F4,w,log", 0, 0, "storebr", nullptr, 12},
		{"a store check in the slot, break", "--memcheck 0x001000F0,0x001000F4,w,break --resume 20", 0, 12, "storebr",
			nullptr, 0},
	};
	for (const char* core : Cores)
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(core) + ": " + c.what);
			const KvTest::GuestRunResult r = Run(core, Expand(std::string(c.options) + " "));
			EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
			EXPECT_EQ(KvTest::CountOccurrences(r.err, "debugger stop at"), c.branchStops) << r.err;
			EXPECT_EQ(KvTest::CountOccurrences(r.err, KvTest::DebuggerStopLine(at[c.branch])), c.branchStops) << r.err;
			EXPECT_EQ(KvTest::CountOccurrences(r.err, "Hit store breakpoint @0x1000f0"), c.storeHits) << r.err;
			if (c.regsLine)
				EXPECT_NE(r.out.find(c.regsLine), std::string::npos) << r.out;
		}
}

// Each load and store logs once with its folded, for quadwords aligned-down,
// address: a check on its first byte and on its last byte hits, one on the
// byte after does not.
TEST_F(GuestDebuggerSlots, MemoryChecksOfEveryWidth)
{
	std::vector<std::string> expected;
	for (const Access& a : Accesses)
	{
		char line[64];
		std::snprintf(line, sizeof(line), "Hit %s breakpoint @0x%x", a.store ? "store" : "load", (AccessBase + a.offset) & 0x1FFFFFFF);
		expected.push_back(line);
	}
	// A one-byte check at byteOf (access) for each access.
	const auto oneByteChecks = [](uint32_t (*byteOf)(const Access&)) {
		std::string options;
		for (const Access& a : Accesses)
		{
			const uint32_t byte = byteOf(a);
			options += " --memcheck " + Hex(byte) + "," + Hex(byte + 1) + ",rw,log";
		}
		return options;
	};
	for (const char* core : Cores)
	{
		SCOPED_TRACE(core);
		KvTest::GuestRunResult r = Run(core, " --memcheck " + Hex(AccessBase) + "," + Hex(AccessBase + 0x400) + ",rw,log");
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_EQ(HitLines(r.err), expected) << "one check over all of them";

		r = Run(core, oneByteChecks([](const Access& a) { return AccessBase + a.offset; }));
		EXPECT_EQ(HitLines(r.err), expected) << "the first byte";

		r = Run(core, oneByteChecks([](const Access& a) { return AccessBase + a.offset + a.bytes - 1; }));
		EXPECT_EQ(HitLines(r.err), expected) << "the last byte";

		r = Run(core, oneByteChecks([](const Access& a) { return AccessBase + a.offset + a.bytes; }));
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_TRUE(HitLines(r.err).empty()) << "the byte after: " << r.err;

		// The direction counts: a read check sees only the loads.
		r = Run(core, " --memcheck " + Hex(AccessBase) + "," + Hex(AccessBase + 0x400) + ",r,log");
		EXPECT_EQ(KvTest::CountOccurrences(r.err, "Hit store"), 0u) << r.err;
		size_t loads = 0;
		for (const Access& a : Accesses)
			loads += !a.store;
		EXPECT_EQ(KvTest::CountOccurrences(r.err, "Hit load"), loads) << r.err;
	}
}
