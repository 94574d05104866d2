// The IOP root counters.

#include "iop/IopCounters.h"

#include "cdvd/CdvdIopEvents.h"
#include "iop/IopHw.h"
#include "iop/R3000A.h"
#include "pluginhost/PluginExceptions.h"
#include "pluginhost/PluginTables.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"

#include <cstring>

// Keeps six root counters and, in two further slots, the timing of the SPU2 and USB callbacks,
// driven lazily by the IOP cycle count. A running counter stores a count and the cycle it was
// valid at, and reads add the ticks elapsed since. The update folds that time into the records,
// tests targets and overflows, then looks for the nearest next event. Register writes and gate
// edges change a record and reschedule it at once. Counters clocked by hblank stand outside the
// cycle arithmetic and step one tick per hblank call.
IopCounter iopCounters[IopCounterCount];
uint32_t iopCounterNextBase = 0;
int32_t iopCounterNextDelta = 0;

namespace
{
	constexpr unsigned SlotSpu2 = 6;
	constexpr unsigned SlotUsb = 7;

	uint32_t hblankGates = 0; // bit 0: counter 0
	uint32_t vblankGates = 0; // bits 1 and 3: counters 1 and 3

	bool isWide(unsigned n) { return n >= 3; }
	uint64_t capOf(unsigned n) { return isWide(n) ? 0x100000000ull : 0x10000ull; }
	uint64_t widthMask(unsigned n) { return isWide(n) ? 0xFFFFFFFFull : 0xFFFFull; }

	bool isStopped(const IopCounter& c) { return (c.mode & IopCntMode_Stopped) != 0; }
	// This rate is a marker, not a divisor, so such a counter must be kept out of every division
	// by rate.
	bool isHblankClocked(const IopCounter& c) { return c.rate == IopCounterHblankRate; }
	// A record with rate 0 was never set up and does not count.
	bool advancesWithCycles(const IopCounter& c) { return c.rate != 0 && !isStopped(c) && !isHblankClocked(c); }

	void raiseLine(const IopCounter& c) { iopHwReg32(IopHw_IStat) |= c.interrupt; }

	// Must run before testOverflow: with target 0xFFF0 and count 0x10005, wrapping first would
	// leave 5 and the target would be missed.
	void testTarget(unsigned n)
	{
		IopCounter& c = iopCounters[n];
		if (c.count < c.target)
			return;
		if (c.mode & IopCntMode_IrqOnTarget)
		{
			if (c.mode & IopCntMode_IrqToggle)
				c.mode &= ~IopCntMode_IrqRequest;
			c.mode |= IopCntMode_TargetReached;
			raiseLine(c);
		}
		if (!(c.mode & IopCntMode_ResetOnTarget))
		{
			// The passed mark keeps the target from firing again until the count wraps, where
			// testOverflow masks the mark off.
			c.target |= IopCounterTargetPassed;
			return;
		}
		// Subtracting instead of zeroing keeps the ticks beyond the target: count 105 with target
		// 100 goes on from 5. One test takes off one target only; if the rest is still above it,
		// iopCounterSchedule asks for another update 4 cycles on.
		c.count -= c.target;
		if (!(c.mode & IopCntMode_IrqRepeat))
		{
			Console.WriteLn(L"Counter %x repeat intr not set on zero ret, ignoring target", n);
			c.target |= IopCounterTargetPassed;
		}
	}

	void testOverflow(unsigned n)
	{
		IopCounter& c = iopCounters[n];
		if (c.count <= capOf(n) - 1)
			return;
		if (c.mode & IopCntMode_IrqOnOverflow)
		{
			raiseLine(c);
			c.mode |= IopCntMode_OverflowReached;
			if (c.mode & IopCntMode_IrqToggle)
				c.mode &= ~IopCntMode_IrqRequest;
		}
		// Both masks apply whether or not the overflow interrupt is enabled. A 16-bit count of
		// 0x10005 becomes 5, and the target loses its passed mark, so it counts again in the new
		// round.
		c.count &= widthMask(n);
		c.target &= widthMask(n);
	}

	// Lowers the next counter event to `c` cycles after the base when nearer.
	void lowerNextDelta(int64_t c)
	{
		// Compared unsigned, so a negative distance becomes a huge value and leaves the delta
		// alone.
		if (uint64_t(c) >= uint64_t(int64_t(iopCounterNextDelta)))
			return;
		iopCounterNextDelta = int32_t(uint32_t(c));
		// The distance is taken as a 32-bit difference from the base, which stays right when the
		// cycle counter wraps. The CPU's event is only ever moved nearer here.
		if (c < int64_t(uint32_t(iopNextEventCycle - iopCounterNextBase)))
			iopNextEventCycle = iopCounterNextBase + uint32_t(c);
	}

