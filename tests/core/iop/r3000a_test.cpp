// The IOP core: reset, exception entry, the interrupt test, event
// scheduling across the counter's wrap and the fixed order of the event test.

#include "support/IopTestMachine.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "iop/IopPluginCallbacks.h"

#include <string>
#include <vector>

namespace
{
	using namespace IopTest;

	// Drives the IOP core one function at a time: each test writes registers and event globals by
	// hand, calls the core, then compares registers, interrupt lines and next-event cycles. The
	// fixture first moves the counters' events away, so they don't disturb the cycles a test
	// expects. The plug-in handler pointers and the event-test flag are globals that outlive a
	// test, so the fixture restores or clears them. Two recording handlers append to this list,
	// which shows the order in which events ran.
	std::vector<std::string> handlerCalls;

	class IopCoreTest : public IopMachine
	{
	protected:
		PluginIrqHandlerFn m_savedDev9 = nullptr;
		PluginIrqHandlerFn m_savedUsb = nullptr;

		void SetUp() override
		{
			IopMachine::SetUp();
			counterEventsFarAway();
			handlerCalls.clear();
			m_savedDev9 = dev9Handler;
			m_savedUsb = usbHandler;
			eventTestActive = 0;
		}

		void TearDown() override
		{
			dev9Handler = m_savedDev9;
			usbHandler = m_savedUsb;
			eventTestActive = 0;
			IopMachine::TearDown();
		}

		// Writes the event's fields directly, so the start may lie in the past and
		// iopNextEventCycle is not lowered as iopScheduleEvent would do. Start 900 with delay 10
		// is due at 910, already overdue at cycle 1000.
		static void scheduleAt(unsigned n, uint32_t start, uint32_t delay)
		{
			iopRegs.eventMask |= 1u << n;
			iopRegs.eventStart[n] = start;
			iopRegs.eventDelay[n] = delay;
		}
	};
} // namespace

TEST_F(IopCoreTest, ResetValues)
{
	// Values a reset must wipe; without them the zero checks below could pass on a machine that
	// was already clear.
	iopRegs.gpr[5] = 99;
	iopRegs.cycle = 1234;
	iopSliceBudget = 50;
	iopReset();
	EXPECT_EQ(iopRegs.pc, 0xBFC00000u);
	EXPECT_EQ(status(), 0x10900000u);
	EXPECT_EQ(iopRegs.cp0[IopCop0_PRId], 0x1Fu);
	EXPECT_EQ(iopRegs.cycle, 0u);
	EXPECT_EQ(iopRegs.gpr[5], 0u);
	EXPECT_EQ(iopNextEventCycle, 4u);
	EXPECT_EQ(iopSliceBudget, -1);
	EXPECT_EQ(iopSliceBreak, 0);
}

TEST_F(IopCoreTest, ExceptionEntry)
{
	// Status keeps its upper bits while the low four move up two places: 0x0D becomes 0x34. Bit 22
	// of Status selects the ROM vector. Cause gets the code shifted left by two, so Break, code 9,
	// gives 0x24 in place of an old 0x7C, and bit 31 is set for a delay slot, where EPC is the
	// branch at 0x1000 - 4 = 0x0FFC.
	struct
	{
		const char* name;
		uint32_t code;
		bool inDelaySlot;
		uint32_t statusBefore;
		uint32_t causeBefore;
		uint32_t expectedPc;
		uint32_t expectedEpc;
		uint32_t expectedCause;
		uint32_t expectedStatus;
	} cases[] = {
		{"syscall", IopExc_Syscall, false, 0x0000000D, 0, 0x80000080, 0x1000, 0x20, 0x00000034},
		{"BEV takes the ROM vector", IopExc_Syscall, false, 0x0040000D, 0, 0xBFC00180, 0x1000, 0x20, 0x00400034},
		{"in a delay slot", IopExc_Break, true, 0x00000001, 0x7C, 0x80000080, 0x0FFC, 0x80000024, 0x00000004},
		{"interrupt keeps the other Cause bits", IopExc_Interrupt, false, 0x00000401, 0x0000047C, 0x80000080,
			0x1000, 0x00000400, 0x00000404},
		{"the KU/IE stack moves up, the old pair drops off", IopExc_Syscall, false, 0x0000003F, 0, 0x80000080,
			0x1000, 0x20, 0x0000003C},
		// BD tells of the exception being taken, never of an earlier one.
		{"outside a slot after one in a slot: BD clear", IopExc_Syscall, false, 0x00000001, 0x80000024, 0x80000080,
			0x1000, 0x20, 0x00000004},
		{"an interrupt after one in a slot: BD clear", IopExc_Interrupt, false, 0x00000401, 0x80000424, 0x80000080,
			0x1000, 0x00000400, 0x00000404},
		{"in a slot after one in a slot: BD stays", IopExc_Break, true, 0x00000001, 0x80000020, 0x80000080, 0x0FFC,
			0x80000024, 0x00000004},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Each row starts from its own state, since the exception before it left pc at a vector
		// and changed Status and Cause.
		iopRegs.pc = 0x1000;
		status() = c.statusBefore;
		cause() = c.causeBefore;
		iopException(c.code, c.inDelaySlot);
		EXPECT_EQ(iopRegs.pc, c.expectedPc);
		EXPECT_EQ(iopRegs.cp0[IopCop0_Epc], c.expectedEpc);
		EXPECT_EQ(cause(), c.expectedCause);
		EXPECT_EQ(status(), c.expectedStatus);
	}
}

