/*
 * Holds the hooks and counters behind waits made on the GUI thread. The GUI layer installs
 * function pointers, and the wait templates reach them through the functions here. An outermost
 * wait counts itself with YieldingScope and yields between tries; a wait started from inside that
 * yield finds the count above zero and shows the busy cursor instead.
 */
#include "GuiWait.h"

#include "Utilities/kvThread.h"

#include <wx/thread.h>

namespace Threading
{
	const wxTimeSpan def_yieldgui_interval(wxTimeSpan::Milliseconds(100));
	const wxTimeSpan def_guiwait_slice(wxTimeSpan::Milliseconds(5));
	const wxTimeSpan def_deadlock_timeout(wxTimeSpan::Milliseconds(6000));

	namespace
	{
		bool ToolkitMainThreadCheck() { return wxIsMainThread(); }

		// Written by the GUI layer at start-up and clean-up, read by every wait.
		std::atomic<MainThreadCheckFn> s_mainThreadCheck(&ToolkitMainThreadCheck);
		std::atomic<GuiYieldFn> s_guiYield(nullptr);
		std::atomic<GuiWaitServiceFn> s_guiWaitService(nullptr);
		std::atomic<BusyCursorEnterFn> s_busyEnter(nullptr);
		std::atomic<BusyCursorLeaveFn> s_busyLeave(nullptr);

		// Touched only by the GUI thread.
		bool s_guiWaitYielding = false;
		int s_yieldingWaitCount = 0;
	} // namespace

	void SetMainThreadCheck(MainThreadCheckFn check)
	{
		// Null restores the toolkit's check, so IsMainThread can call the pointer without testing
		// it.
		s_mainThreadCheck = check ? check : &ToolkitMainThreadCheck;
	}

	void SetGuiYield(GuiYieldFn yield) { s_guiYield = yield; }

	void SetGuiWaitService(GuiWaitServiceFn service) { s_guiWaitService = service; }

	void ServeGuiThreadCallsForWait()
	{
		// Loaded once, so the test and the call use the same pointer even if the hook is changed
		// in between.
		if (const GuiWaitServiceFn service = s_guiWaitService)
			service();
	}

	void SetBusyCursorHooks(BusyCursorEnterFn enter, BusyCursorLeaveFn leave)
	{
		s_busyEnter = enter;
		s_busyLeave = leave;
	}

	bool IsMainThread() { return s_mainThreadCheck.load()(); }

	// Without a yield hook this is false even on the main thread.
	bool IsGuiThreadCall() { return s_guiYield.load() != nullptr && IsMainThread(); }

	// Must be asked before the caller creates its own YieldingScope, or the wait would take itself
	// for a nested one.
	bool UiYieldForWait(const wxString& name)
	{
		if (s_yieldingWaitCount == 0)
			return false;
		if (ConLog_Threading.IsActive())
			ConLog_Threading.WriteLn(GetCurrentThreadName(),
				wxString::Format(L"Yield recursion in %s; opening modal dialog.", name));
		return true;
	}

	void YieldGuiForWait()
	{
		const GuiYieldFn yield = s_guiYield;
		if (!yield)
			return;
		// Cleared also when a GUI event handler throws out of the yield.
		struct YieldingFlag
		{
			YieldingFlag() { s_guiWaitYielding = true; }
			~YieldingFlag() { s_guiWaitYielding = false; }
		} flag;
		yield();
	}

	bool AllowThreadDeletions() { return !s_guiWaitYielding; }

	namespace GuiWait
	{
		YieldingScope::YieldingScope() { ++s_yieldingWaitCount; }
		YieldingScope::~YieldingScope() { --s_yieldingWaitCount; }

		BusyCursorScope::BusyCursorScope(int level)
			: m_leave(nullptr)
		{
			if (const BusyCursorEnterFn enter = s_busyEnter)
			{
				// Kept from entry, so the destructor calls the hook that was set then, even if
				// SetBusyCursorHooks has run since.
				m_leave = s_busyLeave;
				enter(level);
			}
		}

		BusyCursorScope::~BusyCursorScope()
		{
			if (m_leave)
				m_leave();
		}
	} // namespace GuiWait
} // namespace Threading
