#include "GuestCoreThread.h"

#include "cdvd/CdvdElfInfo.h"
#include "debugger/Breakpoints.h"
#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Interpreter.h"
#include "x86/SamplingProfiler.h"

#include "Utilities/Exceptions.h"

#include <algorithm>
#include <cxxabi.h>

GuestCoreThread::~GuestCoreThread()
{
	Cancel(true);
}

GuestRunEnd GuestCoreThread::Run(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop)
{
	m_stop = stop;
	m_cycles = cycles;
	m_deadline = Clock::now() + std::chrono::seconds(seconds);
	m_counting = false;
	m_ended = false;
	m_failure = nullptr;
	m_runEnded.Reset();

	Resume();
	m_runEnded.WaitWithoutYield();
	Pause(); // returns once the worker is parked, or gone
	if (m_failure)
		std::rethrow_exception(m_failure);
	RethrowException();
	return m_end;
}

void GuestCoreThread::ResetBeforeLoad()
{
	if (IsRunning() && GetExecutionMode() > ExecMode_Paused)
		return;
	ResetStepInThread();
}

bool GuestCoreThread::MustStopCpuInThread()
{
	if (m_counting && !m_ended)
	{
		// Cycles reach cpuRegs.cycle only at taken branches; the interpreter's
		// accumulator counts too, so straight-line code also uses up the budget.
		m_elapsed += uint32_t(cpuRegs.cycle - m_lastCycle);
		m_lastCycle = cpuRegs.cycle;
		if (m_stop && m_stop())
			EndRun(GuestRunEnd::Stopped);
		else if (m_elapsed + (interpCycleEighths >> 3) >= m_cycles)
			EndRun(GuestRunEnd::CyclesPassed);
		else if (Clock::now() >= m_deadline)
			EndRun(GuestRunEnd::TimePassed);
		else
			ArmCycleBound();
	}
	return SysCoreThread::MustStopCpuInThread();
}

void GuestCoreThread::DoCpuExecute()
{
	if (!m_counting)
	{
		m_counting = true;
		m_elapsed = 0;
		m_lastCycle = cpuRegs.cycle;
		ArmCycleBound();
	}
	if (m_profile && !ProfilerRunning())
		ProfilerStart(pthread_self());
	try
	{
		SysCoreThread::DoCpuExecute();
		// The EE left its loop at a debugger stop (and has asked for its pause).
		if (breakpointTriggered && !m_ended)
			EndRun(GuestRunEnd::DebuggerStop);
	}
	catch (abi::__forced_unwind&)
	{
		throw;
	}
	catch (...)
	{
		// EE faults are not the thread's own exceptions: Run rethrows them
		// instead of reporting an end.
		m_failure = std::current_exception();
		EndRun(GuestRunEnd::Stopped);
	}
}

void GuestCoreThread::GameStartingInThread()
{
	const wxString elf = GetElfOverride();
	if (!elf.IsEmpty() && ElfEntry == 0xFFFFFFFF)
		throw Exception::BadStream(elf).SetDiagnosticMessage(L"The ELF file could not be booted: it has no ELF header.");
	SysCoreThread::GameStartingInThread();
}

void GuestCoreThread::OnCleanupInThread()
{
	SysCoreThread::OnCleanupInThread();
	// A worker that ended on an error ends the run too.
	m_runEnded.Post();
}

void GuestCoreThread::ArmCycleBound()
{
	// The event test then reaches the exit check at the bound itself, which
	// the recompiler would otherwise meet only at the next vsync. Signed
	// cycle distances: a far bound is approached in steps.
	const uint64_t left = m_cycles - std::min(m_cycles, m_elapsed);
	eeArmExitTestCycle(m_lastCycle + uint32_t(std::min<uint64_t>(left, 0x40000000)));
}

void GuestCoreThread::EndRun(GuestRunEnd end)
{
	m_ended = true;
	m_end = end;
	PauseSelf();
	m_runEnded.Post();
}
