// The memory-access dispatcher stubs when the host refuses to make their page
// executable: the refusal is reported and not taken for done, so the next
// call builds them. A program of its own, so that nothing has built the
// stubs before the test runs.

#include "memory/vtlb.h"
#include "x86/vtlbCodegen.h"

#include "support/ConsoleCapture.h"
#include "support/ProcMaps.h"
#include "support/RefusingMprotect.h"

#include <gtest/gtest.h>

TEST(VtlbDispatchers, ARefusedExecutableProtectionIsReportedAndTriedAgain)
{
	KvTest::ConsoleCapture capture;
	KvTest::refusedExecProtections = 1;
	vtlbGenerateDispatchers();
	if (KvTest::refusedExecProtections == 1)
		GTEST_SKIP() << "the stubs were built earlier in this process";
	EXPECT_TRUE(capture.saw(L"VirtualProtect failed")) << capture.text();
	EXPECT_NE(KvTest::ProtectionAt(vtlbDispatcherPage).substr(0, 3), "r-x");

	vtlbGenerateDispatchers();
	EXPECT_EQ(KvTest::ProtectionAt(vtlbDispatcherPage).substr(0, 3), "r-x");
	EXPECT_NE(*vtlbDispatcherAddress(0, 2, false), 0xCC) << "the stubs are written";

	// Built now: later calls leave the page alone.
	KvTest::refusedExecProtections = 1;
	vtlbGenerateDispatchers();
	EXPECT_EQ(KvTest::refusedExecProtections, 1);
	KvTest::refusedExecProtections = 0;
}
