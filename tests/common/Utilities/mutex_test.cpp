#include "Utilities/Threading.h"
#include "Utilities/kvThread.h"

#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace Threading;

namespace
{
	const wxTimeSpan Generous(wxTimeSpan::Seconds(60));

	// Holds a mutex on a thread of its own until released.
	class ForeignHolder
	{
	public:
		explicit ForeignHolder(Mutex& mutex)
			: m_thread([this, &mutex] {
				mutex.AcquireWithoutYield();
				m_held.Post();
				m_release.WaitWithoutYield();
				mutex.Release();
				m_released.Post();
			})
		{
			EXPECT_TRUE(m_held.WaitWithoutYield(Generous));
		}

		~ForeignHolder()
		{
			Release();
			m_thread.join();
		}

		// Lets the mutex go and waits until it is free.
		void Release()
		{
			if (m_done)
				return;
			m_done = true;
			m_release.Post();
			EXPECT_TRUE(m_released.WaitWithoutYield(Generous));
		}

		// For a yield callback: lets go without waiting.
		void ReleaseAsync()
		{
			if (m_done)
				return;
			m_done = true;
			m_release.Post();
		}

	private:
		Semaphore m_held, m_release, m_released;
		bool m_done = false;
		std::thread m_thread;
	};

	bool TryFromOtherThread(Mutex& mutex)
	{
		bool got = false;
		std::thread([&] {
			got = mutex.TryAcquire();
			if (got)
				mutex.Release();
		}).join();
		return got;
	}
} // namespace

TEST(ScopedLock, NullMutexDoesNothing)
{
	ScopedLock lock(nullptr);
	EXPECT_FALSE(lock.IsLocked());
	lock.Acquire();
	EXPECT_FALSE(lock.IsLocked());
	lock.Release();
}

TEST(ScopedLock, ReleaseThenDestructorReleasesOnce)
{
	// The test thread holds the recursive mutex once more: one extra release by the
	// guard would hand it to another thread.
	RecursiveMutex mutex;
	mutex.Acquire();
	{
		ScopedLock lock(mutex);
		EXPECT_TRUE(lock.IsLocked());
		lock.Release();
		EXPECT_FALSE(lock.IsLocked());
	}
	EXPECT_FALSE(TryFromOtherThread(mutex));
	mutex.Release();
	EXPECT_TRUE(TryFromOtherThread(mutex));
}

TEST(ScopedLock, AcquireAfterReleaseLocksAgain)
{
	Mutex mutex;
	{
		ScopedLock lock(mutex);
		lock.Release();
		EXPECT_TRUE(TryFromOtherThread(mutex));
		lock.Acquire();
		EXPECT_FALSE(TryFromOtherThread(mutex));
	}
	EXPECT_TRUE(TryFromOtherThread(mutex));
}

TEST(ScopedTryLock, MutexHeldElsewhereFailsAndStaysHeld)
{
	Mutex mutex;
	ForeignHolder holder(mutex);
	{
		ScopedTryLock lock(mutex);
		EXPECT_TRUE(lock.Failed());
	}
	// The failed guard must not have released the holder's lock.
	EXPECT_FALSE(mutex.TryAcquire());
	holder.Release();
	EXPECT_TRUE(mutex.TryAcquire());
	mutex.Release();
}

TEST(ScopedTryLock, FreeMutexIsHeldForTheScope)
{
	Mutex mutex;
	{
		ScopedTryLock lock(mutex);
		EXPECT_FALSE(lock.Failed());
		EXPECT_FALSE(TryFromOtherThread(mutex));
	}
	EXPECT_TRUE(TryFromOtherThread(mutex));
}

TEST(RecursiveMutex, OwnerMayLockAgain)
{
	RecursiveMutex mutex;
	EXPECT_TRUE(mutex.IsRecursive());
	mutex.Acquire();
	EXPECT_TRUE(mutex.TryAcquire());
	mutex.Release();
	EXPECT_FALSE(TryFromOtherThread(mutex));
	mutex.Release();
	EXPECT_TRUE(TryFromOtherThread(mutex));
}

TEST(RecursiveMutex, DestroyedWhileHeldTwiceByDestroyingThread)
{
	ConsoleCapture console;
	auto mutex = std::make_unique<RecursiveMutex>();
	mutex->Acquire();
	mutex->Acquire();
	mutex.reset();
	// A failed clean-up would have waited out the deadlock limit and logged.
	EXPECT_TRUE(console.lines().empty());

	// The shared attributes are set up again for the next recursive mutex.
	RecursiveMutex next;
	next.Acquire();
	EXPECT_TRUE(next.TryAcquire());
	next.Release();
	next.Release();
}

