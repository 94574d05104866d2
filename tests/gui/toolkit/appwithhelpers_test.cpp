// The application base class on the display: the idle queue, thread
// deletion on the GUI thread, running work there from any thread.
#include "gui/toolkit/AppWithHelpers.h"

#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>
#include <wx/thread.h>

#include <atomic>
#include <string>
#include <thread>

using namespace KvTest;

namespace
{
	// Requires the running application to be a wxAppWithHelpers, as wxDynamicCast gives null for
	// any other type.
	wxAppWithHelpers& App() { return *wxDynamicCast(wxTheApp, wxAppWithHelpers); }

	// What the idle methods did, in order (plain functions, as the queue takes).
	std::string s_trace;
	std::atomic<bool> s_ranOnMainThread{false};
	void TraceA() { s_trace += "A"; }
	void TraceB() { s_trace += "B"; }
	void TraceC() { s_trace += "C"; }
	void AddsAnotherIdleEvent()
	{
		s_trace += "1";
		// Posted while the queue is being run, so it lands behind the events already waiting
		// there.
		App().PostIdleMethod(&TraceB);
	}
	void RecordThread()
	{
		s_trace += "R";
		s_ranOnMainThread = wxIsMainThread();
	}

	int s_pings = 0;
	void CountPing(kvSimpleEvent& evt)
	{
		++s_pings;
		// Skip lets the application's own handler receive the ping as well, so counting does not
		// replace its work.
		evt.Skip();
	}
	// Not calling Skip ends the event's processing here, so handlers bound earlier never see it.
	void SwallowIdle(wxIdleEvent&) {}

	// A thread object that notes its deletion; started only where a test needs it.
	class NotedThread : public Threading::kvThread
	{
	public:
		// Static, because the count is read after the thread object itself is gone.
		static std::atomic<int> deleted;
		explicit NotedThread(bool throws = false)
			: kvThread(L"NotedThread")
			, m_throws(throws)
		{}
		~NotedThread() override
		{
			Cancel();
			++deleted;
		}

	protected:
		void ExecuteTaskInThread() override
		{
			// The exception ends the worker and stays pending in the thread object until the GUI
			// thread deletes it.
			if (m_throws)
				throw Exception::RuntimeError().SetDiagnosticMessage(L"worker failed");
		}

	private:
		bool m_throws;
	};
	std::atomic<int> NotedThread::deleted{0};

	class AppWithHelpersTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			s_trace.clear();
			s_pings = 0;
			NotedThread::deleted = 0;
			App().DispatchIdleEvents();
		}
	};
} // namespace

TEST_F(AppWithHelpersTest, TheFirstIdleEventPingsOnceAndEventsAddedWhileRunningRunInTheSamePass)
{
	App().Bind(kvEvt_StartIdleEventTimer, &CountPing);
	App().PostIdleMethod(&AddsAnotherIdleEvent);
	App().PostIdleMethod(&TraceA);
	App().PostIdleMethod(&TraceC);
	EXPECT_EQ(App().IdleQueueLength(), 3u);
	// The ping is itself a pending event. Three posts give one ping, because just the first found
	// the queue empty.
	App().ProcessPendingEvents();
	App().Unbind(kvEvt_StartIdleEventTimer, &CountPing);
	EXPECT_EQ(s_pings, 1);

	App().DispatchIdleEvents();
	// The first method appends TraceB behind A and C, and the same pass goes on to it, so the
	// trace reads 1, A, C, B.
	EXPECT_EQ(s_trace, "1ACB");
	EXPECT_EQ(App().IdleQueueLength(), 0u);
}

TEST_F(AppWithHelpersTest, TheQueueRunsWithinAbout100msWhenNoIdleEventComes)
{
	App().Bind(wxEVT_IDLE, &SwallowIdle); // bound last, called first: the app sees no idle event
	wxStopWatch watch;
	App().PostIdleMethod(&TraceA);
	EXPECT_TRUE(PumpUntil([] { return s_trace == "A"; }, 2000));
	const long elapsed = watch.Time();
	App().Unbind(wxEVT_IDLE, &SwallowIdle);
	// The lower bound shows that the timer and not an idle event ran the queue, with some slack
	// for timer accuracy. The upper bound is wide to allow for a busy machine.
	EXPECT_GE(elapsed, 90);
	EXPECT_LT(elapsed, 1000);
}

