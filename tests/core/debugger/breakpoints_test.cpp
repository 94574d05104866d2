// The breakpoint store: address folding, the lookups and changes with their
// edge cases, the skip-first record, and the change notification's pause and
// resume of a running core thread (a fake one), counted through the hook.

#include "debugger/Breakpoints.h"

#include "debugger/BreakpointStops.h"
#include "debugger/DebugInterface.h"
#include "ee/R5900.h"
#include "system/SysCoreThread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Records its pauses and resumes; its state is what the test sets.
	class FakeCoreThread : public SysCoreThread
	{
	public:
		// The state goes straight into the base class field, so a test can set a state without
		// going through Pause or Resume.
		void SetMode(int mode) { m_ExecMode.store(mode); }
		void Pause() override
		{
			// The count at the moment of the pause tells whether the list had changed yet: adding
			// to an empty list must record 0 here, removing the one entry must record 1.
			events.push_back("pause with " + std::to_string(BreakpointList::GetBreakpoints().size()));
			// The state moves to paused here and to opened in Resume, so a second change in the
			// same case starts from an opened core even if the first began while suspending or
			// pausing.
			SetMode(ExecMode_Paused);
		}
		void Resume() override
		{
			events.push_back("resume");
			SetMode(ExecMode_Opened);
		}
		std::vector<std::string> events;
	};

	class Breakpoints : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The store is static and outlives a test, so leftovers are removed before the counter
			// is zeroed and the hook set; otherwise their removals would be counted.
			Clear();
			notifications = 0;
			BreakpointList::SetChangedHook([this] { ++notifications; });
		}
		void TearDown() override
		{
			// The hook captures this fixture, so it has to go before the fixture does, and before
			// Clear so that the removals there no longer reach it.
			BreakpointList::SetChangedHook(nullptr);
			Clear();
		}
		static void Clear()
		{
			for (const ExecBreakpoint& bp : BreakpointList::GetBreakpoints())
				BreakpointList::RemoveBreakpoint(bp.address);
			for (const MemoryCheck& check : BreakpointList::GetMemChecks())
				BreakpointList::RemoveMemCheck(check.start, check.end);
		}
		int notifications = 0;
	};
} // namespace

TEST(BreakpointAddresses, FoldMirrorsOntoOneAddress)
{
	// Folding is not one plain mask: 0x30100000 loses its whole top digit and becomes 0x00100000,
	// while 0xBFC00000 keeps bit 28 and becomes 0x1FC00000. 0xFFFF8000 stays as it is; just below
	// it, 0xFFFF7FFC loses only bit 31 and becomes 0x7FFF7FFC.
	const struct
	{
		uint32_t in, out;
	} cases[] = {
		{0x80100000, 0x00100000},
		{0xA0100000, 0x00100000},
		{0x20100000, 0x00100000},
		{0x30100000, 0x00100000},
		{0x00100000, 0x00100000},
		{0xBFC00000, 0x1FC00000},
		{0xBFFFFFFC, 0x1FFFFFFC},
		{0x9FC00000, 0x1FC00000},
		{0xFFFF8000, 0xFFFF8000},
		{0xFFFFFFFF, 0xFFFFFFFF},
		{0xFFFF7FFC, 0x7FFF7FFC},
		{0x80000000, 0x00000000},
	};
	for (const auto& c : cases)
		EXPECT_EQ(BreakpointList::NormalizeAddress(c.in), c.out) << std::hex << c.in;
}

TEST_F(Breakpoints, AFoldedAliasFindsTheBreakpointAndKeepsItsAddress)
{
	BreakpointList::AddBreakpoint(0x80100000);
	// Both sides are compared folded: the stored 0x80100000 becomes 0x00100000 and matches,
	// although the entry still reports the address it was added with.
	EXPECT_EQ(BreakpointList::FindBreakpoint(0x00100000, false), 0);
	EXPECT_TRUE(BreakpointList::IsBreakpointEnabled(0xA0100000));
	EXPECT_EQ(BreakpointList::GetBreakpoints().at(0).address, 0x80100000u);
	EXPECT_EQ(BreakpointList::FindBreakpoint(0x00100004), -1);
	EXPECT_TRUE(BreakpointList::HasActiveEntries());
}

TEST_F(Breakpoints, ATemporaryEntryBesideAPermanentOneAndRemovingBoth)
{
	BreakpointList::AddBreakpoint(0x00100000);
	BreakpointList::AddBreakpoint(0x00100000, true);
	ASSERT_EQ(BreakpointList::GetBreakpoints().size(), 2u);
	// With the second argument true, the third selects between the two entries at this address:
	// true gives the temporary one at index 1, false the permanent one at index 0.
	EXPECT_EQ(BreakpointList::FindBreakpoint(0x00100000, true, true), 1);
	EXPECT_EQ(BreakpointList::FindBreakpoint(0x00100000, true, false), 0);
	BreakpointList::RemoveBreakpoint(0x80100000);
	EXPECT_TRUE(BreakpointList::GetBreakpoints().empty());
	EXPECT_FALSE(BreakpointList::HasActiveEntries());
}

