#pragma once

// The commands the executor thread runs: every change of the virtual
// machine's state (boot, plug-in loads, closing the core thread, savestates)
// is a SysExecEvent posted to the executor's queue, never run on the GUI
// thread. A poster that needs the outcome attaches a SynchronousActionState
// and waits on it; the command's exception travels back to that waiter, or,
// when nobody waits, to the GUI thread, which reports it.

#include "gui/toolkit/AppEvents.h"

#include "Utilities/Exceptions.h"

#include <wx/string.h>

class SysExecEvent
{
public:
	explicit SysExecEvent(SynchronousActionState* sync = nullptr)
		: m_sync(sync)
	{}
	SysExecEvent(const SysExecEvent& src) = default;

	// A heap copy, waiter included.
	virtual SysExecEvent* Clone() const = 0;
	virtual ~SysExecEvent() = default;

	// A critical command still runs after the queue was shut down.
	virtual bool IsCritical() const { return false; }
	// While a non-cancelable command runs, the executor thread cannot be cancelled.
	virtual bool IsCancelable() const { return true; }

	// Runs InvokeEvent, then CleanupEvent (which releases the waiter); no
	// exception leaves it.
	virtual void Process();
	// Releases the waiter once.
	virtual void PostResult() const;

	virtual wxString GetEventName() const { return wxString(); }
	virtual wxString GetEventMessage() const { return GetEventName(); }
	// The waiter's return value; 0 when nobody waits.
	virtual int GetSyncResult() const;

	// Takes ownership. The command's name is appended to the diagnostic, then the
	// exception goes to the waiter, or to the GUI thread when nobody waits.
	virtual void SetException(Exception::BaseException* ex);
	void SetException(const Exception::BaseException& ex) { SetException(ex.Clone()); }

	// The command's work.
	virtual void InvokeEvent() {}

	SynchronousActionState* GetSyncState() const { return m_sync; }
	void SetSyncState(SynchronousActionState* sync) { m_sync = sync; }
	void SetSyncState(SynchronousActionState& sync) { m_sync = &sync; }

protected:
	virtual void CleanupEvent() { PostResult(); }

	SynchronousActionState* m_sync; // not owned; null when nobody waits

private:
	SysExecEvent& operator=(const SysExecEvent&) = delete;
};

// Runs one plain function on the executor.
class SysExecEvent_MethodVoid : public SysExecEvent
{
public:
	// Without a name the command is traced as "VoidMethod".
	explicit SysExecEvent_MethodVoid(FnType_Void* method = nullptr, const wxChar* traceName = nullptr, bool critical = false);
	SysExecEvent_MethodVoid(const SysExecEvent_MethodVoid& src) = default;

	SysExecEvent_MethodVoid* Clone() const override { return new SysExecEvent_MethodVoid(*this); }

	bool IsCritical() const override { return m_IsCritical; }
	bool IsCancelable() const override { return !m_IsCritical; }
	wxString GetEventName() const override { return m_TraceName; }
	void InvokeEvent() override;

protected:
	FnType_Void* m_method;
	bool m_IsCritical;
	wxString m_TraceName;
};