TEST_F(AppWithHelpersTest, AThreadDeletionMetWhileTheGuiThreadYieldsWaitsForALaterPass)
{
	App().PostIdleMethod(&TraceA);
	// The thread is never started; handing it over also hands over its deletion.
	App().ScheduleThreadDeletion(new NotedThread);
	App().PostIdleMethod(&TraceB);

	// The GUI thread waits on a semaphore; its yield runs the idle queue.
	Threading::Semaphore released;
	std::thread releaser([&released] {
		while (s_trace != "AB")
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		// Keeps the GUI thread yielding for a while after B ran, so a deletion wrongly done inside
		// the yield would have time to show.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		released.Post();
	});
	// The yield inside this wait is what runs A and B. Without it the trace would never reach "AB"
	// and the releaser would never post.
	released.Wait();
	releaser.join();

	EXPECT_EQ(s_trace, "AB");
	EXPECT_EQ(NotedThread::deleted, 0);
	// A and B are gone, while the deletion met between them was put back on the queue.
	EXPECT_EQ(App().IdleQueueLength(), 1u);
	App().DispatchIdleEvents();
	EXPECT_EQ(NotedThread::deleted, 1);
	EXPECT_EQ(App().IdleQueueLength(), 0u);
}

TEST_F(AppWithHelpersTest, ANullThreadOnlyLogsAndAThreadsExceptionIsRethrownAsItIsDeleted)
{
	App().ScheduleThreadDeletion(nullptr);
	EXPECT_NO_THROW(App().DispatchIdleEvents());

	auto* failing = new NotedThread(true);
	failing->Start();
	// The worker must have finished, or its exception might not yet be stored when the next line
	// asks for it.
	while (failing->IsRunning())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_TRUE(failing->HasPendingException());
	App().ScheduleThreadDeletion(failing);
	try
	{
		App().DispatchIdleEvents();
		ADD_FAILURE() << "the thread's exception was not rethrown";
	}
	catch (Exception::RuntimeError& ex)
	{
		EXPECT_TRUE(ex.DiagnosticMessage().StartsWith(L"worker failed")) << ex.DiagnosticMessage();
	}
	// The object is deleted even though its exception leaves the dispatch.
	EXPECT_EQ(NotedThread::deleted, 1);
}

TEST_F(AppWithHelpersTest, WorkRunsOnTheGuiThreadFromAWorkerAndDirectlyOnTheGuiThread)
{
	// On the GUI thread: the caller runs the work itself.
	EXPECT_FALSE(App().TryRunOnGuiThreadAndWait(&RecordThread));
	// A false return means the work was not run at all, and the caller has to do it.
	EXPECT_EQ(s_trace, "");
	kvRpcEvent direct(&RecordThread);
	App().ProcessActionAndWait(direct);
	EXPECT_EQ(s_trace, "R");

	// From a worker: posted, run by the GUI thread's loop, waited for.
	s_trace.clear();
	s_ranOnMainThread = false;
	std::atomic<bool> done{false}, answered{false};
	std::thread worker([&] {
		answered = App().TryRunOnGuiThreadAndWait(&RecordThread);
		kvRpcEvent action(&TraceA);
		App().ProcessActionAndWait(action);
		done = true;
	});
	// The worker blocks until the GUI thread runs its action, so this thread has to pump events;
	// joining straight away would deadlock.
	EXPECT_TRUE(PumpUntil([&done] { return bool(done); }));
	worker.join();
	EXPECT_TRUE(answered);
	EXPECT_TRUE(s_ranOnMainThread);
	// The order is fixed because the worker waits for the first piece of work before it sends the
	// second.
	EXPECT_EQ(s_trace, "RA");
}

