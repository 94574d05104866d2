// The program log's queue against a fake text control: how texts form colour
// sections, when they reach the control, how writers off the GUI thread are
// held back, and how the control is trimmed and frozen.
#include "gui/frames/ConsoleLogQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
	class FakeTextSink : public ConsoleLogTextSink
	{
	public:
		struct Write
		{
			int style;
			std::wstring text;
			bool frozen;
		};

		std::wstring text;
		long insertion = 0;
		int style = -2; // none set yet
		int frozen = 0;
		int clears = 0;
		long removed = 0;
		std::vector<Write> writes;
		std::atomic<int> flushRequests{0};
		int timerStarts = 0;

		long GetLastPosition() const override { return static_cast<long>(text.size()); }
		void Remove(long from, long to) override
		{
			text.erase(from, to - from);
			removed += to - from;
		}
		void Clear() override
		{
			text.clear();
			++clears;
		}
		void SetInsertionPoint(long pos) override { insertion = pos; }
		void Freeze() override { ++frozen; }
		void Thaw() override { --frozen; }
		void SetColorStyle(int color) override { style = color; }
		void WriteText(const wxString& t) override
		{
			const std::wstring w = t.ToStdWstring();
			text.insert(insertion, w);
			insertion += static_cast<long>(w.size());
			writes.push_back({style, w, frozen != 0});
		}
		void ScrollToEnd() override {}
		void PostFlushRequest() override { ++flushRequests; }
		void StartLimiterTimer() override { ++timerStarts; }
	};

	// Runs the writes on a thread that is not the GUI thread and waits for them.
	template <typename Fn>
	void OffGuiThread(Fn fn)
	{
		std::thread(fn).join();
	}

	struct ConsoleLogQueueTest : ::testing::Test
	{
		FakeTextSink sink;
		ConsoleLogQueue queue{sink};
	};

	TEST_F(ConsoleLogQueueTest, TextsOfOneColourFormOneSectionAndMinusOneContinues)
	{
		OffGuiThread([&] {
			queue.QueueText(3, L"a");
			queue.QueueText(3, L"b");
			queue.QueueText(-1, L"c");
			queue.QueueText(5, L"d");
		});
		EXPECT_EQ(queue.GetSectionCount(), 2);
		EXPECT_EQ(sink.flushRequests, 1) << "one request while the flush is pending";
		EXPECT_TRUE(sink.writes.empty());

		queue.OnFlushRequest();
		ASSERT_EQ(sink.writes.size(), 2u);
		EXPECT_EQ(sink.writes[0].style, 3);
		EXPECT_EQ(sink.writes[0].text, L"abc");
		EXPECT_EQ(sink.writes[1].style, 5);
		EXPECT_EQ(sink.text, L"abcd");
		EXPECT_EQ(queue.GetWritePosition(), 0);

		// After a flush, colour -1 opens a section that keeps the control's last style.
		queue.OnFlushTimer();
		OffGuiThread([&] { queue.QueueText(-1, L"e"); });
		EXPECT_EQ(sink.flushRequests, 2) << "the limiter's end cleared the pending flag";
		queue.OnFlushRequest();
		ASSERT_EQ(sink.writes.size(), 3u);
		EXPECT_EQ(sink.writes[2].style, 5);
		EXPECT_EQ(sink.writes[2].text, L"e");
	}

	TEST_F(ConsoleLogQueueTest, OnTheGuiThreadTheFirstTextShowsAtOnceTheRestWhenTheLimiterEnds)
	{
		EXPECT_FALSE(queue.QueueText(1, L"first\n"));
		EXPECT_EQ(sink.text, L"first\n");
		EXPECT_EQ(sink.timerStarts, 1);
		EXPECT_TRUE(queue.IsLimiterActive());

		queue.QueueText(1, L"second\n");
		queue.QueueText(2, L"third\n");
		EXPECT_EQ(sink.text, L"first\n") << "held until the timer fires";
		EXPECT_EQ(sink.timerStarts, 1);

		queue.OnFlushTimer();
		EXPECT_EQ(sink.text, L"first\nsecond\nthird\n");
		EXPECT_FALSE(queue.IsLimiterActive());
		EXPECT_EQ(sink.flushRequests, 0) << "the GUI thread never posts";

		// Quiet again: the next text shows at once and starts a new limiter period.
		queue.QueueNewline();
		EXPECT_EQ(sink.text, L"first\nsecond\nthird\n\n");
		EXPECT_EQ(sink.timerStarts, 2);
	}

	TEST_F(ConsoleLogQueueTest, AWriterMeetingTooManySectionsWaitsForTheNextFlush)
	{
		// 256 sections queued: the next one is the 257th.
		OffGuiThread([&] {
			for (int i = 0; i < ConsoleLogQueue::ThrottleSections; ++i)
				EXPECT_FALSE(queue.QueueText(i % 2, L"x"));
		});
		ASSERT_EQ(queue.GetSectionCount(), ConsoleLogQueue::ThrottleSections);

		std::atomic<bool> started{false}, released{false}, result{false};
		std::thread writer([&] {
			started = true;
			result = queue.QueueText(ConsoleLogQueue::ThrottleSections % 2, L"y");
			released = true;
		});
		while (!started)
			std::this_thread::yield();
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_FALSE(released) << "the writer waits for the flush";
		queue.FlushPending(false);
		writer.join();
		EXPECT_TRUE(result) << "released by a flush";
		EXPECT_EQ(sink.text.size(), static_cast<size_t>(ConsoleLogQueue::ThrottleSections + 1));
	}

	TEST_F(ConsoleLogQueueTest, AWriterGivesUpAfterItsWaitAndItsTextStaysQueued)
	{
		std::vector<std::pair<bool, long long>> results;
		OffGuiThread([&] {
			const std::wstring big(ConsoleLogQueue::ThrottleChars + 1, L'z');
			for (int round = 0; round < 2; ++round)
			{
				const auto start = std::chrono::steady_clock::now();
				const bool released = queue.QueueText(4, round == 0 ? wxString(big) : wxString(L"more"));
				const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
				results.emplace_back(released, ms);
			}
		});
		ASSERT_EQ(results.size(), 2u);
		for (const auto& r : results)
		{
			EXPECT_FALSE(r.first);
			EXPECT_GE(r.second, ConsoleLogQueue::ThrottleWaitMs - 20);
			EXPECT_LT(r.second, 2000);
		}

		// A flush with nobody waiting any more leaves no stray release behind.
		queue.FlushPending(false);
		EXPECT_EQ(sink.text.substr(sink.text.size() - 4), L"more");
		OffGuiThread([&] {
			std::wstring big(ConsoleLogQueue::ThrottleChars + 1, L'q');
			const auto start = std::chrono::steady_clock::now();
			EXPECT_FALSE(queue.QueueText(4, wxString(big)));
			EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ConsoleLogQueue::ThrottleWaitMs - 20));
		});
	}

	TEST_F(ConsoleLogQueueTest, TheControlIsTrimmedFromTheFrontBeforeWriting)
	{
		struct Case
		{
			long shown;
			int queued;
			long expectRemoved;
			bool expectClear;
		};
		const Case cases[] = {
			{500000, 30000, 500000, false},  // a small queue: a whole control's worth goes, here all of it
			{100000, 30000, 0, false},       // within the limit: nothing goes
			{400000, 200000, 200000, false}, // a large queue: as much as is queued
			{1000, 524278, 0, true},         // the queue alone nearly fills it: cleared
		};
		for (const Case& c : cases)
		{
			FakeTextSink fake;
			ConsoleLogQueue q(fake);
			fake.text.assign(c.shown, L's');
			OffGuiThread([&] { q.QueueText(0, wxString(std::wstring(c.queued, L'n'))); });
			q.FlushPending(false);
			SCOPED_TRACE(testing::Message() << "shown " << c.shown << ", queued " << c.queued);
			EXPECT_EQ(fake.removed, c.expectRemoved);
			EXPECT_EQ(fake.clears, c.expectClear ? 1 : 0);
			ASSERT_EQ(fake.writes.size(), 1u);
			const long kept = c.expectClear ? 0 : c.shown - c.expectRemoved;
			EXPECT_EQ(fake.text.size(), static_cast<size_t>(kept + c.queued));
			EXPECT_EQ(fake.text.find(L'n'), static_cast<size_t>(kept)) << "the new text follows what remains";
		}
	}

	TEST_F(ConsoleLogQueueTest, MoreThanSixtyFourSectionsFreezeTheControlWhileWriting)
	{
		for (int sections : {ConsoleLogQueue::FreezeSections, ConsoleLogQueue::FreezeSections + 1})
		{
			FakeTextSink fake;
			ConsoleLogQueue q(fake);
			OffGuiThread([&] {
				for (int i = 0; i < sections; ++i)
					q.QueueText(i % 2, L"t");
			});
			q.FlushPending(false);
			ASSERT_EQ(fake.writes.size(), static_cast<size_t>(sections));
			const bool frozen = sections > ConsoleLogQueue::FreezeSections;
			for (const auto& w : fake.writes)
				EXPECT_EQ(w.frozen, frozen) << sections << " sections";
			EXPECT_EQ(fake.frozen, 0) << "thawed afterwards";
		}
	}

	// A line logged by the GUI thread while it writes the control joins the transfer.
	TEST(ConsoleLogQueueNesting, AWriteDuringTheTransferIsWrittenByIt)
	{
		struct LoggingSink : FakeTextSink
		{
			ConsoleLogQueue* queue = nullptr;
			void WriteText(const wxString& t) override
			{
				FakeTextSink::WriteText(t);
				if (t == L"a")
					queue->QueueText(2, L"b");
			}
		} sink;
		ConsoleLogQueue queue(sink);
		sink.queue = &queue;
		queue.QueueText(1, L"a");
		EXPECT_EQ(sink.text, L"ab");
		EXPECT_EQ(queue.GetWritePosition(), 0);
	}
} // namespace