TEST_F(Breakpoints, ReAddingADisabledOneEnablesItAndDropsItsCondition)
{
	BreakpointList::AddBreakpoint(0x00100000);
	BreakpointCondition condition;
	condition.debug = &eeDebug;
	std::snprintf(condition.expressionString, sizeof(condition.expressionString), "t0==5");
	BreakpointList::SetBreakpointCondition(0x00100000, condition);
	ASSERT_NE(BreakpointList::GetBreakpointCondition(0x00100000), nullptr);
	EXPECT_STREQ(BreakpointList::GetBreakpointCondition(0x00100000)->expressionString, "t0==5");
	BreakpointList::SetBreakpointEnabled(0x00100000, false);
	EXPECT_FALSE(BreakpointList::IsBreakpointEnabled(0x00100000));
	EXPECT_FALSE(BreakpointList::HasActiveEntries());

	// The calls before this have notified too, so only the difference counts: one for enabling the
	// entry again, none for the second add, which changes nothing.
	const int before = notifications;
	BreakpointList::AddBreakpoint(0x00100000);
	EXPECT_EQ(notifications, before + 1);
	EXPECT_TRUE(BreakpointList::IsBreakpointEnabled(0x00100000));
	EXPECT_EQ(BreakpointList::GetBreakpointCondition(0x00100000), nullptr);
	BreakpointList::AddBreakpoint(0x00100000);
	EXPECT_EQ(notifications, before + 1) << "re-adding an enabled breakpoint notifies nobody";
}

TEST_F(Breakpoints, ChangesOfAbsentEntriesDoNothing)
{
	BreakpointList::RemoveBreakpoint(0x00100000);
	BreakpointList::SetBreakpointEnabled(0x00100000, true);
	BreakpointList::SetBreakpointCondition(0x00100000, BreakpointCondition());
	BreakpointList::ChangeMemCheck(0x1000, 0x1010, 1, 1);
	BreakpointList::RemoveMemCheck(0x1000, 0x1010);
	BreakpointList::ClearTemporaryBreakpoints();
	// None of the calls above may notify, because a notification can pause and resume a running
	// core, here for a change that never happened.
	EXPECT_EQ(notifications, 0);
	bool enabled = true;
	EXPECT_FALSE(BreakpointList::IsAddressBreakpoint(0x00100000, &enabled));
	EXPECT_EQ(BreakpointList::FindMemCheck(0x1000, 0x1010), -1);
}

TEST_F(Breakpoints, ClearingTemporaryBreakpointsKeepsThePermanentOnes)
{
	BreakpointList::AddBreakpoint(0x00100000);
	BreakpointList::AddBreakpoint(0x00100000, true);
	BreakpointList::AddBreakpoint(0x00100010, true);
	const int before = notifications;
	BreakpointList::ClearTemporaryBreakpoints();
	// One notification comes for each removed entry, here the temporary ones at 0x00100000 and
	// 0x00100010, not one for the whole clearing.
	EXPECT_EQ(notifications, before + 2);
	ASSERT_EQ(BreakpointList::GetBreakpoints().size(), 1u);
	EXPECT_FALSE(BreakpointList::GetBreakpoints()[0].temporary);
}

TEST_F(Breakpoints, MemChecksOfOneRangeMergeAndToggle)
{
	BreakpointList::AddMemCheck(0x80001000, 0x80001010, MEMCHECK_READ, MEMCHECK_LOG);
	// 0x80001000 and 0x00001000 fold to the same range, so this add joins the first check: READ
	// with WRITE gives READWRITE, LOG with BREAK gives BOTH. It is still a change and notifies.
	BreakpointList::AddMemCheck(0x00001000, 0x00001010, MEMCHECK_WRITE, MEMCHECK_BREAK);
	EXPECT_EQ(notifications, 2);
	ASSERT_EQ(BreakpointList::GetMemChecks().size(), 1u);
	EXPECT_EQ(BreakpointList::GetMemChecks()[0].cond, uint32_t(MEMCHECK_READWRITE));
	EXPECT_EQ(BreakpointList::GetMemChecks()[0].result, uint32_t(MEMCHECK_BOTH));
	// Unlike an add, this replaces the flags; merging would have left the result at BOTH and the
	// check active.
	BreakpointList::ChangeMemCheck(0x1000, 0x1010, MEMCHECK_READ, MEMCHECK_IGNORE);
	EXPECT_FALSE(BreakpointList::HasActiveEntries()) << "a check with result 0 is inactive";
	BreakpointList::RemoveMemCheck(0xA0001000, 0xA0001010);
	EXPECT_TRUE(BreakpointList::GetMemChecks().empty());
}

