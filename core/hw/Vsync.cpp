// Scan-line and field timing, the work at their edges, the counters' gates
// and the vsync rate.

#include "hw/Vsync.h"

#include "scheduler/EeEventScheduler.h"
#include "hw/Counters.h"
#include "hw/FrameLimiter.h"
#include "hw/Intc.h"
#include "hw/TraceLogWrite.h"
#include "hw/Sif.h"
#include "hw/Spr.h"
#include "ipu/IpuDma.h"
#include "settings/Config.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "iop/IopCounters.h"
#include "ee/R5900.h"
#include "system/SysCoreThread.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"

#include <algorithm>

VsyncTiming vsyncTiming;
SyncTimer hsyncTimer;
SyncTimer vsyncTimer;
uint32_t eeFrameCount = 0;

namespace
{
	bool eeCountersTracing()
	{
		return EmuConfig.Trace.Enabled && (EmuConfig.Trace.EE & 1);
	}

	// The GS interrupt bit of CSR, raised on INTC line 0 unless IMR masks it.
	void gsRaiseCsrInterrupt(uint64_t csrBit, uint64_t imrBit)
	{
		// A bit that is still set raises no second interrupt; it has to be cleared first. A masked
		// source sets its CSR bit all the same.
		if (gsReg64(GsReg_CSR) & csrBit)
			return;
		gsReg64(GsReg_CSR) |= csrBit;
		if (!(gsReg64(GsReg_IMR) & imrBit))
			intcRaiseInterrupt(INTC_GS);
	}

	unsigned eeCounterGateSource(const EeCounter& c) { return (c.mode & RcntMode_GateVblank) ? 1 : 0; }
	unsigned eeCounterGateMode(const EeCounter& c) { return (c.mode >> RcntMode_GateModeShift) & 3; }

	bool eeCounterGatedBy(unsigned i, unsigned source)
	{
		return (eeCounterGateMask & (1u << i)) && eeCounterGateSource(eeCounters[i]) == source;
	}

	// The counter restarts from 0, counting, its target armed again.
	void eeCounterRestart(EeCounter& c, uint32_t cycle)
	{
		c.count = 0;
		c.target &= 0xFFFF;
		c.mode |= RcntMode_Count;
		c.startCycle = cycle;
	}
} // namespace

// Gate mode 0 holds the count from here until eeCountersGateEnd, modes 2 and 3 restart the counter
// here, and mode 1 waits for the end.
void eeCountersGateBegin(unsigned source, uint32_t cycle)
{
	for (unsigned i = 0; i < EeCounterCount; ++i)
	{
		if (!eeCounterGatedBy(i, source))
			continue;
		EeCounter& c = eeCounters[i];
		switch (eeCounterGateMode(c))
		{
			case 0:
				// The running value is taken before the counter is stopped and its start cycle
				// moved.
				c.count = eeCounterReadCount(i);
				c.mode &= ~RcntMode_Count;
				c.startCycle = cycle;
				break;
			case 1:
				break;
			default:
				eeCounterRestart(c, cycle);
				break;
		}
	}
}

// Mode 0 counts on from the held value, modes 1 and 3 restart, and mode 2 was already restarted at
// the begin.
void eeCountersGateEnd(unsigned source, uint32_t cycle)
{
	for (unsigned i = 0; i < EeCounterCount; ++i)
	{
		EeCounter& c = eeCounters[i];
		// Counters clocked by scan lines take their step here whether gated or not, and before the
		// gate is applied, so that a restart still leaves 0.
		if (source == 0 && (c.mode & RcntMode_Count) && (c.mode & RcntMode_ClockMask) == RcntMode_ClockHblank)
			eeCounterCountLine(i);
		if (!eeCounterGatedBy(i, source))
			continue;
		switch (eeCounterGateMode(c))
		{
			case 0:
				c.mode |= RcntMode_Count;
				c.startCycle = cycle;
				break;
			case 2:
				break;
			default:
				eeCounterRestart(c, cycle);
				break;
		}
	}
}

