// A dispatcher page the host refuses to make executable: the unit reports it,
// has no routines and does not run, and the next Reset builds them.

#include "x86/zaveder/ZavedErProviders.h"

#include "support/ConsoleCapture.h"
#include "support/RefusingMprotect.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

TEST(ZavedErSealRefused, ResetReportsItAndTheNextResetBuildsTheRoutines)
{
	HostCpuCaps.Identify();
	VuTest::ResetMachine();
	ZavedEr0Recompiler provider;
	ZavedErState& state = provider.State();
	provider.Reserve();
	{
		KvTest::ConsoleCapture console;
		KvTest::refusedExecProtections = 1;
		provider.Reset();
		KvTest::refusedExecProtections = 0;
		EXPECT_TRUE(console.saw(L"zavedER0: the dispatcher page cannot be made executable."));
	}
	EXPECT_EQ(state.stateComparator, nullptr);
	EXPECT_FALSE(state.dispatcherBuffer->IsSealed());
	VU0.VI[REG_VPU_STAT].UL = 1;
	provider.Execute(100); // nothing to enter: returns
	VU0.VI[REG_VPU_STAT].UL = 0;

	provider.Reset();
	EXPECT_NE(state.stateComparator, nullptr);
	EXPECT_TRUE(state.dispatcherBuffer->IsSealed());
	provider.Shutdown();
}
