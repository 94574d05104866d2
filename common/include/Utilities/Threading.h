#pragma once

// Locks and signals of the program: mutexes over POSIX mutexes, a counting
// semaphore, scope guards, and the waits that keep the GUI thread responsive.
//
// A wait made on the GUI thread (while the application object exists) never
// blocks the GUI outright: it tries in short slices, runs the calls other
// threads wait for the GUI thread to make between them, and lets the GUI
// process pending events every 100 ms. Every other thread blocks plainly.

#include <pthread.h>
#include <semaphore.h>

#include <wx/datetime.h>
#include <wx/string.h>

namespace Threading
{
	// Time between two yields of a wait on the GUI thread.
	extern const wxTimeSpan def_yieldgui_interval;
	// Length of one timed try on the GUI thread: the longest a call waited for
	// by another thread waits for a GUI thread that is itself waiting.
	extern const wxTimeSpan def_guiwait_slice;
	// Limit used when a mutex must be obtained to be cleaned up or restarted.
	extern const wxTimeSpan def_deadlock_timeout;

	// --------------------------------------------------------------------------------------
	//  GUI seams
	// --------------------------------------------------------------------------------------
	// The foundation knows nothing of the GUI toolkit's application object. The GUI layer
	// installs these once its application exists (and clears the yield when it goes away).

	// Answers whether the caller is the GUI toolkit's main thread (true while no main
	// thread has been recorded yet). Null restores the toolkit's own check.
	typedef bool (*MainThreadCheckFn)();
	void SetMainThreadCheck(MainThreadCheckFn check);

	// Processes pending GUI events once (only if needed). Non-null also means that the
	// application object exists; null (the start value) turns all GUI-thread yielding off.
	typedef void (*GuiYieldFn)();
	void SetGuiYield(GuiYieldFn yield);

	// Runs the calls that other threads have queued for the GUI thread and wait
	// for. Every GUI-thread wait runs it between its slices, nested waits too: a
	// thread the GUI thread waits for may itself wait for such a call.
	typedef void (*GuiWaitServiceFn)();
	void SetGuiWaitService(GuiWaitServiceFn service);
	void ServeGuiThreadCallsForWait();

	// Shows the busy cursor at the given level (0-2) on enter, restores it on leave.
	// Blocking waits nested in another wait's yield run under it.
	typedef void (*BusyCursorEnterFn)(int level);
	typedef void (*BusyCursorLeaveFn)();
	void SetBusyCursorHooks(BusyCursorEnterFn enter, BusyCursorLeaveFn leave);

	// Whether the caller is the GUI toolkit's main thread.
	bool IsMainThread();
	// Whether a wait made now must yield: the main thread while the application exists.
	bool IsGuiThreadCall();

	// The nesting check at the start of a GUI-thread wait: true (and a thread-log line)
	// when this wait starts inside the yield of another GUI-thread wait.
	bool UiYieldForWait(const wxString& name);
	// Lets the GUI process its pending events once, flagging the yield for the idle handler.
	void YieldGuiForWait();
	// False while a GUI-thread wait is inside its yield: thread objects whose threads may
	// hold the awaited object must not be deleted then.
	bool AllowThreadDeletions();

	// --------------------------------------------------------------------------------------
	//  Mutex
	// --------------------------------------------------------------------------------------
	// A non-recursive mutex: a thread must not lock it while it already holds it.
	class Mutex
	{
	public:
		Mutex();
		virtual ~Mutex();
		virtual bool IsRecursive() const { return false; }

		void Cleanup();
		void Recreate();
		bool RecreateIfLocked();

		void Acquire();
		bool TimedAcquire(const wxTimeSpan& limit);
		void AcquireWithoutYield();
		bool TimedAcquireWithoutYield(const wxTimeSpan& limit);
		bool TryAcquire();
		void Release();

		void Wait();
		bool Wait(const wxTimeSpan& limit);
		bool WaitWithoutYield(const wxTimeSpan& limit);

	protected:
		// For RecursiveMutex, which creates the POSIX mutex once its attributes exist.
		explicit Mutex(bool recursive);
		void CreateNative();

		pthread_mutex_t m_mutex;
		// Not IsRecursive(): the clean-up in the destructor must still know it.
		const bool m_recursive;

	private:
		Mutex(const Mutex&) = delete;
		Mutex& operator=(const Mutex&) = delete;
	};

	// A mutex that the owning thread may lock again; each lock needs its own release.
	class RecursiveMutex : public Mutex
	{
	public:
		RecursiveMutex();
		virtual ~RecursiveMutex();
		bool IsRecursive() const override { return true; }
	};

	// A mutex that is a static object and may still be asked for after static destruction
	// at process exit: its destructor sets the given flag first, and its users test the
	// flag and skip the lock once it is set.
	class StaticMutex : public Mutex
	{
	public:
		explicit StaticMutex(bool& destroyedFlag);
		virtual ~StaticMutex();

	protected:
		bool* m_destroyed;
	};

	// --------------------------------------------------------------------------------------
	//  Semaphore
	// --------------------------------------------------------------------------------------
	class Semaphore
	{
	public:
		Semaphore();
		virtual ~Semaphore();

		void Reset();
		void Post();

		void Wait();
		bool TimedWait(const wxTimeSpan& limit);
		// Plain blocking wait; a cancellation point.
		void WaitWithoutYield();
		bool WaitWithoutYield(const wxTimeSpan& limit);
		// Wait with the calling thread's cancellation disabled for the duration.
		void WaitNoCancel();

		int Count();

	protected:
		sem_t m_sema;

	private:
		Semaphore(const Semaphore&) = delete;
		Semaphore& operator=(const Semaphore&) = delete;
	};

	// --------------------------------------------------------------------------------------
	//  Scoped locks
	// --------------------------------------------------------------------------------------
	// Locks a mutex (which may be null: then it does nothing) for the life of a block.
	class ScopedLock
	{
	public:
		explicit ScopedLock(const Mutex* locker = nullptr);
		explicit ScopedLock(const Mutex& locker);
		virtual ~ScopedLock();

		void AssignAndLock(const Mutex* locker);
		void AssignAndLock(const Mutex& locker);
		void Acquire();
		void Release();
		bool IsLocked() const { return m_IsLocked; }

	protected:
		// For ScopedTryLock: stores the mutex without locking it.
		ScopedLock(const Mutex& locker, bool isTryLock);

		Mutex* m_lock;
		bool m_IsLocked;

	private:
		ScopedLock(const ScopedLock&) = delete;
		ScopedLock& operator=(const ScopedLock&) = delete;
	};

	// Tries a mutex once; releases it at the end only when the try got it.
	class ScopedTryLock : public ScopedLock
	{
	public:
		explicit ScopedTryLock(const Mutex& locker);
		virtual ~ScopedTryLock() = default;

		bool Failed() const { return !m_IsLocked; }
	};

	// --------------------------------------------------------------------------------------
	//  Small helpers
	// --------------------------------------------------------------------------------------
	// Disables the calling thread's cancellation for a scope (for destructors and other
	// code that must not be unwound by a cancel), restoring the previous state after.
	class ScopedNoCancel
	{
	public:
		ScopedNoCancel();
		~ScopedNoCancel();

	private:
		int m_oldState;
	};
} // namespace Threading

// The scope guards and the semaphore are used unqualified throughout the program.
using Threading::ScopedLock;
using Threading::ScopedTryLock;
using Threading::Semaphore;