TEST_F(AppWithHelpersTest, AnActionsExceptionReachesTheWorkerThatWaits)
{
	struct Failing : kvActionEvent
	{
		// The GUI thread runs a copy of the posted action, so Clone must keep the derived type or
		// the throw would not happen.
		wxEvent* Clone() const override { return new Failing(*this); }
		void DoInvoke() override { throw std::runtime_error("no disc"); }
	};
	wxString message;
	std::atomic<bool> done{false};
	std::thread worker([&] {
		Failing action;
		try
		{
			App().ProcessActionAndWait(action);
		}
		catch (Exception::RuntimeError& ex)
		{
			message = ex.DiagnosticMessage();
		}
		// Set after the catch, so the pump below ends whether or not the action threw.
		done = true;
	});
	EXPECT_TRUE(PumpUntil([&done] { return bool(done); }));
	worker.join();
	EXPECT_EQ(message, L"(kvActionEvent) STL Runtime Error: no disc");

	// On the GUI thread it reaches the caller directly.
	Failing direct;
	EXPECT_THROW(App().ProcessActionAndWait(direct), Exception::RuntimeError);
}

TEST_F(AppWithHelpersTest, APingFromAWorkerReturnsAfterEveryEarlierIdleEventRan)
{
	App().PostIdleMethod(&TraceA);
	App().PostIdleMethod(&TraceB);
	std::string seenAtReturn;
	std::atomic<bool> done{false};
	std::thread worker([&] {
		App().PingIdleQueueAndWait();
		// Copied on the worker as soon as the ping returns, so it shows what had run by then and
		// not what ran later.
		seenAtReturn = s_trace;
		done = true;
	});
	EXPECT_TRUE(PumpUntil([&done] { return bool(done); }));
	worker.join();
	EXPECT_EQ(seenAtReturn, "AB");
}

namespace
{
	int s_menuCommands = 0;
	void CountMenuCommand(wxCommandEvent& evt)
	{
		// The wrapped command keeps its own id on the way to the handler.
		EXPECT_EQ(evt.GetId(), 17);
		++s_menuCommands;
	}
	void ThrowOnMenuCommand(wxCommandEvent&) { throw std::runtime_error("menu broke"); }
} // namespace

TEST_F(AppWithHelpersTest, ASynchronousCommandRunsUnderItsRealTypeAndReportsToItsWaiter)
{
	App().Bind(wxEVT_MENU, &CountMenuCommand, 17);
	SynchronousActionState state;
	wxCommandEvent command(wxEVT_MENU, 17);
	kvSynchronousCommandEvent sync(state, command);
	// A copy is processed in place of the original, so the test also proves that cloning keeps the
	// state and the wrapped command.
	std::unique_ptr<wxEvent> copy(sync.Clone());
	EXPECT_EQ(copy->GetEventType(), kvEvt_SynchronousCommand);
	EXPECT_EQ(static_cast<kvSynchronousCommandEvent&>(*copy).GetRealEventType(), wxEVT_MENU);
	App().ProcessEvent(*copy);
	App().Unbind(wxEVT_MENU, &CountMenuCommand, 17);
	EXPECT_EQ(s_menuCommands, 1);
	// One post means that a thread waiting on this state would be released exactly once.
	EXPECT_EQ(state.GetSemaphore().Count(), 1);

	App().Bind(wxEVT_MENU, &ThrowOnMenuCommand, 18);
	SynchronousActionState failed;
	kvSynchronousCommandEvent failing(failed, wxCommandEvent(wxEVT_MENU, 18));
	// The handler's exception does not escape from here. It is stored in the state, and the post
	// still happens, so a waiter would not hang.
	App().ProcessEvent(failing);
	App().Unbind(wxEVT_MENU, &ThrowOnMenuCommand, 18);
	EXPECT_EQ(failed.GetSemaphore().Count(), 1);
	try
	{
		failed.RethrowException();
		ADD_FAILURE() << "no exception was stored";
	}
	catch (Exception::RuntimeError& ex)
	{
		// The class name stands after the words "STL Runtime Error" here, whereas an action's
		// message begins with it.
		EXPECT_EQ(ex.DiagnosticMessage(), L"STL Runtime Error (kvSynchronousCommandEvent): menu broke");
	}
}
