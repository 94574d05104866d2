#pragma once

// The program's thread class: every thread other than the GUI thread is a kvThread
// (or derived from it) around one POSIX thread.
//
// - Start returns only once the new thread has set itself up, or throws.
// - The thread holds its in-thread mutex for the whole time its body runs; waiters wait
//   for that mutex in slices and check between slices that the thread still lives.
// - An exception thrown by the thread's work is stored and handed to whoever waits for
//   the thread, or to the owner through RethrowException.
//
// Cancellation is deferred and takes effect at the thread's next cancellation point
// (TestCancel, semaphore waits) as a forced unwind. Code on a cancellable thread that
// catches everything must rethrow abi::__forced_unwind.

#include "Utilities/Console.h"
#include "Utilities/EventSource.h"
#include "Utilities/Exceptions.h"
#include "Utilities/ScopedPtr.h"
#include "Utilities/Threading.h"

#include <atomic>

#include <pthread.h>
#include <stdint.h>
#include <time.h>

// --------------------------------------------------------------------------------------
//  ConsoleLogSource_Threading
// --------------------------------------------------------------------------------------
// The thread log: lines "(thread:NAME) text". Callers test IsActive before writing.
class ConsoleLogSource_Threading
{
public:
	// Constant-initialised, so other static initialisers may read it.
	constexpr ConsoleLogSource_Threading()
		: Enabled(false)
		, Name(L"kvThread")
		, ShortName(L"kvThread")
		, Description(L"Threading activity: start, detach, sync, deletion, etc.")
		, Color(ConsoleColor::Black)
	{}

	bool Enabled;
	const wxChar* const Name;
	const wxChar* const ShortName;
	const wxChar* const Description;
	const ConsoleColor Color;

	bool IsActive() const { return Enabled; }

	// In the source's colour, as a warning (BoldYellow), as an error (BoldRed).
	bool WriteLn(const wxString& threadName, const wxString& text) const;
	bool Warning(const wxString& threadName, const wxString& text) const;
	bool Error(const wxString& threadName, const wxString& text) const;

private:
	bool WriteColored(ConsoleColor color, const wxString& threadName, const wxString& text) const;
};

extern ConsoleLogSource_Threading ConLog_Threading;

namespace Threading
{
	class kvThread;

	// The event of a thread's clean-up source carries no data.
	typedef IEventDispatcher<int> IEventListener_ThreadCleanup;
	typedef EventSource<IEventListener_ThreadCleanup> ThreadCleanupEventSource;

	kvThread* GetCurrentThreadObject();
	wxString GetCurrentThreadName();

	// Cancelable sleep on a kvThread, a plain sleep on any other thread.
	void Sleep(int ms);

	// Kernel plus user time of the calling thread, in GetThreadTicksPerSecond units.
	uint64_t GetThreadCpuTime();
	int64_t GetThreadTicksPerSecond();

	// --------------------------------------------------------------------------------------
	//  kvThread
	// --------------------------------------------------------------------------------------
	// A derived class must end its thread (Cancel or Block) in its own destructor: by the
	// time this destructor runs, the derived work routine is gone.
	class kvThread
	{
	public:
		explicit kvThread(const wxString& name = L"kvThread");
		virtual ~kvThread();

		virtual void Start();
		virtual bool Cancel(const wxTimeSpan& timeout);
		virtual bool Cancel(bool isBlocking = true);
		virtual bool Detach();
		virtual bool Block(const wxTimeSpan& timeout);
		virtual void Block();
		virtual void RethrowException() const;

		wxString GetName() const;
		bool IsSelf() const;
		bool IsRunning() const;
		bool HasPendingException() const;

		// Kernel plus user time of this thread (100 ns units); 0 when it is not running.
		uint64_t GetCpuTime() const;

		// Listeners run on the ending thread, as the last step of its clean-up.
		ThreadCleanupEventSource& CleanupEvents() { return m_evtsrc_OnCleanup; }

		void TestCancel() const;
		void CancelableSleep(int ms) const;
		// A cancel was asked for since the last start; it takes effect at the
		// thread's next cancellation point, which a busy loop must go and reach.
		bool IsCancelRequested() const { return m_cancelRequested; }

	protected:
		virtual void OnStart();
		virtual void OnStartInThread();
		virtual void OnCleanupInThread();
		virtual void ExecuteTaskInThread() = 0;

		void WaitOnSelf(Mutex& mutex) const;
		bool WaitOnSelf(Mutex& mutex, const wxTimeSpan& timeout) const;
		bool RequestCancel();
		void CheckSelfRunning() const;
		void RestartMutex(Mutex& mutex);

		// Derived classes assign their name here before starting.
		void SetName(const wxString& name);

		wxString m_name;
		pthread_t m_thread;
		uint32_t m_native_id;      // kernel thread id while running, else 0
		clockid_t m_native_handle; // CPU-time clock while running, else 0

		Semaphore m_sem_event;   // for derived classes; reset to 0 before every start
		Semaphore m_sem_startup; // posted once by the new thread when it is set up

		Mutex m_mtx_InThread;       // held by the thread while its body runs
		RecursiveMutex m_mtx_start; // serialises Start and the cancels
		mutable Mutex m_mtx_ThreadName;

		std::atomic<bool> m_detached;
		std::atomic<bool> m_running;
		std::atomic<bool> m_startFailed{false}; // OnStartInThread threw: Start rethrows at once
		std::atomic<bool> m_cancelRequested{false};

		mutable LockedScopedPtr<Exception::BaseException> m_except;

		ThreadCleanupEventSource m_evtsrc_OnCleanup;

	private:
		static void* _internal_callback(void* self);
		static void _pt_callback_cleanup(void* self);
		void _internal_execute();
		void _ThreadCleanup();
		bool _try_virtual_invoke(void (kvThread::*method)());
		void _DoSetThreadName(const wxString& name);
		bool _WaitSlices(Mutex& mutex, const wxTimeSpan* timeout) const;
		bool _ReapThread();
		void _Log(const wxString& text) const;
		void _LogWarning(const wxString& text) const;
		void _LogError(const wxString& text) const;

		kvThread(const kvThread&) = delete;
		kvThread& operator=(const kvThread&) = delete;
	};
} // namespace Threading

// Names the calling thread for a debugger (15 bytes at most reach the system).
void SetThreadNameForDebugger(const char* name);
