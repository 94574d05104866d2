// The IOP root counters with a fake clock (iopRegs.cycle moved by hand,
// iopCountersUpdate called): values, targets, overflows, prescalers, the
// hblank-clocked counters, the gates, the next-event distance and the
// savestate section.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"

#include "pluginhost/PluginExceptions.h"
#include "pluginhost/PluginTables.h"
#include "system/SaveState.h"

#include <cstring>

namespace
{
	using namespace IopTest;

	class IopCountersTest : public IopMachine
	{
	protected:
		decltype(SPU2async) m_spu2Async = nullptr;
		decltype(USBasync) m_usbAsync = nullptr;

		void SetUp() override
		{
			m_spu2Async = SPU2async;
			m_usbAsync = USBasync;
			// With both hooks null, iopCountersInit gives the plug-ins no timing of their own, so
			// the distances that most tests depend on come from the root counters.
			SPU2async = nullptr;
			USBasync = nullptr;
			IopMachine::SetUp();
			// The clock has to be set before the init, because the counters measure elapsed time
			// from the cycle at which they were set up.
			iopRegs.cycle = 1000;
			iopCountersInit();
		}

		void TearDown() override
		{
			SPU2async = m_spu2Async;
			USBasync = m_usbAsync;
			IopMachine::TearDown();
		}

		// One update covers the whole step, however long: 130 cycles against a resetting target of
		// 100 raise the line once and leave 30. Only after an update does the count field itself
		// hold the new value; iopCounterValue works it out at any time.
		static void advance(uint32_t cycles)
		{
			iopRegs.cycle += cycles;
			iopCountersUpdate();
		}

		static uint32_t mode(unsigned n) { return iopCounters[n].mode; }
	};
} // namespace

TEST_F(IopCountersTest, ValueAndModeRead)
{
	iopMemWrite32(0x1F801104, 0); // counter 0, rate 1
	iopRegs.cycle += 100;
	EXPECT_EQ(iopMemRead16(0x1F801100), 100u);
	// Sets both reached flags and clears bit 10 by hand, so the following read has all three bits
	// to change. It must return the old state, 0x1800, before its side effect leaves 0x0400.
	iopCounters[0].mode |= IopCntMode_TargetReached | IopCntMode_OverflowReached;
	iopCounters[0].mode &= ~IopCntMode_IrqRequest;
	EXPECT_EQ(iopMemRead32(0x1F801104) & 0x1C00, 0x1800u);
	EXPECT_EQ(mode(0) & 0x1C00, 0x0400u) << "a mode read clears bits 11-12 and sets bit 10";

	iopMemWrite32(0x1F801104, 0x0200);
	EXPECT_EQ(mode(0), 0x0600u) << "mode writes set bit 10";
}

TEST_F(IopCountersTest, TargetWithReset)
{
	KvTest::ConsoleCapture console;
	iopCounterWriteTarget16(0, 100);
	iopCounterWriteMode(0, IopCntMode_ResetOnTarget | IopCntMode_IrqOnTarget);
	advance(130);
	EXPECT_EQ(istat(), 0x10u);
	EXPECT_TRUE(mode(0) & IopCntMode_TargetReached);
	EXPECT_EQ(iopCounters[0].count, 30u);
	EXPECT_EQ(console.count(L"Counter 0 repeat intr not set on zero ret, ignoring target"), 1);

	istat() = 0;
	advance(100);
	EXPECT_EQ(istat(), 0u) << "without the repeat bit the target waits for an overflow";
	// The count stands at 130 here, so 0x10000 - 130 more cycles bring it exactly to the wrap at
	// 0. The 100 cycles after that reach the re-armed target.
	advance(0x10000 - 130 - 100 + 100);
	EXPECT_EQ(istat(), 0u) << "the overflow itself raises nothing (bit 5 clear)";
	advance(100);
	EXPECT_EQ(istat(), 0x10u) << "after the wrap the target fires again";

	// With the repeat bit it fires every time.
	SetUp();
	iopCounterWriteTarget16(0, 100);
	iopCounterWriteMode(0, IopCntMode_ResetOnTarget | IopCntMode_IrqOnTarget | IopCntMode_IrqRepeat);
	advance(100);
	EXPECT_EQ(istat(), 0x10u);
	// The line stays set in istat until it is cleared by hand; without this the second check would
	// pass on the first interrupt.
	istat() = 0;
	advance(100);
	EXPECT_EQ(istat(), 0x10u);
}

