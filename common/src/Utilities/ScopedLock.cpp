#include "Utilities/Threading.h"

namespace Threading
{
	// Locking changes the mutex, not what it guards: guards accept const mutexes so that
	// const members can lock their object's mutex.
	ScopedLock::ScopedLock(const Mutex* locker)
		: m_lock(const_cast<Mutex*>(locker))
		, m_IsLocked(false)
	{
		AssignAndLock(locker);
	}

	ScopedLock::ScopedLock(const Mutex& locker)
		: ScopedLock(&locker)
	{
	}

	ScopedLock::ScopedLock(const Mutex& locker, bool)
		: m_lock(const_cast<Mutex*>(&locker))
		, m_IsLocked(false)
	{
	}

	ScopedLock::~ScopedLock()
	{
		if (m_IsLocked && m_lock)
			m_lock->Release();
	}

	void ScopedLock::AssignAndLock(const Mutex& locker)
	{
		AssignAndLock(&locker);
	}

	void ScopedLock::AssignAndLock(const Mutex* locker)
	{
		m_lock = const_cast<Mutex*>(locker);
		if (!m_lock)
			return;
		// Marked only once held: a GUI handler that throws out of the wait's yield must
		// not make the destructor release a mutex this guard never got.
		m_lock->Acquire();
		m_IsLocked = true;
	}

	void ScopedLock::Acquire()
	{
		if (m_IsLocked || !m_lock)
			return;
		m_lock->Acquire();
		m_IsLocked = true;
	}

	void ScopedLock::Release()
	{
		if (!m_IsLocked)
			return;
		m_IsLocked = false;
		if (m_lock)
			m_lock->Release();
	}

	ScopedTryLock::ScopedTryLock(const Mutex& locker)
		: ScopedLock(locker, true)
	{
		m_IsLocked = m_lock->TryAcquire();
	}

	// --------------------------------------------------------------------------------------
	//  ScopedNoCancel
	// --------------------------------------------------------------------------------------
	ScopedNoCancel::ScopedNoCancel()
	{
		pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_oldState);
	}

	ScopedNoCancel::~ScopedNoCancel()
	{
		pthread_setcancelstate(m_oldState, nullptr);
	}
} // namespace Threading