	void restart(unsigned n)
	{
		IopCounter& c = iopCounters[n];
		c.count = 0;
		c.startCycle = iopRegs.cycle;
		c.mode &= ~IopCntMode_Stopped;
	}

	void holdValue(unsigned n)
	{
		IopCounter& c = iopCounters[n];
		// The value has to be taken before the Stopped bit is set, because a stopped counter
		// reports its stored count without the elapsed ticks.
		c.count = iopCounterValue(n);
		c.startCycle = iopRegs.cycle;
		c.mode |= IopCntMode_Stopped;
	}

	// Counts one hblank if the mode selects the alternate source and the counter is either ungated
	// or gated and not stopped. Target and overflow are tested right here, since iopCountersUpdate
	// skips hblank-clocked counters.
	void hblankTick(unsigned n)
	{
		IopCounter& c = iopCounters[n];
		const bool gatedRunning = (c.mode & (IopCntMode_Gate | IopCntMode_AltSource | IopCntMode_Stopped)) ==
			(IopCntMode_Gate | IopCntMode_AltSource);
		const bool ungated = (c.mode & (IopCntMode_AltSource | IopCntMode_Gate)) == IopCntMode_AltSource;
		if (!gatedRunning && !ungated)
			return;
		++c.count;
		testTarget(n);
		testOverflow(n);
	}

	// Valid only for addresses iopCounterRegisterAt accepts; others would give an index outside
	// the six. Registers are 16 bytes apart per counter: 0x1124 is counter 2 offset 4, 0x1494 is
	// counter 4 offset 4.
	unsigned counterOfAddress(uint32_t addr, uint32_t& offset)
	{
		const uint32_t a = addr & 0xFFFF;
		if (a >= 0x1100 && a < 0x1130)
		{
			offset = (a - 0x1100) & 0xF;
			return (a - 0x1100) >> 4;
		}
		offset = (a - 0x1480) & 0xF;
		return 3 + ((a - 0x1480) >> 4);
	}
} // namespace

void iopCountersInit()
{
	std::memset(iopCounters, 0, sizeof(iopCounters));
	static const uint32_t lines[6] = {0x10, 0x20, 0x40, 0x4000, 0x8000, 0x10000};
	for (unsigned n = 0; n < 6; ++n)
	{
		iopCounters[n].mode = IopCntMode_IrqRequest;
		iopCounters[n].rate = 1;
		// Starts as passed, so no target event is scheduled before a target is written or the
		// count wraps.
		iopCounters[n].target = IopCounterTargetPassed;
		iopCounters[n].interrupt = lines[n];
	}
	// The callback pointers are tested at this moment: a slot whose callback is null keeps rate 0
	// from the memset.
	if (SPU2async)
	{
		iopCounters[SlotSpu2].rate = 0x2400;
		iopCounters[SlotSpu2].period = 0x2400;
		iopCounters[SlotSpu2].mode = 8;
	}
	if (USBasync)
	{
		iopCounters[SlotUsb].rate = 0x9000;
		iopCounters[SlotUsb].period = 0x9000;
		iopCounters[SlotUsb].mode = 8;
	}
	for (IopCounter& c : iopCounters)
		c.startCycle = iopRegs.cycle;
	hblankGates = vblankGates = 0;
	iopCounterNextDelta = 1;
	iopCounterNextBase = iopRegs.cycle;
}

bool iopCounter0HblankGated()
{
	return (hblankGates & 1) != 0;
}

// Changes nothing in the record. With count 10, start cycle 1000, rate 8 and cycle 1035 the result
// is 10 + 35 / 8 = 14. It can exceed the counter's width until the next update wraps it.
uint64_t iopCounterValue(unsigned n)
{
	const IopCounter& c = iopCounters[n];
	if (!advancesWithCycles(c))
		return c.count;
	return c.count + (iopRegs.cycle - c.startCycle) / c.rate;
}

