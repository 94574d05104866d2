// The cross-thread carriers and the completion record, headless: the
// application here is a console one, its pending events the GUI thread's work.
#include "gui/toolkit/AppEvents.h"

#include "Utilities/kvThread.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{
	// An action whose class info is kvActionEvent's own.
	class ThrowingAction : public kvActionEvent
	{
	public:
		using kvActionEvent::kvActionEvent;
		// Queued events are copied through Clone. The inherited one would copy only the base part,
		// and the throwing DoInvoke would be lost.
		wxEvent* Clone() const override { return new ThrowingAction(*this); }

	protected:
		// A standard exception lies outside the Exception classes, so InvokeEvent has to translate
		// it before passing it on.
		void DoInvoke() override { throw std::runtime_error("disk on fire"); }
	};

	class ConsoleAppTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			wxAppConsole::GetInstance()->Bind(kvEvt_InvokeAction, &ConsoleAppTest::OnInvoke);
		}
		void TearDown() override
		{
			wxAppConsole::GetInstance()->Unbind(kvEvt_InvokeAction, &ConsoleAppTest::OnInvoke);
			// Events still queued are dropped, so that a late action from one test cannot run
			// during the next.
			wxAppConsole::GetInstance()->DeletePendingEvents();
		}
		static void OnInvoke(kvActionEvent& evt) { evt.InvokeEvent(); }
	};
} // namespace

TEST_F(ConsoleAppTest, TheWaiterGetsTheReturnValueOnce)
{
	SynchronousActionState state;
	std::atomic<int> got{-1};
	// It does not matter whether the thread waits before or after the post, because the semaphore
	// keeps its count.
	std::thread waiter([&] { got = state.WaitForResult(); });
	state.PostResult(42);
	state.PostResult(7); // too late: nothing changes, nothing is posted again
	waiter.join();
	EXPECT_EQ(got, 42);
	// The waiter used up the single post. Had the second PostResult posted too, the count would be
	// 1.
	EXPECT_EQ(state.GetSemaphore().Count(), 0);
	EXPECT_TRUE(state.IsPosted());
	state.ClearResult();
	EXPECT_FALSE(state.IsPosted());
}

TEST_F(ConsoleAppTest, AnExceptionSetBeforeThePostIsRethrownInTheWaiterWithItsType)
{
	SynchronousActionState state;
	bool caught = false;
	std::thread waiter([&] {
		try
		{
			state.WaitForResult();
		}
		catch (Exception::ParseError& ex)
		{
			caught = ex.DiagnosticMessage() == L"bad number";
		}
	});
	Exception::ParseError error;
	error.SetDiagnosticMessage(L"bad number");
	// The exception must be stored before the post, which releases the waiter; one that arrives
	// later takes the GUI-thread route tested below.
	state.SetException(error.Clone());
	state.PostResult();
	waiter.join();
	EXPECT_TRUE(caught);
}

TEST_F(ConsoleAppTest, AnExceptionSetAfterThePostIsRethrownOnTheGuiThread)
{
	SynchronousActionState state;
	state.PostResult();
	// The result is already posted, so this wait returns at once on the same thread, with the
	// default result 0.
	EXPECT_EQ(state.WaitForResult(), 0);
	Exception::ParseError error;
	error.SetDiagnosticMessage(L"late");
	state.SetException(error.Clone());
	try
	{
		// The late exception was queued as an event. Processing it throws through the bound
		// handler, and the text gains the event class as a prefix.
		wxAppConsole::GetInstance()->ProcessPendingEvents();
		ADD_FAILURE() << "the late exception did not surface";
	}
	catch (Exception::ParseError& ex)
	{
		EXPECT_EQ(ex.DiagnosticMessage(), L"(kvActionEvent) late");
	}
}

TEST_F(ConsoleAppTest, AStandardErrorOfAnActionReachesTheWaiterAsARuntimeError)
{
	SynchronousActionState state;
	wxString message;
	std::thread waiter([&] {
		try
		{
			state.WaitForResult();
		}
		catch (Exception::RuntimeError& ex)
		{
			message = ex.DiagnosticMessage();
		}
	});
	// Invoked directly, without the queue: the exception is caught, translated and stored in the
	// state, and the waiter is released to rethrow it.
	ThrowingAction(state).InvokeEvent();
	waiter.join();
	EXPECT_TRUE(message.StartsWith(L"(kvActionEvent) STL Runtime Error: disk on fire")) << message;
}

TEST_F(ConsoleAppTest, WithoutAWaiterTheActionsExceptionPropagatesAtOnce)
{
	// With no state attached there is nowhere to store the exception, so it reaches the caller,
	// already translated to RuntimeError.
	ThrowingAction action;
	EXPECT_THROW(action.InvokeEvent(), Exception::RuntimeError);
}

namespace
{
	// Waits for a result, then meets a cancellation point.
	class WaitingWorker : public Threading::kvThread
	{
	public:
		SynchronousActionState state;
		std::atomic<bool> waiting{false}, waitEnded{false}, pastCancelPoint{false};

		WaitingWorker()
			: kvThread(L"WaitingWorker")
		{}
		// The thread has to end here, while the state and flags it uses still exist; the base
		// destructor would run after they are gone.
		~WaitingWorker() override { Cancel(); }

	protected:
		void ExecuteTaskInThread() override
		{
			waiting = true;
			state.WaitForResult_NoExceptions();
			waitEnded = true;
			TestCancel();
			pastCancelPoint = true;
		}
	};
} // namespace

TEST_F(ConsoleAppTest, AWorkerCancelledInItsWaitIsCancelledOnlyWhenTheWaitEnds)
{
	WaitingWorker worker;
	worker.Start();
	while (!worker.waiting)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// The flag is set just before the wait begins, so this pause gives the worker time to be
	// really inside it.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	// This call must return with the worker still waiting, since the post that frees it comes only
	// further down.
	worker.Cancel(false);
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_TRUE(worker.IsRunning());
	EXPECT_FALSE(worker.waitEnded);
	worker.state.PostResult();
	worker.Block();
	EXPECT_TRUE(worker.waitEnded);
	// The wait itself is no cancellation point: the pending cancel takes effect at TestCancel,
	// after waitEnded was set.
	EXPECT_FALSE(worker.pastCancelPoint);
}

TEST_F(ConsoleAppTest, ClonesCarryTheirFields)
{
	SynchronousActionState state;
	std::unique_ptr<wxEvent> action(kvRpcEvent(nullptr, state).Clone());
	EXPECT_EQ(static_cast<kvActionEvent*>(action.get())->GetSyncState(), &state);
	EXPECT_STREQ(action->GetClassInfo()->GetClassName(), L"kvRpcEvent");
	EXPECT_STREQ(kvExceptionEvent().GetClassInfo()->GetClassName(), L"kvActionEvent");

	std::unique_ptr<wxEvent> ping(kvSimpleEvent(kvEvt_StartIdleEventTimer).Clone());
	EXPECT_EQ(ping->GetEventType(), kvEvt_StartIdleEventTimer);
}

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);
	// The application object is set before the toolkit starts, which then uses it instead of
	// creating one of its own. The initializer stays in scope until the tests have run.
	wxAppConsole::SetInstance(new wxAppConsole);
	wxInitializer toolkit(argc, argv);
	if (!toolkit.IsOk())
		return 1;
	return RUN_ALL_TESTS();
}
