#pragma once

// Pausing the core thread around a debugger write (memory or a register),
// so that the write cannot race the running CPU. The views use the CPU's
// own control; tests swap in one of their own.

class DebugInterface;

class CpuRunControl
{
public:
	virtual ~CpuRunControl() = default;
	virtual bool IsCpuPaused() = 0;
	virtual void PauseCpu() = 0;
	virtual void ResumeCpu() = 0;
};

class DebugInterfaceRunControl : public CpuRunControl
{
public:
	explicit DebugInterfaceRunControl(DebugInterface& cpu)
		: m_cpu(cpu)
	{
	}
	bool IsCpuPaused() override;
	void PauseCpu() override;
	void ResumeCpu() override;

private:
	DebugInterface& m_cpu;
};

// Runs write with a running CPU paused, resuming it afterwards; a CPU that
// was paused already stays paused.
template <typename Write>
void WithCpuPaused(CpuRunControl& run, Write write)
{
	const bool wasPaused = run.IsCpuPaused();
	if (!wasPaused)
		run.PauseCpu();
	write();
	if (!wasPaused && run.IsCpuPaused())
		run.ResumeCpu();
}
