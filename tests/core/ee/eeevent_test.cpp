// The EE event test (its steps and their order, the next-event choice, the
// IOP's budget, the COP0 timer window, interrupts) and event scheduling.

#include "support/EeInterpFixture.h"

#include "hw/Spr.h"
#include "settings/Config.h"
#include "ee/COP0.h"
#include "hw/Counters.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "hw/Vsync.h"
#include "support/ConsoleCapture.h"
#include "support/NullVuProvider.h"
#include "vu/VUmicro.h"
#include "system/SaveState.h"

#include "Utilities/Exceptions.h"

#include <string>
#include <vector>

namespace
{
	// A record of the calls the event test makes on the IOP and VU0.
	std::vector<std::string> calls;
	int32_t iopReturns = 0;
	int32_t iopNextAhead = -1; // when >= 0: the IOP's next event this many IOP cycles ahead
	int32_t iopGotBudget = 0;
	uint32_t pcSeenByIop = 0;
	uint32_t pendingSeenByIop = 0;
	uint8_t activeSeenByIop = 0;
	bool iopThrows = false;

	int32_t fakeIopExecuteBlock(int32_t eeCycles)
	{
		calls.push_back("iop");
		iopGotBudget = eeCycles;
		pcSeenByIop = cpuRegs.pc;
		pendingSeenByIop = cpuRegs.pendingEvents;
		activeSeenByIop = eventTestActive;
		if (iopNextAhead >= 0)
			iopNextEventCycle = iopRegs.cycle + uint32_t(iopNextAhead);
		if (iopThrows)
			throw Exception::ExitCpuExecute();
		return iopReturns;
	}
	R3000CpuTable fakeIop = {nullptr, nullptr, nullptr, fakeIopExecuteBlock, nullptr, nullptr, nullptr, nullptr};

	class FakeVu0 : public KvTest::NullVuProvider
	{
	public:
		const char* GetShortName() const override { return "fake VU0"; }
		void ExecuteBlock(bool startUp) override { calls.push_back(startUp ? "vu0 start" : "vu0"); }
		void Clear(uint32_t, uint32_t) override {}
	} fakeVu0;
} // namespace

class EeEventTest : public EeInterpMachine
{
protected:
	BaseVuCpuProvider* m_savedVu0 = nullptr;

	void SetUp() override
	{
		EeInterpMachine::SetUp();
		calls.clear();
		iopReturns = 0;
		iopNextAhead = -1;
		iopGotBudget = 0;
		iopThrows = false;
		iopCpu = &fakeIop;
		m_savedVu0 = vu0Provider;
		vu0Provider = &fakeVu0;
		cpuRegs.cycle = 1000;
		eeLastEventCycle = 1000;
		cop0LastCountCycle = 1000;
		// Counters and hsync due far beyond any slice unless a case sets them.
		eeCounterEventBase = hsyncTimer.startCycle = 1000;
		eeCounterEventDelta = 0x10000000;
		hsyncTimer.length = 0x10000000;
		// No vertical blank falls into a case that runs the counters' step.
		vsyncTimer.startCycle = 1000;
		vsyncTimer.length = 0x10000000;
		iopNextEventCycle = iopRegs.cycle + 100000;
		// toSPR serves as the probe event: finished, its handler completes
		// the channel instead of stepping it again.
		spr1Finished = 1;
	}

	void TearDown() override
	{
		vu0Provider = m_savedVu0;
		iopCpu = &iopInterpreterCpu;
		EmuConfig.Gamefixes.EETimingHack = false;
	}

	static void enableDmac() { eeHwReg32(DMAC_CTRL) = 1; }

	static void schedule(unsigned source, uint32_t start, uint32_t delay)
	{
		cpuRegs.pendingEvents |= 1u << source;
		cpuRegs.eventStart[source] = start;
		cpuRegs.eventDelay[source] = delay;
	}
};

