#pragma once

// The scan-line and field rhythm in EE cycles (hsyncTimer, vsyncTimer), the
// work at their edges, the EE counters' gates, and the frame limiter.

#include <cstdint>

struct VsyncTiming
{
	uint32_t framerate;         // frames per second in hundredths (half the field rate)
	uint32_t fieldActiveCycles; // end of one vertical blank to the start of the next
	uint32_t fieldBlankCycles;
	uint32_t lineAdjustCycles; // added to the scan-line timer at each vertical-blank start
	uint32_t lineActiveCycles;
	uint32_t lineBlankCycles;
	uint32_t linesPerFrame;
};

extern VsyncTiming vsyncTiming;

// An edge is due when cycle - startCycle >= length (signed).
struct SyncTimer
{
	uint32_t phase; // hsync: bit 0 set in the horizontal blank; vsync: 0 active, 3 vertical blank
	uint32_t startCycle;
	uint32_t length;
};
static_assert(sizeof(SyncTimer) == 12, "savestate layout");

constexpr uint32_t VsyncPhase_Blank = 3;

extern SyncTimer hsyncTimer;
extern SyncTimer vsyncTimer;

// Vertical-blank ends since the last counter reset.
extern uint32_t eeFrameCount;

// The event test: the counters and field edges when the schedule is due,
// the scan-line edge every time (it tests its own timer).
void eeCountersUpdate();
void eeHsyncUpdate();

// The work at the two field edges; `start` is vsyncTimer.startCycle before
// it advances. The start may throw Exception::ExitCpuExecute from the EE's
// exit check, before it has changed anything but the core thread's hook.
void eeOnVblankStart(uint32_t start);
void eeOnVblankEnd(uint32_t start);

// Gate edges of the EE counters: source 0 horizontal blank, 1 vertical blank.
void eeCountersGateBegin(unsigned source, uint32_t cycle);
void eeCountersGateEnd(unsigned source, uint32_t cycle);

// Recomputes the timing and the limiter from the video mode and the settings.
void UpdateVSyncRate();
// Fills vsyncTiming for a frame rate in hundredths and the scan lines per frame.
void computeVsyncTiming(uint32_t framerate, uint32_t lines);