// Hits are counted per check, by any alias of its range, without a
// notification; the access run again on resuming from its stop is not.
TEST_F(Breakpoints, MemCheckHitsAreCountedOncePerAccess)
{
	BreakpointList::AddMemCheck(0x1000, 0x1010, MEMCHECK_WRITE, MEMCHECK_BREAK);
	BreakpointList::AddMemCheck(0x2000, 0x2004, MEMCHECK_READ, MEMCHECK_LOG);
	const int before = notifications;
	// The skip record is tied to the cycle counter, so the counter gets a known value before the
	// record is made and moves on only where the record should lapse.
	cpuRegs.cycle = 500;
	DebugMemcheckHit(0x1000, 0x1010, 0x00100020);
	DebugMemcheckHit(0x80001000, 0x80001010, 0x00100020);
	BreakpointList::SkipNextHitAt(0x00100020);
	// Not counted: 0x80100020 folds to the recorded 0x00100020 and the cycle is still 500. The two
	// hits before it and the one at cycle 501 make the 3 expected below.
	DebugMemcheckHit(0x1000, 0x1010, 0x80100020);
	cpuRegs.cycle = 501;
	DebugMemcheckHit(0x1000, 0x1010, 0x00100020);
	DebugMemcheckHit(0x3000, 0x3004, 0x00100020); // no such check
	EXPECT_EQ(notifications, before);
	const std::vector<MemoryCheck> checks = BreakpointList::GetMemChecks();
	ASSERT_EQ(checks.size(), 2u);
	EXPECT_EQ(checks[0].hits, 3u);
	EXPECT_EQ(checks[1].hits, 0u);
	BreakpointList::RemoveMemCheck(0x1000, 0x1010);
	BreakpointList::AddMemCheck(0x1000, 0x1010, MEMCHECK_WRITE, MEMCHECK_BREAK);
	EXPECT_EQ(BreakpointList::GetMemChecks().back().hits, 0u) << "a new check starts at 0";
}

TEST_F(Breakpoints, TheSkipRecordHoldsWhileTheCycleCounterStands)
{
	cpuRegs.cycle = 1234;
	BreakpointList::SkipNextHitAt(0xBFC00010);
	EXPECT_EQ(BreakpointList::GetSkipFirstAddress(), 0x1FC00010u);
	EXPECT_TRUE(BreakpointList::IsSkipFirstAt(0x1FC00010));
	EXPECT_FALSE(BreakpointList::IsSkipFirstAt(0x1FC00014));
	cpuRegs.cycle = 1235;
	EXPECT_EQ(BreakpointList::GetSkipFirstAddress(), 0u);
	EXPECT_FALSE(BreakpointList::IsSkipFirstAt(0xBFC00010));
	EXPECT_EQ(notifications, 0);

	// An address that folds to 0 is skipped like any other.
	for (uint32_t address : {0x80000000u, 0xA0000000u, 0x00000000u})
	{
		// GetSkipFirstAddress gives 0 for a lapsed record, so it cannot show one made for address
		// 0; IsSkipFirstAt has to tell the two apart. The counter stays at 1235, so each new
		// record holds.
		BreakpointList::SkipNextHitAt(address);
		EXPECT_TRUE(BreakpointList::IsSkipFirstAt(address)) << std::hex << address;
		EXPECT_TRUE(BreakpointList::IsSkipFirstAt(0x80000000)) << std::hex << address;
	}
}

TEST_F(Breakpoints, ANotificationPausesOnlyAnExecutingCoreAndBeforeTheChange)
{
	FakeCoreThread fake;
	SetCoreThread(&fake);
	const struct
	{
		int mode;
		bool paused;
	} states[] = {
		{SysExecutionStates::ExecMode_NoThreadYet, false},
		{SysExecutionStates::ExecMode_Suspended, false},
		{SysExecutionStates::ExecMode_Paused, false},
		{SysExecutionStates::ExecMode_Opened, true},
		{SysExecutionStates::ExecMode_Suspending, true},
		{SysExecutionStates::ExecMode_Pausing, true},
	};
	for (const auto& state : states)
	{
		fake.events.clear();
		fake.SetMode(state.mode);
		const int before = notifications;
		BreakpointList::AddBreakpoint(0x00200000);
		BreakpointList::RemoveBreakpoint(0x00200000);
		EXPECT_EQ(notifications, before + 2) << state.mode;
		// Two changes give two full pause and resume pairs, and each pause sees the list as it was
		// before its change.
		if (state.paused)
			EXPECT_EQ(fake.events, (std::vector<std::string>{"pause with 0", "resume", "pause with 1", "resume"}))
				<< state.mode;
		else
			EXPECT_TRUE(fake.events.empty()) << state.mode;
	}
	// The fake is a local, so it is unregistered before it is destroyed; a later change would
	// otherwise notify a dead object. The checks above are EXPECT, so this runs even after one
	// fails.
	fake.SetMode(SysExecutionStates::ExecMode_NoThreadYet);
	SetCoreThread(nullptr);
}
