// The VU CPU providers: the interpreters' Execute and Step, and the pacing of
// ExecuteBlock and ExecuteSlice against the EE cycle.

#include "vu/VUmicro.h"

#include "vu/VuInstruction.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"

#include "support/ConsoleCapture.h"
#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

using namespace VuTest;

namespace
{
	// One status word, held in VU0's integer registers, is what the tests set for both units; bit
	// 0 set means that VU0 is running.
	uint32_t& vpuStat() { return VU0.VI[REG_VPU_STAT].UL; }

	class VuProviderTest : public ::testing::Test
	{
	protected:
		VU0Interpreter vu0;
		VU1Interpreter vu1;

		void SetUp() override
		{
			ResetMachine();
			cpuRegs.cycle = 1000000;
			// The next event lies far ahead, so a provider that pulls it nearer shows up as a
			// smaller value.
			eeNextEventCycle = cpuRegs.cycle + 0x100000;
		}

		// An endless program: micro memory full of NOP pairs, no E bit.
		void Endless(unsigned unit) { WriteProgramWithoutEnd(unit); }

		// A program that ends after `pairs` pairs (the E bit on the one before the last).
		void Ending(unsigned unit, unsigned pairs)
		{
			Program p(unit);
			// With 5 pairs the E bit lands on i = 3, the fourth, and the fifth still runs before
			// the stop. `pairs` must be at least 2: with 1 no index matches and the program gets
			// no E bit.
			for (unsigned i = 0; i < pairs; ++i)
				p.Pair(UpperNop | (i + 2 == pairs ? VuField::EBit : 0), LowerNothing);
		}
	};
} // namespace

TEST_F(VuProviderTest, NamesAndIdentity)
{
	EXPECT_STREQ(vu0.GetShortName(), "intVU0");
	EXPECT_STREQ(vu1.GetShortName(), "intVU1");
	EXPECT_EQ(vu0.GetLongName(), L"VU0 Interpreter");
	EXPECT_EQ(vu1.GetLongName(), L"VU1 Interpreter");
	EXPECT_EQ(vu0.isInterpreter, 1u);
	EXPECT_EQ(vu1.unitIndex, 1u);
	EXPECT_EQ(vu0.unitIndex, 0u);
	EXPECT_EQ(vu0.GetQueryValue(), 0);
	EXPECT_EQ(vu1.GetCacheReserve(), 0u);
	EXPECT_EQ(vu0.lastEeCycle, 0u);
}

TEST_F(VuProviderTest, ExecuteRunsOnePairPerCycleWhileRunning)
{
	Endless(0);
	vpuStat() = 1;
	vu0.Execute(0);
	EXPECT_EQ(VU0.cycleCount, 0u) << "a zero budget does nothing, not even the extra step";
	vu0.Execute(37);
	EXPECT_EQ(VU0.cycleCount, 37u);
	EXPECT_EQ(VU0.VI[REG_TPC].UL, 37u * 8);

	Ending(0, 5);
	// Execute carries on from TPC and adds to cycleCount, so both are rewound by hand; the running
	// bit is still set from the first part.
	VU0.VI[REG_TPC].UL = 0;
	VU0.cycleCount = 0;
	vu0.Execute(1000);
	EXPECT_EQ(VU0.cycleCount, 5u + 1) << "five pairs and the empty flush";
	EXPECT_EQ(vpuStat() & 1, 0u);
}

// After an E bit or with a branch pending: exactly one more pair.
TEST_F(VuProviderTest, StoppedUnitFinishesItsLastPair)
{
	for (bool branch : {false, true})
	{
		SCOPED_TRACE(branch ? "branch pending" : "E bit");
		// The second pass needs a fresh machine, or it would start from what the first one left
		// behind.
		SetUp();
		Endless(1);
		vpuStat() = 0;
		VU1.VI[REG_TPC].UL = 0;
		if (branch)
		{
			VU1.branchCountdown = 1;
			VU1.branchTarget = 0x100;
		}
		else
			VU1.endCountdown = 1;
		const uint32_t after = branch ? 0x100u : 8u;
		vu1.Execute(100);
		EXPECT_EQ(VU1.VI[REG_TPC].UL, after) << "exactly one pair";
		EXPECT_EQ(VU1.endCountdown, 0u);
		EXPECT_EQ(VU1.branchCountdown, 0u);
		vu1.Execute(100);
		EXPECT_EQ(VU1.VI[REG_TPC].UL, after);
	}
}

