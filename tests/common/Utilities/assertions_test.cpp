/*
 * Checks the text of an assertion report and the path from a failed assertion macro to the
 * installed handler. The report tests build AssertionOrigin objects directly and compare
 * ToString() with the full expected text, thread line included. The handler tests swap the global
 * AssertionHandler for a static recorder, let the macros fail and read back what arrived. Handler
 * and records outlive a single test, so SetUp clears the records and TearDown puts the default
 * handler back.
 */
#include "Utilities/Assertions.h"
#include "Utilities/kvThread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace
{
	std::wstring ThisThreadName()
	{
		return Threading::GetCurrentThreadName().ToStdWstring();
	}

	// The thread line sits between the function and the condition and is known only at run time,
	// so the expected text is held as the pieces before and after it.
	struct ReportCase
	{
		const char* function;
		const wchar_t* condition;
		const wchar_t* message;
		const wchar_t* expectedBeforeThread;
		const wchar_t* expectedAfterThread;
	};

	class AssertionReportTest : public ::testing::TestWithParam<ReportCase>
	{
	};

	TEST_P(AssertionReportTest, PiecesInOrder)
	{
		const ReportCase& c = GetParam();
		const AssertionOrigin origin(L"src/file.cpp", 42, c.function, c.condition);
		const std::wstring expected = std::wstring(L"src/file.cpp(42) : assertion failed:\n") +
			c.expectedBeforeThread + L"    Thread:    " + ThisThreadName() + L"\n" +
			c.expectedAfterThread;
		EXPECT_EQ(expected, origin.ToString(c.message).ToStdWstring());
	}

	// A null piece leaves its line out, while an empty message still prints the label with nothing
	// after it. With all three null, only the location and the thread line remain.
	INSTANTIATE_TEST_SUITE_P(Origins, AssertionReportTest,
		::testing::Values(ReportCase{nullptr, nullptr, nullptr, L"", L""},
			ReportCase{"void f()", L"x > 0", L"bad x", L"    Function:  void f()\n",
				L"    Condition: x > 0\n    Message:   bad x\n"},
			ReportCase{nullptr, L"false", nullptr, L"", L"    Condition: false\n"},
			ReportCase{"g", nullptr, L"", L"    Function:  g\n", L"    Message:   \n"}));

	// The report names the thread as the thread class does, not as the system does.
	TEST(AssertionReport, NamesTheCallingThread)
	{
		// With a check that is false on every thread, neither report can come out under a main
		// thread's name. The check is global, so it is reset before the expectations.
		Threading::SetMainThreadCheck([] { return false; });
		std::wstring plainReport;
		std::thread worker([&] {
			// The system name is set to show that it is ignored: this report must say "Unknown",
			// not "checker".
			pthread_setname_np(pthread_self(), "checker");
			plainReport = AssertionOrigin(L"f", 1, nullptr, nullptr).ToString().ToStdWstring();
		});
		worker.join();

		class ReportingThread : public Threading::kvThread
		{
		public:
			ReportingThread()
				: kvThread(L"EE Core")
			{
			}
			// Waits here, while report still exists, because the thread writes to that member.
			~ReportingThread() override { Block(); }
			std::wstring report;

		protected:
			void ExecuteTaskInThread() override
			{
				report = AssertionOrigin(L"f", 1, nullptr, nullptr).ToString().ToStdWstring();
			}
		} named;
		named.Start();
		// The other thread writes report, so it may be read only after Block() returns.
		named.Block();
		Threading::SetMainThreadCheck(nullptr);

		EXPECT_EQ(L"f(1) : assertion failed:\n    Thread:    Unknown\n", plainReport);
		EXPECT_EQ(L"f(1) : assertion failed:\n    Thread:    EE Core\n", named.report);
	}

	// Installs a recording handler for one test and puts the default back.
	class AssertionHandlerTest : public ::testing::Test
	{
	protected:
		// Holds copies of the strings, so a record stays usable after the origin and the message
		// are gone.
		struct Call
		{
			std::wstring file;
			std::string function;
			std::wstring condition;
			std::wstring message;
			int line;
			int depth;
		};
		static std::vector<Call> calls;
		static int nestMore; // how many nested failures the handler raises

		static bool Record(const AssertionOrigin& origin, const wxChar* msg)
		{
			// A null message is stored as "(null)" to keep it apart from an empty one. The depth
			// has to be read here, inside the handler, because it drops again once the failure has
			// been dealt with.
			calls.push_back({origin.srcfile, origin.function ? origin.function : "",
				origin.condition ? origin.condition : L"", msg ? msg : L"(null)", origin.line, GetAssertionDepth()});
			if (nestMore > 0)
			{
				// Counted down before kvFail, since that call can re-enter Record, which tests
				// nestMore again.
				--nestMore;
				kvFail(L"nested");
			}
			return false;
		}

		static bool Throwing(const AssertionOrigin&, const wxChar*) { throw std::runtime_error("handler"); }

		void SetUp() override
		{
			calls.clear();
			nestMore = 0;
			AssertionHandler = &Record;
		}
		void TearDown() override
		{
			AssertionHandler = &AssertionFailedDefault;
			EXPECT_EQ(0, GetAssertionDepth());
		}
	};
	std::vector<AssertionHandlerTest::Call> AssertionHandlerTest::calls;
	int AssertionHandlerTest::nestMore = 0;

	TEST_F(AssertionHandlerTest, MacrosReportOnlyFailedConditions)
	{
		const int one = 1;
		kvAssert(one == 1);
		kvAssertMsg(one == 1, L"never");
		EXPECT_TRUE(calls.empty());

		// Gives the line of the next statement, so the two must stay adjacent.
		const int line = __LINE__ + 1;
		kvAssertMsg(one == 2, L"one is not two");
		kvAssert(one > 5);
		kvFail(wxString(L"from a wxString"));

		ASSERT_EQ(3u, calls.size());
		EXPECT_EQ(L"one == 2", calls[0].condition);
		EXPECT_EQ(L"one is not two", calls[0].message);
		EXPECT_EQ(line, calls[0].line);
		EXPECT_NE(std::wstring::npos, calls[0].file.find(L"assertions_test.cpp"));
		EXPECT_NE(std::string::npos, calls[0].function.find("MacrosReportOnlyFailedConditions"));
		// kvAssert passes a null message, recorded as "(null)"; kvFail has no condition of its own
		// and reports the text "false".
		EXPECT_EQ(L"(null)", calls[1].message);
		EXPECT_EQ(L"false", calls[2].condition);
		EXPECT_EQ(L"from a wxString", calls[2].message);
	}

	TEST_F(AssertionHandlerTest, DepthThreeIsDropped)
	{
		// Larger than the depth limit, so the limit and not the counter ends the nesting: the
		// outer call lowers it to 4, the nested one to 3, and the third failure never reaches
		// Record.
		nestMore = 5; // the handler keeps failing inside itself
		kvFail(L"outer");
		ASSERT_EQ(2u, calls.size()) << "only depths 1 and 2 reach the handler";
		EXPECT_EQ(1, calls[0].depth);
		EXPECT_EQ(2, calls[1].depth);
		EXPECT_EQ(L"nested", calls[1].message);
		EXPECT_EQ(0, GetAssertionDepth());

		// The next failure is handled normally again.
		nestMore = 0;
		kvFail(L"later");
		EXPECT_EQ(3u, calls.size());
	}

	TEST_F(AssertionHandlerTest, DepthIsRestoredWhenTheHandlerThrows)
	{
		// This handler leaves by exception, so the depth has to come down during unwinding.
		AssertionHandler = &Throwing;
		EXPECT_THROW(kvFail(L"x"), std::runtime_error);
		EXPECT_EQ(0, GetAssertionDepth());
	}

	TEST_F(AssertionHandlerTest, DefaultHandlerWritesTheReportAndCarriesOn)
	{
		// A null handler must act like the default one, so both passes expect the same report on
		// stderr.
		for (AssertionHandlerFn* handler : {&AssertionFailedDefault, static_cast<AssertionHandlerFn*>(nullptr)})
		{
			AssertionHandler = handler;
			::testing::internal::CaptureStderr();
			ReportAssertionFailure(AssertionOrigin(L"f.cpp", 7, nullptr, L"false"), L"msg");
			const std::string out = ::testing::internal::GetCapturedStderr();
			EXPECT_NE(std::string::npos, out.find("f.cpp(7) : assertion failed:\n")) << out;
			EXPECT_NE(std::string::npos, out.find("    Message:   msg\n")) << out;
		}
		EXPECT_FALSE(AssertionFailedDefault(AssertionOrigin(L"f.cpp", 7, nullptr, nullptr), nullptr));
	}
} // namespace
