// The EE counters: lazy counting at each clock, COUNT/MODE/TARGET/HOLD
// writes in the middle of a run, the target and overflow tests with the
// reached mark, gates, the counter schedule across the cycle wrap, and the
// savestate block.

#include "support/MemmapMachine.h"

#include "hw/Counters.h"
#include "hw/Vsync.h"
#include "scheduler/EeEventScheduler.h"
#include "iop/R3000A.h"
#include "system/SaveState.h"

#include <cstring>

using namespace MemmapTest;

namespace
{
	constexpr uint32_t Start = 1000;

	class EeCounters : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Machine::Get().Reset();
			cpuRegs.cycle = Start;
			cpuRegs.CP0.Status = 0;
			eeCountersReset();
			eeCounterGateMask = 0;
			eeHwReg32(INTC_STAT) = 0;
		}

		static void at(uint32_t offset) { cpuRegs.cycle = Start + offset; }
		static uint32_t readCount(unsigned i) { return vtlbRead32(0xB0000000 + (i & 1) * 0x800 + (i >> 1) * 0x1000); }
		static void write(unsigned i, uint32_t reg, uint32_t value)
		{
			vtlbWrite32(0xB0000000 + (i & 1) * 0x800 + (i >> 1) * 0x1000 + reg, value);
		}
		static bool raised(unsigned i) { return (eeHwReg32(INTC_STAT) >> (INTC_TIM0 + i)) & 1; }
	};

	constexpr uint32_t COUNT = 0x00, MODE = 0x10, TARGET = 0x20, HOLD = 0x30;

	TEST_F(EeCounters, EachClockCountsAtItsRate)
	{
		struct Row
		{
			uint32_t clock, rate;
		};
		const Row rows[] = {{0, 2}, {1, 32}, {2, 512}};
		for (unsigned i = 0; i < 4; ++i)
			for (const Row& r : rows)
			{
				SCOPED_TRACE(testing::Message() << "counter " << i << " clock " << r.clock);
				at(0);
				write(i, COUNT, 0);
				write(i, MODE, RcntMode_Count | r.clock);
				EXPECT_EQ(eeCounters[i].rate, r.rate);
				at(4 * r.rate - 1);
				EXPECT_EQ(readCount(i), 3u);
				at(4 * r.rate);
				EXPECT_EQ(readCount(i), 4u);
				write(i, MODE, 0); // stop for the next row
			}
	}

	TEST_F(EeCounters, ScanLineClockCountsAtEachHblankEnd)
	{
		write(2, MODE, RcntMode_Count | RcntMode_ClockHblank);
		EXPECT_EQ(eeCounters[2].rate, vsyncTiming.lineActiveCycles + vsyncTiming.lineBlankCycles);
		at(100000);
		EXPECT_EQ(readCount(2), 0u); // cycles alone do nothing
		eeCountersGateEnd(0, cpuRegs.cycle);
		eeCountersGateEnd(0, cpuRegs.cycle);
		eeCountersGateEnd(1, cpuRegs.cycle); // a vertical blank is not a line
		EXPECT_EQ(readCount(2), 2u);
	}

	TEST_F(EeCounters, CountWriteReplacesTheCountButKeepsTheFraction)
	{
		write(0, MODE, RcntMode_Count);
		at(7);
		write(0, COUNT, 0x11234);
		EXPECT_EQ(readCount(0), 0x1234u);
		at(8);
		EXPECT_EQ(readCount(0), 0x1235u);
	}

	TEST_F(EeCounters, ModeWriteCatchesUpAndClearsFlagsWrittenAsOne)
	{
		write(1, MODE, RcntMode_Count | 1);
		at(32 * 5 + 7);
		eeCounters[1].mode |= RcntMode_TargetFlag | RcntMode_OverflowFlag;
		write(1, MODE, RcntMode_Count | RcntMode_TargetFlag); // clock 0 from here on
		EXPECT_EQ(eeCounters[1].count, 5u);
		EXPECT_EQ(eeCounters[1].mode, RcntMode_Count | RcntMode_OverflowFlag);
		// The 7 cycles left over from the old clock now count at the new one.
		at(32 * 5 + 7 + 2);
		EXPECT_EQ(readCount(1), 5u + 9 / 2);

		write(1, MODE, 0xFFFFF080); // bits above 11 dropped, set flags kept
		EXPECT_EQ(eeCounters[1].mode, 0x880u);
		write(1, MODE, 0x0C00);
		EXPECT_EQ(vtlbRead32(0xB0000810), 0u);
	}

	TEST_F(EeCounters, HoldIsStoredWholeAndReadsItsLowHalf)
	{
		write(1, HOLD, 0xABCD1234);
		EXPECT_EQ(eeCounters[1].hold, 0xABCD1234u);
		EXPECT_EQ(vtlbRead32(0xB0000830), 0x1234u);
		vtlbWrite32(0xB0001830, 0x55); // counter 3 has no hold: plain image
		EXPECT_EQ(eeCounters[3].hold, 0u);
		EXPECT_EQ(vtlbRead32(0xB0001830), 0x55u);
	}

	TEST_F(EeCounters, TargetTests)
	{
		struct Row
		{
			const char* what;
			uint32_t mode;
			uint32_t count; // after the update at count 103
			bool flag, irq, mark;
		};
		const Row rows[] = {
			{"interrupt", RcntMode_TargetIrq, 103, true, true, true},
			{"interrupt and zero return", RcntMode_TargetIrq | RcntMode_ZeroReturn, 3, true, true, false},
			{"zero return alone", RcntMode_ZeroReturn, 103, false, false, true},
			{"neither", 0, 103, false, false, true},
		};
		uint32_t base = 0;
		for (const Row& r : rows)
		{
			SCOPED_TRACE(r.what);
			base += 1000; // time only runs forward
			eeHwReg32(INTC_STAT) = 0;
			at(base);
			write(0, MODE, 0x0C00); // stopped, flags cleared
			write(0, COUNT, 0);
			write(0, TARGET, 100);
			write(0, MODE, RcntMode_Count | r.mode);
			at(base + 206);
			eeCounterAdvance(0);
			EXPECT_EQ(eeCounters[0].count, r.count);
			EXPECT_EQ((eeCounters[0].mode & RcntMode_TargetFlag) != 0, r.flag);
			EXPECT_EQ(raised(0), r.irq);
			EXPECT_EQ((eeCounters[0].target & EeCounterTargetReached) != 0, r.mark);
			EXPECT_EQ(vtlbRead32(0xB0000020), 100u); // the mark never shows
		}
	}

	// The reached mark when a write makes count and target equal: a target
	// met by the count is reached, a count that meets the target is not yet.
	TEST_F(EeCounters, WritesMeetingTheOtherValue)
	{
		write(0, COUNT, 9);
		write(0, TARGET, 9);
		EXPECT_NE(eeCounters[0].target & EeCounterTargetReached, 0u) << "target written equal to the count";
		write(1, TARGET, 9);
		write(1, COUNT, 9);
		EXPECT_EQ(eeCounters[1].target & EeCounterTargetReached, 0u) << "count written equal to the target";
	}

	TEST_F(EeCounters, ReachedTargetFiresAgainOnlyAfterTheWrap)
	{
		write(3, COUNT, 9);
		write(3, MODE, RcntMode_Count | RcntMode_TargetIrq | RcntMode_OverflowIrq);
		write(3, TARGET, 5); // at or below the count: marked
		EXPECT_NE(eeCounters[3].target & EeCounterTargetReached, 0u);
		at(2 * (0x10000 - 9 - 1));
		eeCounterAdvance(3);
		EXPECT_FALSE(raised(3));
		at(2 * (0x10000 - 9));
		eeCounterAdvance(3);
		EXPECT_TRUE(raised(3)); // the overflow
		EXPECT_EQ(eeCounters[3].count, 0u);
		EXPECT_EQ(eeCounters[3].target, 5u);
		EXPECT_NE(eeCounters[3].mode & RcntMode_OverflowFlag, 0u);
		EXPECT_EQ(eeCounters[3].mode & RcntMode_TargetFlag, 0u);
		at(2 * (0x10000 - 9 + 5));
		eeCounterAdvance(3);
		EXPECT_NE(eeCounters[3].mode & RcntMode_TargetFlag, 0u);
	}

	TEST_F(EeCounters, OverflowWithoutItsInterruptJustWraps)
	{
		write(2, TARGET, 0xFFFF);
		write(2, COUNT, 0xFFFE);
		write(2, MODE, RcntMode_Count);
		eeCounters[2].target |= EeCounterTargetReached;
		at(8);
		eeCounterAdvance(2);
		EXPECT_EQ(eeCounters[2].count, 2u);
		EXPECT_EQ(eeCounters[2].target, 0xFFFFu); // the mark went with the wrap
		EXPECT_EQ(eeCounters[2].mode, uint32_t(RcntMode_Count));
		EXPECT_FALSE(raised(2));
	}

	TEST_F(EeCounters, GatesByMode)
	{
		// A horizontal gate on a scan-line clock is ignored.
		write(0, MODE, RcntMode_Count | RcntMode_ClockHblank | RcntMode_GateEnable);
		EXPECT_EQ(eeCounterGateMask, 0u);
		EXPECT_NE(eeCounters[0].mode & RcntMode_Count, 0u);

		struct Row
		{
			uint32_t gateMode;
			bool countsAfterBegin, restartAtBegin;
			bool countsAfterEnd, restartAtEnd;
		};
		const Row rows[] = {
			{0, false, false, true, false},
			{1, false, false, true, true},
			{2, true, true, true, false},
			{3, true, true, true, true},
		};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(r.gateMode);
			at(0);
			write(1, MODE, RcntMode_Count | RcntMode_GateEnable | RcntMode_GateVblank | (r.gateMode << 4));
			EXPECT_EQ(eeCounterGateMask, 1u << 1);
			EXPECT_EQ(eeCounters[1].mode & RcntMode_Count, 0u); // waits for its gate

			eeCounters[1].count = 50;
			eeCounters[1].mode |= RcntMode_Count;
			eeCounters[1].target |= EeCounterTargetReached;
			at(20);
			eeCountersGateBegin(0, cpuRegs.cycle); // the other source: nothing
			EXPECT_EQ(readCount(1), 60u);
			eeCountersGateBegin(1, cpuRegs.cycle);
			EXPECT_EQ((eeCounters[1].mode & RcntMode_Count) != 0, r.countsAfterBegin || r.gateMode == 1);
			EXPECT_EQ(eeCounters[1].count, r.restartAtBegin ? 0u : (r.gateMode == 0 ? 60u : 50u));
			if (r.restartAtBegin)
				EXPECT_EQ(eeCounters[1].target, 0xFFFFu);

			eeCounters[1].count = 7;
			at(40);
			eeCountersGateEnd(1, cpuRegs.cycle);
			EXPECT_EQ((eeCounters[1].mode & RcntMode_Count) != 0, r.countsAfterEnd);
			EXPECT_EQ(eeCounters[1].count, r.restartAtEnd ? 0u : 7u);
			EXPECT_EQ(eeCounters[1].startCycle, r.gateMode == 2 ? eeCounters[1].startCycle : Start + 40);
			write(1, MODE, 0);
		}
		EXPECT_EQ(eeCounterGateMask, 0u);
	}

	TEST_F(EeCounters, ScheduleFindsTheNearestTargetOrOverflow)
	{
		eeCountersSchedule();
		const int32_t vsyncDelta = eeCounterEventDelta;
		ASSERT_GT(vsyncDelta, 1000);

		eeNextEventCycle = Start + 5000;
		write(0, TARGET, 100);
		write(0, MODE, RcntMode_Count); // by 2: the target at +200
		EXPECT_EQ(eeCounterEventDelta, 200);
		EXPECT_EQ(eeNextEventCycle, Start + 200);

		write(1, COUNT, 0xFFF0);
		write(1, MODE, RcntMode_Count); // target 0xFFFF after 15 counts, overflow after 16
		EXPECT_EQ(eeCounterEventDelta, 30);
		eeCounters[1].target |= EeCounterTargetReached;
		eeCountersSchedule();
		EXPECT_EQ(eeCounterEventDelta, 32);

		eeCounters[2].mode = RcntMode_Count;
		eeCounters[2].rate = 2;
		eeCounters[2].count = 10;
		eeCounters[2].target = 5; // past its target with the mark clear
		eeCounterSchedule(2);
		EXPECT_EQ(eeCounterEventDelta, 4);

		// A vsync already past due gives a delta of 0, not a negative one.
		for (EeCounter& c : eeCounters)
			c.mode = 0;
		cpuRegs.cycle = vsyncTimer.startCycle + vsyncTimer.length + 10;
		eeCountersSchedule();
		EXPECT_EQ(eeCounterEventDelta, 0);
	}

	TEST_F(EeCounters, ScheduleWorksAcrossTheCycleWrap)
	{
		cpuRegs.cycle = 0xFFFFFF00;
		eeCountersReset();
		eeNextEventCycle = cpuRegs.cycle + 100000;
		vtlbWrite32(0xB0000020, 0x200);
		vtlbWrite32(0xB0000010, RcntMode_Count); // target at +0x400, past the wrap
		EXPECT_EQ(eeCounterEventDelta, 0x400);
		EXPECT_EQ(eeNextEventCycle, 0x00000300u);
		cpuRegs.cycle = 0x00000300;
		EXPECT_EQ(vtlbRead32(0xB0000000), 0x200u);
	}

	TEST_F(EeCounters, ResetStartValues)
	{
		for (unsigned i = 0; i < 4; ++i)
		{
			EXPECT_EQ(eeCounters[i].rate, 2u);
			EXPECT_EQ(eeCounters[i].target, 0xFFFFu);
			EXPECT_EQ(eeCounters[i].interrupt, INTC_TIM0 + i);
			EXPECT_EQ(eeCounters[i].startCycle, Start);
		}
		EXPECT_EQ(eeFrameCount, 0u);
		EXPECT_EQ(hsyncTimer.startCycle, Start);
		EXPECT_EQ(vsyncTimer.phase, 0u);
	}

	TEST_F(EeCounters, SavestateIs144BytesAndDistrustsTheRate)
	{
		write(0, MODE, RcntMode_Count | 2);
		write(1, MODE, RcntMode_Count | RcntMode_GateEnable | RcntMode_GateVblank);
		eeCounters[1].count = 77;
		write(3, TARGET, 0x4321);

		VmStateBuffer buffer(L"counters");
		SaveStateWriter writer(buffer);
		eeCountersFreeze(writer);
		ASSERT_EQ(writer.GetCurrentPos(), 144);
		EeCounter saved[4];
		std::memcpy(saved, eeCounters, sizeof(saved));

		// A damaged rate must not survive the load.
		uint32_t rateWord = 0;
		std::memcpy(buffer.GetPtr(4 * 4), &rateWord, 4);
		std::memset(eeCounters, 0, sizeof(eeCounters));
		iopEventPending = false;
		at(500);
		SaveStateReader reader(buffer);
		eeCountersFreeze(reader);
		EXPECT_EQ(reader.GetCurrentPos(), 144);
		EXPECT_EQ(eeCounters[0].rate, 512u);
		EXPECT_EQ(eeCounters[0].mode, saved[0].mode);
		EXPECT_EQ(eeCounters[3].target, 0x4321u);
		EXPECT_EQ(eeCounters[1].count, 0u); // a gated counter starts again
		EXPECT_EQ(eeCounters[1].startCycle, Start + 500);
		EXPECT_EQ(eeCounterGateMask, 1u << 1);
		EXPECT_TRUE(iopEventPending);
		EXPECT_EQ(readCount(0), 0u);
	}
} // namespace