// An interrupt is taken only when I_CTRL is nonzero, a raised line is also in the mask, and Status
// has both bit 0 and bit 10 set. Each refused row breaks at least one of these.
TEST_F(IopCoreTest, InterruptGating)
{
	struct
	{
		const char* name;
		uint32_t ctrl, stat, mask, status;
		bool taken;
	} cases[] = {
		{"enabled", 1, 0x8, 0x8, 0x401, true},
		{"IEc clear", 1, 0x8, 0x8, 0x400, false},
		{"IEc clear, mask bit 11", 1, 0x8, 0x8, 0x800, false},
		{"mask bit 10 clear", 1, 0x8, 0x8, 0x801, false},
		{"I_CTRL 0", 0, 0x8, 0x8, 0x401, false},
		{"line masked", 1, 0x8, 0x4, 0x401, false},
		{"any I_CTRL value", 0x80000000, 0x100, 0x100, 0x401, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// A taken interrupt changes pc, Status and Cause, so every row begins on a fresh machine.
		// Saving the handlers again does no harm here because this test never replaces them.
		SetUp();
		ictrl() = c.ctrl;
		istat() = c.stat;
		imask() = c.mask;
		status() = c.status;
		iopRegs.pc = 0x2000;
		iopEventPending = false;
		iopEventTest();
		EXPECT_EQ(iopRegs.pc, c.taken ? 0x80000080u : 0x2000u);
		EXPECT_EQ(iopEventPending, c.taken);
		if (c.taken)
		{
			EXPECT_EQ(iopRegs.cp0[IopCop0_Epc], 0x2000u);
			// The old current pair becomes the previous one: 0x401 gives 1 << 2 = 4, which leaves
			// bit 0 clear.
			EXPECT_EQ(status() & 0x3F, (c.status & 0x0F) << 2);
		}
	}
}

// Outside the EE event test a raised interrupt brings the EE's next test near;
// inside it, the IOP's own next event.
TEST_F(IopCoreTest, InterruptTestPullsTheRightClock)
{
	ictrl() = 1;
	imask() = 0x200;
	cpuRegs.cycle = 5000;
	eeNextEventCycle = 9000;
	iopEventPending = false;
	iopRaiseInterrupt(IopInt_Spu);
	EXPECT_EQ(istat(), 0x200u);
	// 5000 + 16: two IOP cycles at 8 EE cycles each, the same distance as the 100 + 2 expected
	// below on the IOP's own clock.
	EXPECT_EQ(eeNextEventCycle, 5016u);
	EXPECT_TRUE(iopEventPending);

	eventTestActive = 1;
	iopRegs.cycle = 100;
	iopNextEventCycle = 500;
	// Put back to 9000 after the pull to 5016, so that the check below can tell whether the EE's
	// clock was touched again.
	eeNextEventCycle = 9000;
	iopCheckInterrupts();
	EXPECT_EQ(iopNextEventCycle, 102u);
	EXPECT_EQ(eeNextEventCycle, 9000u);

	iopNextEventCycle = 500;
	iopEventTestBusy = true;
	iopCheckInterrupts();
	EXPECT_EQ(iopNextEventCycle, 500u) << "the event test's own interrupt step follows";
	// Cleared by hand, as this fixture does not do it. Left set, it would also hide whether the
	// masked line below is what keeps 500.
	iopEventTestBusy = false;

	imask() = 0;
	iopNextEventCycle = 500;
	iopCheckInterrupts();
	EXPECT_EQ(iopNextEventCycle, 500u) << "a masked line changes nothing";
}

// The next event only ever moves nearer. From cycle 5000, a delay of 1000 lowers 9000 to 6000,
// 5000 would land on 10000 and is ignored, 4000 lands exactly on 9000, and 0 is due at once.
TEST_F(IopCoreTest, SchedulingLowersTheNextEvent)
{
	struct
	{
		uint32_t delay;
		uint32_t expectedNext;
	} cases[] = {{1000, 6000}, {5000, 9000}, {4000, 9000}, {0, 5000}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.delay);
		iopRegs.cycle = 5000;
		iopNextEventCycle = 9000;
		iopSliceBudget = 100; // inside a slice: the EE's clock is left alone
		iopScheduleEvent(IopEvent_CdvdRead, c.delay);
		EXPECT_EQ(iopNextEventCycle, c.expectedNext);
		EXPECT_TRUE(iopRegs.eventMask & (1u << IopEvent_CdvdRead));
		EXPECT_EQ(iopRegs.eventStart[IopEvent_CdvdRead], 5000u);
		EXPECT_EQ(iopRegs.eventDelay[IopEvent_CdvdRead], c.delay);
	}

	// Outside a slice the EE's next event test comes at the IOP's next event.
	cpuRegs.cycle = 100;
	eeNextEventCycle = 100000;
	iopRegs.cycle = 5000;
	iopNextEventCycle = 9000;
	iopSliceBudget = -1;
	iopScheduleEvent(IopEvent_Dev9, 50);
	EXPECT_EQ(eeNextEventCycle, 100u + 50 * 8);

	// An IOP event more EE cycles away than a signed word holds is far away,
	// not in the past.
	eeNextEventCycle = 100000;
	// Far enough ahead for the 0x40000000 delay still to lower it. Eight times that delay is
	// 0x200000000, which cut to 32 bits would be 0 and would look due immediately.
	iopNextEventCycle = iopRegs.cycle + 0x7FFFFFF0;
	iopScheduleEvent(IopEvent_Dev9, 0x40000000);
	EXPECT_EQ(iopNextEventCycle, iopRegs.cycle + 0x40000000);
	EXPECT_EQ(eeNextEventCycle, 100000u);
}

