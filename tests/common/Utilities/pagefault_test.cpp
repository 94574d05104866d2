// Page faults reaching the listeners: commit on first touch, the retried access, the
// order of overlapping listeners, and faults that nobody handles.

#include "Utilities/PageFaultSource.h"
#include "Utilities/Assertions.h"
#include "Utilities/VirtualMemory.h"

#include "support/ProcMaps.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <thread>
#include <vector>

namespace
{
	constexpr uintptr_t LowMemoryBound = 0x80000000u;

	using KvTest::PageAt;
	using KvTest::ProtectionAt;

	void TouchWrite(const void* addr, uint8_t value) { *(volatile uint8_t*)addr = value; }
	uint8_t TouchRead(const void* addr) { return *(const volatile uint8_t*)addr; }

	// A listening reserve that commits one block per fault and records what it did.
	class RecordingReserve : public BaseVmReserveListener
	{
	public:
		std::vector<uint32_t> faultPages;
		std::vector<void*> committedBlocks;

		explicit RecordingReserve(const wxString& name)
			: BaseVmReserveListener(name)
		{
			SetPageAccessOnCommit(PageAccess_ReadWrite());
		}

	protected:
		void DoCommitOnFault(uint32_t page) override
		{
			faultPages.push_back(page);
			CommitBlocks(page, 1);
		}

		void OnCommittedBlock(void* block) override { committedBlocks.push_back(block); }
	};

	// Handles faults in [lo, hi) by making the page read-write; counts what it was asked.
	class RangeListener : public EventListener_PageFault
	{
	public:
		uintptr_t lo, hi;
		bool commit;
		int asked = 0;

		RangeListener(const void* start, size_t bytes, bool commitPages = true)
			: lo((uintptr_t)start)
			, hi((uintptr_t)start + bytes)
			, commit(commitPages)
		{
		}

	protected:
		void OnPageFaultEvent(const PageFaultEvent& evt, bool& handled) override
		{
			++asked;
			if (evt.addr < lo || evt.addr >= hi)
				return;
			if (commit)
				MmapCommit((void*)(evt.addr & ~(uintptr_t)4095), 4096, PageAccess_ReadWrite());
			handled = true;
		}
	};

	class PageFault : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallPageFaultSource();
			InstallPageFaultSignalStack();
		}

		void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
	};

	// In a death test child: no core file for the crash we expect.
	void NoCoreDump()
	{
		struct rlimit none = {0, 0};
		setrlimit(RLIMIT_CORE, &none);
	}

	std::string s_assertMessage;
	bool RecordAssertion(const AssertionOrigin& origin, const wxChar* msg)
	{
		s_assertMessage = (wxString(origin.function) + " / " + wxString(msg ? msg : L"")).ToStdString();
		return false;
	}
} // namespace

TEST_F(PageFault, FirstTouchCommitsThePageAndRetriesTheAccess)
{
	RecordingReserve reserve(L"listening");
	EXPECT_EQ(reserve.SetBlockSize(1), 4096u);
	uint8_t* base = (uint8_t*)reserve.Reserve(16 * 4096, nullptr, LowMemoryBound);
	ASSERT_NE(base, nullptr);

	TouchWrite(PageAt(base, 5), 0x5A);
	EXPECT_EQ(TouchRead(PageAt(base, 5)), 0x5A);
	EXPECT_EQ(reserve.faultPages, std::vector<uint32_t>{5});
	EXPECT_EQ(reserve.committedBlocks, std::vector<void*>{PageAt(base, 5)});
	EXPECT_EQ(reserve.GetCommittedPageCount(), 1u);

	EXPECT_EQ(ProtectionAt(PageAt(base, 5)), "rw-p");
	EXPECT_EQ(ProtectionAt(PageAt(base, 4)), "---p");
	EXPECT_EQ(ProtectionAt(PageAt(base, 6)), "---p");

	// A read of an untouched page commits it too, and reads a zero.
	EXPECT_EQ(TouchRead(PageAt(base, 15) + 4095), 0);
	EXPECT_EQ(reserve.faultPages, (std::vector<uint32_t>{5, 15}));
}

