// The executor, headless: the order in which its commands run, the idle list,
// shut-down, where a command's exception goes, and the calls that refuse to
// wait on the executor itself. The console application stands for the GUI
// thread where one matters.
#include "gui/toolkit/SysExecutor.h"

#include "system/AppSaveStateServices.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
	using namespace std::chrono_literals;

	// Polls about once a millisecond until the condition holds, and returns false once the limit
	// has passed. The condition is tested before the clock, so it is evaluated at least once even
	// with a limit of zero.
	template <typename Pred>
	bool WaitFor(Pred pred, std::chrono::milliseconds limit = 5000ms)
	{
		const auto end = std::chrono::steady_clock::now() + limit;
		while (!pred())
		{
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(1ms);
		}
		return true;
	}

	// What the commands of one test did, in order.
	struct Journal
	{
		// Guards events, which the executor thread writes while the test thread reads.
		std::mutex lock;
		std::vector<std::string> events;
		// Number of commands currently inside InvokeEvent. overlapped is set when a second one
		// enters and is not reset.
		std::atomic<int> running{0};
		std::atomic<bool> overlapped{false};

		void Add(const std::string& what)
		{
			std::lock_guard<std::mutex> guard(lock);
			events.push_back(what);
		}
		// Returns a copy, so the caller can compare it after the lock is released.
		std::vector<std::string> Events()
		{
			std::lock_guard<std::mutex> guard(lock);
			return events;
		}
	};

	// Records its entry and exit; optionally holds at a gate, posts a follower, throws.
	class Recorder : public SysExecEvent
	{
	public:
		Recorder(Journal& journal, std::string name)
			: m_journal(journal)
			, m_name(std::move(name))
		{}

		// The copy shares the journal, gate, queue and follower string with its original, so these
		// must outlive the run of every copy.
		Recorder* Clone() const override { return new Recorder(*this); }
		// Counts every instance, clones and locals included, and across tests, so a test has to
		// compare against an earlier reading.
		~Recorder() override { ++destroyed; }
		wxString GetEventName() const override { return wxString::FromUTF8(m_name.c_str()); }
		bool IsCritical() const override { return critical; }
		bool IsCancelable() const override { return cancelable; }

		void InvokeEvent() override
		{
			// fetch_add returns the value before the addition; anything but 0 means another
			// command has not left yet.
			if (m_journal.running.fetch_add(1) != 0)
				m_journal.overlapped = true;
			m_journal.Add("enter " + m_name);
			// The entry is already in the journal and running is raised, so a test that sees
			// either one knows the command is on the executor and about to hold here.
			if (gate)
				gate->WaitWithoutYield();
			// Posted while this command still runs, so the follower arrives in the queue behind
			// whatever was posted meanwhile.
			if (follower)
				queue->PostEvent(new Recorder(m_journal, *follower));
			m_journal.Add("exit " + m_name);
			--m_journal.running;
			// Thrown only after the exit is recorded and running is lowered, so a failing command
			// leaves the journal balanced.
			if (throwUser)
				throw Exception::RuntimeError().SetDiagnosticMessage(L"the disc tray jammed").SetUserMessage(throwUser);
			if (throwStd)
				throw std::runtime_error("tray motor stalled");
		}

		bool critical = false;
		bool cancelable = true;
		Semaphore* gate = nullptr;
		kvEvtQueue* queue = nullptr;
		const std::string* follower = nullptr;
		const wchar_t* throwUser = nullptr;
		bool throwStd = false;
		static std::atomic<int> destroyed;

	private:
		Journal& m_journal;
		std::string m_name;
	};
	std::atomic<int> Recorder::destroyed{0};

	// Counts the waits and checks that the idle list was worked off before each.
	class CountingQueue : public kvEvtQueue
	{
	public:
		std::atomic<int> idleCalls{0};
		std::atomic<bool> idleLeftBehind{false};

		void Idle() override
		{
			// The idle list is shared with the posting threads, so it is read under the queue's
			// own mutex.
			ScopedLock lock(m_mtx_pending);
			if (!m_idleEvents.empty())
				idleLeftBehind = true;
			// Raised after the check, so a test that sees the new count also sees what the check
			// found.
			++idleCalls;
		}
	};

	class Executor : public ::testing::Test
	{
	protected:
		void SetUp() override { thread.Start(); }
		// Also runs after tests that have shut the thread down themselves, so a second shutdown
		// must be harmless. The thread has to end here, because the journal is destroyed before
		// the thread object.
		void TearDown() override { thread.ShutdownQueue(); }

		// Every command posted so far has run.
		void Drain()
		{
			// Commands run in posting order, so when this empty method has run, the ordinary ones
			// posted before it have too. A failed assertion leaves only this function, not the
			// test.
			ASSERT_TRUE(queue->TryRunMethodAndWait([] {}));
		}

		// Must stay declared before thread, whose initialiser uses it.
		CountingQueue* queue = new CountingQueue;
		ExecutorThread thread{queue};
		Journal journal;
	};
} // namespace

