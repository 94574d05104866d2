// The EE counters and the hsync/vsync timing, which also give the IOP's
// counters their blanking signals. The frame limiter, the core thread's vsync
// hook and the GS thread's vsync packet are not written yet.

#include "hw/Counters.h"

#include "settings/Config.h"
#include "gs/Gs.h"
#include "hw/Hw.h"
#include "ee/R5900.h"
#include "ee/R5900EventTest.h"
#include "hw/TraceLogWrite.h"
#include "iop/IopCounters.h"
#include "vu/VUmicro.h"

EeCounter eeCounters[EeCounterCount];
// Until the first reset nothing is due.
constexpr uint32_t NeverDue = 0x7FFFFFFF;
uint32_t eeCountersNextStart = 0;
uint32_t eeCountersNextDelay = NeverDue;
uint32_t eeHsyncStart = 0;
uint32_t eeHsyncDelay = NeverDue;
uint32_t eeVsyncFrameCount = 0;

namespace
{
	constexpr double EeClockHz = 294912000.0;
	constexpr double NtscHsyncHz = 15734.25;
	constexpr double PalHsyncHz = 15625.0;
	constexpr uint32_t NtscBlankLines = 22;
	constexpr uint32_t PalBlankLines = 25;

	struct SyncTiming
	{
		uint32_t hRender, hBlank; // EE cycles of the two halves of a scanline
		uint32_t vRender, vBlank; // EE cycles of the two parts of a field
	};

	SyncTiming syncTiming;
	bool inHblank = false;
	bool inVblank = false;
	uint32_t vsyncStart = 0;
	uint32_t vsyncDelay = NeverDue;

	// EE cycles per count for clock selections 0-2 (bus clock, /16, /256); 0 = hblank.
	uint32_t eeCounterRate(uint32_t mode)
	{
		static const uint32_t rates[4] = {2, 32, 512, 0};
		return rates[mode & RcntMode_ClockMask];
	}

	bool eeCounterDue(uint32_t start, uint32_t delay)
	{
		return (int32_t)(cpuRegs.cycle - start) >= (int32_t)delay;
	}

	void eeCounterCatchUp(EeCounter& c)
	{
		if (c.rate == 0)
			return;
		if (!(c.mode & RcntMode_Count))
		{
			c.startCycle = cpuRegs.cycle;
			return;
		}
		const uint32_t ticks = (cpuRegs.cycle - c.startCycle) / c.rate;
		c.count += ticks;
		c.startCycle += ticks * c.rate;
	}

	// Target and overflow: flags, interrupts and the count's wrap.
	void eeCounterTest(unsigned index)
	{
		EeCounter& c = eeCounters[index];
		if (c.count >= c.target && c.target != 0)
		{
			if ((c.mode & RcntMode_TargetIrq) && !(c.mode & RcntMode_TargetFlag))
			{
				c.mode |= RcntMode_TargetFlag;
				intcRaiseInterrupt(INTC_TIM0 + index);
			}
			if (c.mode & RcntMode_ZeroReturn)
				c.count -= c.target;
		}
		if (c.count > 0xFFFF)
		{
			if ((c.mode & RcntMode_OverflowIrq) && !(c.mode & RcntMode_OverflowFlag))
			{
				c.mode |= RcntMode_OverflowFlag;
				intcRaiseInterrupt(INTC_TIM0 + index);
			}
			c.count &= 0xFFFF;
		}
	}

	// Cycles until the counter's next target or overflow, or 0 when it has none.
	uint32_t eeCounterCyclesToEvent(const EeCounter& c)
	{
		if (c.rate == 0 || !(c.mode & RcntMode_Count))
			return 0;
		const uint32_t goal = (c.target > c.count) ? c.target : 0x10000;
		const uint32_t elapsed = cpuRegs.cycle - c.startCycle;
		const uint64_t cycles = (uint64_t)(goal - c.count) * c.rate;
		return cycles > elapsed ? (uint32_t)(cycles - elapsed) : 1;
	}

	void eeCountersScheduleNext()
	{
		uint32_t delay = vsyncDelay - (cpuRegs.cycle - vsyncStart);
		if ((int32_t)delay < 0)
			delay = 0;
		for (const EeCounter& c : eeCounters)
		{
			const uint32_t d = eeCounterCyclesToEvent(c);
			if (d != 0 && d < delay)
				delay = d;
		}
		eeCountersNextStart = cpuRegs.cycle;
		eeCountersNextDelay = delay;
		if ((int32_t)(eeNextEventCycle - cpuRegs.cycle) > (int32_t)delay)
			eeNextEventCycle = cpuRegs.cycle + delay;
	}

	bool eeCountersTracing()
	{
		return EmuConfig.Trace.Enabled && (EmuConfig.Trace.EE & 1);
	}

	void eeVsyncStart()
	{
		if (eeCountersTracing())
			traceLogWrite(TraceLogs.EE.Counters, "    ================  EE COUNTER VSYNC START (frame: %d)  ================", eeVsyncFrameCount);
		eeCpu->ExitIfRequested();
		vu0Provider->OnVsyncStart();
		vu1Provider->OnVsyncStart();
		gsReg64(GsReg_CSR) |= GsCsr_VSINT;
		if (!(gsReg64(GsReg_IMR) & 0x800))
			intcRaiseInterrupt(INTC_GS);
		intcRaiseInterrupt(INTC_VBLANK_S);
		iopCountersOnVsyncStart();
	}

