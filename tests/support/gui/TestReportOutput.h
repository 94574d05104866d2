#pragma once

// While its log is in use, the program under test points standard output at
// a pipe into that log, as it should; the test report (gtest's result
// printer) would go there too and vanish from the test run's output. This
// keeps the report on the standard output the test program started with.

namespace KvTest
{
	// Call once, after gtest's initialisation and before any test runs.
	void KeepTestReportOnStartingStdout();
} // namespace KvTest