TEST_F(Executor, TakesItsNameAtStartAndRunsCommandsFromTwoThreadsOneAtATimeInPostingOrder)
{
	EXPECT_EQ(thread.GetName(), L"SysExecutor");
	EXPECT_TRUE(thread.IsRunning());

	std::mutex postLock;
	std::vector<std::string> posted;
	auto poster = [&](const char* prefix) {
		for (int i = 0; i < 40; ++i)
		{
			const std::string name = prefix + std::to_string(i);
			// Held over both the post and the record, so that posted has the order of the queue.
			// Otherwise the other thread could post between the two steps.
			std::lock_guard<std::mutex> guard(postLock);
			thread.PostEvent(new Recorder(journal, name));
			posted.push_back(name);
		}
	};
	std::thread a(poster, "a"), b(poster, "b");
	a.join();
	b.join();
	Drain();

	std::vector<std::string> expected;
	// One command at a time means that each exit directly follows its entry: 80 commands give 160
	// events in posting order.
	for (const std::string& name : posted)
	{
		expected.push_back("enter " + name);
		expected.push_back("exit " + name);
	}
	EXPECT_EQ(journal.Events(), expected);
	EXPECT_FALSE(journal.overlapped);
}

TEST_F(Executor, IdleCommandRunsAtOnceOnAnEmptyQueueElseAfterThePendingOnesAndWhatTheyPost)
{
	thread.PostIdleEvent(new Recorder(journal, "idle-alone"));
	Drain();
	EXPECT_EQ(journal.Events(), (std::vector<std::string>{"enter idle-alone", "exit idle-alone"}));

	// Done without the lock, since the idle command has finished and no other is left to write to
	// the journal.
	journal.events.clear();
	Semaphore gate;
	Recorder held(journal, "held");
	held.gate = &gate;
	thread.PostEvent(held);
	// A single event means that held has entered and waits at its gate, so the following posts
	// pile up behind it.
	ASSERT_TRUE(WaitFor([&] { return journal.Events().size() == 1; }));
	const std::string follower = "posted-by-first";
	Recorder first(journal, "first");
	first.queue = queue;
	first.follower = &follower;
	thread.PostEvent(first);
	thread.PostIdleEvent(new Recorder(journal, "idle"));
	gate.Post();
	// Four commands with two events each. The follower is posted later than the idle command and
	// still runs before it.
	ASSERT_TRUE(WaitFor([&] { return journal.Events().size() == 8; }));
	EXPECT_EQ(journal.Events(), (std::vector<std::string>{"enter held", "exit held", "enter first", "exit first", "enter posted-by-first", "exit posted-by-first", "enter idle", "exit idle"}));
}