void iopCounterSchedule(unsigned n)
{
	const IopCounter& c = iopCounters[n];
	if (!advancesWithCycles(c))
		return;
	const uint64_t cap = capOf(n);
	// The count is already beyond a limit, so the next update is wanted almost at once to handle
	// it.
	if (c.count > cap || c.count > c.target)
	{
		iopCounterNextDelta = 4;
		return;
	}
	const int64_t sinceStart = int64_t(uint32_t(iopRegs.cycle - c.startCycle));
	const int64_t sinceBase = int64_t(uint32_t(iopRegs.cycle - iopCounterNextBase));
	// The ticks left are counted from startCycle, while the delta counts from the base, hence both
	// corrections. With 16 ticks left at rate 8, start 1000, base 990 and cycle 1020: 128 - 20 +
	// 30 = 138, which is cycle 1128, the same as 1000 + 128.
	lowerNextDelta(int64_t((cap - c.count) * c.rate) - sinceStart + sinceBase);
	if (c.target & IopCounterTargetPassed)
		return;
	lowerNextDelta(int64_t((c.target - c.count) * c.rate) - sinceStart + sinceBase);
}

void iopCountersUpdate()
{
	const uint32_t cycle = iopRegs.cycle;
	// Starts at the maximum because the steps below only look for something nearer. The CPU event
	// is likewise capped at 32 cycles ahead and can only be lowered.
	iopCounterNextDelta = 0x7FFFFFFF;
	iopNextEventCycle = cycle + 32;
	iopCounterNextBase = cycle;

	for (unsigned n = 0; n < 6; ++n)
	{
		IopCounter& c = iopCounters[n];
		if (!advancesWithCycles(c))
			continue;
		const int32_t elapsed = int32_t(cycle - c.startCycle);
		if (elapsed <= 0)
			continue;
		const uint32_t ticks = uint32_t(elapsed) / c.rate;
		c.count += ticks;
		// Cycles that did not fill a tick are carried over by moving the start back: 35 cycles at
		// rate 8 give 4 ticks and a start 3 cycles ago.
		c.startCycle = c.rate == 1 ? cycle : cycle - (uint32_t(elapsed) - ticks * c.rate);
	}

	for (unsigned n = 0; n < 6; ++n)
	{
		if (!advancesWithCycles(iopCounters[n]))
			continue;
		testTarget(n);
		testOverflow(n);
	}

	if (SPU2async)
	{
		IopCounter& c = iopCounters[SlotSpu2];
		const int32_t elapsed = int32_t(cycle - c.startCycle);
		if (elapsed < c.period)
		{
			iopCounterNextDelta = c.period - elapsed;
		}
		else
		{
			// The callback gets the cycles really elapsed, including any overrun, and the next
			// period is counted from now.
			SPU2async(uint32_t(elapsed));
			iopCounterNextDelta = c.period;
			c.startCycle = cycle;
			c.period = int32_t(c.rate);
		}
	}

	if (USBasync)
	{
		IopCounter& c = iopCounters[SlotUsb];
		const int32_t elapsed = int32_t(cycle - c.startCycle);
		int32_t next;
		if (elapsed < c.period)
		{
			next = c.period - elapsed;
		}
		else
		{
			USBasync(uint32_t(elapsed));
			next = c.period;
			c.startCycle = cycle;
			c.period = int32_t(c.rate);
		}
		if (next < iopCounterNextDelta)
			iopCounterNextDelta = next;
	}

	// Has to come last: the SPU2 step assigns the delta outright and would overwrite a nearer
	// counter event found earlier.
	for (unsigned n = 0; n < 6; ++n)
		iopCounterSchedule(n);
}

uint16_t iopCounterRead16(unsigned n)
{
	// The cast also wraps a count that has overflowed but not been updated yet: 0x10003 reads as
	// 3.
	return uint16_t(iopCounterValue(n));
}

uint32_t iopCounterRead32(unsigned n)
{
	return uint32_t(iopCounterValue(n));
}

namespace
{
	void writeCount(unsigned n, uint32_t value, bool narrow)
	{
		IopCounter& c = iopCounters[n];
		// Moves the start to the latest tick boundary, so the prescaler phase survives the write:
		// start 1000, cycle 1035 and rate 8 give 1032.
		if (!isHblankClocked(c) && c.rate != 0)
			c.startCycle = iopRegs.cycle - ((iopRegs.cycle - c.startCycle) % c.rate);
		c.count = narrow ? (value & 0xFFFF) : value;
		c.target &= narrow ? 0xFFFFull : 0xFFFFFFFFull;
		iopCounterSchedule(n);
	}

	void writeTarget(unsigned n, uint32_t value)
	{
		IopCounter& c = iopCounters[n];
		c.target = value;
		// A target at or below the present value is held back until the count has wrapped; target
		// 300 written at count 500 does not fire at once.
		if (c.target <= iopCounterValue(n))
			c.target |= IopCounterTargetPassed;
		iopCounterSchedule(n);
	}

