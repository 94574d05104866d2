// The suspendable thread's requests, each a sequence run against a worker
// that loops on its state check and records every hook it runs.

#include "system/SysSuspendableThread.h"

#include "pluginhost/Plugins.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
	using Hooks = std::vector<std::string>;

	// Hooks are kept in two lists, one for those run on the worker and one for those run on the
	// calling thread. The order between the two threads isn't fixed, so one shared list would
	// differ from run to run.
	class RecordingThread : public SysSuspendableThread
	{
	public:
		RecordingThread()
			: SysSuspendableThread(L"TestVmThread")
		{
		}

		// The worker calls this class's hooks and uses its members, so it has to end before they
		// are destroyed; the base destructor would come too late for that.
		~RecordingThread() override { Cancel(); }

		// What the worker should do at its next turn of the loop, on itself.
		enum class SelfRequest
		{
			None,
			Suspend,
			PauseSelf,
		};

		void AskWorker(SelfRequest request)
		{
			// Cleared before the request is stored. The other way round, the worker could finish
			// in between, its true would be overwritten, and the loop below would wait the full
			// five seconds.
			m_selfDone = false;
			m_selfRequest = request;
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
			while (!m_selfDone && std::chrono::steady_clock::now() < deadline)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}

		Hooks WorkerHooks() const
		{
			// Returns a copy made under the lock, as the worker may be adding to the list at the
			// same time.
			std::lock_guard<std::mutex> lock(m_lock);
			return m_worker;
		}

		Hooks CallerHooks() const
		{
			std::lock_guard<std::mutex> lock(m_lock);
			return m_caller;
		}

		// Waits (bounded) until the worker recorded `count` hooks, then a little
		// longer so that a surplus shows.
		Hooks WorkerHooksOnceThere(size_t count) const
		{
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
			// A request can return before the worker has run its resume hook, so the list is
			// polled. If too few hooks come, the wait ends after five seconds and the caller's
			// comparison fails with what is there.
			while (WorkerHooks().size() < count && std::chrono::steady_clock::now() < deadline)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			return WorkerHooks();
		}

		int StateChecksThatParked() const { return m_parkedChecks; }

	protected:
		void ExecuteTaskInThread() override
		{
			// Holds a new worker back until its event is posted, so the first state check comes
			// only after that.
			m_sem_event.WaitWithoutYield();
			for (;;)
			{
				// True means that the worker was parked in the check and has been released. The
				// count therefore grows on release, not on parking.
				if (StateCheckInThread())
					++m_parkedChecks;
				// Takes and clears the request in one step, so each request runs once.
				const SelfRequest request = m_selfRequest.exchange(SelfRequest::None);
				if (request == SelfRequest::Suspend)
					Suspend(true);
				else if (request == SelfRequest::PauseSelf)
					PauseSelf();
				// Set only after the call has returned. For PauseSelf that is before the worker
				// parks, which happens at the check on its next turn.
				if (request != SelfRequest::None)
					m_selfDone = true;
				Threading::Sleep(1);
			}
		}

		void OnSuspendInThread() override { Worker("suspend"); }
		void OnPauseInThread() override { Worker("pause"); }
		// The flag tells which state the worker was released from, and the recorded text keeps it
		// so that sequences can check it.
		void OnResumeInThread(bool wasSuspended) override { Worker(wasSuspended ? "resume(suspended)" : "resume(paused)"); }
		void OnResumeReady() override { Caller("ready"); }
		void OnPause() override { Caller("onpause"); }

	private:
		void Worker(const char* hook)
		{
			std::lock_guard<std::mutex> lock(m_lock);
			m_worker.push_back(hook);
		}

		void Caller(const char* hook)
		{
			std::lock_guard<std::mutex> lock(m_lock);
			m_caller.push_back(hook);
		}

		mutable std::mutex m_lock;
		Hooks m_worker;
		Hooks m_caller;
		std::atomic<SelfRequest> m_selfRequest{SelfRequest::None};
		std::atomic<bool> m_selfDone{false};
		std::atomic<int> m_parkedChecks{0};
	};

	enum class Step
	{
		Resume,
		Suspend,
		SuspendNonBlocking,
		SuspendNonBlockingIsRefused, // throws Exception::CancelEvent
		Pause,
		WorkerSuspendsItself,
		WorkerPausesItself,
	};

	// The hook lists are complete and in order: a missing hook fails the test just as an extra one
	// does.
	struct Sequence
	{
		const char* name;
		std::vector<Step> steps;
		Hooks worker;
		Hooks caller;
		int finalState;
	};

	// Lets GoogleTest show the sequence by name instead of dumping its bytes. It has to stand in
	// the namespace of Sequence to be found.
	void PrintTo(const Sequence& seq, std::ostream* os)
	{
		*os << seq.name;
	}

	typedef SysExecutionStates S;

	// A first resume gives "suspend" before "resume(suspended)", because a new worker parks as
	// suspended before it is let go. A blocking suspend during a pause adds "suspend" with no
	// resume between, so the next resume says suspended, not paused. A pause while suspended
	// changes nothing, not even "onpause".
	const Sequence Sequences[] = {
		{"FirstResumeStartsAndReleases", {Step::Resume}, {"suspend", "resume(suspended)"}, {"ready"}, S::ExecMode_Opened},
		{"SuspendThenResume", {Step::Resume, Step::Suspend, Step::Resume},
			{"suspend", "resume(suspended)", "suspend", "resume(suspended)"}, {"ready", "ready"}, S::ExecMode_Opened},
		{"PauseThenResumeSaysPaused", {Step::Resume, Step::Pause, Step::Resume},
			{"suspend", "resume(suspended)", "pause", "resume(paused)"}, {"ready", "onpause", "ready"}, S::ExecMode_Opened},
		{"SecondResumeReleasesNothingMore", {Step::Resume, Step::Resume}, {"suspend", "resume(suspended)"}, {"ready"},
			S::ExecMode_Opened},
		{"PauseWhileSuspendedStaysSuspended", {Step::Resume, Step::Suspend, Step::Pause},
			{"suspend", "resume(suspended)", "suspend"}, {"ready"}, S::ExecMode_Suspended},
		{"BlockingSuspendDuringPauseSuspends", {Step::Resume, Step::Pause, Step::Suspend},
			{"suspend", "resume(suspended)", "pause", "suspend"}, {"ready", "onpause"}, S::ExecMode_Suspended},
		{"ResumeAfterSuspendDuringPauseSaysSuspended", {Step::Resume, Step::Pause, Step::Suspend, Step::Resume},
			{"suspend", "resume(suspended)", "pause", "suspend", "resume(suspended)"}, {"ready", "onpause", "ready"},
			S::ExecMode_Opened},
		{"NonBlockingSuspendWhilePausedIsRefused", {Step::Resume, Step::Pause, Step::SuspendNonBlockingIsRefused},
			{"suspend", "resume(suspended)", "pause"}, {"ready", "onpause"}, S::ExecMode_Paused},
		{"ResumeWhileSuspendingWaitsThenReleases", {Step::Resume, Step::SuspendNonBlocking, Step::Resume},
			{"suspend", "resume(suspended)", "suspend", "resume(suspended)"}, {"ready", "ready"}, S::ExecMode_Opened},
		{"SuspendFromTheWorkerItselfDoesNothing", {Step::Resume, Step::WorkerSuspendsItself},
			{"suspend", "resume(suspended)"}, {"ready"}, S::ExecMode_Opened},
		{"PauseSelfParksAtTheNextCheck", {Step::Resume, Step::WorkerPausesItself, Step::Resume},
			{"suspend", "resume(suspended)", "pause", "resume(paused)"}, {"ready", "onpause", "ready"}, S::ExecMode_Opened},
		{"SuspendOfANeverStartedThreadDoesNothing", {Step::Suspend, Step::Pause}, {}, {}, S::ExecMode_NoThreadYet},
	};

	// PauseSelf returns at once; the worker parks at its next check.
	void WaitUntilState(const RecordingThread& thread, int state)
	{
		// The bound keeps a broken thread from hanging the run; after it, the checks on hooks and
		// state report the failure.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (thread.GetExecutionMode() != state && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}

	void RunStep(RecordingThread& thread, Step step)
	{
		switch (step)
		{
			case Step::Resume: thread.Resume(); break;
			case Step::Suspend: thread.Suspend(true); break;
			case Step::SuspendNonBlocking: thread.Suspend(false); break;
			case Step::SuspendNonBlockingIsRefused:
				try
				{
					// The refusal must arrive as CancelEvent; a plain return counts as a failure.
					// The worker stays paused, which the sequence checks through its final state.
					thread.Suspend(false);
					ADD_FAILURE() << "a non-blocking suspend while paused went through";
				}
				catch (const Exception::CancelEvent& ex)
				{
					EXPECT_EQ(ex.DiagnosticMessage(),
						L"Cannot suspend in non-blocking fashion: Another thread is pausing the VM state.");
				}
				break;
			case Step::Pause: thread.Pause(); break;
			case Step::WorkerSuspendsItself: thread.AskWorker(RecordingThread::SelfRequest::Suspend); break;
			case Step::WorkerPausesItself:
				thread.AskWorker(RecordingThread::SelfRequest::PauseSelf);
				// Without this wait, a following Resume could come before the worker has parked,
				// and the expected "pause" hook might be missing.
				WaitUntilState(thread, S::ExecMode_Paused);
				break;
		}
	}

	class SuspendableThreadSequence : public ::testing::TestWithParam<Sequence>
	{
	};

	// Each sequence runs many times over, on a new worker each time, so a race shows.
	constexpr int Repeats = 25;
} // namespace