// Nothing pending: the next test is one slice away, or nearer for an IOP that is behind.
TEST_F(EeEventTest, NextEventFromSliceAndIopDebt)
{
	struct
	{
		const char* name;
		int32_t iopLeft;      // what the IOP's slice leaves owed
		int32_t iopNextAhead; // IOP cycles to its next event (-1: far)
		int32_t expectedAhead;
	} cases[] = {
		{"default slice", 0, -1, 3072},
		{"192 owed is not behind", 192, -1, 3072},
		{"193 owed", 193, -1, 48},
		{"ran ahead", -500, -1, 3072},
		{"IOP event in 10 IOP cycles", 0, 10, 80},
		{"IOP event, less what the IOP is owed", 40, 10, 40},
		{"IOP event beyond the slice", 0, 400, 3072},
		{"IOP event beyond a signed word of EE cycles", 0, 0x7FFFFFF0, 3072},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		cpuRegs.cycle = 2000; // 1000 cycles owed: the IOP runs
		iopReturns = c.iopLeft;
		iopNextAhead = c.iopNextAhead;

		eeEventTestInterp();

		EXPECT_EQ(iopGotBudget, 1000);
		EXPECT_EQ(iopCycleBudget, c.iopLeft);
		EXPECT_EQ(int32_t(eeNextEventCycle - cpuRegs.cycle), c.expectedAhead);
		EXPECT_EQ(eventTestActive, 0);
	}
}

// The IOP runs only while it is owed time; its debt carries between tests.
TEST_F(EeEventTest, IopBudgetGrowsWithEeCycles)
{
	struct
	{
		int32_t budgetBefore;
		uint32_t elapsed;
		bool runs;
		int32_t budgetAfter;
	} cases[] = {
		{0, 0, false, 0},
		{0, 1, true, 0},
		{-100, 50, false, -50},
		{-100, 100, false, 0},
		{-100, 101, true, 0},
		{25, 0, true, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.budgetBefore << " + " << c.elapsed);
		SetUp();
		iopCycleBudget = c.budgetBefore;
		cpuRegs.cycle = eeLastEventCycle + c.elapsed;

		eeEventTestInterp();

		EXPECT_EQ(!calls.empty() && calls.front() == "iop", c.runs);
		EXPECT_EQ(iopCycleBudget, c.budgetAfter);
		EXPECT_EQ(eeLastEventCycle, cpuRegs.cycle);
		EXPECT_FALSE(iopEventPending);
	}
}

