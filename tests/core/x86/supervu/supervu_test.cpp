// SuperVU's providers, code reserves and resets.

#include "x86/supervu/SuperVU.h"

#include "vu/MTVU.h"
#include "x86/RecompiledCodeReserve.h"

#include "settings/Config.h"

#include "support/ConsoleCapture.h"

#include "Utilities/Exceptions.h"
#include "Utilities/VirtualMemory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	// Each test gets new provider objects, but the reserves, tables and pools they work on are
	// globals indexed by unit, so state would leak into the next test if it were not shut down.
	class SuperVuProviderTest : public ::testing::Test
	{
	protected:
		SuperVU0Recompiler vu0;
		SuperVU1Recompiler vu1;

		// Runs for both units whatever the test did, so Shutdown has to accept a unit that never
		// reserved, one whose Reserve threw and one already shut down by the test.
		void TearDown() override
		{
			vu0.Shutdown();
			vu1.Shutdown();
		}

		// Valid only between Reserve and Shutdown: it dereferences the unit's global reserve
		// pointer, which is null outside that span.
		static uintptr_t Base(unsigned unit) { return (uintptr_t)svuCodeReserve[unit]->GetPtr(); }
	};

	// Holds host address space with no access until it goes.
	class AddressBlocker
	{
		std::vector<void*> m_ranges;

	public:
		void At(uintptr_t address, size_t bytes)
		{
			// A null result needs no handling: a range that something else already holds is just
			// as unavailable to the reserve under test.
			if (void* p = MmapReserve((void*)address, bytes))
				m_ranges.push_back(p);
		}
		// Takes every free 8 MB range below the bound, so no SuperVU reserve fits there.
		void AllBelow(uintptr_t bound)
		{
			// The count is only a backstop. With 8 MB ranges below 256 MB at most 32 can fit, so
			// the null return ends the loop first.
			for (int i = 0; i < 64; ++i)
			{
				void* p = MmapReserveBelow(SvuCodeReserveSize, bound);
				if (!p)
					return;
				m_ranges.push_back(p);
			}
		}
		~AddressBlocker()
		{
			for (void* p : m_ranges)
				MmapRelease(p);
		}
	};

	// Probes by reserving the range and giving it straight back, so the answer holds only until
	// something else maps there.
	bool RangeIsFree(uintptr_t address, size_t bytes)
	{
		void* p = MmapReserve((void*)address, bytes);
		MmapRelease(p);
		return p != nullptr;
	}
} // namespace

TEST_F(SuperVuProviderTest, NamesAndTheFixedCacheReserve)
{
	EXPECT_STREQ(vu0.GetShortName(), "sVU0");
	EXPECT_STREQ(vu1.GetShortName(), "sVU1");
	EXPECT_EQ(vu0.GetLongName(), wxString(L"SuperVU0 Recompiler"));
	EXPECT_EQ(vu1.GetLongName(), wxString(L"SuperVU1 Recompiler"));
	EXPECT_EQ(vu0.unitIndex, 0u);
	EXPECT_EQ(vu1.unitIndex, 1u);
	EXPECT_FALSE(vu0.isInterpreter);
	// One request above the fixed size and one below it: both must read back as 8, which neither
	// storing the value nor capping it from one side would give.
	vu0.SetCacheReserve(64);
	vu1.SetCacheReserve(1);
	EXPECT_EQ(vu0.GetCacheReserve(), 8u);
	EXPECT_EQ(vu1.GetCacheReserve(), 8u);
}

TEST_F(SuperVuProviderTest, ReserveTakesEightMegabytesBelow256MbAndASecondReserveChangesNothing)
{
	// Probed before Reserve, since afterwards the reserves themselves would occupy these ranges.
	// The host may already have something mapped there, so the exact base is checked only for a
	// unit whose range was free.
	const bool fixedFree[2] = {RangeIsFree(SvuCodeReserveBase[0], SvuCodeReserveSize),
		RangeIsFree(SvuCodeReserveBase[1], SvuCodeReserveSize)};
	vu0.Reserve();
	vu1.Reserve();
	for (unsigned unit = 0; unit < 2; ++unit)
	{
		SCOPED_TRACE(unit);
		ASSERT_NE(svuCodeReserve[unit], nullptr);
		EXPECT_EQ(svuCodeReserve[unit]->GetReserveSizeInBytes(), SvuCodeReserveSize);
		EXPECT_LE(Base(unit) + SvuCodeReserveSize, SvuCodeReserveBound);
		if (fixedFree[unit])
			EXPECT_EQ(Base(unit), SvuCodeReserveBase[unit]);
		EXPECT_EQ(svuCodeReserve[unit]->GetName(), wxString::Format(L"SuperVU%u Recompiler Cache", unit));
	}
	EXPECT_EQ(vu0.GetInUseCount(), 1);

	RecompiledCodeReserve* first = svuCodeReserve[0];
	const uintptr_t base = Base(0);
	vu0.Reserve();
	EXPECT_EQ(svuCodeReserve[0], first);
	EXPECT_EQ(Base(0), base);

	// Reserve has run twice by now, yet a single Shutdown must drop the count to 0 and clear the
	// global pointer.
	vu0.Shutdown();
	EXPECT_EQ(svuCodeReserve[0], nullptr);
	EXPECT_EQ(vu0.GetInUseCount(), 0);
}

