#pragma once

// Host access violations as events: one process-wide source hands the faulting address
// to its listeners, newest first, until one of them deals with it; the faulting
// instruction then runs again. Faults that no listener handles crash the program as
// they would without us.

#include "Utilities/EventSource.h"
#include "Utilities/Threading.h"

#include <cstdint>

struct PageFaultEvent
{
	uintptr_t addr;

	explicit PageFaultEvent(uintptr_t address)
		: addr(address)
	{
	}
};

// --------------------------------------------------------------------------------------
//  IEventListener_PageFault
// --------------------------------------------------------------------------------------
class IEventListener_PageFault : public IEventDispatcher<PageFaultEvent>
{
public:
	typedef PageFaultEvent EvtParams;

	virtual ~IEventListener_PageFault() = default;

	// Page faults carry a handled flag: they go through DispatchException only.
	void DispatchEvent(const PageFaultEvent& evt) override;

	virtual void DispatchException(const PageFaultEvent& evt, bool& handled)
	{
		OnPageFaultEvent(evt, handled);
	}

protected:
	// A listener that deals with the fault sets the flag.
	virtual void OnPageFaultEvent(const PageFaultEvent& evt, bool& handled) {}
};

// --------------------------------------------------------------------------------------
//  PageFaultSource
// --------------------------------------------------------------------------------------
class PageFaultSource : public EventSource<IEventListener_PageFault>
{
	typedef EventSource<IEventListener_PageFault> _parent;

protected:
	bool m_handled;

public:
	PageFaultSource()
		: m_handled(false)
	{
	}

	virtual ~PageFaultSource() = default;

	// The copy the dispatch walks is rebuilt here, on the changing thread, so
	// the signal handler never allocates.
	ListenerIterator Add(IEventListener_PageFault& listener) override;
	ListenerIterator AddFast(IEventListener_PageFault& listener) override;
	void Remove(const ListenerIterator& listenerHandle) override;
	void Remove(IEventListener_PageFault& listener) override;

	// Asks the listeners until one handles the fault. Callers hold PageFaultMutex.
	virtual void Dispatch(const PageFaultEvent& evt);

	bool WasHandled() const { return m_handled; }

protected:
	// Stops at the first listener that handles the fault; catches nothing.
	void DispatchRaw(CacheIterator iter, const CacheIterator& iend, const PageFaultEvent& evt) override;
};

// Null until InstallPageFaultSource.
extern PageFaultSource* Source_PageFault;
// Serialises the dispatch of page faults.
extern Threading::Mutex PageFaultMutex;

// Creates the process-wide source and installs the SIGSEGV/SIGBUS handler that feeds it,
// on the first call; later calls do nothing. Runs before any listener is made.
extern void InstallPageFaultSource();

// Gives the calling thread an alternate signal stack for the fault handler (once per
// thread; later calls do nothing). Threads that run guest code call it when they start,
// so that a fault near the end of their stack is still handled. False when the host
// refused the stack.
extern bool InstallPageFaultSignalStack();

// --------------------------------------------------------------------------------------
//  The fault filter
// --------------------------------------------------------------------------------------
// Verdicts of the filter: resume the faulting instruction, or pass the fault on.
enum PageFaultFilterVerdict
{
	EXCEPTION_CONTINUE_SEARCH = 0,
	EXCEPTION_CONTINUE_EXECUTION = -1,
};

// The exception code of an access violation.
constexpr uint32_t STATUS_ACCESS_VIOLATION = 0xC0000005u;

// What the signal handler knows of a fault: the exception code and the accessed address.
struct PageFaultExceptionInfo
{
	uint32_t code;
	uintptr_t addr;
};

// Offers an access violation to the listeners (under PageFaultMutex) and returns
// EXCEPTION_CONTINUE_EXECUTION when one of them handled it, else EXCEPTION_CONTINUE_SEARCH.
extern int PageFaultExceptionFilter(const PageFaultExceptionInfo& info);

// --------------------------------------------------------------------------------------
//  Listener helpers
// --------------------------------------------------------------------------------------
// Registers with the source for its whole life. Make it only after InstallPageFaultSource.
class EventListener_PageFault : public IEventListener_PageFault
{
public:
	EventListener_PageFault();
	virtual ~EventListener_PageFault();
};

// Forwards faults to its owner's OnPageFaultEvent.
template <typename TypeToDispatchTo>
class EventListenerHelper_PageFault : public EventListener_PageFault
{
public:
	TypeToDispatchTo* Owner;

	explicit EventListenerHelper_PageFault(TypeToDispatchTo& dispatchTo)
		: Owner(&dispatchTo)
	{
	}

	explicit EventListenerHelper_PageFault(TypeToDispatchTo* dispatchTo)
		: Owner(dispatchTo)
	{
	}

	virtual ~EventListenerHelper_PageFault() = default;

protected:
	void OnPageFaultEvent(const PageFaultEvent& info, bool& handled) override
	{
		Owner->OnPageFaultEvent(info, handled);
	}
};