// A source runs when its delay has passed, by the signed distance.
TEST_F(EeEventTest, PendingEventIsDueWhenItsDelayHasPassed)
{
	static int handled;
	handled = 0;
	struct
	{
		const char* name;
		uint32_t start, delay, cycle;
		bool due;
	} cases[] = {
		{"one cycle early", 100, 50, 149, false},
		{"exactly due", 100, 50, 150, true},
		{"late", 100, 50, 400, true},
		{"due across the wrap", 0xFFFFFFF0, 0x20, 0x10, true},
		{"early across the wrap", 0xFFFFFFF0, 0x20, 0x0F, false},
		{"zero delay", 500, 0, 500, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		handled = 0;
		cpuRegs.cycle = c.cycle;
		eeNextEventCycle = c.cycle + 3072;
		schedule(EeEvent_Sif1Dma, c.start, c.delay);

		eeTestPendingEvent(EeEvent_Sif1Dma, [] { ++handled; });

		EXPECT_EQ(handled, c.due ? 1 : 0);
		EXPECT_EQ((cpuRegs.pendingEvents >> EeEvent_Sif1Dma) & 1, c.due ? 0u : 1u);
		EXPECT_EQ(eeNextEventCycle, c.due ? c.cycle + 3072 : c.start + c.delay);
	}

	// The bit is cleared before the handler runs, so it may schedule itself again.
	SetUp();
	schedule(EeEvent_Sif1Dma, cpuRegs.cycle, 0);
	eeTestPendingEvent(EeEvent_Sif1Dma, [] { eeScheduleEvent(EeEvent_Sif1Dma, 77); });
	EXPECT_TRUE(cpuRegs.pendingEvents & (1u << EeEvent_Sif1Dma));
	EXPECT_EQ(cpuRegs.eventDelay[EeEvent_Sif1Dma], 77u);
}

// Unit events need the DMAC on and not suspended; the other steps run regardless.
TEST_F(EeEventTest, DmacStateGatesUnitEvents)
{
	struct
	{
		const char* name;
		uint32_t ctrl;
		uint8_t enabler2;
		bool runs;
	} cases[] = {
		{"DMAC off", 0, 0, false},
		{"DMAC on", 1, 0, true},
		{"suspended", 1, 1, false},
		{"suspended, other bits", 1, 3, false},
		{"not suspended, bit 0 clear", 1, 2, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		eeHwReg32(DMAC_CTRL) = c.ctrl;
		eeHwReg8(DMAC_ENABLER + 2) = c.enabler2;
		schedule(EeEvent_ToSprDma, 0, 0);
		cpuRegs.cycle = 2000;

		eeEventTestInterp();

		EXPECT_EQ((cpuRegs.pendingEvents >> EeEvent_ToSprDma) & 1, c.runs ? 0u : 1u);
		EXPECT_EQ(calls, (std::vector<std::string>{"iop", "vu0"})) << "IOP and VU0 always run";
	}

	// SIF2's EE side completes as SIF0's and SIF1's do: STR cleared, DMAC interrupt 7.
	SetUp();
	enableDmac();
	dmaChannel(7).chcr = DmaChcr_STR;
	eeHwReg32(DMAC_STAT) = 0;
	schedule(EeEvent_Sif2Dma, 0, 0);
	eeEventTestInterp();
	EXPECT_FALSE(cpuRegs.pendingEvents & (1u << EeEvent_Sif2Dma));
	EXPECT_EQ(dmaChannel(7).chcr & DmaChcr_STR, 0u);
	EXPECT_EQ(eeHwReg32(DMAC_STAT) & (1u << 7), 1u << 7);
}

// Count follows the cycle; the interrupt fires for Count in [Compare, Compare + 1000).
TEST_F(EeEventTest, TimerWindowEdges)
{
	constexpr uint32_t Compare = 0x5000;
	struct
	{
		const char* name;
		uint32_t countBefore;
		uint32_t elapsed;
		uint32_t status;
		bool fires;
	} cases[] = {
		{"one before", Compare - 1, 0, EeStatus_IM7, false},
		{"reached by elapsed cycles", Compare - 10, 10, EeStatus_IM7, true},
		{"last in window", Compare + 999, 0, EeStatus_IM7, true},
		{"past the window", Compare + 1000, 0, EeStatus_IM7, false},
		{"masked", Compare, 0, 0, false},
		{"needs neither IE nor EIE, EXL set", Compare, 0, EeStatus_IM7 | EeStatus_EXL, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		KvTest::ConsoleCapture console;
		cpuRegs.pc = 0x00004000;
		cpuRegs.CP0.Compare = Compare;
		cpuRegs.CP0.Count = c.countBefore;
		cpuRegs.CP0.Status = c.status;
		cpuRegs.cycle += c.elapsed;

		eeEventTestInterp();

		EXPECT_EQ(cpuRegs.CP0.Count, c.countBefore + c.elapsed);
		EXPECT_EQ(cop0LastCountCycle, cpuRegs.cycle);
		const bool exl = c.status & EeStatus_EXL;
		EXPECT_EQ(cpuRegs.pc, c.fires ? (exl ? 0x80000180u : 0x80000200u) : 0x00004000u);
		if (c.fires)
		{
			EXPECT_EQ(cpuRegs.CP0.Cause, 0x8000u);
			EXPECT_TRUE(console.saw(wxString::Format(L"timr intr: %x, %x", c.countBefore + c.elapsed, Compare).ToStdWstring()));
		}
	}
}

// INTC and DMAC lines raise the interrupt only when Status lets them through.
TEST_F(EeEventTest, InterruptLinesAndStatus)
{
	const uint32_t on = EeStatus_EIE | EeStatus_IE;
	struct
	{
		const char* name;
		uint32_t intcStat, intcMask, dmacStat, dmacCtrl;
		uint32_t status;
		uint32_t cause; // 0: none raised
	} cases[] = {
		{"INTC", 0x4, 0x4, 0, 0, on | EeStatus_IM2, 0x400},
		{"INTC masked by INTC_MASK", 0x4, 0x8, 0, 0, on | EeStatus_IM2, 0},
		{"INTC without IM2", 0x4, 0x4, 0, 0, on | EeStatus_IM3, 0},
		{"INTC while EXL", 0x4, 0x4, 0, 0, on | EeStatus_IM2 | EeStatus_EXL, 0},
		{"INTC without EIE", 0x4, 0x4, 0, 0, EeStatus_IE | EeStatus_IM2, 0},
		{"DMAC channel", 0, 0, 0x00200020, 1, on | EeStatus_IM3, 0x800},
		{"DMAC bus error", 0, 0, DmacStat_BusError, 1, on | EeStatus_IM3, 0x800},
		{"DMAC unmasked channel", 0, 0, 0x00200010, 1, on | EeStatus_IM3, 0},
		{"DMAC disabled", 0, 0, 0x00200020, 0, on | EeStatus_IM3, 0},
		{"both lines", 0x1, 0x1, 0x00010001, 1, on | EeStatus_IM2 | EeStatus_IM3, 0xC00},
		{"both pending, one enabled", 0x1, 0x1, 0x00010001, 1, on | EeStatus_IM3, 0xC00},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		cpuRegs.pc = 0x00004000;
		eeHwReg32(INTC_STAT) = c.intcStat;
		eeHwReg32(INTC_MASK) = c.intcMask;
		eeHwReg32(DMAC_STAT) = c.dmacStat;
		eeHwReg32(DMAC_CTRL) = c.dmacCtrl;
		cpuRegs.CP0.Status = c.status;

		eeEventTestInterp();

		EXPECT_EQ(cpuRegs.pc, c.cause ? 0x80000200u : 0x00004000u);
		if (c.cause)
		{
			EXPECT_EQ(cpuRegs.CP0.Cause, c.cause);
			EXPECT_EQ(cpuRegs.CP0.EPC, 0x00004000u) << "the interrupted instruction runs after the handler";
		}
	}

	// Held back by EXL, the interrupt comes with the first test after EXL clears.
	SetUp();
	eeHwReg32(INTC_STAT) = eeHwReg32(INTC_MASK) = 0x4;
	cpuRegs.pc = 0x00004000;
	cpuRegs.CP0.Status = on | EeStatus_IM2 | EeStatus_EXL;
	eeEventTestInterp();
	EXPECT_EQ(cpuRegs.pc, 0x00004000u);
	cpuRegs.CP0.Status &= ~EeStatus_EXL;
	eeEventTestInterp();
	EXPECT_EQ(cpuRegs.pc, 0x80000200u);
}

// Interrupts, timer, unit events, IOP, VU0: in this order within one test.
TEST_F(EeEventTest, StepsRunInTheirOrder)
{
	KvTest::ConsoleCapture console;
	cpuRegs.pc = 0x00004000;
	cpuRegs.CP0.Status = EeStatus_EIE | EeStatus_IE | EeStatus_IM2 | EeStatus_IM7;
	eeHwReg32(INTC_STAT) = eeHwReg32(INTC_MASK) = 0x4;
	cpuRegs.CP0.Compare = cpuRegs.CP0.Count = 0x100;
	enableDmac();
	schedule(EeEvent_ToSprDma, 0, 0);
	cpuRegs.cycle = 2000;
	cop0LastCountCycle = 2000;

	eeEventTestInterp();

	// The INTC entry set EXL and EPC; the timer entry then kept EPC and took the general vector.
	EXPECT_EQ(cpuRegs.CP0.EPC, 0x00004000u);
	EXPECT_EQ(cpuRegs.CP0.Cause, 0x8000u);
	EXPECT_EQ(cpuRegs.pc, 0x80000180u);
	// Both before the IOP ran, and the unit event too.
	EXPECT_EQ(pcSeenByIop, 0x80000180u);
	EXPECT_EQ(pendingSeenByIop & (1u << EeEvent_ToSprDma), 0u);
	EXPECT_EQ(activeSeenByIop, 1);
	EXPECT_EQ(calls, (std::vector<std::string>{"iop", "vu0"}));
}

TEST_F(EeEventTest, ExceptionInsideClearsTheActiveFlag)
{
	iopThrows = true;
	cpuRegs.cycle = 2000;
	EXPECT_THROW(eeEventTestInterp(), Exception::ExitCpuExecute);
	EXPECT_EQ(activeSeenByIop, 1);
	EXPECT_EQ(eventTestActive, 0);
	EXPECT_EQ(calls, std::vector<std::string>{"iop"}) << "the steps after the throw are left undone";
}

// The exit check of a vsync, or of an armed cycle, comes once every step of
// the event test is done, so leaving the CPU there leaves nothing half run.
TEST_F(EeEventTest, ExitCheckComesAfterTheWholeTest)
{
	static int exitChecks;
	exitChecks = 0;
	static R5900CpuTable exiting;
	exiting = eeInterpreterCpu;
	exiting.ExitIfRequested = [] {
		calls.push_back("exit check");
		++exitChecks;
		throw Exception::ExitCpuExecute();
	};
	R5900CpuTable* const saved = eeCpu;
	eeCpu = &exiting;

	cpuRegs.cycle = 2000;
	eeEventTestInterp();
	EXPECT_EQ(exitChecks, 0) << "no vsync, no armed cycle";

	// A vsync start asks for it.
	calls.clear();
	cpuRegs.cycle = 2010; // the IOP is owed time
	eeRequestExitTest();
	EXPECT_THROW(eeEventTestInterp(), Exception::ExitCpuExecute);
	EXPECT_EQ(calls, (std::vector<std::string>{"iop", "vu0", "exit check"}));
	EXPECT_EQ(eventTestActive, 0);
	EXPECT_NO_THROW(eeEventTestInterp()) << "asked once, checked once";

	// An armed cycle brings the next test to it and checks there, once.
	eeArmExitTestCycle(2100);
	EXPECT_EQ(eeNextEventCycle, 2100u);
	cpuRegs.cycle = 2050;
	EXPECT_NO_THROW(eeEventTestInterp());
	EXPECT_EQ(eeNextEventCycle, 2100u);
	cpuRegs.cycle = 2100;
	EXPECT_THROW(eeEventTestInterp(), Exception::ExitCpuExecute);
	EXPECT_EQ(exitChecks, 2);
	cpuRegs.cycle = 2200;
	EXPECT_NO_THROW(eeEventTestInterp());

	// Disarmed, it never comes.
	eeArmExitTestCycle(2300);
	eeDisarmExitTestCycle();
	cpuRegs.cycle = 2400;
	EXPECT_NO_THROW(eeEventTestInterp());
	eeCpu = saved;
}

TEST_F(EeEventTest, SchedulingOnlyBringsTheNextTestNearer)
{
	struct
	{
		const char* name;
		uint32_t nextAhead;
		uint32_t cycles;
		bool timingHack;
		int32_t sliceLeft;
		uint32_t expectedNextAhead;
		uint32_t expectedDelay;
		int32_t expectedBreak;
	} cases[] = {
		{"nearer", 3000, 100, false, -1, 100, 100, 0},
		{"farther keeps the test", 50, 100, false, -1, 50, 100, 0},
		{"timing fix forces 8", 3000, 1000, true, -1, 8, 8, 0},
		{"soon: the IOP slice ends", 3000, 28, false, 300, 28, 28, 300},
		{"not soon enough to end it", 3000, 29, false, 300, 29, 29, 0},
		{"no slice to end", 3000, 4, false, 0, 4, 4, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		EmuConfig.Gamefixes.EETimingHack = c.timingHack;
		eeNextEventCycle = cpuRegs.cycle + c.nextAhead;
		iopSliceBudget = c.sliceLeft;
		iopSliceBreak = 0;

		eeScheduleEvent(EeEvent_GifDma, c.cycles);

		EXPECT_TRUE(cpuRegs.pendingEvents & (1u << EeEvent_GifDma));
		EXPECT_EQ(cpuRegs.eventStart[EeEvent_GifDma], cpuRegs.cycle);
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_GifDma], c.expectedDelay);
		EXPECT_EQ(eeNextEventCycle - cpuRegs.cycle, c.expectedNextAhead);
		EXPECT_EQ(iopSliceBreak, c.expectedBreak);
		EXPECT_EQ(iopSliceBudget, c.expectedBreak ? 0 : c.sliceLeft);
	}
}

// A scheduled source keeps the next test no later than its due cycle.
TEST_F(EeEventTest, PendingSourceLimitsTheNextTest)
{
	enableDmac();
	schedule(EeEvent_Vif0Dma, cpuRegs.cycle, 500);
	eeEventTestInterp();
	EXPECT_EQ(eeNextEventCycle, cpuRegs.cycle + 500);
	EXPECT_TRUE(cpuRegs.pendingEvents & (1u << EeEvent_Vif0Dma));
}

TEST_F(EeEventTest, CyclesSectionRoundTrip)
{
	iopCycleBudget = -17;
	eeLastEventCycle = 0x11111111;
	eeNextEventCycle = 0x22222222;
	iopNextEventCycle = 0x33333333;
	cop0LastCountCycle = 0x44444444;
	perfLastCycle[0] = 0x55555555;
	perfLastCycle[1] = 0x66666666;

	VmStateBuffer buffer;
	{
		SaveStateWriter writer(buffer);
		eeFreezeCycles(writer);
		EXPECT_EQ(writer.GetCurrentPos(), 32 + 4 * 5 + 8);
	}
	EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetPtr(0)), "Cycles");
	int32_t stored;
	std::memcpy(&stored, buffer.GetPtr(32), 4);
	EXPECT_EQ(stored, -17) << "the IOP budget comes first";

	iopCycleBudget = 0;
	eeLastEventCycle = eeNextEventCycle = iopNextEventCycle = cop0LastCountCycle = 0;
	perfLastCycle[0] = perfLastCycle[1] = 0;
	{
		SaveStateReader reader(buffer);
		eeFreezeCycles(reader);
	}
	EXPECT_EQ(iopCycleBudget, -17);
	EXPECT_EQ(eeLastEventCycle, 0x11111111u);
	EXPECT_EQ(eeNextEventCycle, 0x22222222u);
	EXPECT_EQ(iopNextEventCycle, 0x33333333u);
	EXPECT_EQ(cop0LastCountCycle, 0x44444444u);
	EXPECT_EQ(perfLastCycle[0], 0x55555555u);
	EXPECT_EQ(perfLastCycle[1], 0x66666666u);
}