TEST_F(VuProviderTest, StepMasksTpc)
{
	Program(1, 8).Pair(VuEnc::Upper(0, 15, 2, 2, 3), LowerNothing);
	SetVec(VU1.VF[2], Bits(1.0f), 0, 0, 0);
	// 0x4008 lies past VU1's 16 KB of micro memory and wraps to 0x0008. The mask acts before the
	// fetch, not after the increment: VU0's 0x1ff8 runs the pair at 0xff8 and leaves 0x1000, not
	// 0.
	VU1.VI[REG_TPC].UL = 0x4008;
	vu1.Step();
	EXPECT_EQ(VU1.VF[3].UL[0], Bits(2.0f)) << "the pair at 0x0008 ran";
	EXPECT_EQ(VU1.VI[REG_TPC].UL, 0x10u);
	EXPECT_EQ(VU1.cycleCount, 1u);
	VU0.VI[REG_TPC].UL = 0x1ff8;
	vu0.Step();
	EXPECT_EQ(VU0.VI[REG_TPC].UL, 0x1000u);
}

TEST_F(VuProviderTest, ExecuteBlockOnAStoppedUnitDoesNothing)
{
	Endless(0);
	vpuStat() = 0;
	// The unit is far behind the EE, so a catch-up would show in cycleCount if the running bit
	// were ignored.
	vu0.lastEeCycle = cpuRegs.cycle - 100000;
	const uint32_t next = eeNextEventCycle;
	vu0.ExecuteBlock(false);
	vu0.ExecuteBlock(true);
	EXPECT_EQ(VU0.cycleCount, 0u);
	EXPECT_EQ(eeNextEventCycle, next);
}

TEST_F(VuProviderTest, StartThatEndsLeavesThePacingAlone)
{
	Ending(0, 100);
	vpuStat() = 1;
	// 1234 is a marker: 100 pairs end well inside the head start, and then neither the mark nor
	// the next event may move.
	vu0.lastEeCycle = 1234;
	const uint32_t next = eeNextEventCycle;
	vu0.ExecuteBlock(true);
	EXPECT_EQ(vpuStat() & 1, 0u);
	EXPECT_EQ(vu0.lastEeCycle, 1234u);
	EXPECT_EQ(eeNextEventCycle, next);
}

TEST_F(VuProviderTest, HeadStartThenHalfRateCatchUp)
{
	Endless(0);
	vpuStat() = 1;
	const uint32_t c = cpuRegs.cycle;
	vu0.ExecuteBlock(true);
	// The head start is 8192 pairs at two EE cycles each, which puts the mark 0x4000 ahead; the
	// next event follows 0x800 after the mark.
	EXPECT_EQ(VU0.cycleCount, 8192u);
	EXPECT_EQ(vu0.lastEeCycle, c + 0x4000);
	EXPECT_EQ(eeNextEventCycle, c + 0x4800);

	eeNextEventCycle = c + 0x100000;
	cpuRegs.cycle = c + 10000; // the unit is ahead: nothing runs
	vu0.ExecuteBlock(false);
	EXPECT_EQ(VU0.cycleCount, 8192u);
	EXPECT_EQ(eeNextEventCycle, c + 16384);

	eeNextEventCycle = c + 0x100000;
	// The EE is now 20000 - 16384 = 3616 cycles past the mark, which at half rate gives 1808
	// pairs.
	cpuRegs.cycle = c + 20000;
	vu0.ExecuteBlock(false);
	EXPECT_EQ(VU0.cycleCount, 8192u + 1808);
	EXPECT_EQ(vu0.lastEeCycle, c + 20000);
	EXPECT_EQ(eeNextEventCycle, c + 20000 + 0x800);

	cpuRegs.cycle = c + 20007; // bit 0 of the difference is dropped
	vu0.ExecuteBlock(false);
	EXPECT_EQ(VU0.cycleCount, 8192u + 1808 + 3);

	eeNextEventCycle = c + 0x100000;
	vu0.ExecuteBlock(false); // exactly level: the next event test becomes due at once
	EXPECT_EQ(eeNextEventCycle, c + 20007);
}

TEST_F(VuProviderTest, SliceRunsAndMovesTheMarkOn)
{
	Endless(0);
	vpuStat() = 1;
	vu0.lastEeCycle = 500;
	vu0.ExecuteSlice();
	EXPECT_EQ(VU0.cycleCount, 128u);
	// The mark moves by 128 * 2 = 256 from its own old value, 500, while the next event is counted
	// from the EE's present cycle.
	EXPECT_EQ(vu0.lastEeCycle, 756u);
	EXPECT_EQ(eeNextEventCycle, cpuRegs.cycle + 256);
	vpuStat() = 0;
	vu0.ExecuteSlice();
	EXPECT_EQ(VU0.cycleCount, 128u);
}

TEST(VuProviderCleanupTest, DestroyingAReservedProviderWarns)
{
	struct Reserved : VU0Interpreter
	{
		Reserved() { inUseCount = 2; }
	};
	KvTest::ConsoleCapture capture;
	{
		// The inner block ends the provider's life while the capture still listens and before its
		// lines are read.
		Reserved provider;
	}
	bool warned = false;
	for (const auto& line : capture.lines())
		warned |= line.text.Contains(L"Cleanup miscount detected on CPU provider.  Count=2");
	EXPECT_TRUE(warned);
}
