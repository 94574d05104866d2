/*
 * Replaces gtest's default result printer with a wrapper that prints to the standard output the
 * process had when the wrapper was installed. KeepTestReportOnStartingStdout duplicates that
 * descriptor; from then on each report event passes through Call, which points descriptor 1 at the
 * duplicate, lets the wrapped printer write, and puts descriptor 1 back. The switch concerns the
 * whole process, so it lasts only as long as the one event.
 */
#include "support/gui/TestReportOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace KvTest
{
	namespace
	{
		// Standard output pointed back at the starting one for one report call.
		class StartingStdoutScope
		{
		public:
			explicit StartingStdoutScope(int startingFd)
			{
				// Text still in stdio's buffer was meant for the current target and has to leave
				// before the switch.
				std::fflush(stdout);
				// -1 means that nothing was switched, because there is no starting descriptor or
				// dup failed; the report then goes to the current output.
				m_current = startingFd >= 0 ? dup(STDOUT_FILENO) : -1;
				if (m_current >= 0)
					dup2(startingFd, STDOUT_FILENO);
			}
			~StartingStdoutScope()
			{
				// The report text just printed must reach the starting output before descriptor 1
				// changes back.
				std::fflush(stdout);
				if (m_current < 0)
					return;
				dup2(m_current, STDOUT_FILENO);
				close(m_current);
			}
			StartingStdoutScope(const StartingStdoutScope&) = delete;
			StartingStdoutScope& operator=(const StartingStdoutScope&) = delete;

		private:
			int m_current;
		};

		// The default printer, each of its calls inside a StartingStdoutScope.
		class StartingStdoutPrinter : public ::testing::TestEventListener
		{
		public:
			StartingStdoutPrinter(::testing::TestEventListener* printer, int startingFd)
				: m_printer(printer)
				, m_startingFd(startingFd)
			{
			}

			void OnTestProgramStart(const ::testing::UnitTest& u) override
			{
				Call([&] { m_printer->OnTestProgramStart(u); });
			}
			void OnTestIterationStart(const ::testing::UnitTest& u, int i) override
			{
				Call([&] { m_printer->OnTestIterationStart(u, i); });
			}
			void OnEnvironmentsSetUpStart(const ::testing::UnitTest& u) override
			{
				Call([&] { m_printer->OnEnvironmentsSetUpStart(u); });
			}
			void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& u) override
			{
				Call([&] { m_printer->OnEnvironmentsSetUpEnd(u); });
			}
			void OnTestSuiteStart(const ::testing::TestSuite& s) override
			{
				Call([&] { m_printer->OnTestSuiteStart(s); });
			}
			void OnTestStart(const ::testing::TestInfo& t) override
			{
				Call([&] { m_printer->OnTestStart(t); });
			}
			void OnTestDisabled(const ::testing::TestInfo& t) override
			{
				Call([&] { m_printer->OnTestDisabled(t); });
			}
			// A failed check is reported in the middle of a test, when standard output may already
			// lead into the program's log.
			void OnTestPartResult(const ::testing::TestPartResult& r) override
			{
				Call([&] { m_printer->OnTestPartResult(r); });
			}
			void OnTestEnd(const ::testing::TestInfo& t) override
			{
				Call([&] { m_printer->OnTestEnd(t); });
			}
			void OnTestSuiteEnd(const ::testing::TestSuite& s) override
			{
				Call([&] { m_printer->OnTestSuiteEnd(s); });
			}
			void OnEnvironmentsTearDownStart(const ::testing::UnitTest& u) override
			{
				Call([&] { m_printer->OnEnvironmentsTearDownStart(u); });
			}
			void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& u) override
			{
				Call([&] { m_printer->OnEnvironmentsTearDownEnd(u); });
			}
			void OnTestIterationEnd(const ::testing::UnitTest& u, int i) override
			{
				Call([&] { m_printer->OnTestIterationEnd(u, i); });
			}
			void OnTestProgramEnd(const ::testing::UnitTest& u) override
			{
				Call([&] { m_printer->OnTestProgramEnd(u); });
			}

		private:
			template <typename Fn>
			void Call(const Fn& fn)
			{
				StartingStdoutScope scope(m_startingFd);
				fn();
			}

			// Owned here, since Release hands the printer over to its caller.
			std::unique_ptr<::testing::TestEventListener> m_printer;
			const int m_startingFd;
		};
	} // namespace

	void KeepTestReportOnStartingStdout()
	{
		::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
		::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
		// Null when the default printer has been taken out already, so a second call changes
		// nothing.
		if (!printer)
			return;
		// Kept open for the whole run: the report's last lines come at the very end.
		listeners.Append(new StartingStdoutPrinter(printer, dup(STDOUT_FILENO)));
	}
} // namespace KvTest