TEST_F(IopCountersTest, TargetAtOrBelowTheValueWaitsForTheWrap)
{
	iopCounterWriteMode(0, IopCntMode_IrqOnTarget);
	advance(500);
	// 400 is already behind the count of 500, so the write itself must mark the target as passed.
	// Otherwise the next update would see a count above the target and fire at once.
	iopCounterWriteTarget16(0, 400);
	EXPECT_TRUE(iopCounters[0].target & IopCounterTargetPassed);
	istat() = 0;
	advance(100);
	EXPECT_EQ(istat(), 0u);
	// The count is 600 by now, so this step ends exactly on the wrap, with nothing left over to
	// count towards the target.
	advance(0x10000 - 600); // the wrap re-arms the target
	EXPECT_EQ(istat(), 0u);
	EXPECT_EQ(iopCounters[0].count, 0u);
	advance(399);
	EXPECT_EQ(istat(), 0u);
	advance(1);
	EXPECT_EQ(istat(), 0x10u);
}

TEST_F(IopCountersTest, Overflow)
{
	struct
	{
		unsigned n;
		uint32_t start;
		uint32_t cycles; // to the wrap
		// The exact istat value expected, one bit per counter: bit 4 for counter 0, bit 6 for 2,
		// bit 14 for 3 and bit 16 for 5. Comparing the whole register also catches a wrong extra
		// line.
		uint32_t line;
	} cases[] = {
		{0, 0xFFF0, 0x10, 0x10},
		{2, 0xFFFF, 1, 0x40},
		{3, 0xFFFFFFF0, 0x10, 0x4000},
		{5, 0xFFFFFFFF, 1, 0x10000},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.n);
		SetUp();
		// The mode goes first because a mode write sets the count back to 0, which would undo the
		// start value.
		iopCounterWriteMode(c.n, IopCntMode_IrqOnOverflow);
		// Counters 0 to 2 are 16 bits wide and wrap at 0x10000; 3 to 5 are 32 bits wide. In each
		// row start + cycles is exactly that limit, such as 0xFFF0 + 0x10.
		if (c.n < 3)
			iopCounterWriteCount16(c.n, c.start);
		else
			iopCounterWriteCount32(c.n, c.start);
		advance(c.cycles - 1);
		EXPECT_EQ(istat(), 0u) << "one cycle before the wrap";
		EXPECT_FALSE(mode(c.n) & IopCntMode_OverflowReached);
		advance(1);
		EXPECT_EQ(istat(), c.line);
		EXPECT_EQ(iopCounters[c.n].count, 0u) << "wrapped to the counter's width";
		EXPECT_TRUE(mode(c.n) & IopCntMode_OverflowReached);
	}
}

TEST_F(IopCountersTest, Prescalers)
{
	KvTest::ConsoleCapture console;
	struct
	{
		unsigned n;
		uint32_t mode;
		uint32_t rate;
	} cases[] = {
		{0, 0x100, 2},
		{2, 0x200, 8},
		{4, 0x2000, 8},
		{4, 0x4000, 16},
		{5, 0x6000, 256},
		{5, 0, 1},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.n << " " << std::hex << c.mode);
		// Counters 4 and 5 come up twice without a new SetUp; this works because the mode write
		// restarts the count at 0.
		iopCounterWriteMode(c.n, c.mode);
		EXPECT_EQ(iopCounters[c.n].rate, c.rate);
		// One cycle short of 11 ticks: at rate 8 this is 87 cycles, 10 ticks and 7 cycles over.
		// The update may take only the 80 whole-tick cycles off; if it dropped the 7, the one
		// cycle that follows would not complete tick 11.
		iopRegs.cycle += c.rate * 10 + c.rate - 1;
		EXPECT_EQ(iopCounterValue(c.n), 10u) << "a started tick is not counted yet";
		iopCountersUpdate();
		iopRegs.cycle += 1;
		EXPECT_EQ(iopCounterValue(c.n), 11u) << "but the update keeps its phase";
	}

	// Counter 4 has no gate to wait for, so setting the gate bit stops it for good instead of
	// until a blank.
	iopCounterWriteMode(4, 0x0007);
	EXPECT_TRUE(mode(4) & IopCntMode_Stopped);
	EXPECT_EQ(console.count(L"Gate set on IOP Counter 4, disabling"), 1);
	iopRegs.cycle += 100;
	EXPECT_EQ(iopCounterValue(4), 0u);
}

