#pragma once

// The application's core thread: the core thread "EE Core" with every state
// change from outside carried to the executor "SysExecutor", so that they
// happen in one order on one thread, its status reported to the GUI thread,
// and faults of the emulated EE counted (the seventh suspends the machine).

#include "gui/app/AppEventListeners.h"
#include "gui/toolkit/AppEvents.h"
#include "gui/toolkit/SysExecEvent.h"
#include "system/SysCoreThread.h"

#include <atomic>

class AppConfig;

// Faults of the emulated EE caught since the core thread's task began.
extern int ExecutionErrorCount;

class AppCoreThread : public SysCoreThread
{
	typedef SysCoreThread _parent;

public:
	AppCoreThread();
	~AppCoreThread() override;

	// Always blocking. On the core thread itself only posted (waiting there
	// would deadlock); elsewhere run on the executor and waited for.
	void Suspend(bool isBlocking = true) override;
	// These post themselves to the executor unless called there.
	void Resume() override;
	void Reset() override;
	void ResetVmMemory() override;
	virtual void ChangeCdvdSource();
	// On the executor (waited for from elsewhere): cancels with a 4 s limit.
	bool Cancel(bool isBlocking = true) override;
	using SysCoreThread::Cancel;

	// The settings adjusted by the command line and the running game's
	// database entry; loads its patches, cheats and wide-screen patches.
	// Built on the GUI thread: called elsewhere, it has the GUI thread build
	// them and waits.
	void ApplySettings(const EmuCoreSettings& settings) override;
	void UploadStateCopy(VmStateBuffer& copy) override;

	// Posts the status to the GUI thread; nothing without an application.
	static void PostCoreStatus(CoreThreadStatus status);

	// After the first counted frame of a machine that has just become
	// active, the GUI is told again: the status events of its start were all
	// posted before the machine was marked active and the debugger saw it alive.
	void VsyncInThread() override;

	// A disc-source change is pending for the next resume.
	bool resetCdvd;
	// The source the settings named when they were last applied, which a
	// pending change selects (the settings themselves are the GUI thread's).
	int configuredCdvdSource = 0;

	// Called on the GUI thread by every ApplyCoreSettings, first (tests watch
	// which thread builds the settings, and for what game).
	static void (*ApplyCoreSettingsObserver)();

protected:
	void OnCleanupInThread() override;
	void ExecuteTaskInThread() override;
	void OnResumeReady() override;
	void OnPause() override;
	bool StateCheckInThread() override;
	void OnSuspendInThread() override;
	void OnResumeInThread(bool wasSuspended) override;
	void DoCpuReset() override;
	void DoCpuExecute() override;
	// The settings are built again for the game now known (its serial, CRC
	// and database entry), as at a resume.
	void GameStartingInThread() override;

	// Set on the core thread when an execution burst starts without an
	// active machine; cleared once the running machine has been announced.
	bool m_announceActiveMachine;

	// On the executor thread (the executor exists and is the caller).
	static bool IsOnExecutor();

	// Set while the thread that keeps the machine from running (the executor
	// in a resume, this thread at the ELF's entry or a disc change) waits for
	// the GUI thread to build the settings: they are handed over directly then,
	// not under a pause, which would wait for the very thread that waits.
	std::atomic<bool> m_machineHeldForSettings{false};

	// Marks the machine held for the life of the scope, when holds is true.
	class ScopedMachineHeld
	{
	public:
		explicit ScopedMachineHeld(std::atomic<bool>& flag, bool holds = true)
			: m_flag(holds ? &flag : nullptr)
			, m_before(holds && flag.exchange(true))
		{}
		~ScopedMachineHeld()
		{
			if (m_flag)
				*m_flag = m_before;
		}

	private:
		std::atomic<bool>* m_flag;
		const bool m_before;
	};
	// Posts the operation as "CoreThreadMethod"; false when called on the executor.
	static bool PostToExecutor(void (AppCoreThread::*method)());
};

// The program's one core thread, installed with SetCoreThread at start-up.
extern AppCoreThread VmCoreThread;

// Hands the application's emulator settings to VmCoreThread, always on the
// GUI thread (called elsewhere it has the GUI thread run it and waits), and
// marks a disc-source change pending when the configured source or image
// differs from the drive's.
void ApplyCoreSettings();

// The application's settings the machine's are built from: the live record,
// or, while a settings window applies its panels one by one, the record of
// before, so that a resume meanwhile never hands over half an apply (nor one
// about to be refused). GUI thread only, like the records.
const AppConfig* SettingsForTheMachine();

class ScopedSettingsBeingApplied
{
public:
	explicit ScopedSettingsBeingApplied(const AppConfig& before);
	~ScopedSettingsBeingApplied();

private:
	const AppConfig* m_outer;
};

// A status of the core thread on its way to KolvoApp::DispatchCoreThreadEvent.
class CoreThreadStatusEvent : public kvActionEvent
{
public:
	explicit CoreThreadStatusEvent(CoreThreadStatus status = CoreStatus_Indeterminate)
		: m_status(status)
	{}
	wxEvent* Clone() const override { return new CoreThreadStatusEvent(*this); }
	CoreThreadStatus GetStatus() const { return m_status; }

protected:
	void DoInvoke() override;
	CoreThreadStatus m_status;
};

// Runs one parameterless operation of VmCoreThread on the executor.
class SysExecEvent_CoreThreadMethod : public SysExecEvent
{
public:
	typedef void (AppCoreThread::*FnPtr_CoreThreadMethod)();

	explicit SysExecEvent_CoreThreadMethod(FnPtr_CoreThreadMethod method = nullptr, bool critical = false)
		: m_method(method)
		, m_IsCritical(critical)
	{}
	SysExecEvent_CoreThreadMethod* Clone() const override { return new SysExecEvent_CoreThreadMethod(*this); }
	wxString GetEventName() const override { return L"CoreThreadMethod"; }
	bool IsCritical() const override { return m_IsCritical; }
	bool IsCancelable() const override { return false; }

protected:
	void InvokeEvent() override;
	FnPtr_CoreThreadMethod m_method;
	bool m_IsCritical;
};