TEST_F(Executor, IdleHookIsCalledBeforeEveryWaitWithTheIdleListWorkedOff)
{
	ASSERT_TRUE(WaitFor([&] { return queue->idleCalls >= 1; })); // before the first wait
	for (int i = 0; i < 5; ++i)
	{
		const int before = queue->idleCalls;
		Semaphore gate;
		Recorder held(journal, "held");
		held.gate = &gate;
		thread.PostEvent(held);
		// The idle command must be posted while held is running; on an empty queue it would run at
		// once and miss the idle list.
		ASSERT_TRUE(WaitFor([&] { return journal.running == 1; }));
		thread.PostIdleEvent(new Recorder(journal, "idle"));
		gate.Post();
		// The pass ends, the idle command runs, then the hook before the next wait.
		ASSERT_TRUE(WaitFor([&] { return queue->idleCalls > before; }));
		// The hook is called after the idle list is worked off, so once the count has risen, the
		// last event must be the exit of the idle command.
		EXPECT_EQ(journal.Events().back(), "exit idle");
	}
	EXPECT_FALSE(queue->idleLeftBehind);
}

TEST_F(Executor, ShutDownSkipsOrdinaryCommandsReleasingTheirWaitersButRunsCriticalOnes)
{
	Semaphore gate;
	Recorder held(journal, "held");
	held.gate = &gate;
	thread.PostEvent(held);
	// With held at its gate, the commands posted below are still pending when the queue is shut
	// down.
	ASSERT_TRUE(WaitFor([&] { return journal.running == 1; }));

	SynchronousActionState skippedState;
	Recorder skipped(journal, "ordinary");
	skipped.SetSyncState(skippedState);
	thread.PostEvent(skipped);
	Recorder critical(journal, "critical");
	critical.critical = true;
	thread.PostEvent(critical);
	thread.PostIdleEvent(new Recorder(journal, "idle-after-shutdown"));

	// -1 stands for no result yet, so the 0 expected later can only come from the released wait.
	std::atomic<int> skippedResult{-1};
	// Waits on a thread of its own, because the test thread still has to shut the queue down and
	// open the gate.
	std::thread waiter([&] { skippedResult = skippedState.WaitForResult(); });
	queue->ShutdownQueue();
	// False as soon as the queue is shut down, although the thread is still inside held. The
	// qualified base class call further down asks about the thread itself.
	EXPECT_FALSE(thread.IsRunning());
	gate.Post();
	waiter.join();
	EXPECT_EQ(skippedResult, 0);

	thread.ShutdownQueue();
	// Blocks until the thread has ended.
	EXPECT_FALSE(thread.Threading::kvThread::IsRunning());
	// Neither the ordinary nor the idle command has entered.
	EXPECT_EQ(journal.Events(), (std::vector<std::string>{"enter held", "exit held", "enter critical", "exit critical"}));

	// Refused from now on: deleted at once, the waiter released.
	const int destroyedBefore = Recorder::destroyed;
	SynchronousActionState lateState;
	// Posted by pointer, so the queue deletes this very object and it must not be touched after
	// PostEvent. The destroyed count therefore rises by exactly one.
	Recorder* late = new Recorder(journal, "late");
	late->SetSyncState(lateState);
	thread.PostEvent(late);
	EXPECT_EQ(Recorder::destroyed, destroyedBefore + 1);
	EXPECT_TRUE(lateState.IsPosted());
	EXPECT_EQ(lateState.WaitForResult(), 0);
}

