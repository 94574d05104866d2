// The EE counters: lazy counting, the register writes, the target and
// overflow tests, the counter schedule, reset and savestate.

#include "hw/Counters.h"

#include "hw/Intc.h"
#include "hw/Vsync.h"
#include "settings/Config.h"
#include "gs/Gs.h"
#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "iop/R3000A.h"
#include "savestate/SaveStateStream.h"

// Counts the four EE timers lazily: a record holds its count as of startCycle, and the cycles
// since then are divided by rate only when somebody needs the value. Writes to count, mode and
// target change the record and then pull the shared schedule in to the counter's next target or
// overflow. When that schedule is due, eeCounterAdvance adds the elapsed counts and runs the tests
// that raise interrupts, and eeCountersSchedule measures everything afresh from a new base.
// Counters clocked by scan lines stay out of the cycle arithmetic and move only through
// eeCounterCountLine.
EeCounter eeCounters[EeCounterCount];
uint32_t eeCounterGateMask = 0;
uint32_t eeCounterEventBase = 0;
int32_t eeCounterEventDelta = 0x7FFFFFFF;

namespace
{
	unsigned eeCounterClock(const EeCounter& c) { return c.mode & RcntMode_ClockMask; }

	bool eeCounterCountsCycles(const EeCounter& c)
	{
		return (c.mode & RcntMode_Count) && eeCounterClock(c) != RcntMode_ClockHblank;
	}

	uint32_t eeCounterRate(uint32_t mode)
	{
		switch (mode & RcntMode_ClockMask)
		{
			case 0: return 2;
			case 1: return 32;
			case 2: return 512;
			default: return vsyncTiming.lineActiveCycles + vsyncTiming.lineBlankCycles;
		}
	}

	// Adds whole counts elapsed since startCycle; the fraction stays.
	void eeCounterCatchUp(EeCounter& c)
	{
		if (!eeCounterCountsCycles(c) || c.rate == 0 || cpuRegs.cycle == c.startCycle)
			return;
		// At rate 32 with 100 cycles elapsed, count gains 3 and startCycle ends 4 cycles behind
		// now, so repeated catch-ups lose no time. No target or overflow test runs here.
		const uint32_t d = cpuRegs.cycle - c.startCycle;
		c.count += d / c.rate;
		c.startCycle = cpuRegs.cycle - d % c.rate;
	}

	void eeCounterTargetTest(EeCounter& c)
	{
		if (c.mode & RcntMode_TargetIrq)
		{
			c.mode |= RcntMode_TargetFlag;
			intcRaiseInterrupt(c.interrupt);
			if (c.mode & RcntMode_ZeroReturn)
			{
				// Subtracting keeps the counts beyond the target: target 100 and count 103 give 3.
				// The target stays unmarked, so it can fire again on the next round.
				c.count -= c.target;
				return;
			}
		}
		// Bit 28 lifts the target above a 16-bit count, so it cannot match again before the
		// overflow removes the mark.
		c.target |= EeCounterTargetReached;
	}

	void eeCounterOverflowTest(EeCounter& c)
	{
		if (c.mode & RcntMode_OverflowIrq)
		{
			c.mode |= RcntMode_OverflowFlag;
			intcRaiseInterrupt(c.interrupt);
		}
		c.count -= 0x10000;
		c.target &= 0xFFFF;
	}

	void eeCounterTests(EeCounter& c)
	{
		// The target goes first because the overflow lowers the count: with target 0xFFF0 and
		// count 0x10002, wrapping first would leave 2 and miss the target.
		if (c.count >= c.target)
			eeCounterTargetTest(c);
		if (c.count > 0xFFFF)
			eeCounterOverflowTest(c);
	}

	bool eeCounterPastEvent(const EeCounter& c)
	{
		return c.count > 0x10000 || c.count > c.target;
	}