void eeOnVblankStart(uint32_t start)
{
	// An exit thrown here leaves vsyncTimer where it was, since eeCountersUpdate moves it after
	// this function returns; the edge is then still due.
	GetCoreThread().VsyncInThread();
	eeRequestExitTest();

	if (eeCountersTracing())
		traceLogWrite(TraceLogs.EE.Counters, "    ================  EE COUNTER VSYNC START (frame: %d)  ================",
			eeFrameCount);
	vu0Provider->OnVsyncStart();
	vu1Provider->OnVsyncStart();
	gsRaiseCsrInterrupt(GsCsr_VSINT, 0x800);
	intcRaiseInterrupt(INTC_VBLANK_S);
	iopCountersOnVsyncStart();
	GetMtgs().PostVsyncStart();
	eeCountersGateEnd(1, start);
}

void eeOnVblankEnd(uint32_t start)
{
	if (eeCountersTracing())
		traceLogWrite(TraceLogs.EE.Counters, "    ================  EE COUNTER VSYNC END (frame: %d)  ================",
			eeFrameCount);
	++eeFrameCount;
	intcRaiseInterrupt(INTC_VBLANK_E);
	iopCountersOnVsyncEnd();
	eeCountersGateBegin(1, start);
	if (EmuConfig.Gs.FrameLimitEnable)
		limitFrameRate();
	gsReg64(GsReg_CSR) ^= GsCsr_FIELD;
}

void eeCountersUpdate()
{
	// The signed difference stays right when the cycle counter wraps: cycle 0x10 with start
	// 0xFFFFFFF0 gives 32.
	if (int32_t(cpuRegs.cycle - vsyncTimer.startCycle) >= int32_t(vsyncTimer.length))
	{
		if (vsyncTimer.phase == VsyncPhase_Blank)
		{
			eeOnVblankEnd(vsyncTimer.startCycle);
			// The start moves by the nominal length and not to the current cycle, so a late test
			// does not shift later edges.
			vsyncTimer.startCycle += vsyncTiming.fieldBlankCycles;
			vsyncTimer.length = vsyncTiming.fieldActiveCycles;
			vsyncTimer.phase = 0;
		}
		else
		{
			eeOnVblankStart(vsyncTimer.startCycle);
			vsyncTimer.startCycle += vsyncTiming.fieldActiveCycles;
			// Makes up, once a field, for the cycles that the whole-number line lengths lose
			// against the field.
			hsyncTimer.startCycle += vsyncTiming.lineAdjustCycles;
			vsyncTimer.phase = VsyncPhase_Blank;
			vsyncTimer.length = vsyncTiming.fieldBlankCycles;
		}
	}
	// Advanced after the edge work, so the counters are tested with their new gate state, and the
	// schedule is then made from the result.
	for (unsigned i = 0; i < EeCounterCount; ++i)
		eeCounterAdvance(i);
	eeCountersSchedule();
}

void eeHsyncUpdate()
{
	if (int32_t(cpuRegs.cycle - hsyncTimer.startCycle) < int32_t(hsyncTimer.length))
		return;
	// Bit 0 clear means the active part of the line has just run out.
	if (!(hsyncTimer.phase & 1))
	{
		gsRaiseCsrInterrupt(GsCsr_HSINT, 0x400);
		eeCountersGateBegin(0, hsyncTimer.startCycle);
		if (iopCounter0HblankGated())
			iopCounterGateEnd(0);
		hsyncTimer.startCycle += vsyncTiming.lineActiveCycles;
		hsyncTimer.length = vsyncTiming.lineBlankCycles;
		hsyncTimer.phase = 1;
	}
	else
	{
		eeCountersGateEnd(0, hsyncTimer.startCycle);
		iopCountersOnHblank(0);
		hsyncTimer.startCycle += vsyncTiming.lineBlankCycles;
		hsyncTimer.length = vsyncTiming.lineActiveCycles;
		hsyncTimer.phase = 0;
	}
}

