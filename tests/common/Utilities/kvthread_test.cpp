#include "Utilities/kvThread.h"

#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <atomic>
#include <climits>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace Threading;

namespace
{
	const wxTimeSpan Generous(wxTimeSpan::Seconds(60));

	// A thread whose work is a function; records what its clean-up saw.
	class TaskThread : public kvThread
	{
	public:
		explicit TaskThread(std::function<void(TaskThread&)> task, const wxString& name = L"kvThread")
			: kvThread(name)
			, m_task(std::move(task))
		{
		}

		~TaskThread() override
		{
			Cancel();
		}

		std::atomic<int> Runs{0};
		std::atomic<bool> CleanedUp{false};
		Semaphore Gate; // for the task to wait on

		using kvThread::TestCancel;

	protected:
		void ExecuteTaskInThread() override
		{
			++Runs;
			m_task(*this);
		}

		void OnCleanupInThread() override
		{
			CleanedUp = true;
			kvThread::OnCleanupInThread();
		}

	private:
		std::function<void(TaskThread&)> m_task;
	};

	// Waits on the gate; notes a forced unwind (a cancel) passing through. The
	// forced unwind carries no object, so its catch binds a reference to none,
	// which the undefined-behaviour sanitizer would report.
	__attribute__((no_sanitize("undefined"))) void WaitNotingForcedUnwind(
		Semaphore& gate, Semaphore& waiting, std::atomic<bool>& passedWait, std::atomic<bool>& sawForcedUnwind)
	{
		try
		{
			waiting.Post();
			gate.WaitWithoutYield();
			passedWait = true;
		}
		catch (abi::__forced_unwind&)
		{
			sawForcedUnwind = true;
			throw;
		}
	}

	// Posts a semaphore when destroyed: shows that a frame was unwound.
	struct UnwindWitness
	{
		Semaphore& done;
		~UnwindWitness() { done.Post(); }
	};
} // namespace

TEST(kvThread, TicksPerSecondIsTheCpuTimeUnit)
{
	EXPECT_EQ(10000000, GetThreadTicksPerSecond());
	EXPECT_GT(GetThreadCpuTime(), 0u);
}