	// The counter's overflow and (while unreached) target times against the
	// schedule's delta `d`; eeNextEventCycle is pulled in alike.
	void eeCounterPullIn(const EeCounter& c, int32_t& d)
	{
		auto consider = [&](uint32_t t) {
			// The signed distance from the base keeps the comparison right when the cycle counter
			// wraps.
			const int32_t dt = int32_t(t - eeCounterEventBase);
			if (dt < d)
			{
				d = dt;
				if (dt < int32_t(eeNextEventCycle - eeCounterEventBase))
					eeNextEventCycle = t;
			}
		};
		// With startCycle 1000, count 0xFF00 and rate 2, the overflow falls at 1000 + 0x100 * 2 =
		// 1512.
		consider(c.startCycle + (0x10000 - c.count) * c.rate);
		if (!(c.target & EeCounterTargetReached))
			consider(c.startCycle + (c.target - c.count) * c.rate);
	}
} // namespace

uint32_t eeCounterReadCount(unsigned i)
{
	const EeCounter& c = eeCounters[i & 3];
	if (!eeCounterCountsCycles(c) || c.rate == 0)
		return c.count;
	return c.count + (cpuRegs.cycle - c.startCycle) / c.rate;
}

void eeCounterWriteCount(unsigned i, uint32_t value)
{
	EeCounter& c = eeCounters[i & 3];
	c.target &= 0xFFFF;
	c.count = value & 0xFFFF;
	// A count written above the target has to overflow before the target can match; an equal count
	// leaves the target live.
	if (c.target < c.count)
		c.target |= EeCounterTargetReached;
	if (!(c.mode & RcntMode_Count))
		c.startCycle = cpuRegs.cycle;
	else if (eeCounterClock(c) != RcntMode_ClockHblank && int32_t(cpuRegs.cycle - c.startCycle) > 0 && c.rate)
		c.startCycle = cpuRegs.cycle - (cpuRegs.cycle - c.startCycle) % c.rate;
	eeCounterSchedule(i & 3);
}

void eeCounterWriteMode(unsigned i, uint32_t value)
{
	EeCounter& c = eeCounters[i & 3];
	// The cycles so far must be counted at the old rate, before the new mode replaces it.
	if (!(c.mode & RcntMode_Count))
		c.startCycle = cpuRegs.cycle;
	else
		eeCounterCatchUp(c);
	// Writing 1 to a flag bit clears it and writing 0 keeps it: mode 0xC00 with value 0x480
	// becomes 0x880.
	c.mode = (c.mode & ~value & 0xC00) | (value & 0x3FF);
	c.rate = eeCounterRate(c.mode);
	eeCounterSetupGate(i & 3);
	eeCounterSchedule(i & 3);
}

void eeCounterWriteTarget(unsigned i, uint32_t value)
{
	EeCounter& c = eeCounters[i & 3];
	c.target = value & 0xFFFF;
	eeCounterCatchUp(c);
	// Unlike in eeCounterWriteCount, a count equal to the new target already counts as reached.
	if (eeCounterReadCount(i & 3) >= c.target)
		c.target |= EeCounterTargetReached;
	eeCounterSchedule(i & 3);
}

void eeCounterWriteHold(unsigned i, uint32_t value)
{
	eeCounters[i & 3].hold = value;
}

void eeCounterSetupGate(unsigned i)
{
	EeCounter& c = eeCounters[i & 3];
	// A counter clocked by scan lines ignores a horizontal-blank gate.
	if ((c.mode & RcntMode_GateEnable) && ((c.mode & RcntMode_GateVblank) || eeCounterClock(c) != RcntMode_ClockHblank))
	{
		// Clearing the count bit takes the counter out of the cycle arithmetic and the schedule
		// while it waits.
		c.count = 0;
		eeCounterGateMask |= 1u << (i & 3);
		c.mode &= ~RcntMode_Count;
		c.startCycle = cpuRegs.cycle;
	}
	else
		eeCounterGateMask &= ~(1u << (i & 3));
}

