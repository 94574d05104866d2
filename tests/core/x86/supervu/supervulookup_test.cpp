// SuperVU function lookup: invalidation by Clear, the per-pc cache, revival
// by content, and the settling of cycles and Q/P after a run.

#include "x86/supervu/SuperVuLookup.h"

#include "ee/R5900.h"
#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/SuperVuTestProgram.h"

#include <gtest/gtest.h>

using namespace SvuTest;

namespace
{
	// Functions are built by hand here, without compiling anything, and followed between two
	// tables indexed by unit and pc / 8: the single live function, and the list of invalidated
	// ones kept for revival. Live gives its object to these lists, so tests must not delete it.
	class SuperVuLookupTest : public ::testing::Test
	{
	protected:
		SuperVU1Recompiler vu1;

		void SetUp() override
		{
			FreshMachine();
			svuResetLists(1);
		}

		void TearDown() override
		{
			svuShutdown(0);
			svuShutdown(1);
			// The setting is global, so the value left by the settling test would otherwise reach
			// later tests.
			EmuConfig.Speedhacks.VUCycleSteal = 0;
		}

		// A live function of VU1 at pc compiled from [offset, offset + length).
		static SuperVuFunction* Live(uint32_t pc, uint32_t offset, uint32_t length)
		{
			auto* f = new SuperVuFunction;
			f->entryPc = pc;
			// The span keeps its own copy of the bytes, so micro memory must hold the intended
			// program before Live is called.
			f->AddSpan(VU1.microMemory, offset, length);
			svuAddLiveFunction(f, 1);
			return f;
		}

		static bool IsLive(const SuperVuFunction* f) { return svuFunctionByPc[1][f->entryPc / 8] == f; }
	};
} // namespace

