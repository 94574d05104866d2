#pragma once

// The core thread "EE Core": the suspendable thread that owns the emulated
// machine. Its worker runs the EE in a loop of state checks and execution
// bursts; after every release it runs the reset step, which rebuilds the
// execution caches and the MXCSR values when the settings changed, resets
// the machine when asked, and recomputes the vsync timing. A test that
// runs the machine on its own thread calls DoCpuReset and DoCpuExecute itself.

#include "system/SaveState.h"
#include "system/SysSuspendableThread.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>

struct EmuCoreSettings;
class StateCopyReader;

class SysCoreThread : public SysSuspendableThread
{
public:
	SysCoreThread();
	~SysCoreThread() override;

	// Starts the worker only when every plug-in is loaded (initialising them
	// first); without a plug-in host the plug-ins are bound by hand.
	void Start() override;
	// Both forms clear the active machine first; the blocking form always waits.
	bool Cancel(const wxTimeSpan& timeout) override;
	bool Cancel(bool isBlocking = true) override;

	// Decommits the VM memory after a Reset and drops every execution cache.
	virtual void ResetVmMemory();
	// Suspends (blocking); the machine is reset at the next release.
	virtual void Reset();
	// Hooks the EE calls on the worker: at every vsync start, and once per
	// reset when the booted program's entry point is reached.
	virtual void VsyncInThread();
	virtual void GameStartingInThread();
	// Takes a new settings record while the worker is parked or absent; the
	// groups that differ set the reset flags the next release acts on.
	virtual void ApplySettings(const EmuCoreSettings& settings);
	// Loads a complete savestate copy into the parked or absent machine (it
	// does nothing while the worker runs); the next release then keeps the
	// loaded machine instead of resetting it. A copy that fails to load
	// throws and leaves the reset pending.
	virtual void UploadStateCopy(VmStateBuffer& copy);
	virtual bool HasActiveMachine() const { return m_hasActiveMachine; }
	virtual wxString GetElfOverride() const { return m_elfOverride; }
	// Also makes the ELF's folder the root of the IOP's "host:" paths.
	virtual void SetElfOverride(const wxString& path);
	// The EE reset (memory reset and BIOS load included), on the worker.
	virtual void DoCpuReset();
	// Marks the machine active and runs the EE until its loop is left.
	virtual void DoCpuExecute();

	// The exit test of the EE's loops, on the worker: true when the EE must
	// leave its loop (no active machine, a cancel or a suspend or pause asked
	// for, a GS thread failure).
	virtual bool MustStopCpuInThread();

	// For a host that steps the EE itself: marks the machine active.
	void MarkMachineRunning() { m_hasActiveMachine = true; }
	// Makes the EE's next exit check leave the CPU loop.
	void RequestStop() { m_hasActiveMachine = false; }

	// Optional listeners for a host that drives the machine (null: none).
	void (*vsyncListener)() = nullptr;
	void (*gameStartingListener)() = nullptr;

protected:
	// The same without the check, for a caller that knows the worker cannot run
	// guest code until it returns (the worker itself, or a thread it waits for).
	void ApplySettingsDirectly(const EmuCoreSettings& settings);
	void OnStart() override;
	void OnCleanupInThread() override;
	void ExecuteTaskInThread() override;
	void OnResumeReady() override;
	bool StateCheckInThread() override;
	void OnSuspendInThread() override;
	void OnPauseInThread() override {}
	void OnResumeInThread(bool wasSuspended) override;

	// Run after every release: commits the VM memory, then acts on the flags.
	void ResetStepInThread();
	// The reader UploadStateCopy runs over a copy (position 0).
	virtual std::unique_ptr<StateCopyReader> OpenStateCopy(VmStateBuffer& copy);

	bool m_resetRecompilers = true;
	bool m_resetProfilers = true;
	bool m_resetVsyncTimers = true;
	bool m_resetVirtualMachine = true;
	bool m_hasActiveMachine = false;
	wxString m_elfOverride;
	uint32_t m_savedMxcsr = 0;
};

// The application's debugger window empties its disassembly caches (on its
// own thread) after the game's functions were scanned; null: no window.
extern void (*AppDebuggerSymbolsScannedHook)();

// The program's core thread: the one installed, else a plain one.
SysCoreThread& GetCoreThread();
// Installs the program's core thread (an application's subclass); null
// returns to the plain one. Only while neither has a worker.
void SetCoreThread(SysCoreThread* thread);