TEST_F(IopCoreTest, EventDueAcrossTheCounterWrap)
{
	iopHwReg32(IopHw_Dicr2) = 1u << 18; // channel 9's interrupt enabled
	// Due at 0x7FFFFFF0 + 0x20 = 0x80000010, past the point where a signed cycle turns negative.
	// At 0x8000000F only 0x1F cycles have elapsed, one short of the delay.
	scheduleAt(IopEvent_Sif0, 0x7FFFFFF0, 0x20);

	iopRegs.cycle = 0x8000000F;
	counterEventsFarAway();
	iopNextEventCycle = iopRegs.cycle + 1000;
	iopEventTest();
	EXPECT_TRUE(iopRegs.eventMask & (1u << IopEvent_Sif0)) << "one cycle early";
	EXPECT_EQ(iopNextEventCycle, 0x80000010u) << "the next event test comes when it is due";

	iopRegs.cycle = 0x80000010;
	iopEventTest();
	EXPECT_FALSE(iopRegs.eventMask & (1u << IopEvent_Sif0));
	EXPECT_TRUE(iopHwReg32(IopHw_Dicr2) & (1u << 26)) << "SIF0's end raised channel 9's interrupt";
	EXPECT_TRUE(cause() & (1u << 18));
	EXPECT_TRUE(istat() & (1u << IopInt_Dma));
}

