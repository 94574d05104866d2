#pragma once

// Pausing the core thread around a change the debugger makes to a CPU (a
// memory write, a new pc), so the change cannot race the running core.
// Behind an interface so that tests count the pauses without a core thread.

class DebugInterface;

class CpuRunControl
{
public:
	virtual ~CpuRunControl() = default;
	virtual bool IsCpuPaused() = 0;
	virtual void PauseCpu() = 0;
	virtual void ResumeCpu() = 0;
};

// The seam of the debugger frame, which also asks whether a machine is alive.
class MachineRunControl : public CpuRunControl
{
public:
	virtual bool IsAlive() = 0;
};

// The real one: the CPU's own core thread.
class DebugInterfaceRunControl : public MachineRunControl
{
public:
	explicit DebugInterfaceRunControl(DebugInterface& cpu)
		: m_cpu(cpu)
	{
	}
	bool IsAlive() override;
	bool IsCpuPaused() override;
	void PauseCpu() override;
	void ResumeCpu() override;

private:
	DebugInterface& m_cpu;
};

// Pauses a running CPU for its lifetime; one already paused stays paused.
class ScopedCpuPause
{
public:
	explicit ScopedCpuPause(CpuRunControl& run);
	~ScopedCpuPause();
	ScopedCpuPause(const ScopedCpuPause&) = delete;
	ScopedCpuPause& operator=(const ScopedCpuPause&) = delete;

private:
	CpuRunControl& m_run;
	const bool m_paused;
};