TEST_F(IopCountersTest, HblankClockedCounters)
{
	iopCounterWriteMode(1, IopCntMode_AltSource);
	iopCounterWriteMode(3, IopCntMode_AltSource);
	// This rate marks the counter as clocked by blanks and is not a divisor, so the cycle-driven
	// update has to leave such counters alone.
	EXPECT_EQ(iopCounters[1].rate, IopCounterHblankRate);
	iopRegs.cycle += 5000;
	iopCountersUpdate();
	EXPECT_EQ(iopCounterValue(1), 0u) << "cycles do not count";
	for (int i = 0; i < 3; ++i)
		iopCountersOnHblank(0);
	EXPECT_EQ(iopCounterValue(1), 3u);
	EXPECT_EQ(iopCounterValue(3), 3u);

	// Its target fires at the blank that reaches it.
	iopCounterWriteTarget16(1, 5);
	// The bit is set in the field directly, since iopCounterWriteMode would reset the count of 3
	// that the next two blanks are to bring to 5.
	iopCounters[1].mode |= IopCntMode_IrqOnTarget;
	iopCountersOnHblank(0);
	EXPECT_EQ(istat(), 0u);
	iopCountersOnHblank(0);
	EXPECT_EQ(istat(), 0x20u);

	// A gated counter 1 counts only while its gate lets it run.
	iopCounterWriteMode(1, IopCntMode_AltSource | IopCntMode_Gate);
	iopCountersOnHblank(0);
	EXPECT_EQ(iopCounterValue(1), 0u);
	iopCountersOnVsyncEnd(); // gate mode 0: the end of the blank starts it
	iopCountersOnHblank(0);
	EXPECT_EQ(iopCounterValue(1), 1u);
	EXPECT_TRUE(istat() & (1u << IopInt_Evblank)) << "the end of the blank raises its line";
}

// A mode write drops the passed mark and narrows the target to the counter's
// width; a count write keeps the phase of the tick under way.
TEST_F(IopCountersTest, ModeAndCountWrites)
{
	iopCounters[0].target = 0x12345 | IopCounterTargetPassed;
	iopCounters[3].target = 0x123456789ull | IopCounterTargetPassed;
	iopCounterWriteMode(0, 0);
	iopCounterWriteMode(3, 0);
	EXPECT_EQ(iopCounters[0].target, 0x2345u);
	EXPECT_EQ(iopCounters[3].target, 0x23456789u);

	iopCounterWriteMode(2, IopCntMode_Prescale8);
	// At 8 cycles a tick, 13 is one tick and 5 cycles. The count write replaces the value but
	// keeps the 5, so 2 more cycles make 7 and the third completes the tick, giving 101.
	iopRegs.cycle += 13; // 5 cycles into the second tick
	iopCounterWriteCount16(2, 100);
	iopRegs.cycle += 2;
	EXPECT_EQ(iopCounterValue(2), 100u);
	iopRegs.cycle += 1;
	EXPECT_EQ(iopCounterValue(2), 101u);
}

TEST_F(IopCountersTest, GateModes)
{
	struct
	{
		unsigned gateMode;
		// Mode 0 counts between blanks and restarts from 0 at each blank's end. Mode 1 also
		// restarts there but runs on through the blank (30, 40, then 5). Mode 2 counts only during
		// the blank, from 0 each time, and holds its value afterwards. Mode 3 waits for the first
		// blank's end, then runs freely: 30, 40, 45.
		uint32_t v1, v2, v3, v4;
	} cases[] = {
		{0, 0, 30, 30, 5},
		{1, 0, 30, 40, 5},
		{2, 20, 20, 10, 10},
		{3, 0, 30, 40, 45},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.gateMode);
		SetUp();
		iopCounterWriteMode(0, IopCntMode_Gate | (c.gateMode << 1));
		EXPECT_TRUE(mode(0) & IopCntMode_Stopped) << "stopped until the gate opens";
		// These 10 cycles pass while the counter is stopped and must not show up: mode 2 reads 20
		// at the first check, not 30.
		iopRegs.cycle += 10;
		iopCountersOnHblank(0);
		iopRegs.cycle += 20;
		EXPECT_EQ(iopCounterValue(0), c.v1);
		iopCounterGateEnd(0);
		iopRegs.cycle += 30;
		EXPECT_EQ(iopCounterValue(0), c.v2);
		iopCountersOnHblank(0);
		iopRegs.cycle += 10;
		EXPECT_EQ(iopCounterValue(0), c.v3);
		iopCounterGateEnd(0);
		iopRegs.cycle += 5;
		EXPECT_EQ(iopCounterValue(0), c.v4);
	}
}

namespace
{
	void KV_PLUGIN_CALL pluginTiming(uint32_t) {}
} // namespace