TEST_F(SuperVuProviderTest, ATakenFixedAddressMovesTheReserveElsewhereBelowTheBound)
{
	AddressBlocker blocker;
	blocker.At(SvuCodeReserveBase[1], SvuCodeReserveSize);
	vu1.Reserve();
	ASSERT_NE(svuCodeReserve[1], nullptr);
	EXPECT_NE(Base(1), SvuCodeReserveBase[1]);
	EXPECT_LE(Base(1) + SvuCodeReserveSize, SvuCodeReserveBound);
}

TEST_F(SuperVuProviderTest, AFailedReservationThrowsLeavesNoReserveAndALaterReserveTriesAgain)
{
	{
		// The inner scope matters: the blocker's destructor releases the ranges at its end, which
		// is what lets the later Reserve succeed.
		AddressBlocker blocker;
		blocker.At(SvuCodeReserveBase[0], SvuCodeReserveSize);
		// Blocking the fixed address alone would only move the reserve, as the previous test
		// shows; the fallback ranges must go too before Reserve can fail.
		blocker.AllBelow(SvuCodeReserveBound);
		try
		{
			vu0.Reserve();
			FAIL() << "no exception";
		}
		catch (const Exception::VirtualMemoryMapConflict& e)
		{
			EXPECT_NE(e.FormatDiagnosticMessage().Find(L"SuperVU failed to allocate virtual memory below 256MB."),
				wxNOT_FOUND);
			EXPECT_NE(e.UserMessage().Find(L"The SuperVU recompiler was unable to reserve the specific memory ranges"),
				wxNOT_FOUND);
		}
		EXPECT_EQ(svuCodeReserve[0], nullptr);
		EXPECT_EQ(vu0.GetInUseCount(), 0);
	}
	vu0.Reserve();
	ASSERT_NE(svuCodeReserve[0], nullptr);
	EXPECT_LE(Base(0) + SvuCodeReserveSize, SvuCodeReserveBound);
}

TEST_F(SuperVuProviderTest, ResetFillsTheTablesAndPointsTheWriterAtTheReserve)
{
	vu1.Reserve();
	// Planted so that the empty list checked below is the work of Reset and not just its starting
	// state.
	svuLiveFunctions[1].push_back(new SuperVuFunction);
	vu1.Reset();
	ASSERT_NE(svuFunctionByPc[1], nullptr);
	ASSERT_NE(svuBlockByPc[1], nullptr);
	ASSERT_NE(svuCachedByPc[1], nullptr);
	for (uint32_t slot = 0; slot < svuPcSlots(1); ++slot)
	{
		ASSERT_EQ(svuFunctionByPc[1][slot], nullptr);
		ASSERT_EQ(svuBlockByPc[1][slot], nullptr);
		ASSERT_TRUE(svuCachedByPc[1][slot].empty());
	}
	EXPECT_TRUE(svuLiveFunctions[1].empty());
	EXPECT_EQ((uintptr_t)svuCodeWritePtr[1], Base(1));
	ASSERT_NE(svuFlagSlotPool[1], nullptr);
	EXPECT_EQ(svuFlagSlotNext[1], svuFlagSlotPool[1]);
	// One slot for each 8-byte instruction pair: 4 KB of VU0 micro memory gives 512, 16 KB of VU1
	// gives 2048.
	EXPECT_EQ(svuPcSlots(0), 512u);
	EXPECT_EQ(svuPcSlots(1), 2048u);

	// Functions in every list go with the next reset; snapshots with them (the leak checker sees any left).
	const uint8_t bytes[16] = {1, 2, 3};
	auto* cached = new SuperVuFunction;
	cached->AddSpan(bytes, 0, 16);
	// The same function is put in the cached list of one slot and in the by-PC table at another,
	// so the reset meets it twice but may delete it only once.
	svuCachedByPc[1][7].push_back(cached);
	svuFunctionByPc[1][3] = cached;
	svuResetLists(1);
	EXPECT_TRUE(svuCachedByPc[1][7].empty());
	EXPECT_EQ(svuFunctionByPc[1][3], nullptr);

	vu1.Shutdown();
	EXPECT_EQ(svuFunctionByPc[1], nullptr);
	EXPECT_EQ(svuBlockByPc[1], nullptr);
	EXPECT_EQ(svuCachedByPc[1], nullptr);
	EXPECT_EQ(svuFlagSlotPool[1], nullptr);
	EXPECT_EQ(svuCodeReserve[1], nullptr);
}

TEST_F(SuperVuProviderTest, ResetWithoutAReserveEmptiesTheListsOnly)
{
	KvTest::ConsoleCapture console(true);
	vu0.Reset();
	ASSERT_NE(svuFunctionByPc[0], nullptr);
	// The tables exist without a reserve, but the write pointer and the flag pool stay null, so
	// nothing can be emitted yet.
	EXPECT_EQ(svuCodeWritePtr[0], nullptr);
	EXPECT_EQ(svuFlagSlotPool[0], nullptr);
	EXPECT_TRUE(console.saw(L"SuperVU0: Resetting function and block lists."));
	EXPECT_FALSE(console.saw(L"SuperVU0: Resetting recompiler cache."));
}

