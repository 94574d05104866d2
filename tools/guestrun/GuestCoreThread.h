#pragma once

// The core thread of a guest run. The machine runs on the worker "EE Core";
// the run's bounds (a stop condition, a number of EE cycles, wall-clock time)
// are checked at the worker's exit test, which the EE reaches after every
// slice of bounded work on the interpreter, and at every vsync and at the
// cycle where the budget runs out on the recompiler. When a bound is met or the EE fails, the worker pauses itself
// and the run ends.

#include "system/SysCoreThread.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>

enum class GuestRunEnd
{
	Stopped,      // the stop condition said so
	CyclesPassed, // the cycle budget ran out
	TimePassed,   // the wall-clock budget ran out
	DebuggerStop, // a breakpoint or a memory check stopped the EE
};

class GuestCoreThread : public SysCoreThread
{
public:
	~GuestCoreThread() override;

	// Releases the worker (a pending machine reset runs first) and waits until
	// a bound is met. What ended the run otherwise (an EE fault, a machine
	// reset that failed) is rethrown here, once the worker is parked or gone.
	GuestRunEnd Run(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop);

	// Runs the reset step on the caller while the worker is parked or absent,
	// so that a savestate can be loaded over the reset machine; the next
	// release keeps the loaded machine.
	void ResetBeforeLoad();

	// The EE cycles the last run counted.
	uint64_t LastRunCycles() const { return m_elapsed; }

	// The sampling profiler starts over the worker when it first executes;
	// whoever ends the worker stops it first (ProfilerStop).
	void SetProfiling(bool on) { m_profile = on; }

protected:
	bool MustStopCpuInThread() override;
	void DoCpuExecute() override;
	// An ELF the run was asked to boot that gives no entry point is an error,
	// not a boot of the BIOS's own menu.
	void GameStartingInThread() override;
	void OnCleanupInThread() override;

private:
	// On the worker: the worker parks at its next state check, Run returns.
	void EndRun(GuestRunEnd end);
	// The exit check comes at the cycle where the budget runs out.
	void ArmCycleBound();

	using Clock = std::chrono::steady_clock;
	std::function<bool()> m_stop;
	uint64_t m_cycles = 0;
	Clock::time_point m_deadline;
	bool m_counting = false; // the cycle count has its start (taken after the machine reset)
	uint64_t m_elapsed = 0;
	uint32_t m_lastCycle = 0;
	bool m_ended = false;
	bool m_profile = false;
	GuestRunEnd m_end = GuestRunEnd::Stopped;
	std::exception_ptr m_failure;
	Semaphore m_runEnded;
};