TEST_F(Executor, WaiterGetsTheCommandsExceptionWithItsNameAppended)
{
	struct Case
	{
		bool standard;
		wxString diagnostic;
	} cases[] = {
		{false, L"the disc tray jammed(Tray) "},
		{true, L"STL Runtime Error: tray motor stalled(Tray) "},
	};
	for (const Case& c : cases)
	{
		SynchronousActionState state;
		Recorder thrower(journal, "Tray");
		// Each case sets just one of the two sources, because throwUser would be thrown before
		// throwStd is looked at.
		thrower.throwUser = c.standard ? nullptr : L"Close the tray.";
		thrower.throwStd = c.standard;
		thrower.SetSyncState(state);
		thread.PostEvent(thrower);
		wxString got;
		try
		{
			// Rethrows on the test thread. Both cases are caught as RuntimeError, so the standard
			// exception must arrive converted. If nothing is thrown, got stays empty and the
			// comparison fails.
			state.WaitForResult();
		}
		catch (Exception::RuntimeError& ex)
		{
			got = ex.DiagnosticMessage();
		}
		EXPECT_EQ(got, c.diagnostic);
	}
}

TEST_F(Executor, UnwaitedExceptionReachesTheApplicationOrElseTheConsole)
{
	wxAppConsole* app = wxAppConsole::GetInstance();
	// Kept in a variable because Unbind finds a functor by its address and needs the same object
	// that was bound.
	auto invoke = [](kvActionEvent& evt) { evt.InvokeEvent(); };
	app->Bind(kvEvt_InvokeAction, invoke);
	SetActionEventsApp(app);
	Recorder thrower(journal, "Tray");
	thrower.throwUser = L"Close the tray.";
	thread.PostEvent(thrower);
	Drain();
	wxString diagnostic;
	try
	{
		// Delivers the queued action on the test's own thread, and the exception it carries comes
		// out of this call.
		app->ProcessPendingEvents();
	}
	catch (Exception::RuntimeError& ex)
	{
		diagnostic = ex.DiagnosticMessage();
	}
	// Rethrown by the carrier's own invocation, which names itself too.
	EXPECT_EQ(diagnostic, L"(kvActionEvent) the disc tray jammed(Tray) ");
	app->Unbind(kvEvt_InvokeAction, invoke);

	// A headless host: the console gets the diagnostic and the user message as errors.
	SetActionEventsApp(nullptr);
	KvTest::ConsoleCapture console;
	thread.PostEvent(thrower);
	Drain();
	EXPECT_TRUE(console.saw(L"the disc tray jammed(Tray) "));
	EXPECT_EQ(console.count(L"Tray: Close the tray.", ConsoleColor::BoldRed), 1);
	// With no application set, nothing may have been queued for it.
	EXPECT_FALSE(app->HasPendingEvents());
}

namespace
{
	// Globals, because CountRun is passed as a plain function and cannot capture anything.
	std::atomic<int> methodRuns{0};
	std::atomic<bool> ranOnExecutor{false};
	ExecutorThread* runningExecutor = nullptr;

	void CountRun()
	{
		++methodRuns;
		ranOnExecutor = runningExecutor && runningExecutor->IsSelf();
	}
	void FailingMethod() { throw Exception::ParseError().SetDiagnosticMessage(L"bad method"); }
} // namespace

TEST_F(Executor, TryRunMethodAndWaitRunsOnTheExecutorFromElsewhereAndRefusesOnIt)
{
	runningExecutor = &thread;
	methodRuns = 0;
	EXPECT_TRUE(queue->TryRunMethodAndWait(&CountRun));
	EXPECT_EQ(methodRuns, 1);
	EXPECT_TRUE(ranOnExecutor);

	wxString diagnostic;
	try
	{
		// The exception is thrown on the executor and comes out here with its type kept;
		// VoidMethod is the name of the command that wraps the function.
		queue->TryRunMethodAndWait(&FailingMethod);
	}
	catch (Exception::ParseError& ex)
	{
		diagnostic = ex.DiagnosticMessage();
	}
	EXPECT_EQ(diagnostic, L"bad method(VoidMethod) ");

	// On the executor: false, and nothing is posted (it would never run before the wait ends).
	static std::atomic<int> onExecutor{-1}, suspendOnExecutor{-1};
	// Static, so that the lambda can use these without a capture. The results start at -1 to tell
	// a refusal, 0, from a command that has not run.
	static CountingQueue* inner;
	inner = queue;
	thread.PostEvent(new SysExecEvent_MethodVoid([] {
		onExecutor = inner->TryRunMethodAndWait(&CountRun);
		suspendOnExecutor = inner->TryPostSuspend();
	}));
	Drain();
	EXPECT_EQ(onExecutor, 0);
	EXPECT_EQ(suspendOnExecutor, 0);
	// Still 1 from the first call, so the refused one did not run CountRun later either.
	EXPECT_EQ(methodRuns, 1);
	// The thread belongs to this test's fixture, so the pointer must not outlive it.
	runningExecutor = nullptr;
}