TEST(Mutex, RecreateIfLockedKeepsAFreeMutex)
{
	Mutex mutex;
	EXPECT_FALSE(mutex.RecreateIfLocked());
	EXPECT_TRUE(mutex.TryAcquire());
	mutex.Release();
}

TEST(Mutex, WaitReturnsOnceTheHolderLetsGo)
{
	Mutex mutex;
	ForeignHolder holder(mutex);
	EXPECT_FALSE(mutex.WaitWithoutYield(wxTimeSpan::Milliseconds(0)));
	holder.Release();
	EXPECT_TRUE(mutex.Wait(Generous));
	// Wait leaves the mutex free.
	EXPECT_TRUE(TryFromOtherThread(mutex));
}

// Deadlines beyond what the seconds field holds, or before 1970, are already expired:
// such a wait must not block for an absurd time.
TEST(Mutex, OutOfRangeDeadlinesExpireAtOnce)
{
	const wxTimeSpan limits[] = {
		wxTimeSpan::Days(100000), // past 2038
		wxTimeSpan::Days(-30000), // before 1970
		wxTimeSpan::Milliseconds(-1),
	};
	Mutex mutex;
	ForeignHolder holder(mutex);
	for (const wxTimeSpan& limit : limits)
	{
		SCOPED_TRACE(limit.Format().ToStdString());
		EXPECT_FALSE(mutex.TimedAcquireWithoutYield(limit));
	}
}

TEST(Mutex, OffTheGuiThreadNothingYields)
{
	FakeGuiThread gui;
	Mutex mutex;
	ForeignHolder holder(mutex);
	bool got = true;
	std::thread([&] { got = mutex.TimedAcquire(wxTimeSpan::Milliseconds(150)); }).join();
	EXPECT_FALSE(got);
	EXPECT_EQ(0, gui.Yields());
}

TEST(MutexOnGuiThread, ZeroLimitOnFreeMutexLocks)
{
	FakeGuiThread gui;
	Mutex mutex;
	EXPECT_TRUE(mutex.TimedAcquire(wxTimeSpan::Milliseconds(0)));
	EXPECT_EQ(0, gui.Yields());
	EXPECT_FALSE(TryFromOtherThread(mutex));
	mutex.Release();
}

TEST(MutexOnGuiThread, TimedAcquireOnHeldMutexYieldsAfterEveryTry)
{
	FakeGuiThread gui;
	Mutex mutex;
	ForeignHolder holder(mutex);
	// Time left after each 100 ms try: 150, 50, -50.
	EXPECT_FALSE(mutex.TimedAcquire(wxTimeSpan::Milliseconds(250)));
	EXPECT_EQ(3, gui.Yields());
}

TEST(MutexOnGuiThread, AcquireYieldsUntilTheHolderLetsGo)
{
	FakeGuiThread gui;
	Mutex mutex;
	ForeignHolder holder(mutex);
	gui.OnYield([&](int) {
		EXPECT_FALSE(AllowThreadDeletions());
		holder.ReleaseAsync();
	});
	mutex.Acquire();
	EXPECT_GE(gui.Yields(), 1);
	EXPECT_TRUE(AllowThreadDeletions());
	mutex.Release();
}

namespace
{
	int s_busyLevel = -1;
	int s_busyLeaves = 0;
	void BusyEnter(int level) { s_busyLevel = level; }
	void BusyLeave() { ++s_busyLeaves; }
} // namespace

// A wait started by an event handler inside another wait's yield blocks plainly under
// the busy cursor instead of yielding again.
TEST(MutexOnGuiThread, WaitNestedInAYieldBlocksUnderBusyCursor)
{
	ConsoleCapture console;
	ConLog_Threading.Enabled = true;
	SetBusyCursorHooks(&BusyEnter, &BusyLeave);
	s_busyLevel = -1;
	s_busyLeaves = 0;

	FakeGuiThread gui;
	Mutex outer, inner;
	ForeignHolder outerHolder(outer);
	ForeignHolder innerHolder(inner);
	bool nestedResult = true;
	gui.OnYield([&](int yield) {
		if (yield == 1)
			nestedResult = inner.TimedAcquire(wxTimeSpan::Milliseconds(250));
	});
	EXPECT_FALSE(outer.TimedAcquire(wxTimeSpan::Milliseconds(150)));

	ConLog_Threading.Enabled = false;
	SetBusyCursorHooks(nullptr, nullptr);

	EXPECT_FALSE(nestedResult);
	// Only the outer wait's two tries yielded.
	EXPECT_EQ(2, gui.Yields());
	EXPECT_EQ(2, s_busyLevel);
	EXPECT_EQ(1, s_busyLeaves);
	EXPECT_TRUE(console.saw(L"Yield recursion in Mutex::TimedAcquire; opening modal dialog."));
}