	void setGateBit(uint32_t& set, unsigned bit, bool on)
	{
		if (on)
			set |= 1u << bit;
		else
			set &= ~(1u << bit);
	}
} // namespace

void iopCounterWriteCount16(unsigned n, uint32_t value) { writeCount(n, value, true); }
void iopCounterWriteCount32(unsigned n, uint32_t value) { writeCount(n, value, false); }
void iopCounterWriteTarget16(unsigned n, uint32_t value) { writeTarget(n, value & 0xFFFF); }
void iopCounterWriteTarget32(unsigned n, uint32_t value) { writeTarget(n, value); }

uint32_t iopCounterReadMode(unsigned n)
{
	IopCounter& c = iopCounters[n];
	const uint32_t mode = c.mode;
	// Reading has side effects: the caller gets the old mode, while the two reached flags are
	// cleared and the interrupt request bit is set again.
	c.mode = (c.mode & ~(IopCntMode_TargetReached | IopCntMode_OverflowReached)) | IopCntMode_IrqRequest;
	return mode;
}

uint32_t iopCounterReadTarget(unsigned n)
{
	return uint32_t(iopCounters[n].target);
}

void iopCounterWriteMode(unsigned n, uint32_t value)
{
	IopCounter& c = iopCounters[n];
	c.mode = value | IopCntMode_IrqRequest;
	// Bits 1-2 are the gate type, so these two patterns are types 0 and 3 with bit 0 set. Counters
	// 2, 4 and 5 are stopped by them.
	const bool gateStop = (value & 7) == 7 || (value & 7) == 1;

	switch (n)
	{
		case 0:
		case 1:
			c.rate = (value & IopCntMode_AltSource) ? (n == 0 ? 2 : IopCounterHblankRate) : 1;
			// A gated counter begins stopped and waits for a gate edge to restart it.
			if (value & IopCntMode_Gate)
				c.mode |= IopCntMode_Stopped;
			setGateBit(n == 0 ? hblankGates : vblankGates, n, (value & IopCntMode_Gate) != 0);
			break;
		case 2:
			c.rate = (value & IopCntMode_Prescale8) ? 8 : 1;
			if (gateStop)
				c.mode |= IopCntMode_Stopped;
			break;
		case 3:
			c.rate = (value & IopCntMode_AltSource) ? IopCounterHblankRate : 1;
			if (value & IopCntMode_Gate)
				c.mode |= IopCntMode_Stopped;
			setGateBit(vblankGates, 3, (value & IopCntMode_Gate) != 0);
			break;
		default:
		{
			static const uint32_t prescale[4] = {1, 8, 16, 256};
			// Bits 13-14 pick the divider: 0x4000 gives index 2, so 16 cycles per tick.
			c.rate = prescale[(value >> 13) & 3];
			if (gateStop)
			{
				Console.WriteLn(L"Gate set on IOP Counter %d, disabling", n);
				c.mode |= IopCntMode_Stopped;
			}
			break;
		}
	}

	// A mode write restarts the count from 0 and strips the target's passed mark. This must
	// precede scheduling, which works from these fields.
	c.count = 0;
	c.startCycle = iopRegs.cycle;
	c.target &= isWide(n) ? 0xFFFFFFFFull : 0xFFFFull;
	iopCounterSchedule(n);
}

bool iopCounterRegisterAt(uint32_t addr)
{
	const uint32_t a = addr & 0xFFFF;
	return (a >= 0x1100 && a < 0x1130) || (a >= 0x1480 && a < 0x14B0);
}

uint32_t iopCounterRegisterRead(uint32_t addr, unsigned bytes)
{
	uint32_t offset;
	const unsigned n = counterOfAddress(addr, offset);
	const uint32_t narrow = bytes == 2 ? 0xFFFF : 0xFFFFFFFF;
	switch (offset)
	{
		case 0x0: return (isWide(n) ? iopCounterRead32(n) : iopCounterRead16(n)) & narrow;
		case 0x2:
			if (isWide(n))
				return (iopCounterRead32(n) >> 16) & narrow;
			break;
		case 0x4: return iopCounterReadMode(n) & narrow;
		case 0x8: return iopCounterReadTarget(n) & (isWide(n) ? narrow : 0xFFFF);
		case 0xA:
			if (isWide(n))
				return uint32_t(iopCounters[n].target >> 16) & narrow;
			break;
	}
	// Offsets not handled above, such as the upper half of a 16-bit counter, use plain register
	// memory, aligned down to the access size: 0x1106 with 4 bytes becomes 0x1104.
	const uint32_t a = addr & 0xFFFF & ~(bytes - 1);
	return bytes == 2 ? iopHwReg16(a) : iopHwReg32(a);
}

