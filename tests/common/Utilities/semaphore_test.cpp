#include "Utilities/Threading.h"

#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Threading;

TEST(Semaphore, CountFollowsPostsAndWaits)
{
	Semaphore sema;
	EXPECT_EQ(0, sema.Count());
	sema.Post();
	sema.Post();
	sema.Post();
	sema.Wait();
	EXPECT_EQ(2, sema.Count());
	EXPECT_TRUE(sema.TimedWait(wxTimeSpan::Milliseconds(0)));
	EXPECT_EQ(1, sema.Count());
	sema.Reset();
	EXPECT_EQ(0, sema.Count());
	EXPECT_FALSE(sema.WaitWithoutYield(wxTimeSpan::Milliseconds(0)));
}

TEST(Semaphore, PostFromAnotherThreadEndsAWait)
{
	Semaphore sema, started;
	std::thread poster([&] {
		started.WaitWithoutYield();
		sema.Post();
	});
	started.Post();
	sema.Wait();
	poster.join();
	EXPECT_EQ(0, sema.Count());
}

TEST(Semaphore, OffTheGuiThreadNothingYields)
{
	FakeGuiThread gui;
	Semaphore sema;
	bool got = true;
	std::thread([&] { got = sema.TimedWait(wxTimeSpan::Milliseconds(150)); }).join();
	EXPECT_FALSE(got);
	EXPECT_EQ(0, gui.Yields());
}

// Every try on the GUI thread lasts one 100 ms slice and is followed by a yield; the
// wait gives up once the time left is 0 or less.
TEST(SemaphoreOnGuiThread, TimedWaitWithoutPostYieldsOncePerTry)
{
	const struct
	{
		int limitMs;
		int yields;
	} cases[] = {
		{250, 3}, // time left 150, 50, -50
		{200, 2},
		{101, 2},
		{100, 1},
		{0, 1}, // a limit of 0 still makes one try
		{-50, 1},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.limitMs);
		FakeGuiThread gui;
		Semaphore sema;
		EXPECT_FALSE(sema.TimedWait(wxTimeSpan::Milliseconds(c.limitMs)));
		EXPECT_EQ(c.yields, gui.Yields());
	}
}

TEST(SemaphoreOnGuiThread, PostDuringTheSecondTryIsTaken)
{
	FakeGuiThread gui;
	Semaphore sema;
	gui.OnYield([&](int yield) {
		if (yield == 1)
			sema.Post();
	});
	EXPECT_TRUE(sema.TimedWait(wxTimeSpan::Milliseconds(250)));
	EXPECT_EQ(1, gui.Yields());
	EXPECT_EQ(0, sema.Count());
}

TEST(SemaphoreOnGuiThread, WaitYieldsUntilPosted)
{
	FakeGuiThread gui;
	Semaphore sema;
	gui.OnYield([&](int yield) {
		EXPECT_FALSE(AllowThreadDeletions());
		if (yield == 2)
			sema.Post();
	});
	sema.Wait();
	EXPECT_EQ(2, gui.Yields());
	EXPECT_TRUE(AllowThreadDeletions());
}

TEST(SemaphoreOnGuiThread, WaitNestedInAYieldDoesNotYieldAgain)
{
	FakeGuiThread gui;
	Semaphore outer, inner;
	gui.OnYield([&](int yield) {
		if (yield != 1)
			return;
		// Posted up front: the nested blocking wait returns at once, without a yield.
		inner.Post();
		inner.Wait();
		outer.Post();
	});
	outer.Wait();
	EXPECT_EQ(1, gui.Yields());
	EXPECT_EQ(0, inner.Count());
}