TEST_P(SuspendableThreadSequence, HooksRunInOrderAndTheStateEndsRight)
{
	const Sequence& seq = GetParam();
	KvTest::ConsoleCapture console;
	for (int round = 0; round < Repeats; ++round)
	{
		// Built inside the loop, so every round starts with a thread that has not run and with
		// empty lists.
		RecordingThread thread;
		for (Step step : seq.steps)
			RunStep(thread, step);
		// The wait comes before the state check, so the worker has had time to run its hooks. An
		// empty list, as for the thread that is not started, costs only the short final sleep.
		EXPECT_EQ(thread.WorkerHooksOnceThere(seq.worker.size()), seq.worker) << "round " << round;
		EXPECT_EQ(thread.CallerHooks(), seq.caller) << "round " << round;
		EXPECT_EQ(thread.GetExecutionMode(), seq.finalState) << "round " << round;
		// Stops at the first bad round, since each further one could use up the five-second wait
		// again.
		if (HasFailure())
			break;
	}
}

// The sequence name becomes part of the test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Requests, SuspendableThreadSequence, ::testing::ValuesIn(Sequences),
	[](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

TEST(SuspendableThread, ResumeWithoutAllPluginsLeavesTheWorkerSuspendedUntilAResumeFromSuspended)
{
	KvTest::ConsoleCapture console;
	// Constructing the object is enough to make it the current plug-in host, which the next line
	// confirms. It has to outlive the threads below.
	SysCorePlugins nothingLoaded;
	ASSERT_EQ(GetCorePlugins(), &nothingLoaded);
	for (int round = 0; round < Repeats; ++round)
	{
		RecordingThread thread;
		thread.Resume(); // starts it; the worker suspends, but nothing is loaded
		EXPECT_EQ(thread.GetExecutionMode(), S::ExecMode_Suspended);
		EXPECT_EQ(thread.WorkerHooksOnceThere(1), Hooks({"suspend"}));
		// The resume stopped short, so the caller's "ready" hook has not run.
		EXPECT_TRUE(thread.CallerHooks().empty());

		// From Suspended a resume does not ask the plug-in host.
		thread.Resume();
		EXPECT_EQ(thread.WorkerHooksOnceThere(2), Hooks({"suspend", "resume(suspended)"}));
		EXPECT_EQ(thread.GetExecutionMode(), S::ExecMode_Opened);
		if (HasFailure())
			break;
	}
}

TEST(SuspendableThread, CancelledWorkerEndsInNoThreadAndResumeStartsANewOne)
{
	KvTest::ConsoleCapture console;
	RecordingThread thread;
	thread.Resume();
	thread.Pause();
	// Cancelling must work while the worker is parked, or every destructor that follows a pause
	// would wait in vain.
	ASSERT_TRUE(thread.Cancel(wxTimeSpan::Seconds(5))) << "a paused worker is cancelled inside its wait";
	EXPECT_EQ(thread.GetExecutionMode(), S::ExecMode_NoThreadYet);
	EXPECT_FALSE(thread.IsRunning());

	thread.Resume();
	EXPECT_EQ(thread.GetExecutionMode(), S::ExecMode_Opened);
	// The lists belong to the object, not to the worker, so they go on across the restart: three
	// hooks from the first worker, then two from the second, which again begins with "suspend".
	EXPECT_EQ(thread.WorkerHooksOnceThere(5),
		Hooks({"suspend", "resume(suspended)", "pause", "suspend", "resume(suspended)"}));
	thread.Suspend(true);
	EXPECT_EQ(thread.GetExecutionMode(), S::ExecMode_Suspended);
}

TEST(SuspendableThread, BlockingRequestsReturnOnlyOnceTheWorkerHasParked)
{
	KvTest::ConsoleCapture console;
	RecordingThread thread;
	for (int round = 0; round < 200; ++round)
	{
		thread.Resume();
		thread.Suspend(true);
		// Read without any wait: the blocking call itself must guarantee the state on return. The
		// same goes for the two checks below.
		ASSERT_EQ(thread.GetExecutionMode(), S::ExecMode_Suspended) << "round " << round;
		thread.Resume();
		thread.Pause();
		ASSERT_EQ(thread.GetExecutionMode(), S::ExecMode_Paused) << "round " << round;
		thread.Suspend(true);
		ASSERT_EQ(thread.GetExecutionMode(), S::ExecMode_Suspended) << "round " << round;
	}
	// Each round has two resumes, and a suspend after a pause stays within the same park, so 200
	// rounds give 400. The last park is not released and not counted. No wait is needed, because
	// the worker passed the counter before it parked for the last pause.
	EXPECT_EQ(thread.StateChecksThatParked(), 2 * 200) << "every resume releases the worker once";
}
