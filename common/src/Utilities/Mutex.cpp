/*
 * Wraps pthread mutexes in plain, recursive and static forms. On the GUI thread, blocking and
 * timed acquires go through GuiWait, which is handed a timed lock to call with time slices; other
 * threads go straight to pthreads. Recursive mutexes share one reference-counted attribute object,
 * which must be set up before the native mutex is created. Destruction and Recreate both go
 * through Cleanup, which has to cope with a mutex that is still locked.
 */
#include "Utilities/Threading.h"

#include "GuiWait.h"
#include "DestructorErrors.h"
#include "ThreadDeadline.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <errno.h>

namespace Threading
{
	namespace
	{
		// The recursive attributes shared by every RecursiveMutex while one exists.
		pthread_mutexattr_t s_recursiveAttr;
		int s_recursiveAttrRefs = 0;
		// Guards the reference count, so that a second mutex constructed concurrently
		// never uses the attributes before the first has set them up.
		pthread_mutex_t s_recursiveAttrGuard = PTHREAD_MUTEX_INITIALIZER;

		void AddRecursiveAttrRef()
		{
			pthread_mutex_lock(&s_recursiveAttrGuard);
			if (s_recursiveAttrRefs == 0)
			{
				if (pthread_mutexattr_init(&s_recursiveAttr) != 0)
				{
					// The count is still 0, so the next recursive mutex tries the setup again;
					// without this unlock that attempt would hang.
					pthread_mutex_unlock(&s_recursiveAttrGuard);
					throw Exception::OutOfMemory(L"Recursive mutexing attributes");
				}
				pthread_mutexattr_settype(&s_recursiveAttr, PTHREAD_MUTEX_RECURSIVE);
			}
			++s_recursiveAttrRefs;
			pthread_mutex_unlock(&s_recursiveAttrGuard);
		}

		void ReleaseRecursiveAttrRef()
		{
			pthread_mutex_lock(&s_recursiveAttrGuard);
			if (--s_recursiveAttrRefs == 0)
				pthread_mutexattr_destroy(&s_recursiveAttr);
			pthread_mutex_unlock(&s_recursiveAttrGuard);
		}
	} // namespace

	// --------------------------------------------------------------------------------------
	//  Mutex
	// --------------------------------------------------------------------------------------
	Mutex::Mutex()
		: m_recursive(false)
	{
		CreateNative();
	}

	// Leaves the native mutex uncreated: the derived constructor must first take its reference on
	// the attributes, then call CreateNative itself.
	Mutex::Mutex(bool recursive)
		: m_recursive(recursive)
	{
	}

	void Mutex::CreateNative()
	{
		pthread_mutex_init(&m_mutex, m_recursive ? &s_recursiveAttr : nullptr);
	}

	Mutex::~Mutex()
	{
		ScopedNoCancel noCancel;
		RunLoggingErrors(L"Threading::Mutex::~Mutex", [this] { Cleanup(); });
	}

	RecursiveMutex::RecursiveMutex()
		: Mutex(true)
	{
		AddRecursiveAttrRef();
		CreateNative();
	}

	RecursiveMutex::~RecursiveMutex()
	{
		// The attributes may go before the base destructor destroys the native mutex, because
		// pthreads does not need them once a mutex is initialised.
		ReleaseRecursiveAttrRef();
	}

	StaticMutex::StaticMutex(bool& destroyedFlag)
		: m_destroyed(&destroyedFlag)
	{
	}

	// Runs before the base destructor, so the flag is already true while the native mutex is
	// destroyed. The flag must outlive this object.
	StaticMutex::~StaticMutex()
	{
		*m_destroyed = true;
	}

	void Mutex::Cleanup()
	{
		if (pthread_mutex_destroy(&m_mutex) != EBUSY)
			return;

		if (m_recursive)
		{
			// A recursive mutex refuses an unlock from a thread that does not own it, so these
			// calls undo at most two levels held by the calling thread.
			pthread_mutex_unlock(&m_mutex);
			pthread_mutex_unlock(&m_mutex);
			if (pthread_mutex_destroy(&m_mutex) != EBUSY)
				return;
		}

		if (TimedAcquire(def_deadlock_timeout))
		{
			pthread_mutex_unlock(&m_mutex);
			pthread_mutex_destroy(&m_mutex);
		}
		else
			Console.Error(L"(Thread Log) Mutex cleanup failed due to possible deadlock.");
	}

	void Mutex::Recreate()
	{
		Cleanup();
		CreateNative();
	}

	bool Mutex::RecreateIfLocked()
	{
		// Getting the lock within the timeout shows that it is not stuck, so it is given back and
		// the mutex stays as it was.
		if (TimedAcquire(def_deadlock_timeout))
		{
			Release();
			return false;
		}
		Recreate();
		return true;
	}

	void Mutex::AcquireWithoutYield()
	{
		pthread_mutex_lock(&m_mutex);
	}

	bool Mutex::TimedAcquireWithoutYield(const wxTimeSpan& limit)
	{
		const timespec deadline(DeadlineAfter(limit));
		return pthread_mutex_timedlock(&m_mutex, &deadline) == 0;
	}

	bool Mutex::TryAcquire()
	{
		return pthread_mutex_trylock(&m_mutex) == 0;
	}

	void Mutex::Release()
	{
		pthread_mutex_unlock(&m_mutex);
	}

	void Mutex::Acquire()
	{
		if (!IsGuiThreadCall())
		{
			AcquireWithoutYield();
			return;
		}
		GuiWait::Blocking(L"Mutex::Acquire", [this](const wxTimeSpan& slice) { return TimedAcquireWithoutYield(slice); });
	}

	bool Mutex::TimedAcquire(const wxTimeSpan& limit)
	{
		if (!IsGuiThreadCall())
			return TimedAcquireWithoutYield(limit);
		return GuiWait::Timed(L"Mutex::TimedAcquire", limit,
			[this](const wxTimeSpan& slice) { return TimedAcquireWithoutYield(slice); });
	}

	void Mutex::Wait()
	{
		// Nothing is held on return, so another thread may own the mutex again by then.
		Acquire();
		Release();
	}

	bool Mutex::Wait(const wxTimeSpan& limit)
	{
		if (!TimedAcquire(limit))
			return false;
		Release();
		return true;
	}

	bool Mutex::WaitWithoutYield(const wxTimeSpan& limit)
	{
		if (!TimedAcquireWithoutYield(limit))
			return false;
		Release();
		return true;
	}
} // namespace Threading