TEST_F(PageFault, SpatialReserveCommitsExactlyTheTouchedBlock)
{
	SpatialBlockReserve reserve(L"spatial");
	reserve.SetBlockSizeInPages(4);
	// Ten pages: the last of the three blocks is cut short by the end of the range.
	uint8_t* base = (uint8_t*)reserve.Reserve(10 * 4096, nullptr, LowMemoryBound);
	ASSERT_NE(base, nullptr);
	ASSERT_EQ(reserve.GetBlockCount(), 3u);
	reserve.Reset();

	TouchWrite(PageAt(base, 5) + 17, 0x77);
	EXPECT_EQ(TouchRead(PageAt(base, 5) + 17), 0x77);
	for (unsigned page = 0; page < 10; ++page)
	{
		SCOPED_TRACE(page);
		EXPECT_EQ(ProtectionAt(PageAt(base, page)), page >= 4 && page < 8 ? "rw-p" : "---p");
	}
	EXPECT_FALSE(reserve.IsBlockCommitted(0));
	EXPECT_TRUE(reserve.IsBlockCommitted(1));
	EXPECT_FALSE(reserve.IsBlockCommitted(2));
	EXPECT_EQ(reserve.GetCommittedPageCount(), 4u);

	// Another page of the same block faults no more.
	TouchWrite(PageAt(base, 7), 1);
	EXPECT_EQ(reserve.GetCommittedPageCount(), 4u);

	// The short last block commits only what lies inside the range.
	const std::string pastEnd = ProtectionAt(PageAt(base, 10));
	TouchWrite(PageAt(base, 9), 2);
	EXPECT_TRUE(reserve.IsBlockCommitted(2));
	EXPECT_EQ(ProtectionAt(PageAt(base, 9)), "rw-p");
	EXPECT_EQ(ProtectionAt(PageAt(base, 10)), pastEnd);
	EXPECT_EQ(reserve.GetCommittedPageCount(), 6u);

	// Reset decommits every block; the next touch sees zeros again.
	reserve.Reset();
	EXPECT_FALSE(reserve.IsBlockCommitted(1));
	EXPECT_EQ(ProtectionAt(PageAt(base, 5)), "---p");
	EXPECT_EQ(ProtectionAt(PageAt(base, 9)), "---p");
	EXPECT_EQ(TouchRead(PageAt(base, 5) + 17), 0);
	EXPECT_TRUE(reserve.IsBlockCommitted(1));
}

// The block size given in bytes is rounded up to whole pages, and fixed once a
// block has been committed.
TEST_F(PageFault, SpatialBlockSizeInBytesRoundsUpToPages)
{
	SpatialBlockReserve reserve(L"spatial bytes");
	EXPECT_EQ(reserve.SetBlockSize(3 * 4096 + 1), 4u * 4096);
	uint8_t* base = (uint8_t*)reserve.Reserve(10 * 4096, nullptr, LowMemoryBound);
	ASSERT_NE(base, nullptr);
	EXPECT_EQ(reserve.GetBlockCount(), 3u);
	reserve.Reset();
	TouchWrite(PageAt(base, 4), 1);
	EXPECT_TRUE(reserve.IsBlockCommitted(1));
	EXPECT_EQ(reserve.GetCommittedPageCount(), 4u);
	EXPECT_EQ(ProtectionAt(PageAt(base, 7)), "rw-p");
	EXPECT_EQ(ProtectionAt(PageAt(base, 8)), "---p");
	EXPECT_EQ(reserve.SetBlockSize(4096), 4u * 4096) << "kept once a block is committed";
	EXPECT_EQ(reserve.GetBlockCount(), 3u);
}

TEST_F(PageFault, OnlyTheNewestOfOverlappingListenersIsAsked)
{
	void* page = MmapReserve(nullptr, 2 * 4096);
	ASSERT_NE(page, nullptr);

	RangeListener older(page, 2 * 4096);
	{
		RangeListener newer(page, 2 * 4096);
		TouchWrite(page, 1);
		EXPECT_EQ(newer.asked, 1);
		EXPECT_EQ(older.asked, 0);
	}

	// With the newer one gone the older one is asked.
	TouchWrite(PageAt(page, 1), 1);
	EXPECT_EQ(older.asked, 1);
	MmapRelease(page);
}

// The signal handler must not allocate: the copy it walks is rebuilt by every
// change of the listeners, on the changing thread.
TEST_F(PageFault, ListenerChangesRefreshTheDispatchCopyBeforeAnyFault)
{
	InstallPageFaultSource();
	const size_t before = Source_PageFault->CachedCount();
	void* page = MmapReserve(nullptr, 4096);
	ASSERT_NE(page, nullptr);
	{
		RangeListener listener(page, 4096);
		EXPECT_TRUE(Source_PageFault->IsCacheValid());
		EXPECT_EQ(Source_PageFault->CachedCount(), before + 1);
		TouchWrite(page, 1);
		EXPECT_EQ(listener.asked, 1);
	}
	EXPECT_TRUE(Source_PageFault->IsCacheValid());
	EXPECT_EQ(Source_PageFault->CachedCount(), before);
	MmapRelease(page);
}

