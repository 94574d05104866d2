// Scan-line and field timing: the vsync timing per video mode, the field
// edges (including a vertical-blank start thrown out by the exit check),
// the scan-line edges, UpdateVSyncRate's logs and fall-backs, and the frame
// limiter against a fake clock.

#include "support/MemmapMachine.h"
#include "support/ConsoleCapture.h"

#include "hw/Counters.h"
#include "hw/FrameLimiter.h"
#include "hw/Vsync.h"
#include "settings/Config.h"
#include "gs/Gs.h"
#include "ee/R5900Interpreter.h"
#include "system/SysCoreThread.h"

#include "Utilities/Exceptions.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace MemmapTest;

namespace
{
	// A host clock in nanoseconds that only moves when told.
	struct FakeClock
	{
		// The members are static because FrameLimiterClock takes plain function pointers, which
		// carry no object. All the tests therefore share this state, and SetUp has to reset both
		// now and sleeps.
		static inline int64_t now = 0;
		static inline std::vector<uint32_t> sleeps;
		static int64_t Now() { return now; }
		// A billion ticks a second makes one tick a nanosecond, so the tests can write tick counts
		// directly as nanoseconds.
		static int64_t Frequency() { return 1000000000; }
		// Sleep only records the request and leaves now alone, so each limiter call decides from
		// the one time the test has set. Code that polled this clock until the time had passed
		// would never finish.
		static void Sleep(uint32_t ms) { sleeps.push_back(ms); }
	};
	const FrameLimiterClock fakeClock = {FakeClock::Now, FakeClock::Frequency, FakeClock::Sleep};