// Splits a frame into two fields and each field into two halves, active and blank. At 2500 (25
// frames) a frame is 11,796,480 cycles and each half field 2,949,120.
void computeVsyncTiming(uint32_t framerate, uint32_t lines)
{
	// In 1/10000 EE cycle; the EE clock is 294,912,000 Hz.
	const uint64_t frame = 294912000000000ull / (framerate ? framerate : 1);
	const uint64_t half = frame / 2;
	const uint64_t blank = half / 2;
	const uint64_t active = half - blank;
	const uint64_t line = frame / (lines ? lines : 1);
	uint64_t lineBlank = line / 2;
	uint64_t lineActive = line - lineBlank;
	// Mode 2 runs its lines at half the length; fields keep theirs.
	if (gsDisplayMode == 2)
	{
		lineBlank /= 2;
		lineActive /= 2;
	}

	VsyncTiming& t = vsyncTiming;
	t.framerate = framerate;
	t.fieldActiveCycles = uint32_t(active / 10000);
	t.fieldBlankCycles = uint32_t(blank / 10000);
	t.lineActiveCycles = uint32_t(lineActive / 10000);
	t.lineBlankCycles = uint32_t(lineBlank / 10000);
	t.linesPerFrame = lines;

	// At most one of the two parts is rounded up, so a field gains no more than one cycle; the
	// line lengths below follow the same rule.
	if (active % 10000 >= 5000)
		t.fieldActiveCycles += 1;
	else if (blank % 10000 >= 5000)
		t.fieldBlankCycles += 1;
	if (lineActive % 10000 >= 5000)
		t.lineActiveCycles += 1;
	else if (lineBlank % 10000 >= 5000)
		t.lineBlankCycles += 1;

	// At 2500 and 625 lines a line is 9437 + 9437 cycles. 18874 * 625 / 2 is 5,898,125 against a
	// field of 5,898,240, so 115 cycles are added per field.
	t.lineAdjustCycles = gsDisplayMode == 2 ? 0
											: (t.fieldActiveCycles + t.fieldBlankCycles) - (((t.lineActiveCycles + t.lineBlankCycles) * lines) >> 1);
}

// Works in hundredths of a frame per second, half the field rate: an NTSC setting of 5994 gives
// 5994 * 100 / 200 = 2997.
void UpdateVSyncRate()
{
	const GsSettings& gs = EmuConfig.Gs;
	int64_t rate;
	uint32_t lines;
	bool userRate;
	switch (gsDisplayMode)
	{
		case 1:
			rate = int64_t(gs.FrameratePAL.Raw) * 100 / 200;
			userRate = gs.FrameratePAL.Raw != 5000;
			lines = gsInterlaceFlag ? 625 : 628;
			break;
		case 0:
			rate = int64_t(gs.FramerateNTSC.Raw) * 100 / 200;
			userRate = gs.FramerateNTSC.Raw != 5994;
			lines = gsInterlaceFlag ? 525 : 526;
			break;
		default:
			rate = 3000;
			lines = 525;
			userRate = gs.FramerateNTSC.Raw != 5994;
			break;
	}
	// A rate set to nothing usable (the settings loader already refuses
	// one) falls back to the mode's default.
	if (rate <= 0)
	{
		// Warns once per program run, as this may be called again with the same setting.
		static bool warned = false;
		if (!warned)
			Console.Warning("(UpdateVSyncRate) Frame rate setting %d is not usable; the default is used.", int(rate));
		warned = true;
		rate = gsDisplayMode == 1 ? 2500 : gsDisplayMode == 0 ? 2997
															  : 3000;
		userRate = false;
	}

	if (uint32_t(rate) != vsyncTiming.framerate)
	{
		computeVsyncTiming(uint32_t(rate), lines);
		Console.WriteLn(ConsoleColor::Green, "(UpdateVSyncRate) Mode Changed to %s.",
			gsDisplayMode == 1 ? "PAL" : gsDisplayMode == 0 ? "NTSC"
															: "Progressive Scan");
		if (userRate)
			Console.Indent().WriteLn(ConsoleColor::BoldGreen, "... with user configured refresh rate: %.02f Hz",
				rate / 100.0);
		hsyncTimer.length = vsyncTiming.lineActiveCycles;
		vsyncTimer.length = vsyncTiming.fieldActiveCycles;
		eeCountersSchedule();
	}

	const int64_t scalar = gs.LimitScalar.Raw > 0 ? gs.LimitScalar.Raw : 100;
	// At least 1, because the next line divides by it.
	const int64_t limited = std::max<int64_t>(scalar * rate / 100, 1);
	// Host clock ticks per field: at scalar 100 and rate 2997 this is frequency * 500 / 29970, or
	// frequency / 59.94. A scalar of 200 halves it.
	const uint64_t ticks = (uint64_t(frameLimiterClock->frequency()) * 500) / (uint64_t(limited) * 10);
	if (int64_t(ticks) != limiterTicksPerField)
	{
		limiterTicksPerField = int64_t(ticks);
		Console.WriteLn(ConsoleColor::Green, "(UpdateVSyncRate) FPS Limit Changed : %.02f fps", (limited / 100.0) * 2);
	}
	resetFrameLimiter();
}
