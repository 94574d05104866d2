/*
 * Wraps an unnamed POSIX semaphore that starts at 0, so a first wait lasts until some thread
 * posts. Waits on the GUI thread run through GuiWait in timed slices; other threads block
 * directly.
 */
#include "Utilities/Threading.h"

#include "GuiWait.h"
#include "ThreadDeadline.h"

#include <errno.h>

namespace Threading
{
	Semaphore::Semaphore()
	{
		sem_init(&m_sema, 0, 0);
	}

	Semaphore::~Semaphore()
	{
		sem_destroy(&m_sema);
	}

	void Semaphore::Reset()
	{
		// No thread may be waiting here, since destroying a semaphore with blocked waiters is
		// undefined. Posts not yet consumed are dropped.
		sem_destroy(&m_sema);
		sem_init(&m_sema, 0, 0);
	}

	void Semaphore::Post()
	{
		sem_post(&m_sema);
	}

	// A signal delivered to the waiting thread interrupts the wait without a post; only a
	// post (or the deadline) may end it.
	void Semaphore::WaitWithoutYield()
	{
		while (sem_wait(&m_sema) != 0 && errno == EINTR)
		{
		}
	}

	bool Semaphore::WaitWithoutYield(const wxTimeSpan& limit)
	{
		// The deadline is absolute and computed once, so retries after signals do not lengthen the
		// wait.
		const timespec deadline(DeadlineAfter(limit));
		for (;;)
		{
			if (sem_timedwait(&m_sema, &deadline) == 0)
				return true;
			if (errno != EINTR)
				return false;
		}
	}

	void Semaphore::Wait()
	{
		if (!IsGuiThreadCall())
		{
			WaitWithoutYield();
			return;
		}
		GuiWait::Blocking(L"Semaphore::Wait", [this](const wxTimeSpan& slice) { return WaitWithoutYield(slice); });
	}

	bool Semaphore::TimedWait(const wxTimeSpan& limit)
	{
		if (!IsGuiThreadCall())
			return WaitWithoutYield(limit);
		return GuiWait::Timed(L"Semaphore::TimedWait", limit,
			[this](const wxTimeSpan& slice) { return WaitWithoutYield(slice); });
	}

	void Semaphore::WaitNoCancel()
	{
		ScopedNoCancel noCancel;
		Wait();
	}

	int Semaphore::Count()
	{
		int value = 0;
		sem_getvalue(&m_sema, &value);
		return value;
	}
} // namespace Threading
