#pragma once

// Stand-in for the core thread "EE Core" as far as the EE core uses it: the
// active-machine flag and execution state that the EE exit check reads, the
// ELF override, and the hooks the EE calls on it. It owns no thread yet:
// whoever runs the machine calls DoCpuReset and DoCpuExecute itself.

#include "system/SysExecutionStates.h"

#include <wx/string.h>

class SysCoreThread : public SysExecutionStates
{
public:
	bool HasActiveMachine() const { return m_hasActiveMachine; }
	int GetExecutionMode() const { return m_execMode; }
	wxString GetElfOverride() const { return m_elfOverride; }
	// Also makes the ELF's folder the root of the IOP's "host:" paths.
	void SetElfOverride(const wxString& path);

	// The EE reset of a fresh machine.
	void DoCpuReset();
	// Marks the machine active and running, so the EE's exit checks let it
	// run; a host that steps the EE itself calls this before stepping.
	void MarkMachineRunning();
	// MarkMachineRunning, then runs the EE until its loop is left.
	void DoCpuExecute();

	// Makes the EE's next exit check leave the CPU loop (the state becomes
	// Suspending); DoCpuExecute puts it back to running.
	void RequestStop() { m_execMode = ExecMode_Suspending; }

	// Hooks the EE calls on this thread: at every vsync start, and once per
	// reset when the booted program's entry point is reached: they apply the
	// patches and cheats of place 1 and 0, then call the listeners below.
	void VsyncInThread();
	void GameStartingInThread();

	// Optional listeners for a host that drives the machine (null: none).
	void (*vsyncListener)() = nullptr;
	void (*gameStartingListener)() = nullptr;

private:
	bool m_hasActiveMachine = false;
	int m_execMode = ExecMode_NoThreadYet;
	wxString m_elfOverride;
};

// The program's core thread.
SysCoreThread& GetCoreThread();
