/*
 * Exercises the printf-style builders for wide and narrow text and the rewriting of wide format
 * strings. A builder borrows a buffer from its thread's pool of five while it lives and falls back
 * to the heap when the pool is used up. Results can therefore depend on how many builders are
 * alive, the order in which they end, and how far earlier text made a buffer grow. Tests of the
 * pool count begin by asserting that nothing is borrowed.
 */
#include "Utilities/FastFormatString.h"

#include "Utilities/Assertions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace
{
	// Pooled buffers keep their grown size, so size-sensitive checks start on a
	// thread with a fresh pool.
	template <typename Fn>
	void RunWithFreshPool(Fn fn)
	{
		// Checks made inside fn still count for the test, but a failing ASSERT only leaves fn and
		// not the calling test.
		std::thread worker(fn);
		worker.join();
	}

	struct NormaliseCase
	{
		const wchar_t* format;
		const wchar_t* expected;
	};

	class NormaliseWideFormatTest : public ::testing::TestWithParam<NormaliseCase>
	{
	};

	TEST_P(NormaliseWideFormatTest, RewritesToTheCLibraryConvention)
	{
		EXPECT_EQ(std::wstring(GetParam().expected), NormaliseWideFormat(GetParam().format).ToStdWstring());
	}

	// Here a bare %s or %c means wide text, so it gains an l, while %hs and %S mean narrow text
	// and become a plain %s. Flags, width, precision, * and positions stay in place: %-10.3s turns
	// into %-10.3ls. A %% pair is consumed together, so the s in %%s is ordinary text, and a lone
	// % at the end is kept.
	INSTANTIATE_TEST_SUITE_P(Formats, NormaliseWideFormatTest,
		::testing::Values(
			NormaliseCase{L"%s", L"%ls"},
			NormaliseCase{L"%c", L"%lc"},
			NormaliseCase{L"%-10.3s|", L"%-10.3ls|"},
			NormaliseCase{L"%*s", L"%*ls"},
			NormaliseCase{L"%1$s %2$d", L"%1$ls %2$d"},
			NormaliseCase{L"%ls %lc", L"%ls %lc"},
			NormaliseCase{L"%hs %hc", L"%s %c"},
			NormaliseCase{L"%S", L"%s"},
			NormaliseCase{L"100%% %s", L"100%% %ls"},
			NormaliseCase{L"%%s", L"%%s"},
			NormaliseCase{L"%d %lld %08X %.2f %p", L"%d %lld %08X %.2f %p"},
			NormaliseCase{L"tail %", L"tail %"},
			NormaliseCase{L"", L""}));

	TEST(FastFormatString, WideFormatTakesWideStringsAsWritten)
	{
		FastFormatString plain;
		plain.Write(L"[%s|%5s|%c|%hs]", L"ab", L"x", L'z', "narrow");
		EXPECT_EQ(L"[ab|    x|z|narrow]", plain.GetString());

		FastFormatString positional;
		positional.Write(L"%2$s-%1$s", L"one", L"two");
		EXPECT_EQ(L"two-one", positional.GetString());
		EXPECT_EQ(7, positional.Length());
	}

	TEST(FastFormatString, AppendingKeepsTheEarlierText)
	{
		FastFormatString out;
		out.Write(L"%d", 12);
		out.Write(L"-%s", L"ab");
		// A narrow write appends to the same wide text: 2 + 3 + 3 characters make the length of 8.
		out.Write("+%s", "cd");
		EXPECT_EQ(L"12-ab+cd", out.GetString());
		EXPECT_EQ(8, out.Length());

		out.Clear();
		EXPECT_TRUE(out.IsEmpty());
		out.Write(L"x");
		EXPECT_EQ(L"x", out.GetString());
	}

	TEST(FastFormatString, NarrowUtf8ArrivesDecoded)
	{
		FastFormatString out;
		out.Write(L"<");
		// Nine UTF-8 bytes decode to five characters, which with the "<" gives 6. Length counts
		// characters, not bytes.
		out.Write("%s", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
		EXPECT_EQ(std::wstring(L"<\u00E9t\u00E9 \u20AC"), out.GetString().ToStdWstring());
		EXPECT_EQ(6, out.Length());
	}

	TEST(FastFormatString, InvalidUtf8AppendsNothing)
	{
		FastFormatString out;
		out.Write(L"a");
		// C3 opens a two-byte sequence but "(" cannot continue it. The write is dropped as a
		// whole, including the valid "(".
		out.Write("%s", "\xC3(");
		EXPECT_EQ(L"a", out.GetString());
	}

	TEST(FastFormatString, ToUpperAndJoins)
	{
		FastFormatString out;
		out.Write(L"abc");
		out.ToUpper();
		EXPECT_EQ(L"<ABC>", L"<" + out + L">");
		EXPECT_EQ(L"xABC", wxString(L"x") + out);
		EXPECT_EQ(L"ABCy", out + wxString(L"y"));
	}

	TEST(FastFormatString, LongTextGrowsThePooledBufferForLaterBorrowers)
	{
		RunWithFreshPool([] {
			const std::wstring longText(1000, L'q');
			size_t grown = 0;
			{
				FastFormatString out;
				ASSERT_FALSE(out.IsOnHeap());
				EXPECT_EQ(256u, out.GetCapacity()) << "a fresh pooled buffer is 512 bytes";
				out.Write(L"%s", longText.c_str());
				EXPECT_EQ(1000, out.Length());
				EXPECT_EQ(longText, out.GetString().ToStdWstring());
				// Noted while out still holds the buffer. The next builder on this thread borrows
				// the same one, with its new size but without the old text.
				grown = out.GetCapacity();
				EXPECT_GT(grown, 1000u);
			}
			FastFormatString next;
			EXPECT_EQ(grown, next.GetCapacity());
			EXPECT_TRUE(next.IsEmpty());
		});
	}

	TEST(FastFormatString, SixthBuilderUsesAHeapBuffer)
	{
		ASSERT_EQ(0, GetFormatBuffersInUse());
		std::unique_ptr<FastFormatString> pooled[5];
		for (int i = 0; i < 5; ++i)
		{
			pooled[i].reset(new FastFormatString);
			EXPECT_FALSE(pooled[i]->IsOnHeap());
			EXPECT_EQ(i + 1, GetFormatBuffersInUse());
		}
		{
			// Wide and narrow builders draw on one pool, so five wide ones push this narrow one to
			// the heap. Its end leaves the count at 5.
			FastFormatNarrowString sixth;
			EXPECT_TRUE(sixth.IsOnHeap());
			EXPECT_EQ(2048u, sixth.GetCapacity());
			sixth.Write("%s", "still works");
			EXPECT_STREQ("still works", sixth.c_str());
		}
		EXPECT_EQ(5, GetFormatBuffersInUse());
		// Buffers go back in reverse order of borrowing. Any other order is reported as an
		// assertion failure in debug builds.
		for (int i = 4; i >= 0; --i)
			pooled[i].reset();
		EXPECT_EQ(0, GetFormatBuffersInUse());
	}

	int s_reportedFailures = 0;
	// Counts the failures the next test provokes on purpose, in place of the default handler.
	bool CountFailure(const AssertionOrigin&, const wxChar*)
	{
		++s_reportedFailures;
		return false;
	}

	TEST(FastFormatString, OutOfOrderReleaseDoesNotLendALiveBuffer)
	{
		ASSERT_EQ(0, GetFormatBuffersInUse());
		s_reportedFailures = 0;
		AssertionHandler = &CountFailure;

		std::unique_ptr<FastFormatString> first(new FastFormatString);
		std::unique_ptr<FastFormatString> second(new FastFormatString);
		second->Write(L"second");
		// The second buffer is still in use, so third has to get the third one. When second ends
		// it is again not the latest borrower, and the count stays at 3 until third ends and
		// brings it to 0.
		first.reset(); // ends before the later builder
		{
			FastFormatString third;
			third.Write(L"third");
			EXPECT_NE(third.c_str(), second->c_str());
			EXPECT_EQ(L"second", second->GetString());

			second.reset();
			EXPECT_EQ(3, GetFormatBuffersInUse()) << "third still holds the third buffer";
		}
		EXPECT_EQ(0, GetFormatBuffersInUse());

		// The handler is global, so later tests depend on this. An ASSERT added after the swap
		// could return early and skip it.
		AssertionHandler = &AssertionFailedDefault;
#ifdef NDEBUG
		EXPECT_EQ(0, s_reportedFailures);
#else
		EXPECT_EQ(2, s_reportedFailures) << "debug builds report both out-of-order releases";
#endif
	}

	TEST(FastFormatString, TextsBeyondTheStopSizeAreCut)
	{
		// Growth steps by a quarter, so no buffer reached below the stop size holds this.
		RunWithFreshPool([] {
			const std::wstring huge(0x100000, L'w');
			FastFormatString out;
			out.Write(L"%s", huge.c_str());
			EXPECT_GE(out.GetCapacity(), 0x80000u);
			// One place is kept for the terminator, so the cut text fills the rest of the buffer
			// exactly.
			EXPECT_EQ(static_cast<int>(out.GetCapacity()) - 1, out.Length());
			EXPECT_EQ(static_cast<size_t>(out.Length()), out.GetString().length());
		});
	}

	TEST(FastFormatNarrowString, GrowsAndAppends)
	{
		const std::string longText(3000, 'n');
		FastFormatNarrowString out;
		out.Write("%d:", 7);
		out.Write("%s", longText.c_str());
		EXPECT_EQ("7:" + longText, std::string(out.c_str()));
		out.Clear();
		EXPECT_TRUE(out.IsEmpty());
	}

	TEST(FastFormatNarrowString, TextsJustBelowTheStopSizeArriveWhole)
	{
		// 0x70000 is 458752 characters, below the 524288 of 0x80000, so nothing may be lost.
		const std::string big(0x70000, 'n');
		FastFormatNarrowString out;
		out.Write("%s", big.c_str());
		EXPECT_EQ(big.size(), std::string(out.c_str()).size());
	}

	TEST(FastFormatNarrowString, TextsBeyondTheStopSizeAreCut)
	{
		RunWithFreshPool([] {
			const std::string huge(0x100000, 'n');
			FastFormatNarrowString out;
			out.Write("%s", huge.c_str());
			EXPECT_GE(out.GetCapacity(), 0x80000u);
			EXPECT_EQ(out.GetCapacity() - 1, std::string(out.c_str()).size());
		});
	}

	TEST(FastFormatString, EachThreadHasItsOwnPool)
	{
		FastFormatString held;
		ASSERT_EQ(1, GetFormatBuffersInUse());
		// Both starting values would fail the checks, so the test passes only if the worker really
		// ran and stored its results.
		int inUseOnOtherThread = -1;
		bool otherOnHeap = true;
		std::thread worker([&] {
			FastFormatString there;
			otherOnHeap = there.IsOnHeap();
			inUseOnOtherThread = GetFormatBuffersInUse();
		});
		worker.join();
		EXPECT_EQ(1, inUseOnOtherThread);
		EXPECT_FALSE(otherOnHeap);
	}

	TEST(FormatText, FormatsInOneCall)
	{
		// Each %s takes text of its format's own width, yet both calls return the same wide
		// string.
		EXPECT_EQ(L"a=1 b=two", FormatText(L"a=%d b=%s", 1, L"two"));
		EXPECT_EQ(L"a=1 b=two", FormatText("a=%d b=%s", 1, "two"));
	}
} // namespace