// The counters' and the hsync's next due cycles bound the next event test.
TEST_F(EeEventTest, CountersAndHsyncBoundTheNextTest)
{
	struct
	{
		const char* name;
		uint32_t countersDelay, hsyncDelay;
		int32_t expectedAhead;
	} cases[] = {
		{"neither near", 0x10000000, 0x10000000, 3072},
		{"counters in 100", 1100, 0x10000000, 100},
		{"hsync in 200", 0x10000000, 1200, 200},
		{"the nearer of the two", 1500, 1300, 300},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		cpuRegs.cycle = 2000;
		eeCounterEventDelta = c.countersDelay; // from start 1000: due at 1000 + delay
		hsyncTimer.length = c.hsyncDelay;
		eeEventTestInterp();
		EXPECT_EQ(int32_t(eeNextEventCycle - cpuRegs.cycle), c.expectedAhead);
	}
}

// An unmasked INTC_STAT bit 1 latches counters 0 and 1 into their hold registers.
TEST_F(EeEventTest, SbusInterruptLatchesTheHoldRegisters)
{
	for (uint32_t stat : {0x2u, 0x4u})
	{
		SCOPED_TRACE(stat);
		SetUp();
		eeCounters[0].count = 0x1234;
		eeCounters[1].count = 0x5678;
		eeCounters[0].rate = eeCounters[1].rate = 0x100000; // no counting on the way
		eeCounters[0].startCycle = eeCounters[1].startCycle = cpuRegs.cycle;
		eeCounters[0].hold = eeCounters[1].hold = 0xFFFF;
		eeHwReg32(INTC_STAT) = stat;
		eeHwReg32(INTC_MASK) = stat;
		eeEventTestInterp();
		EXPECT_EQ(eeCounters[0].hold, stat == 0x2 ? 0x1234u : 0xFFFFu);
		EXPECT_EQ(eeCounters[1].hold, stat == 0x2 ? 0x5678u : 0xFFFFu);
	}
}

// The performance counters advance in the counters' step, only when it is due.
TEST_F(EeEventTest, PerformanceCountersAdvanceWithTheCounterStep)
{
	for (bool due : {false, true})
	{
		SCOPED_TRACE(due);
		SetUp();
		cpuRegs.PERF.pccr = 0xF | (1u << 5); // counter 0 counts processor cycles
		cpuRegs.PERF.pcr0 = 0;
		perfLastCycle[0] = 1000;
		cpuRegs.cycle = 1500;
		eeCounterEventDelta = due ? 100 : 0x10000000;
		eeEventTestInterp();
		EXPECT_EQ(cpuRegs.PERF.pcr0, due ? 500u : 0u);
	}
}