	void eeVsyncEnd()
	{
		if (eeCountersTracing())
			traceLogWrite(TraceLogs.EE.Counters, "    ================  EE COUNTER VSYNC END (frame: %d)  ================", eeVsyncFrameCount);
		++eeVsyncFrameCount;
		intcRaiseInterrupt(INTC_VBLANK_E);
		iopCountersOnVsyncEnd();
		gsReg64(GsReg_CSR) ^= GsCsr_FIELD;
	}
} // namespace

uint32_t eeCounterRead(unsigned index)
{
	EeCounter& c = eeCounters[index & 3];
	eeCounterCatchUp(c);
	return c.count & 0xFFFF;
}

void eeCountersLatchHold()
{
	eeCounters[0].hold = eeCounterRead(0);
	eeCounters[1].hold = eeCounterRead(1);
}

uint32_t eeCounterRegisterRead(uint32_t addr)
{
	const unsigned index = (addr >> 11) & 3;
	const EeCounter& c = eeCounters[index];
	switch (addr & 0x30)
	{
	case 0x00: return eeCounterRead(index);
	case 0x10: return c.mode;
	case 0x20: return c.target;
	default: return index < 2 ? c.hold : 0;
	}
}

void eeCounterRegisterWrite(uint32_t addr, uint32_t value)
{
	const unsigned index = (addr >> 11) & 3;
	EeCounter& c = eeCounters[index];
	eeCounterCatchUp(c);
	switch (addr & 0x30)
	{
	case 0x00:
		c.count = value & 0xFFFF;
		c.startCycle = cpuRegs.cycle;
		break;
	case 0x10: // flags clear when written as 1
	{
		const uint32_t flags = (c.mode & (RcntMode_TargetFlag | RcntMode_OverflowFlag)) & ~value;
		c.mode = (value & 0x3FF) | flags;
		c.rate = eeCounterRate(c.mode);
		c.startCycle = cpuRegs.cycle;
		break;
	}
	case 0x20:
		c.target = value & 0xFFFF;
		break;
	default:
		if (index < 2)
			c.hold = value & 0xFFFF;
		break;
	}
	eeCountersScheduleNext();
}

void eeCountersUpdate()
{
	if (eeCounterDue(vsyncStart, vsyncDelay))
	{
		vsyncStart += vsyncDelay;
		inVblank = !inVblank;
		vsyncDelay = inVblank ? syncTiming.vBlank : syncTiming.vRender;
		if (inVblank)
			eeVsyncStart();
		else
			eeVsyncEnd();
	}
	for (unsigned i = 0; i < EeCounterCount; ++i)
	{
		eeCounterCatchUp(eeCounters[i]);
		eeCounterTest(i);
	}
	eeCountersScheduleNext();
}

void eeHsyncUpdate()
{
	eeHsyncStart += eeHsyncDelay;
	inHblank = !inHblank;
	eeHsyncDelay = inHblank ? syncTiming.hBlank : syncTiming.hRender;
	if (inHblank)
	{
		gsReg64(GsReg_CSR) |= GsCsr_HSINT;
		if (!(gsReg64(GsReg_IMR) & 0x400))
			intcRaiseInterrupt(INTC_GS);
		iopCountersOnHblank(0);
		return;
	}
	iopCounterGateEnd(0);
	for (unsigned i = 0; i < EeCounterCount; ++i)
	{
		EeCounter& c = eeCounters[i];
		if (c.rate == 0 && (c.mode & RcntMode_Count))
		{
			++c.count;
			eeCounterTest(i);
		}
	}
}

void UpdateVSyncRate()
{
	const bool pal = gsVideoMode == 1;
	const double fieldsPerSecond = (pal ? EmuConfig.Gs.FrameratePAL : EmuConfig.Gs.FramerateNTSC).ToDouble();
	const double fieldCycles = EeClockHz / (fieldsPerSecond > 1.0 ? fieldsPerSecond : (pal ? 50.0 : 59.94));
	const uint32_t line = (uint32_t)(EeClockHz / (pal ? PalHsyncHz : NtscHsyncHz));

	syncTiming.hRender = line / 2;
	syncTiming.hBlank = line - syncTiming.hRender;
	syncTiming.vBlank = line * (pal ? PalBlankLines : NtscBlankLines);
	syncTiming.vRender = (uint32_t)fieldCycles - syncTiming.vBlank;
	eeHsyncDelay = inHblank ? syncTiming.hBlank : syncTiming.hRender;
	vsyncDelay = inVblank ? syncTiming.vBlank : syncTiming.vRender;
	eeCountersScheduleNext();
}

void eeCountersReset()
{
	for (EeCounter& c : eeCounters)
		c = EeCounter{0, 0, 0, 0, eeCounterRate(0), cpuRegs.cycle};
	eeVsyncFrameCount = 0;
	inHblank = inVblank = false;
	eeHsyncStart = vsyncStart = cpuRegs.cycle;
	UpdateVSyncRate();
}
