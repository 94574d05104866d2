#include "gui/debugger/CpuRunControl.h"

#include "debugger/DebugInterface.h"

bool DebugInterfaceRunControl::IsAlive() { return m_cpu.IsAlive(); }
bool DebugInterfaceRunControl::IsCpuPaused() { return m_cpu.IsCpuPaused(); }
void DebugInterfaceRunControl::PauseCpu() { m_cpu.PauseCpu(); }
void DebugInterfaceRunControl::ResumeCpu() { m_cpu.ResumeCpu(); }

ScopedCpuPause::ScopedCpuPause(CpuRunControl& run)
	: m_run(run)
	, m_paused(!run.IsCpuPaused())
{
	if (m_paused)
		m_run.PauseCpu();
}

ScopedCpuPause::~ScopedCpuPause()
{
	// Resumes only what it paused, and only while it is still paused.
	if (m_paused && m_run.IsCpuPaused())
		m_run.ResumeCpu();
}
