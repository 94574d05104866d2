// The page-fault source, its listeners, and the SIGSEGV/SIGBUS handler that feeds it.
//
// The handler runs on the thread that faulted (on its alternate signal stack when it
// has one). A fault that a listener handled returns from the handler, so the faulting
// instruction runs again on memory that is now committed or unprotected. Any other
// fault puts the previous action back before returning: the instruction faults again
// and the program crashes as it would have without us.
//
// While the handler runs, both signals are blocked: a fault inside the dispatch itself
// is not offered to the listeners again (the host ends the program instead).

#include "Utilities/PageFaultSource.h"
#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

PageFaultSource* Source_PageFault = nullptr;
Threading::Mutex PageFaultMutex;

// --------------------------------------------------------------------------------------
//  Listeners
// --------------------------------------------------------------------------------------
void IEventListener_PageFault::DispatchEvent(const PageFaultEvent& evt)
{
	ReportAssertionFailure(
		AssertionOrigin(L"Utilities/PageFaultSource", __LINE__, "IEventListener_PageFault::DispatchEvent", L"false"),
		L"Don't call me, damnit.  Use DispatchException instead.");
}

EventListener_PageFault::EventListener_PageFault()
{
	// A listener without a source would never be asked; make sure there is one.
	InstallPageFaultSource();
	Source_PageFault->Add(*this);
}

EventListener_PageFault::~EventListener_PageFault()
{
	if (Source_PageFault)
		Source_PageFault->Remove(*this);
}

// --------------------------------------------------------------------------------------
//  PageFaultSource
// --------------------------------------------------------------------------------------
PageFaultSource::ListenerIterator PageFaultSource::Add(IEventListener_PageFault& listener)
{
	ScopedLock locker(m_listeners_lock);
	return AddFast(listener);
}

PageFaultSource::ListenerIterator PageFaultSource::AddFast(IEventListener_PageFault& listener)
{
	const ListenerIterator it = _parent::AddFast(listener);
	RefreshCache();
	return it;
}

void PageFaultSource::Remove(const ListenerIterator& listenerHandle)
{
	_parent::Remove(listenerHandle);
	ScopedLock locker(m_listeners_lock);
	RefreshCache();
}

void PageFaultSource::Remove(IEventListener_PageFault& listener)
{
	_parent::Remove(listener);
	ScopedLock locker(m_listeners_lock);
	RefreshCache();
}

void PageFaultSource::Dispatch(const PageFaultEvent& evt)
{
	m_handled = false;

	// Only a reference count changes here: the copy is kept current by every change.
	const std::shared_ptr<ListenerList> walk(m_cache_listeners);
	if (!walk->empty())
		DispatchRaw(walk->begin(), walk->end(), evt);
}

void PageFaultSource::DispatchRaw(CacheIterator iter, const CacheIterator& iend, const PageFaultEvent& evt)
{
	for (; iter != iend; ++iter)
	{
		IEventListener_PageFault* listener = LiveListener(iter);
		if (!listener)
			continue;

		listener->DispatchException(evt, m_handled);
		if (m_handled)
			break;
	}
}

// --------------------------------------------------------------------------------------
//  Filter
// --------------------------------------------------------------------------------------
int PageFaultExceptionFilter(const PageFaultExceptionInfo& info)
{
	if (info.code != STATUS_ACCESS_VIOLATION || !Source_PageFault)
		return EXCEPTION_CONTINUE_SEARCH;

	ScopedLock lock(PageFaultMutex);
	Source_PageFault->Dispatch(PageFaultEvent(info.addr));
	return Source_PageFault->WasHandled() ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

// --------------------------------------------------------------------------------------
//  Signal handler
// --------------------------------------------------------------------------------------
namespace
{
	struct sigaction s_prev_segv;
	struct sigaction s_prev_bus;

	void WriteRaw(const char* text)
	{
		size_t len = 0;
		while (text[len])
			++len;
		ssize_t written = write(STDERR_FILENO, text, len);
		(void)written;
	}

	void PageFaultSignalHandler(int sig, siginfo_t* info, void* context)
	{
		const int savedErrno = errno;
		int verdict = EXCEPTION_CONTINUE_SEARCH;

		// Only faults raised by an access; a signal sent with kill() or raise() has no address.
		if (info->si_code > 0)
		{
			const PageFaultExceptionInfo fault = {STATUS_ACCESS_VIOLATION, (uintptr_t)info->si_addr};
			// An exception cannot unwind through the faulting frame: it ends as a crash.
			try
			{
				verdict = PageFaultExceptionFilter(fault);
			}
			catch (const Exception::BaseException& ex)
			{
				Console.Error(L"Page fault @ 0x%08X could not be handled:\n%s", (uint32_t)fault.addr, ex.FormatDiagnosticMessage().wc_str());
			}
			catch (...)
			{
				WriteRaw("Page fault could not be handled: a listener threw an unknown exception.\n");
			}
		}

		if (verdict != EXCEPTION_CONTINUE_EXECUTION)
		{
			sigaction(sig, sig == SIGBUS ? &s_prev_bus : &s_prev_segv, nullptr);
			// A sent signal does not repeat by itself; send it again to the previous action.
			if (info->si_code <= 0)
				raise(sig);
		}

		errno = savedErrno;
	}

	void InstallSignalHandler()
	{
		struct sigaction action = {};
		action.sa_sigaction = PageFaultSignalHandler;
		action.sa_flags = SA_SIGINFO | SA_ONSTACK;
		sigemptyset(&action.sa_mask);
		sigaddset(&action.sa_mask, SIGSEGV);
		sigaddset(&action.sa_mask, SIGBUS);

		sigaction(SIGSEGV, &action, &s_prev_segv);
		sigaction(SIGBUS, &action, &s_prev_bus);
	}

	// The alternate signal stack of one thread, with a no-access guard page below it.
	struct SignalStack
	{
		static constexpr size_t StackBytes = 256 * 1024;
		static constexpr size_t GuardBytes = 4096;

		void* mapping = nullptr;

		~SignalStack()
		{
			if (!mapping)
				return;
			stack_t disable = {};
			disable.ss_flags = SS_DISABLE;
			sigaltstack(&disable, nullptr);
			munmap(mapping, StackBytes + GuardBytes);
		}
	};

	thread_local SignalStack t_signal_stack;
} // namespace

void InstallPageFaultSource()
{
	static std::once_flag once;
	std::call_once(once, [] {
		Source_PageFault = new PageFaultSource();
		InstallSignalHandler();
	});
}

bool InstallPageFaultSignalStack()
{
	if (t_signal_stack.mapping)
		return true;

	void* mapping = mmap(nullptr, SignalStack::StackBytes + SignalStack::GuardBytes, PROT_READ | PROT_WRITE,
		MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
	if (mapping == MAP_FAILED)
		return false;
	mprotect(mapping, SignalStack::GuardBytes, PROT_NONE);

	stack_t stack = {};
	stack.ss_sp = (uint8_t*)mapping + SignalStack::GuardBytes;
	stack.ss_size = SignalStack::StackBytes;
	if (sigaltstack(&stack, nullptr) != 0)
	{
		munmap(mapping, SignalStack::StackBytes + SignalStack::GuardBytes);
		return false;
	}

	t_signal_stack.mapping = mapping;
	return true;
}