	// Puts the global timing state at a known start for each test: NTSC interlaced, EE cycle 0, no
	// pending interrupts, fake clock. Because the cycle count starts at 0, the tests can state
	// edges as absolute cycles; the first vertical blank, for instance, begins at exactly
	// fieldActiveCycles.
	class Vsync : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_savedConfig = EmuConfig;
			// Must be installed before UpdateVSyncRate runs below, since that call stamps
			// limiterFieldStart with the current clock reading.
			frameLimiterClock = &fakeClock;
			FakeClock::now = 1000000000;
			FakeClock::sleeps.clear();
			Machine::Get().Reset();
			cpuRegs.cycle = 0;
			cpuRegs.CP0.Status = 0;
			gsDisplayMode = 0;
			gsInterlaceFlag = 1;
			// Zero differs from every rate the tests expect, so the timing left by an earlier test
			// can't pass for the current one.
			vsyncTiming.framerate = 0;
			UpdateVSyncRate();
			eeCountersReset();
			eeHwReg32(INTC_STAT) = 0;
			eeHwReg32(INTC_MASK) = 0;
			m_savedCpu = eeCpu;
			GetCoreThread().MarkMachineRunning();
		}
		void TearDown() override
		{
			eeCpu = m_savedCpu;
			EmuConfig = m_savedConfig;
			frameLimiterClock = &hostFrameLimiterClock;
			GetCoreThread().vsyncListener = nullptr;
			gsDisplayMode = 0;
			gsInterlaceFlag = 0;
		}

		EmuCoreSettings m_savedConfig;
		R5900CpuTable* m_savedCpu = nullptr;
	};

	TEST_F(Vsync, TimingPerVideoMode)
	{
		struct Row
		{
			const char* what;
			uint32_t mode, framerate, lines;
			// Expected cycles for the two halves of a field, the two halves of a scan line, and
			// the remainder that whole lines leave over in a field.
			uint32_t fieldActive, fieldBlank, lineActive, lineBlank, adjust;
		};
		// The rates are in hundredths of a frame per second. For 2997 the EE clock of 294912000 Hz
		// gives 294912000 / 29.97 / 2 = 4920120 cycles per field, split into two halves of
		// 2460060. A line takes 9372 + 9371 = 18743 cycles; 525 of them halved come to 4920037,
		// and the missing 83 are the adjustment.
		const Row rows[] = {
			{"NTSC interlaced", 0, 2997, 525, 2460060, 2460060, 9372, 9371, 83},
			{"NTSC", 0, 2997, 526, 2460060, 2460060, 9354, 9353, 179},
			{"PAL interlaced", 1, 2500, 625, 2949120, 2949120, 9437, 9437, 115},
			{"PAL", 1, 2500, 628, 2949120, 2949120, 9392, 9392, 64},
			{"progressive", 2, 3000, 525, 2457600, 2457600, 4681, 4681, 0},
			{"the active half rounds up, the blank half then not", 0, 2900, 525, 2542345, 2542344, 9685, 9685, 64},
			{"only the blank half rounds up", 0, 23723, 525, 310787, 310787, 1184, 1183, 237},
		};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(r.what);
			gsDisplayMode = r.mode;
			computeVsyncTiming(r.framerate, r.lines);
			const VsyncTiming& t = vsyncTiming;
			EXPECT_EQ(t.framerate, r.framerate);
			EXPECT_EQ(t.fieldActiveCycles, r.fieldActive);
			EXPECT_EQ(t.fieldBlankCycles, r.fieldBlank);
			EXPECT_EQ(t.lineActiveCycles, r.lineActive);
			EXPECT_EQ(t.lineBlankCycles, r.lineBlank);
			EXPECT_EQ(t.lineAdjustCycles, r.adjust);
			EXPECT_EQ(t.linesPerFrame, r.lines);

			// A frame is the EE clock over the frame rate, rounded per half.
			const uint64_t frame = 294912000000000ull / r.framerate;
			// The frame value is in cycles times 10000, so dividing by 20000 gives one field, half
			// a frame. The tolerance of one cycle covers the rounding of the two halves: at 2900
			// they sum to 5084689 against an exact 5084689.66.
			EXPECT_NEAR(double(t.fieldActiveCycles + t.fieldBlankCycles), frame / 20000.0, 1.0);
			// Mode 2 is left out because its lines are about half as long: 525 lines of 9362
			// cycles fill a whole field, not two, so the division by 2 would not hold.
			if (r.mode != 2)
				EXPECT_EQ(t.fieldActiveCycles + t.fieldBlankCycles,
					(t.lineActiveCycles + t.lineBlankCycles) * r.lines / 2 + t.lineAdjustCycles);
		}
	}

	TEST_F(Vsync, UpdateVSyncRateFollowsModeInterlaceAndUserRate)
	{
		KvTest::ConsoleCapture capture;
		// The user's rate counts fields, the timing counts frames: 60.00 becomes 3000, which the
		// log shows as 30.00 Hz.
		EmuConfig.Gs.FramerateNTSC = FixedInt::FromRaw(6000);
		UpdateVSyncRate();
		EXPECT_EQ(vsyncTiming.framerate, 3000u);
		EXPECT_EQ(vsyncTiming.linesPerFrame, 525u);
		EXPECT_TRUE(capture.saw(L"(UpdateVSyncRate) Mode Changed to NTSC."));
		EXPECT_TRUE(capture.saw(L"... with user configured refresh rate: 30.00 Hz"));
		// A rate change also has to reload the running timers, or they would finish their current
		// phase with the old length.
		EXPECT_EQ(hsyncTimer.length, vsyncTiming.lineActiveCycles);
		EXPECT_EQ(vsyncTimer.length, vsyncTiming.fieldActiveCycles);

		// Mode and interlace change together: PAL without interlace takes 628 lines, where the
		// interlaced form has 625.
		gsDisplayMode = 1;
		gsInterlaceFlag = 0;
		UpdateVSyncRate();
		EXPECT_EQ(vsyncTiming.framerate, 2500u);
		EXPECT_EQ(vsyncTiming.linesPerFrame, 628u);
		EXPECT_TRUE(capture.saw(L"(UpdateVSyncRate) Mode Changed to PAL."));
	}

	TEST_F(Vsync, LimitScalarSetsTheLimiterInterval)
	{
		struct Row
		{
			int scalar;
			int64_t ticks;
			const wchar_t* log;
		};
		// The ticks are one field's time: 200 doubles 2997 to 5994, and 1000000000 * 500 / 59940
		// gives 8341675 ns, or 119.88 fields a second. The order of the rows matters, because the
		// last expects silence only since the row before it already set the normal limit.
		const Row rows[] = {
			{200, 1000000000ll * 500 / (5994 * 10), L"(UpdateVSyncRate) FPS Limit Changed : 119.88 fps"},
			{0, 1000000000ll * 500 / (2997 * 10), L"(UpdateVSyncRate) FPS Limit Changed : 59.94 fps"},
			{-5, 1000000000ll * 500 / (2997 * 10), nullptr}, // as 100, unchanged
		};
		for (const Row& r : rows)
		{
			KvTest::ConsoleCapture capture;
			EmuConfig.Gs.LimitScalar = FixedInt::FromRaw(r.scalar);
			// Moves the clock so that the check on limiterFieldStart proves a fresh stamp; without
			// it the value from the previous call would pass too.
			FakeClock::now += 12345;
			UpdateVSyncRate();
			EXPECT_EQ(limiterTicksPerField, r.ticks) << r.scalar;
			EXPECT_EQ(limiterFieldStart, FakeClock::now);
			if (r.log)
				EXPECT_TRUE(capture.saw(r.log)) << r.scalar;
			else
				EXPECT_TRUE(capture.lines().empty());
		}
	}

	TEST_F(Vsync, UnusableFrameRateFallsBackToTheDefaultWithoutDividingByZero)
	{
		KvTest::ConsoleCapture capture;
		EmuConfig.Gs.FramerateNTSC = FixedInt::FromRaw(0);
		// The smallest scalar is combined with the zero rate, because both feed the divisor of the
		// limiter's interval.
		EmuConfig.Gs.LimitScalar = FixedInt::FromRaw(1);
		vsyncTiming.framerate = 0;
		UpdateVSyncRate();
		EXPECT_EQ(vsyncTiming.framerate, 2997u);
		EXPECT_GT(limiterTicksPerField, 0);
		EmuConfig.Gs.FramerateNTSC = FixedInt::FromRaw(1); // rounds to a rate of 0
		UpdateVSyncRate();
		EXPECT_EQ(vsyncTiming.framerate, 2997u);
	}

	TEST_F(Vsync, LimiterSleepsWholeMillisecondsAndGivesUpLostTime)
	{
		const int64_t ms = 1000000;
		const int64_t field = limiterTicksPerField;
		struct Row
		{
			int64_t early; // ns before the field's end
			std::vector<uint32_t> sleeps;
		};
		// The rows fix the limits of the wait: from 5 ms on, the whole time is slept at once; 4.5
		// ms and 3 ms get a single 1 ms sleep; 2.5 ms or less gets none. Being 3 ms late still
		// keeps the schedule, so a small delay is made up by the next field.
		const Row rows[] = {
			{10 * ms, {10}},
			{5 * ms, {5}},
			{4 * ms + ms / 2, {1}},
			{3 * ms, {1}},
			{2 * ms + ms / 2, {}},
			{0, {}},
			{-3 * ms, {}},
		};
		for (const Row& r : rows)
		{
			FakeClock::sleeps.clear();
			resetFrameLimiter();
			const int64_t start = limiterFieldStart;
			FakeClock::now = start + field - r.early;
			limitFrameRate();
			EXPECT_EQ(FakeClock::sleeps, r.sleeps) << r.early;
			EXPECT_EQ(limiterFieldStart, start + field) << r.early; // the next interval follows on
		}

		FakeClock::sleeps.clear();
		resetFrameLimiter();
		// The clock now stands ten fields after the start. Moving on by one field would leave nine
		// to catch up at full speed, so the limiter drops the debt and sets the start to one field
		// before now.
		FakeClock::now = limiterFieldStart + field + 9 * field;
		limitFrameRate();
		EXPECT_TRUE(FakeClock::sleeps.empty());
		EXPECT_EQ(limiterFieldStart, FakeClock::now - field);
	}

	TEST_F(Vsync, FieldEdgesInOrder)
	{
		const VsyncTiming& t = vsyncTiming;
		eeHwReg32(INTC_MASK) = 0;
		gsReg64(GsReg_IMR) = 0;
		gsReg64(GsReg_CSR) = 0;
		EmuConfig.Gs.FrameLimitEnable = false;
		// Static, because the listener is a captureless lambda and cannot reach a local variable.
		// The separate assignment resets it if the test runs again in the same process.
		static int hooks;
		hooks = 0;
		GetCoreThread().vsyncListener = [] { ++hooks; };

		cpuRegs.cycle = t.fieldActiveCycles - 1;
		eeCountersUpdate();
		EXPECT_EQ(vsyncTimer.phase, 0u);
		EXPECT_EQ(hooks, 0);

		const uint32_t hsyncStart = hsyncTimer.startCycle;
		cpuRegs.cycle = t.fieldActiveCycles;
		eeCountersUpdate();
		EXPECT_EQ(hooks, 1);
		// The vertical sync timer uses phase 0 for the active part and phase 3 for the blank.
		EXPECT_EQ(vsyncTimer.phase, 3u);
		EXPECT_EQ(vsyncTimer.startCycle, t.fieldActiveCycles);
		EXPECT_EQ(vsyncTimer.length, t.fieldBlankCycles);
		// The cycles that whole lines leave over are added to the line timer here, once per field,
		// so the scan lines stay in step with the fields.
		EXPECT_EQ(hsyncTimer.startCycle, hsyncStart + t.lineAdjustCycles);
		EXPECT_EQ(eeHwReg32(INTC_STAT), (1u << INTC_GS) | (1u << INTC_VBLANK_S));
		EXPECT_EQ(gsReg64(GsReg_CSR), uint64_t(GsCsr_VSINT));
		// The next event is due a full blank later, as the update ran exactly on the edge.
		EXPECT_EQ(eeCounterEventDelta, int32_t(t.fieldBlankCycles));

		cpuRegs.cycle += t.fieldBlankCycles - 1;
		eeCountersUpdate();
		EXPECT_EQ(eeFrameCount, 0u);
		cpuRegs.cycle += 1;
		eeCountersUpdate();
		EXPECT_EQ(eeFrameCount, 1u);
		EXPECT_EQ(vsyncTimer.phase, 0u);
		EXPECT_EQ(vsyncTimer.length, t.fieldActiveCycles);
		EXPECT_NE(eeHwReg32(INTC_STAT) & (1u << INTC_VBLANK_E), 0u);
		EXPECT_EQ(gsReg64(GsReg_CSR), uint64_t(GsCsr_VSINT | GsCsr_FIELD));

		// With VSINT still set, the next vblank raises no GS interrupt.
		eeHwReg32(INTC_STAT) = 0;
		cpuRegs.cycle += t.fieldActiveCycles;
		eeCountersUpdate();
		EXPECT_EQ(eeHwReg32(INTC_STAT), 1u << INTC_VBLANK_S);
	}

	TEST_F(Vsync, TraceBannersShowTheFrameBeforeItsIncrement)
	{
		// A temporary file stands in for the trace log. The assertion comes before emuLog is
		// replaced, so a failure here can't leave the global pointing at it.
		FILE* log = std::tmpfile();
		ASSERT_NE(log, nullptr);
		FILE* savedLog = emuLog;
		emuLog = log;
		EmuConfig.Gs.FrameLimitEnable = false;
		EmuConfig.Trace.Enabled = true;
		EmuConfig.Trace.EE = 1;
		eeFrameCount = 6;
		cpuRegs.cycle = vsyncTiming.fieldActiveCycles;
		eeCountersUpdate();
		cpuRegs.cycle += vsyncTiming.fieldBlankCycles;
		eeCountersUpdate();
		EmuConfig.Trace.Enabled = false;
		eeCountersUpdate(); // no banners without the switch
		emuLog = savedLog;

		std::string text(4096, '\0');
		// The stream was last written to, so it has to be repositioned before it may be read.
		std::rewind(log);
		text.resize(std::fread(&text[0], 1, text.size(), log));
		std::fclose(log);
		EXPECT_NE(text.find("eCnt("), std::string::npos) << text;
		EXPECT_NE(text.find("    ================  EE COUNTER VSYNC START (frame: 6)  ================\n"), std::string::npos) << text;
		EXPECT_NE(text.find("    ================  EE COUNTER VSYNC END (frame: 6)  ================\n"), std::string::npos) << text;
		EXPECT_EQ(text.find("frame: 7"), std::string::npos) << text;
		EXPECT_EQ(eeFrameCount, 7u);
	}

	// The vblank start leaves the exit check to the end of the event test, so
	// a CPU stopped there (a pause, a savestate) never runs the start twice.
	TEST_F(Vsync, VblankStartRunsOnceThoughTheCpuStopsThere)
	{
		static int hooks, exits;
		hooks = exits = 0;
		GetCoreThread().vsyncListener = [] { ++hooks; };
		// Static, so that eeCpu still points at a living table after the test body has ended and
		// until TearDown restores it.
		static R5900CpuTable exiting;
		exiting = eeInterpreterCpu;
		exiting.ExitIfRequested = [] {
			++exits;
			throw Exception::ExitCpuExecute();
		};
		eeCpu = &exiting;

		cpuRegs.cycle = vsyncTiming.fieldActiveCycles + 10;
		const SyncTimer before = vsyncTimer;
		EXPECT_NO_THROW(eeCountersUpdate());
		EXPECT_EQ(hooks, 1);
		EXPECT_EQ(exits, 0);
		EXPECT_EQ(vsyncTimer.phase, 3u);
		// The update ran 10 cycles late, yet the phase starts at the edge itself, so lateness does
		// not add up from field to field.
		EXPECT_EQ(vsyncTimer.startCycle, before.startCycle + vsyncTiming.fieldActiveCycles);
		EXPECT_NE(eeHwReg32(INTC_STAT) & (1u << INTC_VBLANK_S), 0u);

		// The cycle count has not moved: only 10 cycles of the blank have passed, so no edge is
		// due and the listener must not run again.
		eeCountersUpdate();
		EXPECT_EQ(hooks, 1);
	}

	TEST_F(Vsync, ScanLineEdgesAndTheCountersTheyClock)
	{
		const VsyncTiming& t = vsyncTiming;
		gsReg64(GsReg_CSR) = 0;
		gsReg64(GsReg_IMR) = 0x400; // HSINT masked
		eeCounterWriteMode(0, RcntMode_Count | RcntMode_ClockHblank);
		// Counter 1 counts only outside the horizontal blank (gate mode 0).
		eeCounterWriteMode(1, RcntMode_Count | RcntMode_GateEnable);
		// Sets the count bit directly, so the counter is running when the first edge arrives and
		// the stop by the gate can be seen.
		eeCounters[1].mode |= RcntMode_Count;

		cpuRegs.cycle = t.lineActiveCycles - 1;
		eeHsyncUpdate();
		EXPECT_EQ(hsyncTimer.phase, 0u);

		cpuRegs.cycle = t.lineActiveCycles + 100; // late: the edge keeps its own time
		eeHsyncUpdate();
		EXPECT_EQ(hsyncTimer.phase, 1u);
		EXPECT_EQ(hsyncTimer.startCycle, t.lineActiveCycles);
		EXPECT_EQ(hsyncTimer.length, t.lineBlankCycles);
		// The mask holds back only the interrupt: HSINT still appears in CSR, while INTC_STAT
		// stays 0.
		EXPECT_EQ(gsReg64(GsReg_CSR), uint64_t(GsCsr_HSINT));
		EXPECT_EQ(eeHwReg32(INTC_STAT), 0u);
		EXPECT_EQ(eeCounters[1].mode & RcntMode_Count, 0u);
		// This counter advances once per two EE cycles: (9372 + 100) / 2 = 4736.
		EXPECT_EQ(eeCounters[1].count, (t.lineActiveCycles + 100) / 2); // counted up to now
		eeHsyncUpdate();                                                // at most one edge per call
		EXPECT_EQ(hsyncTimer.phase, 1u);

		cpuRegs.cycle = t.lineActiveCycles + t.lineBlankCycles;
		eeHsyncUpdate();
		EXPECT_EQ(hsyncTimer.phase, 0u);
		EXPECT_EQ(hsyncTimer.startCycle, t.lineActiveCycles + t.lineBlankCycles);
		// One whole line has passed, active part and blank, which is one tick for a counter
		// clocked by the horizontal blank.
		EXPECT_EQ(eeCounterReadCount(0), 1u);
		EXPECT_NE(eeCounters[1].mode & RcntMode_Count, 0u);
		EXPECT_EQ(eeCounters[1].startCycle, t.lineActiveCycles); // the edge's own cycle: where the blank began
	}
} // namespace
