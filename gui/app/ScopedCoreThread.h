#pragma once

// Blocks of code that hold the emulated machine stopped: a close scope
// suspends the core thread (its plug-ins closed), a pause scope pauses it
// (plug-ins open), a popup scope picks one of them around a modal window.
// Every stop and restart happens on the executor: a scope on another thread
// posts "CloseCoreThread" or "PauseCoreThread" and waits until the machine
// is stopped, and the executor stays inside that command until the scope
// ends. Scopes nest per thread: an inner one of the same thread does nothing.

#include "gui/toolkit/SysExecEvent.h"
#include "system/CoreThreadScope.h"

#include "Utilities/Threading.h"

#include <memory>

class BaseSysExecEvent_ScopedCore;

// The calling thread is inside a close scope / a pause scope.
extern thread_local bool ThreadHoldsCoreClose;
extern thread_local bool ThreadHoldsCorePause;

class BaseScopedCoreThread : public ICoreThreadScope
{
public:
	~BaseScopedCoreThread() override = 0;
	void AllowResume() override { allowResume = true; }
	void DisallowResume() override { allowResume = false; }

	// Posts the command (owned) to the executor and waits until it has
	// stopped the machine; false (command deleted) on the executor itself.
	virtual bool PostToSysExec(BaseSysExecEvent_ScopedCore* command);

protected:
	BaseScopedCoreThread() = default;
	// Hands the resume decision to the executor (or resumes, on the executor).
	void DoResume();

	bool allowResume = false;
	bool alreadyStopped = false;
	bool alreadyScoped = false;
	SynchronousActionState syncState;
	SynchronousActionState resumeState;
	Threading::Mutex resumeLock;
	// A close inside this pause scope: the executor, which waits inside this
	// scope's command, suspends the machine and answers here.
	SynchronousActionState suspendState;

	friend class ScopedCoreThreadClose;

private:
	BaseScopedCoreThread(const BaseScopedCoreThread&) = delete;
	BaseScopedCoreThread& operator=(const BaseScopedCoreThread&) = delete;
};

class ScopedCoreThreadClose : public BaseScopedCoreThread
{
public:
	ScopedCoreThreadClose();
	~ScopedCoreThreadClose() override;
};

class ScopedCoreThreadPause : public BaseScopedCoreThread
{
public:
	// command: what the executor runs while it holds the pause (owned);
	// null: a plain "PauseCoreThread".
	explicit ScopedCoreThreadPause(BaseSysExecEvent_ScopedCore* command = nullptr);
	~ScopedCoreThreadPause() override;
};

// Around a modal window: a pause when the GS plug-in can keep its window
// (it has GSopen2), else a close.
class ScopedCoreThreadPopup : public ICoreThreadScope
{
public:
	ScopedCoreThreadPopup();
	void AllowResume() override { m_scope->AllowResume(); }
	void DisallowResume() override { m_scope->DisallowResume(); }
	// Which kind is held (for the callers that must know).
	bool IsPause() const;

private:
	std::unique_ptr<BaseScopedCoreThread> m_scope;
};

// An executor command run while a scope of another thread holds the machine.
class BaseSysExecEvent_ScopedCore : public SysExecEvent
{
public:
	BaseSysExecEvent_ScopedCore() = default;
	BaseSysExecEvent_ScopedCore(const BaseSysExecEvent_ScopedCore&) = default;

	void SetResumeStates(SynchronousActionState* resume, Threading::Mutex* lock, SynchronousActionState* suspend)
	{
		m_resume = resume;
		m_mtx_resume = lock;
		m_suspend = suspend;
	}

	// The decisions a posting scope hands over in its resume state.
	enum ScopeDecision
	{
		Scope_Resume = 1,
		Scope_NoResume = 2,
		// A close opened inside the pause scope: suspend, then wait again.
		Scope_SuspendNow = 3,
	};

protected:
	// Work done while the machine is stopped, before the posting scope is released.
	virtual void TaskWhileStopped() {}
	// Releases the posting scope and waits for its resume decision.
	void WaitForScopeEnd(ICoreThreadScope& executorScope);

	SynchronousActionState* m_resume = nullptr;
	Threading::Mutex* m_mtx_resume = nullptr;
	SynchronousActionState* m_suspend = nullptr;
};

class SysExecEvent_CoreThreadClose : public BaseSysExecEvent_ScopedCore
{
public:
	SysExecEvent_CoreThreadClose* Clone() const override { return new SysExecEvent_CoreThreadClose(*this); }
	wxString GetEventName() const override { return L"CloseCoreThread"; }

protected:
	void InvokeEvent() override;
};

class SysExecEvent_CoreThreadPause : public BaseSysExecEvent_ScopedCore
{
public:
	SysExecEvent_CoreThreadPause* Clone() const override { return new SysExecEvent_CoreThreadPause(*this); }
	wxString GetEventName() const override { return L"PauseCoreThread"; }

protected:
	void InvokeEvent() override;
};

// Makes core's savestate commands pause through the executor.
void InstallAppCoreThreadPause();