// The owner receives what the work threw, as its own class, with the thread's name
// appended to the diagnostic message; a second call finds nothing.
TEST(kvThread, ExceptionOfTheWorkIsRethrownToTheOwner)
{
	const struct
	{
		const char* name;
		std::function<void(TaskThread&)> work;
		const wxChar* diagnostic;
		bool isCancel;
	} cases[] = {
		{"runtime", [](TaskThread&) { throw Exception::RuntimeError().SetDiagnosticMessage(L"x"); },
			L"x(thread:Worker)", false},
		{"cancel", [](TaskThread&) { throw Exception::CancelEvent(L"why"); }, L"why(thread:Worker)", true},
		{"std", [](TaskThread&) { throw std::runtime_error("bad"); }, L"STL Runtime Error (Worker): bad", false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		TaskThread thread(c.work, L"Worker");
		thread.Start();
		thread.Block();
		EXPECT_TRUE(thread.CleanedUp);
		EXPECT_FALSE(thread.IsRunning());
		try
		{
			thread.RethrowException();
			ADD_FAILURE() << "nothing rethrown";
		}
		catch (Exception::CancelEvent& ex)
		{
			EXPECT_TRUE(c.isCancel);
			EXPECT_EQ(wxString(c.diagnostic), ex.DiagnosticMessage());
		}
		catch (Exception::RuntimeError& ex)
		{
			EXPECT_FALSE(c.isCancel);
			EXPECT_EQ(wxString(c.diagnostic), ex.DiagnosticMessage());
		}
		EXPECT_NO_THROW(thread.RethrowException());
	}
}

// A waiter that finds an exception stored while the thread still runs receives it.
TEST(kvThread, WaiterReceivesTheExceptionOfAThreadStillCleaningUp)
{
	class SlowCleanup : public TaskThread
	{
	public:
		SlowCleanup()
			: TaskThread([](TaskThread&) { throw Exception::RuntimeError().SetDiagnosticMessage(L"late"); })
		{
		}
		Semaphore Stored, Finish;

	protected:
		void OnCleanupInThread() override
		{
			Stored.Post();
			Finish.WaitNoCancel();
			TaskThread::OnCleanupInThread();
		}
	} thread;

	thread.Start();
	ASSERT_TRUE(thread.Stored.WaitWithoutYield(Generous));
	EXPECT_THROW(thread.Block(), Exception::RuntimeError);
	thread.Finish.Post();
	thread.Block();
	EXPECT_FALSE(thread.IsRunning());
}

TEST(kvThread, StartOnARunningThreadIsIgnored)
{
	ConsoleCapture console;
	const bool wasLogging = ConLog_Threading.Enabled;
	ConLog_Threading.Enabled = true;
	TaskThread thread([](TaskThread& self) { self.Gate.WaitWithoutYield(); }, L"Twice");
	thread.Start();
	thread.Start();
	thread.Gate.Post();
	thread.Block();
	ConLog_Threading.Enabled = wasLogging;
	EXPECT_EQ(1, thread.Runs);
	EXPECT_TRUE(console.saw(L"(thread:Twice) Start() called on running thread; ignorning..."));
}

// The body clears the running flag just before its last release of the in-thread
// mutex; a detached thread's owner destroyed in that moment must still wait for the
// release before the mutex goes.
TEST(kvThread, DestructorWaitsForTheBodyToReleaseItsMutex)
{
	// Outlive the object: the body still waits on them while it is destroyed.
	Semaphore flagCleared;
	Semaphore finish;
	// No cancel of its own on destruction: the wait is the base destructor's alone.
	class ClearsRunningEarly : public kvThread
	{
	public:
		ClearsRunningEarly(Semaphore& cleared, Semaphore& done)
			: kvThread(L"kvThread")
			, m_cleared(cleared)
			, m_done(done)
		{
		}

	protected:
		void ExecuteTaskInThread() override
		{
			Semaphore& done = m_done;
			m_running = false; // as the clean-up does
			m_cleared.Post();
			done.WaitWithoutYield(); // nothing of the object is used after this
		}

	private:
		Semaphore& m_cleared;
		Semaphore& m_done;
	};
	// Outlives the object too: the body's clean-up must still find it registered,
	// so no member may go before the wait.
	struct Listener : IEventListener_ThreadCleanup
	{
		std::atomic<int> calls{0};
		void DispatchEvent(const int&) override { ++calls; }
	} listener;
	auto* thread = new ClearsRunningEarly(flagCleared, finish);
	thread->CleanupEvents().Add(listener);
	thread->Start();
	thread->Detach();
	flagCleared.WaitWithoutYield();

	Semaphore destroyed;
	std::thread owner([&] {
		delete thread;
		destroyed.Post();
	});
	EXPECT_FALSE(destroyed.WaitWithoutYield(wxTimeSpan::Milliseconds(100))) << "destroyed while the body held the mutex";
	finish.Post();
	owner.join();
	EXPECT_EQ(1, listener.calls);
}

// The thread-object key is deleted when the last thread ends and created again by
// the next: more threads in a row than the system has keys all find themselves.
TEST(kvThread, ThreadKeyOutlastsMoreThreadsThanTheSystemHasKeys)
{
	int foundSelf = 0;
	const int rounds = PTHREAD_KEYS_MAX + 64;
	for (int i = 0; i < rounds; ++i)
	{
		TaskThread thread([&](TaskThread& self) { foundSelf += GetCurrentThreadObject() == &self; });
		thread.Start();
		thread.Block();
	}
	EXPECT_EQ(foundSelf, rounds);
}

// The same object runs again; each run finds itself as the current thread object.
TEST(kvThread, ObjectRunsAgainAfterItEnded)
{
	std::atomic<int> sawSelf{0};
	TaskThread thread([&](TaskThread& self) {
		if (GetCurrentThreadObject() == &self)
			++sawSelf;
	});
	for (int run = 0; run < 2; ++run)
	{
		thread.Start();
		thread.Block();
	}
	EXPECT_EQ(2, thread.Runs);
	EXPECT_EQ(2, sawSelf);
	EXPECT_EQ(nullptr, GetCurrentThreadObject());
}

TEST(kvThread, BlockOnSelfReturnsAtOnce)
{
	std::atomic<bool> blocked{false}, timedBlocked{false}, self{false};
	TaskThread thread([&](TaskThread& me) {
		self = me.IsSelf();
		me.Block();
		blocked = true;
		timedBlocked = me.Block(wxTimeSpan::Milliseconds(0));
	});
	thread.Start();
	thread.Block();
	EXPECT_TRUE(self);
	EXPECT_TRUE(blocked);
	EXPECT_TRUE(timedBlocked);
	EXPECT_FALSE(thread.IsSelf());
}

TEST(kvThread, CancelOfANeverStartedThread)
{
	TaskThread thread([](TaskThread&) {});
	EXPECT_FALSE(thread.Cancel(true));
	EXPECT_TRUE(thread.Cancel(wxTimeSpan::Milliseconds(0)));
	EXPECT_FALSE(thread.IsRunning());
}

// A cancel unwinds the thread blocked in a semaphore wait: the forced unwind passes a
// catch that rethrows it, frames are unwound, and the clean-up runs.
TEST(kvThread, BlockingCancelUnwindsASemaphoreWait)
{
	const struct
	{
		const char* name;
		bool timed;
	} cases[] = {{"blocking", false}, {"timed", true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		Semaphore unwound, waiting;
		std::atomic<bool> sawForcedUnwind{false}, passedWait{false};
		TaskThread thread([&](TaskThread& self) {
			UnwindWitness witness{unwound};
			WaitNotingForcedUnwind(self.Gate, waiting, passedWait, sawForcedUnwind);
		});
		thread.Start();
		ASSERT_TRUE(waiting.WaitWithoutYield(Generous));
		if (c.timed)
			EXPECT_TRUE(thread.Cancel(Generous));
		else
			EXPECT_TRUE(thread.Cancel(true));

		EXPECT_FALSE(thread.IsRunning());
		EXPECT_TRUE(thread.CleanedUp);
		EXPECT_TRUE(sawForcedUnwind);
		EXPECT_FALSE(passedWait);
		EXPECT_EQ(1, unwound.Count());
		EXPECT_FALSE(thread.HasPendingException());
	}
}

// A thread that cannot be cancelled right now: a zero limit requests the cancel and
// returns false without waiting; the cancel lands at the next cancellation point.
TEST(kvThread, TimedCancelWithZeroLimitDoesNotWait)
{
	Semaphore waiting;
	std::atomic<bool> passedTestCancel{false};
	TaskThread thread([&](TaskThread& self) {
		waiting.Post();
		self.Gate.WaitNoCancel();
		self.TestCancel();
		passedTestCancel = true;
	});
	thread.Start();
	ASSERT_TRUE(waiting.WaitWithoutYield(Generous));
	EXPECT_FALSE(thread.Cancel(wxTimeSpan::Milliseconds(0)));
	EXPECT_TRUE(thread.IsRunning());

	thread.Gate.Post();
	thread.Block();
	EXPECT_FALSE(passedTestCancel);
	EXPECT_TRUE(thread.CleanedUp);
}

TEST(kvThread, DetachedThreadIsNotCancelled)
{
	TaskThread thread([](TaskThread& self) { self.Gate.WaitWithoutYield(); });
	thread.Start();
	EXPECT_TRUE(thread.Detach());
	EXPECT_FALSE(thread.Detach());
	EXPECT_FALSE(thread.Cancel(true));
	EXPECT_TRUE(thread.IsRunning());
	thread.Gate.Post();
	thread.Block();
	EXPECT_EQ(1, thread.Runs);
}

TEST(kvThread, CleanupListenersRunOnTheEndingThread)
{
	struct Listener : IEventListener_ThreadCleanup
	{
		pthread_t ranOn{};
		std::atomic<int> calls{0};
		void DispatchEvent(const int&) override
		{
			ranOn = pthread_self();
			++calls;
		}
	} listener;

	pthread_t worker{};
	TaskThread thread([&](TaskThread&) { worker = pthread_self(); });
	thread.CleanupEvents().Add(listener);
	thread.Start();
	thread.Block();
	EXPECT_EQ(1, listener.calls);
	EXPECT_TRUE(pthread_equal(worker, listener.ranOn));
}

TEST(kvThread, CpuTimeIsReadWhileRunningOnly)
{
	Semaphore measured;
	TaskThread thread([&](TaskThread& self) {
		measured.Post();
		self.Gate.WaitWithoutYield();
	});
	EXPECT_EQ(0u, thread.GetCpuTime());
	thread.Start();
	ASSERT_TRUE(measured.WaitWithoutYield(Generous));
	EXPECT_GT(thread.GetCpuTime(), 0u);
	thread.Gate.Post();
	thread.Block();
	EXPECT_EQ(0u, thread.GetCpuTime());
}

// The system keeps 15 bytes of a thread name.
TEST(kvThread, SystemNameIsCutTo15Bytes)
{
	const struct
	{
		const wxChar* name;
		const char* expected;
	} cases[] = {
		{L"MTGS", "MTGS"},
		{L"GameDatabaseLoader", "GameDatabaseLoa"},
		{L"exactly15chars!", "exactly15chars!"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.expected);
		char seen[32] = {};
		TaskThread thread([&](TaskThread&) { pthread_getname_np(pthread_self(), seen, sizeof(seen)); }, c.name);
		thread.Start();
		thread.Block();
		EXPECT_STREQ(c.expected, seen);
		EXPECT_EQ(wxString(c.name), thread.GetName());
	}
}

TEST(kvThread, CurrentThreadName)
{
	FakeGuiThread gui; // the test thread is the main thread; no other thread is
	EXPECT_EQ(L"Main/UI", GetCurrentThreadName());

	wxString plainThread;
	std::thread([&] { plainThread = GetCurrentThreadName(); }).join();
	EXPECT_EQ(L"Unknown", plainThread);

	wxString inThread;
	TaskThread thread([&](TaskThread&) { inThread = GetCurrentThreadName(); }, L"EE Core");
	thread.Start();
	thread.Block();
	EXPECT_EQ(L"EE Core", inThread);
}

TEST(kvThread, ThreadErrorsCarryTheThreadName)
{
	TaskThread thread([](TaskThread&) {}, L"SysExecutor");
	const Exception::ThreadCreationError error(&thread);
	EXPECT_EQ(L"Thread creation failure.  An unspecified error occurred while trying to create the SysExecutor thread.",
		error.FormatDiagnosticMessage());
	EXPECT_EQ(error.FormatDiagnosticMessage(), error.FormatDisplayMessage());

	Exception::BaseThreadError orphan;
	orphan.SetDiagnosticMessage(L"%s ran 100%d");
	EXPECT_EQ(L"Null Thread Object ran 100%d", orphan.FormatDiagnosticMessage());
}

// A set-up step that throws posts the startup signal as failed: Start hands the
// stored exception to its caller at once, not after the 3-second startup wait.
TEST(kvThread, StartRethrowsAFailedSetUp)
{
	class FailingSetUp : public TaskThread
	{
	public:
		FailingSetUp()
			: TaskThread([](TaskThread&) {}, L"Broken")
		{
		}

	protected:
		void OnStartInThread() override
		{
			TaskThread::OnStartInThread();
			throw Exception::RuntimeError().SetDiagnosticMessage(L"no device");
		}
	} thread;

	const auto started = std::chrono::steady_clock::now();
	try
	{
		thread.Start();
		ADD_FAILURE() << "Start returned";
	}
	catch (Exception::RuntimeError& ex)
	{
		EXPECT_EQ(L"no device(thread:Broken)", ex.DiagnosticMessage());
	}
	EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "Start waited for the startup timeout";
	thread.Block();
	EXPECT_EQ(0, thread.Runs);
	EXPECT_TRUE(thread.CleanedUp);
}

// The GUI thread keeps its events flowing between the slices of a wait for a thread.
TEST(kvThread, BlockOnTheGuiThreadYieldsBetweenSlices)
{
	FakeGuiThread gui;
	TaskThread thread([](TaskThread& self) { self.Gate.WaitWithoutYield(); });
	gui.OnYield([&](int yield) {
		if (yield == 1)
			thread.Gate.Post();
	});
	thread.Start();
	thread.Block();
	EXPECT_GE(gui.Yields(), 1);
	EXPECT_FALSE(thread.IsRunning());
}