TEST_F(SuperVuProviderTest, LessThan256KbLeftResetsBothUnits)
{
	vu0.Reserve();
	vu1.Reserve();
	vu0.Reset();
	vu1.Reset();
	struct Case
	{
		uint32_t offset;
		bool resets;
	};
	// The limit is inclusive: exactly the headroom left already resets. With 8 MB and 256 KB,
	// offset 8126463 leaves one byte more than the headroom and keeps the cache, while 8126464
	// resets it.
	const Case cases[] = {
		{0, false},
		{SvuCodeReserveSize - SvuCacheHeadroom - 1, false},
		{SvuCodeReserveSize - SvuCacheHeadroom, true},
		{SvuCodeReserveSize, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.offset);
		// A capture per case, so that a reset message from one case cannot satisfy the check of
		// the next.
		KvTest::ConsoleCapture console;
		// The function goes to unit 0 while unit 1 is checked, to show that the reset reaches
		// both. Cases without a reset leave theirs in the list, and the third case clears all
		// three.
		svuLiveFunctions[0].push_back(new SuperVuFunction);
		// Moving the write pointer by hand stands in for emitted code; no code is generated here.
		svuCodeWritePtr[1] = (uint8_t*)Base(1) + c.offset;
		EXPECT_EQ(svuEnsureCacheSpace(1), c.resets);
		EXPECT_EQ(svuLiveFunctions[0].empty(), c.resets) << "VU0 goes with it";
		EXPECT_EQ(console.saw(L"SuperVU1: Recompiler cache reset..."), c.resets);
		if (c.resets)
			EXPECT_EQ((uintptr_t)svuCodeWritePtr[1], Base(1));
	}
	KvTest::ConsoleCapture console;
	// One byte below the base, the space left works out as more than the whole reserve, so a test
	// of the remaining room alone would not catch it.
	svuCodeWritePtr[0] = (uint8_t*)Base(0) - 1;
	EXPECT_TRUE(svuEnsureCacheSpace(0)) << "a pointer before the reserve";
	EXPECT_TRUE(console.saw(L"SuperVU0: Recompiler cache reset..."));
}

TEST_F(SuperVuProviderTest, Vu1WithSuperVuNeverRunsOnTheVu1Thread)
{
	const bool savedZavedEr = EmuConfig.Cpu.Recompiler.UseZavedER1;
	const bool savedThread = EmuConfig.Speedhacks.vuThread;
	BaseVuCpuProvider* savedProvider = vu1Provider;
	EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
	EmuConfig.Speedhacks.vuThread = true;
	EXPECT_TRUE(MtvuThread::IsInUse()) << "the standard VU1 provider";
	// Only the provider changes between the two checks; both settings still ask for the thread.
	vu1Provider = &vu1;
	EXPECT_FALSE(MtvuThread::IsInUse()) << "SuperVU standing in for zavedER1";
	// The global must stop pointing at the fixture's member before the fixture is destroyed. The
	// checks above are EXPECTs, so a failure still reaches these restores.
	vu1Provider = savedProvider;
	EmuConfig.Cpu.Recompiler.UseZavedER1 = savedZavedEr;
	EmuConfig.Speedhacks.vuThread = savedThread;
}

TEST_F(SuperVuProviderTest, ResumeXGkickWarnsOnVu1Only)
{
	KvTest::ConsoleCapture console;
	// VU0 goes first because both calls share one capture: after VU1's warning the check for
	// silence could not pass.
	vu0.ResumeXGkick();
	EXPECT_FALSE(console.saw(L"ResumeXGkick() Not implemented!"));
	vu1.ResumeXGkick();
	EXPECT_TRUE(console.saw(L"ResumeXGkick() Not implemented!"));
}

TEST_F(SuperVuProviderTest, FlagCellsComeFromThePoolUntilItIsUsedUp)
{
	EXPECT_EQ(svuTakeFlagCell(1), nullptr) << "no pool before a reset with a reserve";
	vu1.Reserve();
	vu1.Reset();
	// Dirties the first cell, so that reading 0 from it below proves the take cleared it.
	svuFlagSlotPool[1][0] = 0xAB;
	uint32_t* first = svuTakeFlagCell(1);
	ASSERT_EQ((uint8_t*)first, svuFlagSlotPool[1]);
	EXPECT_EQ(*first, 0u) << "a new cell is zeroed";
	// Starts at 1 for the cell taken above; the total must then be the pool's bytes divided by the
	// 4 bytes of a cell.
	uint32_t taken = 1;
	while (svuTakeFlagCell(1))
		++taken;
	EXPECT_EQ(taken, SvuFlagSlotPoolSize / 4);
	EXPECT_EQ(svuTakeFlagCell(1), nullptr) << "a full pool stays full";
	vu1.Reset();
	EXPECT_NE(svuTakeFlagCell(1), nullptr) << "a reset empties it";
}