namespace
{
	// Returning 1 raises the DEV9 line. The zero delay makes event 21 due in the running test.
	int32_t KV_PLUGIN_CALL recordDev9()
	{
		handlerCalls.push_back("dev9");
		// A handler may schedule events; 21 is checked after 20 in this same test.
		iopScheduleEvent(IopEvent_Usb, 0);
		return 1;
	}

	// The size check ends the ping-pong: the first run sees 2 entries and schedules DEV9 again,
	// the second sees 4 and does not, so the mask ends up empty.
	int32_t KV_PLUGIN_CALL recordUsb()
	{
		handlerCalls.push_back("usb");
		// 20 is checked before 21: it waits for the next test.
		if (handlerCalls.size() < 3)
			iopScheduleEvent(IopEvent_Dev9, 0);
		return 0; // no interrupt this time
	}
} // namespace

TEST_F(IopCoreTest, EventsRunInTheirFixedOrder)
{
	dev9Handler = recordDev9;
	usbHandler = recordUsb;
	iopRegs.cycle = 1000;
	// USB is scheduled first with the same due cycle, so the order of the calls can't come from
	// the order of scheduling.
	scheduleAt(IopEvent_Usb, 900, 10);
	scheduleAt(IopEvent_Dev9, 900, 10);

	iopEventTest();
	EXPECT_EQ(handlerCalls, (std::vector<std::string>{"dev9", "usb"}));
	EXPECT_EQ(istat(), 1u << IopInt_Pcmcia) << "the USB handler said no";
	EXPECT_TRUE(iopRegs.eventMask & (1u << IopEvent_Dev9)) << "scheduled from the USB handler, checked next time";

	iopEventTest();
	EXPECT_EQ(handlerCalls, (std::vector<std::string>{"dev9", "usb", "dev9", "usb"}));
	EXPECT_EQ(iopRegs.eventMask, 0u);
}

TEST_F(IopCoreTest, EventsAreCheckedInTheFixedOrder)
{
	std::vector<unsigned> order;
	// ~0u marks the end of the list; the limit of 32 stops the loop should the marker never come.
	for (unsigned i = 0; iopEventCheckedAt(i) != ~0u && i < 32; ++i)
		order.push_back(iopEventCheckedAt(i));
	EXPECT_EQ(order, (std::vector<unsigned>{IopEvent_Sif0, IopEvent_Sif1, IopEvent_Sif2, IopEvent_CdvdRead, IopEvent_CdvdAction, IopEvent_Sio2In, IopEvent_Sio2Out, IopEvent_Cdrom, IopEvent_CdromRead, IopEvent_Dev9, IopEvent_Usb}));
}

TEST_F(IopCoreTest, PluginEventWithoutHandlerRaisesItsLine)
{
	dev9Handler = nullptr;
	usbHandler = nullptr;
	iopRegs.cycle = 10;
	// With no handler the line rises when the delay ends: 10 + 5 = 15 for DEV9, 10 + 7 = 17 for
	// USB. The first test at 15 must therefore show DEV9 alone.
	dev9Irq(5);
	usbIrq(7);
	iopRegs.cycle = 15;
	iopEventTest();
	EXPECT_EQ(istat(), 1u << IopInt_Pcmcia);
	iopRegs.cycle = 17;
	iopEventTest();
	EXPECT_EQ(istat(), (1u << IopInt_Pcmcia) | (1u << IopInt_Usb));
}

TEST_F(IopCoreTest, CounterEventComesFirst)
{
	// Counter 0 with its target 10 cycles away: the event test updates the
	// counters and marks the IOP to run.
	iopCounterWriteTarget16(0, 10);
	iopCounterWriteMode(0, 0x10 | 0x08 | 0x40); // interrupt on target, reset, repeat
	iopRegs.cycle += 5;
	iopEventPending = false;
	iopEventTest();
	EXPECT_FALSE(iopEventPending);
	// Five of the ten cycles are used up, so the next event is the counter's target, five cycles
	// on.
	EXPECT_EQ(iopNextEventCycle, iopRegs.cycle + 5);

	iopRegs.cycle += 5;
	iopEventTest();
	EXPECT_TRUE(iopEventPending);
	EXPECT_TRUE(istat() & 0x10);
}