TEST_F(SuperVuLookupTest, AClearInvalidatesTheFunctionsWhoseSpansItTouches)
{
	struct Case
	{
		const char* name;
		// In bytes. 0xFFFFFFF8 + 0x10 wraps to 8 in 32 bits, and such a range must still leave the
		// span at 0x100 alone.
		uint32_t address, size;
		bool invalidated;
	};
	// The function's one span is [0x100, 0x108).
	const Case cases[] = {
		{"one byte, the span's last", 0x107, 1, true},
		{"one byte just before the span", 0xFF, 1, false},
		{"one byte at the span's end", 0x108, 1, false},
		{"one byte before: rounded up, the end stops at the span's start", 0xF8, 1, false},
		{"a range running past the top of the address space", 0xFFFFFFF8, 0x10, false},
		{"a whole-memory clear", 0, Vu1MemorySize, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Each case starts from empty lists, or functions cached by the previous one would upset
		// the size check below.
		svuResetLists(1);
		SuperVuFunction* f = Live(0x100, 0x100, 8);
		SuperVuFunction* other = Live(0x200, 0x200, 16);
		vu1.Clear(c.address, c.size);
		EXPECT_EQ(!IsLive(f), c.invalidated);
		EXPECT_EQ(IsLive(other), c.size != Vu1MemorySize) << "[0x200, 0x210) only goes with the whole memory";
		// An invalidated function is not destroyed but moves to the cache of its entry pc.
		EXPECT_EQ(svuCachedByPc[1][0x100 / 8].size(), c.invalidated ? 1u : 0u);
	}
}

TEST_F(SuperVuLookupTest, ThirtyOneInvalidationsAtOnePcKeepTheLatestThirty)
{
	SuperVuFunction* first = nullptr;
	for (unsigned i = 0; i < SvuCachedPerPc + 1; ++i)
	{
		SuperVuFunction* f = Live(0, 0, 8);
		if (!first)
			first = f;
		// Clearing moves f to the cache and frees the live slot at pc 0 for the next round.
		vu1.Clear(0, 8);
	}
	const SuperVuFunctionList& cached = svuCachedByPc[1][0];
	ASSERT_EQ(cached.size(), SvuCachedPerPc);
	// Compared as a pointer only: the object may be gone once it has dropped out of the list.
	EXPECT_EQ(std::find(cached.begin(), cached.end(), first), cached.end()) << "the oldest is gone";
	EXPECT_TRUE(svuLiveFunctions[1].empty());
}

TEST_F(SuperVuLookupTest, ABlockOfTheSameBytesRevivesTheCachedFunction)
{
	WriteProgram(1, {{Add(1, 2, 3), Nothing}, {Nop | Ebit, Nothing}});
	SuperVuFunction* f = Live(0, 0, 16);
	vu1.Clear(0, 16);
	ASSERT_FALSE(IsLive(f));

	WriteProgram(1, {{Add(1, 2, 4), Nothing}, {Nop | Ebit, Nothing}});
	// The failed lookup has to leave f cached, because its original bytes return below.
	EXPECT_EQ(svuFindFunction(0, 1), nullptr) << "other bytes: nothing to revive";

	WriteProgram(1, {{Add(1, 2, 3), Nothing}, {Nop | Ebit, Nothing}});
	EXPECT_EQ(svuFindFunction(0, 1), f);
	EXPECT_TRUE(IsLive(f));
	EXPECT_TRUE(svuCachedByPc[1][0].empty());
	EXPECT_EQ(svuLiveFunctions[1].back(), f);
	EXPECT_EQ(svuFindFunction(0, 1), f) << "then a single table read";
}

TEST_F(SuperVuLookupTest, ASpanOfOddLengthOrPastTheMemoryNeverMatches)
{
	auto* odd = new SuperVuFunction;
	odd->entryPc = 0x40;
	// Twelve bytes are one whole 8 and a tail of 4, covering 0x40 to 0x4B; the byte changed below
	// is the last of that tail.
	odd->AddSpan(VU1.microMemory, 0x40, 12);
	EXPECT_TRUE(svuFunctionMatches(*odd, 1));
	VU1.microMemory[0x4B] ^= 1;
	EXPECT_FALSE(svuFunctionMatches(*odd, 1)) << "the bytes past the last whole 8 count";
	// From 8 bytes before the end, a 12-byte span runs 4 bytes past the memory.
	odd->sourceSpans[0].offset = (uint16_t)(Vu1MemorySize - 8);
	EXPECT_FALSE(svuFunctionMatches(*odd, 1)) << "a span past the end is never compared";
	// It was never added to a list, so the test still owns it.
	delete odd;
}

TEST_F(SuperVuLookupTest, SettlingChargesCappedCyclesAndLandsPendingResults)
{
	struct Case
	{
		uint32_t cyclesRun;
		uint8_t steal;
		uint32_t eeCycles;
	};
	// The EE is charged at most 3000 cycles times the steal setting: 5000 at 2 gives 3000 * 2 =
	// 6000, while 100 at 3 stays under the cap and gives 300. The VU's own count takes all 5000.
	const Case cases[] = {{5000, 2, 6000}, {5000, 0, 0}, {100, 3, 300}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.cyclesRun * 10 + c.steal);
		EmuConfig.Speedhacks.VUCycleSteal = c.steal;
		// Starting from 7 and 1000 shows that settling adds to both counters instead of
		// overwriting them.
		VU1.cycleCount = 7;
		cpuRegs.cycle = 1000;
		svuCyclesRun = c.cyclesRun;
		svuPendingQ = svuPendingP = -1;
		svuSettleOnExit(1);
		EXPECT_EQ(VU1.cycleCount, 7 + c.cyclesRun);
		EXPECT_EQ(cpuRegs.cycle, 1000 + c.eeCycles);
		EXPECT_EQ(svuCurRegs, &VU1);
	}

	VU0.pendingQ.UL = 0x3F800000;
	VU0.VI[REG_Q].UL = 0;
	VU1.pendingP.UL = 0x40000000;
	VU1.VI[REG_P].UL = 0;
	svuCyclesRun = 0;
	svuPendingQ = 0;
	svuPendingP = -1;
	svuSettleOnExit(0);
	EXPECT_EQ(VU0.VI[REG_Q].UL, 0u) << "a Q landing at 0 has landed already";
	// Counts above 0 are results still on their way, which must land at exit because no later code
	// of this run will do it; -1 means nothing is pending.
	svuPendingQ = 5;
	svuPendingP = 3;
	svuSettleOnExit(0);
	EXPECT_EQ(VU0.VI[REG_Q].UL, 0x3F800000u);
	EXPECT_EQ(VU1.VI[REG_P].UL, 0x40000000u) << "P always belongs to VU1";
}