void eeCounterSchedule(unsigned i)
{
	const EeCounter& c = eeCounters[i & 3];
	if (!eeCounterCountsCycles(c))
		return;
	if (eeCounterPastEvent(c))
	{
		// The 4 is measured from eeCounterEventBase, so with an older base the counters are due at
		// once.
		eeCounterEventDelta = 4;
		return;
	}
	eeCounterPullIn(c, eeCounterEventDelta);
}

void eeCountersSchedule()
{
	// The base has to move first, since eeCounterPullIn measures its distances from it.
	eeCounterEventBase = cpuRegs.cycle;
	int32_t d = int32_t(vsyncTimer.length + vsyncTimer.startCycle - cpuRegs.cycle);
	for (const EeCounter& c : eeCounters)
	{
		if (!eeCounterCountsCycles(c))
			continue;
		if (eeCounterPastEvent(c))
		{
			d = 4;
			continue;
		}
		eeCounterPullIn(c, d);
	}
	eeCounterEventDelta = d < 0 ? 0 : d;
}

void eeCounterAdvance(unsigned i)
{
	EeCounter& c = eeCounters[i & 3];
	if (!(c.mode & RcntMode_Count))
		return;
	if (eeCounterClock(c) == RcntMode_ClockHblank)
	{
		c.startCycle = cpuRegs.cycle;
		return;
	}
	// A startCycle ahead of the current cycle counts as no time elapsed, instead of a huge
	// unsigned difference.
	const int32_t elapsed = int32_t(cpuRegs.cycle - c.startCycle);
	const uint32_t d = elapsed < 0 ? 0 : uint32_t(elapsed);
	if (c.rate)
	{
		c.count += d / c.rate;
		c.startCycle = cpuRegs.cycle - d % c.rate;
	}
	eeCounterTests(c);
}

// Adds the line without looking at the mode, so the caller must pick only running counters clocked
// by the horizontal blank.
void eeCounterCountLine(unsigned i)
{
	EeCounter& c = eeCounters[i & 3];
	c.count += 1;
	eeCounterTests(c);
}

void eeCountersLatchHold()
{
	eeCounters[0].hold = eeCounterReadCount(0);
	eeCounters[1].hold = eeCounterReadCount(1);
}

void eeCountersReset()
{
	eeFrameCount = 0;
	for (unsigned i = 0; i < EeCounterCount; ++i)
		eeCounters[i] = EeCounter{0, 0, 0xFFFF, 0, 2, INTC_TIM0 + i, 0};

	hsyncTimer.phase = vsyncTimer.phase = 0;
	hsyncTimer.startCycle = vsyncTimer.startCycle = cpuRegs.cycle;

	const uint32_t region = EmuConfig.Gs.DefaultRegionMode == Region_PAL ? 1 : 0;
	if (region != gsDisplayMode)
	{
		gsDisplayMode = region;
		UpdateVSyncRate();
	}

	for (EeCounter& c : eeCounters)
	{
		c.count = 0;
		c.startCycle = cpuRegs.cycle;
	}
	// With all modes at 0 no counter is running, so this schedule comes from the vertical-blank
	// timer alone.
	eeCountersSchedule();
}

void eeCountersFreeze(SaveStateBase& state)
{
	// The order of these calls is the layout of the savestate and must stay the same for saving
	// and loading.
	state.FreezeMem(eeCounters, sizeof(eeCounters));
	state.Freeze(hsyncTimer);
	state.Freeze(vsyncTimer);
	state.Freeze(eeCounterEventDelta);
	state.Freeze(eeCounterEventBase);
	if (!state.IsLoading())
		return;

	for (unsigned i = 0; i < EeCounterCount; ++i)
	{
		// A stored rate is not trusted: it follows from the mode.
		eeCounters[i].rate = eeCounterRate(eeCounters[i].mode);
		// The gate mask is not in the stream, so it is rebuilt from the loaded modes.
		eeCounterSetupGate(i);
	}
	iopEventPending = true;
}