namespace
{
	// Meets a cancellation point after its gate, when the cancel is pending.
	class Guarded : public Recorder
	{
	public:
		using Recorder::Recorder;
		// Needed besides InvokeEvent: a clone made by Recorder would be a plain Recorder without
		// the cancellation point.
		Guarded* Clone() const override { return new Guarded(*this); }
		void InvokeEvent() override
		{
			// If cancellation were still enabled, the thread would end at pthread_testcancel and
			// finished would stay false.
			Recorder::InvokeEvent();
			pthread_testcancel();
			finished = true;
		}
		static inline std::atomic<bool> finished{false};
	};
} // namespace

TEST_F(Executor, NonCancelableCommandRunsToItsEndWhenTheThreadIsCancelled)
{
	Semaphore gate;
	Guarded guarded(journal, "guarded");
	guarded.cancelable = false;
	guarded.gate = &gate;
	thread.PostEvent(guarded);
	ASSERT_TRUE(WaitFor([&] { return journal.running == 1; }));
	// Has to return while the command is still at its gate, which opens only afterwards. The
	// request is thus pending when the command reaches its cancellation point.
	thread.Cancel(false);
	gate.Post();
	thread.Block();
	EXPECT_TRUE(Guarded::finished);
	EXPECT_FALSE(thread.Threading::kvThread::IsRunning());
}

TEST_F(Executor, SysEventsLogTracesEachCommandUnderTheQueueAndCommandNames)
{
	Semaphore gate;
	Recorder held(journal, "held");
	held.gate = &gate;
	Recorder skipped(journal, "VM_Skipped");
	Recorder idle(journal, "VM_Idle");

	// Set up before the log is enabled, so the first posting is captured too.
	KvTest::ConsoleCapture console;
	SysEventsLog.Enabled = true;
	thread.PostEvent(held);
	ASSERT_TRUE(WaitFor([&] { return journal.running == 1; }));
	thread.PostEvent(skipped);
	thread.PostIdleEvent(idle); // behind a pending command: into the idle list
	queue->ShutdownQueue();
	gate.Post();
	thread.ShutdownQueue();
	// A global switch, turned off only after the thread has ended so that its last lines are still
	// logged.
	SysEventsLog.Enabled = false;

	EXPECT_EQ(console.count(L"(kvEvtQueue:held) Posting event! (pending=0, idle=0)"), 1);
	EXPECT_EQ(console.count(L"(kvEvtQueue:VM_Skipped) Posting event! (pending=0, idle=0)"), 1);
	// Only VM_Skipped is pending here, as held has already left the list to run.
	EXPECT_EQ(console.count(L"(kvEvtQueue:VM_Idle) Posting event! (pending=1, idle=0) [idle]"), 1);
	EXPECT_EQ(console.count(L"(kvEvtQueue:held) Executing... [Cancelable]"), 1);
	// The line goes on with a measured time, so only its beginning can be compared.
	EXPECT_EQ(console.countStartingWith(L"(kvEvtQueue:held) Event completed in "), 1);
	EXPECT_EQ(console.count(L"(kvEvtQueue:VM_Skipped) Skipping Event: VM_Skipped"), 1);
	EXPECT_FALSE(console.saw(L"(kvEvtQueue:VM_Idle) Executing"));
}