TEST_F(IopCountersTest, NextEventDistance)
{
	iopCounterWriteTarget16(0, 300);
	iopCounterWriteMode(0, IopCntMode_IrqOnTarget);
	iopCountersUpdate();
	EXPECT_EQ(iopCounterNextDelta, 300);
	EXPECT_EQ(iopNextEventCycle, iopRegs.cycle + 32) << "the update's own next test comes first";

	// A target nearer than that pulls the next event test in.
	iopCounterWriteTarget16(0, 10);
	iopCountersUpdate();
	EXPECT_EQ(iopCounterNextDelta, 10);
	EXPECT_EQ(iopNextEventCycle, iopRegs.cycle + 10);

	// The plug-ins' timing: the nearer of SPU2's and USB's periods.
	SPU2async = pluginTiming;
	USBasync = pluginTiming;
	// The init has to run again, as it is what looks at the hooks and sets up their periods. Of
	// the nearer period, 0x2400 cycles, 0x100 have then gone by at the update.
	iopCountersInit();
	iopRegs.cycle += 0x100;
	iopCountersUpdate();
	EXPECT_EQ(iopCounterNextDelta, 0x2400 - 0x100);
	SPU2async = nullptr;
	USBasync = nullptr;
	iopCountersInit();

	// Everything stopped and no plug-in timing: nothing is due.
	KvTest::ConsoleCapture console;
	// Counters 0, 1 and 3 stop to wait for their gates, while 2, 4 and 5 are stopped by the mode
	// values written here. The distance then stays at the largest int32_t, and only the 32-cycle
	// limit sets the next event.
	iopCounterWriteMode(0, IopCntMode_Gate);
	iopCounterWriteMode(1, IopCntMode_Gate);
	iopCounterWriteMode(2, 7);
	iopCounterWriteMode(3, IopCntMode_Gate);
	iopCounterWriteMode(4, 7);
	iopCounterWriteMode(5, 1);
	iopRegs.cycle += 77;
	iopCountersUpdate();
	EXPECT_EQ(iopCounterNextDelta, 0x7FFFFFFF);
	EXPECT_EQ(iopNextEventCycle, iopRegs.cycle + 32);
	EXPECT_EQ(iopCounterNextBase, iopRegs.cycle);
}

TEST_F(IopCountersTest, WideCounterHalves)
{
	iopMemWrite16(0x1F801482, 0x0001);
	EXPECT_EQ(iopCounters[3].count, 0x10000u);
	EXPECT_EQ(iopMemRead16(0x1F801482), 0x0001u);
	iopMemWrite32(0x1F801488, 0x12345678);
	EXPECT_EQ(iopMemRead16(0x1F80148A), 0x1234u);
	EXPECT_EQ(iopMemRead32(0x1F801488), 0x12345678u);
	// Writing the upper half replaces the whole target and leaves the lower half 0: the earlier
	// 0x5678 is gone and the result is 0x20000.
	iopMemWrite16(0x1F80148A, 0x0002);
	EXPECT_EQ(iopCounters[3].target & 0xFFFFFFFFu, 0x20000u);
}

TEST_F(IopCountersTest, FreezeRoundTrip)
{
	iopCounterWriteMode(0, IopCntMode_Gate | (2 << 1));
	iopCounterWriteTarget32(4, 0xABCDEF);
	iopRegs.cycle += 1234;
	iopCountersUpdate();
	IopCounter saved[IopCounterCount];
	// A raw copy takes any padding bytes along, so the memcmp further down compares like with
	// like.
	std::memcpy(saved, iopCounters, sizeof(saved));
	const int32_t savedDelta = iopCounterNextDelta;
	const uint32_t savedBase = iopCounterNextBase;

	VmStateBuffer buffer;
	{
		SaveStateWriter writer(buffer);
		iopCountersFreeze(writer);
		// A 32-byte section name, eight counters of 40 bytes each, then the next-event distance
		// and its base cycle. A change to this layout would break existing savestates.
		EXPECT_EQ(writer.GetCurrentPos(), 32 + 8 * 40 + 4 + 4);
	}
	EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetPtr(0)), "iopCounters");

	// Wipes the live state, so the comparisons below can only match through what the reader
	// restores.
	iopCountersInit();
	{
		SaveStateReader reader(buffer);
		iopCountersFreeze(reader);
	}
	EXPECT_EQ(std::memcmp(saved, iopCounters, sizeof(saved)), 0);
	EXPECT_EQ(iopCounterNextDelta, savedDelta);
	EXPECT_EQ(iopCounterNextBase, savedBase);

	// The gate sets come back from the modes: counter 0's horizontal gate starts it.
	iopCountersOnHblank(0);
	EXPECT_FALSE(mode(0) & IopCntMode_Stopped);

	// A counter with rate 0 would divide by zero: the section is refused.
	uint32_t zero = 0;
	std::memcpy(buffer.GetPtr(32 + 2 * 40 + 20), &zero, 4); // counter 2's rate
	SaveStateReader reader(buffer);
	EXPECT_THROW(iopCountersFreeze(reader), Exception::SaveStateLoadError);
}
