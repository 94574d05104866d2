#pragma once

// Small helpers of the debugger's tests: emptying the real breakpoint store,
// and a core thread's pausing as a fake that runs until paused.

#include "gui/debugger/CpuRunControl.h"

#include "debugger/Breakpoints.h"

namespace KvTest
{
	inline void ClearBreakpointStore()
	{
		for (const ExecBreakpoint& bp : BreakpointList::GetBreakpoints())
			BreakpointList::RemoveBreakpoint(bp.address);
		for (const MemoryCheck& mc : BreakpointList::GetMemChecks())
			BreakpointList::RemoveMemCheck(mc.start, mc.end);
	}

	struct FakeRunControl : CpuRunControl
	{
		bool paused = false;
		int pauses = 0;
		int resumes = 0;
		bool IsCpuPaused() override { return paused; }
		void PauseCpu() override { pauses++, paused = true; }
		void ResumeCpu() override { resumes++, paused = false; }
	};
} // namespace KvTest