void iopCounterRegisterWrite(uint32_t addr, unsigned bytes, uint32_t value)
{
	uint32_t offset;
	const unsigned n = counterOfAddress(addr, offset);
	if (bytes == 2)
		value &= 0xFFFF;
	switch (offset)
	{
		case 0x0:
			if (isWide(n))
				iopCounterWriteCount32(n, value);
			else
				iopCounterWriteCount16(n, value);
			return;
		case 0x2:
			if (isWide(n))
			{
				iopCounterWriteCount32(n, value << 16);
				return;
			}
			break;
		case 0x4: iopCounterWriteMode(n, value); return;
		case 0x8:
			if (isWide(n))
				iopCounterWriteTarget32(n, value);
			else
				iopCounterWriteTarget16(n, value);
			return;
		case 0xA:
			if (isWide(n))
			{
				iopCounterWriteTarget32(n, value << 16);
				return;
			}
			break;
	}
	const uint32_t a = addr & 0xFFFF & ~(bytes - 1);
	if (bytes == 2)
		iopHwReg16(a) = uint16_t(value);
	else
		iopHwReg32(a) = value;
}

void iopCounterGateBegin(unsigned n)
{
	IopCounter& c = iopCounters[n];
	if (!(c.mode & IopCntMode_Gate))
		return;
	// Type 0 freezes the count for the length of the gate; type 2 counts from 0 during it. Types 1
	// and 3 act only at the gate's end.
	switch ((c.mode >> 1) & 3)
	{
		case 0:
			holdValue(n);
			iopCounterSchedule(n);
			break;
		case 2:
			restart(n);
			iopCounterSchedule(n);
			break;
		default: break;
	}
}

void iopCounterGateEnd(unsigned n)
{
	IopCounter& c = iopCounters[n];
	if (!(c.mode & IopCntMode_Gate))
		return;
	switch ((c.mode >> 1) & 3)
	{
		case 0:
		case 1:
			restart(n);
			iopCounterSchedule(n);
			break;
		case 2: holdValue(n); break;
		// Type 3 waits for one gate: the first end starts the counter, and later ones find it
		// running and leave it alone.
		case 3:
			if (isStopped(c))
			{
				restart(n);
				iopCounterSchedule(n);
			}
			break;
	}
}

void iopCountersOnHblank(unsigned n)
{
	if (n == 0)
	{
		hblankTick(1);
		hblankTick(3);
	}
	// Counter 0 needs its gate bit set; for another index iopCounterGateBegin checks the mode
	// itself.
	if (n == 0 ? (hblankGates & 1) : true)
		iopCounterGateBegin(n);
}

void iopCountersOnVsyncStart()
{
	cdvdClockTick();
	iopHwReg32(IopHw_IStat) |= 1u << IopInt_Vblank;
	if (vblankGates & (1u << 1))
		iopCounterGateBegin(1);
	if (vblankGates & (1u << 3))
		iopCounterGateBegin(3);
}

void iopCountersOnVsyncEnd()
{
	iopHwReg32(IopHw_IStat) |= 1u << IopInt_Evblank;
	if (vblankGates & (1u << 1))
		iopCounterGateEnd(1);
	if (vblankGates & (1u << 3))
		iopCounterGateEnd(3);
}

void iopCountersRecomputeGates()
{
	// The masks are copies of the gate bits in the modes and are not saved, so they must be
	// rebuilt whenever the records are replaced as a whole.
	hblankGates = vblankGates = 0;
	setGateBit(hblankGates, 0, (iopCounters[0].mode & IopCntMode_Gate) != 0);
	setGateBit(vblankGates, 1, (iopCounters[1].mode & IopCntMode_Gate) != 0);
	setGateBit(vblankGates, 3, (iopCounters[3].mode & IopCntMode_Gate) != 0);
}

void iopCountersFreeze(SaveStateBase& state)
{
	state.FreezeTag("iopCounters");
	state.Freeze(iopCounters);
	state.Freeze(iopCounterNextDelta);
	state.Freeze(iopCounterNextBase);
	if (!state.IsLoading())
		return;
	// A rate of 0 would divide by zero in every value read.
	for (const IopCounter& c : iopCounters)
	{
		// Only the six root counters are checked, as the SPU2 and USB slots may rightly hold rate
		// 0.
		if (c.rate == 0 && (&c - iopCounters) < 6)
			throw Exception::SaveStateLoadError().SetDiagnosticMessage(L"iopCounters: a counter with rate 0");
	}
	iopCountersRecomputeGates();
}