TEST_F(PageFault, FilterVerdicts)
{
	void* range = MmapReserve(nullptr, 4096);
	ASSERT_NE(range, nullptr);
	RangeListener listener(range, 4096, false);

	struct Case
	{
		uint32_t code;
		uintptr_t addr;
		int verdict;
		int asked;
	};
	const uintptr_t inside = (uintptr_t)range + 100;
	const Case cases[] = {
		{STATUS_ACCESS_VIOLATION, inside, EXCEPTION_CONTINUE_EXECUTION, 1},
		{STATUS_ACCESS_VIOLATION, (uintptr_t)range + 4096, EXCEPTION_CONTINUE_SEARCH, 1},
		{STATUS_ACCESS_VIOLATION, (uintptr_t)range - 1, EXCEPTION_CONTINUE_SEARCH, 1},
		// Not an access violation: nobody is asked.
		{0x80000003u, inside, EXCEPTION_CONTINUE_SEARCH, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.addr);
		listener.asked = 0;
		EXPECT_EQ(PageFaultExceptionFilter(PageFaultExceptionInfo{c.code, c.addr}), c.verdict);
		EXPECT_EQ(listener.asked, c.asked);
	}
	MmapRelease(range);
}

TEST_F(PageFault, PlainDispatchIsAFailedCheck)
{
	void* range = MmapReserve(nullptr, 4096);
	RangeListener listener(range, 4096, false);

	AssertionHandlerFn* previous = AssertionHandler;
	AssertionHandler = RecordAssertion;
	s_assertMessage.clear();
	listener.DispatchEvent(PageFaultEvent((uintptr_t)range));
	AssertionHandler = previous;

	EXPECT_EQ(s_assertMessage, "IEventListener_PageFault::DispatchEvent / Don't call me, damnit.  Use DispatchException instead.");
	EXPECT_EQ(listener.asked, 0);
	MmapRelease(range);
}

TEST_F(PageFault, FaultOnAnotherThreadWithItsOwnSignalStack)
{
	RecordingReserve reserve(L"threaded");
	reserve.SetBlockSize(4096);
	uint8_t* base = (uint8_t*)reserve.Reserve(4 * 4096, nullptr, LowMemoryBound);
	ASSERT_NE(base, nullptr);

	bool stackInstalled = false;
	uint8_t seen = 0xFF;
	std::thread worker([&] {
		stackInstalled = InstallPageFaultSignalStack();
		TouchWrite(PageAt(base, 2), 9);
		seen = TouchRead(PageAt(base, 2));
	});
	worker.join();

	EXPECT_TRUE(stackInstalled);
	EXPECT_EQ(seen, 9);
	EXPECT_EQ(reserve.faultPages, std::vector<uint32_t>{2});
}

TEST_F(PageFault, FaultPastTheEndIsARealCrash)
{
	EXPECT_EXIT(
		{
			NoCoreDump();
			// The page after the reserve is kept reserved with no access, so that the
			// touch faults whatever else the process has mapped.
			void* probe = MmapReserve(nullptr, 5 * 4096);
			MmapRelease(probe);
			RecordingReserve reserve(L"bounded");
			reserve.SetBlockSize(4096);
			uint8_t* base = (uint8_t*)reserve.Reserve(4 * 4096, probe, LowMemoryBound);
			MmapReserve(PageAt(base, 4), 4096);

			TouchWrite(PageAt(base, 3), 1);
			std::fprintf(stderr, "inside handled\n");
			TouchWrite(PageAt(base, 4), 1);
			std::fprintf(stderr, "past the end handled\n");
			std::exit(0);
		},
		::testing::KilledBySignal(SIGSEGV), "inside handled");
}

TEST_F(PageFault, WriteToAForbiddenReserveIsNotHandled)
{
	EXPECT_EXIT(
		{
			NoCoreDump();
			RecordingReserve reserve(L"forbidden");
			reserve.SetBlockSize(4096);
			uint8_t* base = (uint8_t*)reserve.Reserve(4 * 4096, nullptr, LowMemoryBound);
			reserve.ForbidModification();
			TouchWrite(PageAt(base, 1), 1);
			std::exit(0);
		},
		::testing::KilledBySignal(SIGSEGV), "Memory Protection Fault @ 0x[0-9A-F]{8} \\(forbidden\\)");
}

TEST_F(PageFault, ListenerErrorEndsAsACrashWithItsMessage)
{
	EXPECT_EXIT(
		{
			NoCoreDump();
			RecordingReserve reserve(L"vanished");
			reserve.SetBlockSize(4096);
			uint8_t* base = (uint8_t*)reserve.Reserve(4 * 4096, nullptr, LowMemoryBound);
			// The range disappears behind the reserve's back: its commit must fail.
			MmapRelease(base);
			TouchWrite(base, 1);
			std::exit(0);
		},
		::testing::KilledBySignal(SIGSEGV), "Out of memory while allocating 'vanished'");
}
