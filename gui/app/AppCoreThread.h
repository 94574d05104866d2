#pragma once

// The application's core thread: the core thread "EE Core" with every state
// change from outside carried to the executor "SysExecutor", so that they
// happen in one order on one thread, its status reported to the GUI thread,
// and faults of the emulated EE counted (the seventh suspends the machine).

#include "gui/app/AppEventListeners.h"
#include "gui/toolkit/AppEvents.h"
#include "gui/toolkit/SysExecEvent.h"
#include "system/SysCoreThread.h"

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
	// Posts the operation as "CoreThreadMethod"; false when called on the executor.
	static bool PostToExecutor(void (AppCoreThread::*method)());
};

// The program's one core thread, installed with SetCoreThread at start-up.
extern AppCoreThread VmCoreThread;

// Hands the application's emulator settings to VmCoreThread, always on the
// GUI thread, and marks a disc-source change pending when the configured
// source or image differs from the drive's.
void ApplyCoreSettings();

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
