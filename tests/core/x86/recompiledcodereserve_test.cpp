// The code reserve: commit on fault, reset and re-use, the profiler range,
// and the failure to map.

#include "x86/RecompiledCodeReserve.h"
#include "x86/SamplingProfiler.h"

#include "Utilities/Exceptions.h"
#include "support/ProcMaps.h"

#include <gtest/gtest.h>

namespace
{
	// Tests here touch pages that are not committed yet, so the page fault source must be in place
	// before the body runs, or the access would go unhandled.
	class RecompiledCodeReserveTest : public ::testing::Test
	{
	protected:
		void SetUp() override { InstallPageFaultSource(); }

		static void Touch(void* base, uint32_t page, uint8_t value = 0x90)
		{
			*KvTest::PageAt(base, page) = value;
		}
	};

	const uint32_t Block = RecompiledCodeReserve::CommitBlockPages;

	// Counts the faults the reserve is asked to handle.
	class CountingReserve : public RecompiledCodeReserve
	{
	public:
		using RecompiledCodeReserve::RecompiledCodeReserve;
		// The handler runs inside an ordinary store, where the compiler sees no call; without
		// volatile it could reuse an old count.
		volatile int faults = 0; // written in the fault handler

	protected:
		void DoCommitOnFault(uint32_t page) override
		{
			faults = faults + 1;
			RecompiledCodeReserve::DoCommitOnFault(page);
		}
	};
} // namespace

TEST_F(RecompiledCodeReserveTest, FirstFaultCommitsTheDefaultSize)
{
	struct Case
	{
		uint32_t defaultBytes, reserveBytes;
		uint32_t defaultPages, firstCommit;
	};
	// The default size is cut down to whole pages, 0x1234 bytes giving 1, while the first commit
	// is rounded up to whole blocks, one at least: Block + 1 pages commit 2 * Block, and a default
	// of 0 still commits Block.
	const Case cases[] = {
		{0x1234, 1 << 20, 1, Block},
		{16 << 20, 32 << 20, 4096, 4096},
		{0, 1 << 20, 0, Block},
		{(Block + 1) * 4096, 1 << 20, Block + 1, 2 * Block},
	};
	for (const Case& c : cases)
	{
		RecompiledCodeReserve reserve(L"test code", c.defaultBytes);
		EXPECT_EQ(reserve.GetDefaultSizeInPages(), c.defaultPages);
		ASSERT_NE(reserve.Reserve(c.reserveBytes), nullptr);
		// Reserve only claims address space; the faults that follow commit pages.
		EXPECT_EQ(reserve.GetCommittedPageCount(), 0u);
		Touch(reserve.GetPtr(), 0);
		EXPECT_EQ(reserve.GetCommittedPageCount(), c.firstCommit) << c.defaultBytes;
		EXPECT_EQ(KvTest::ProtectionAt(reserve.GetPtr()).substr(0, 3), "rwx");

		// A write one page past the committed part commits the next block.
		Touch(reserve.GetPtr(), c.firstCommit);
		EXPECT_EQ(reserve.GetCommittedPageCount(), c.firstCommit + Block);
		EXPECT_EQ(KvTest::ProtectionAt(KvTest::PageAt(reserve.GetPtr(), c.firstCommit + Block)).substr(0, 3), "---");
	}
}

TEST_F(RecompiledCodeReserveTest, FaultFarPastTheEndKeepsTheCommittedPartContiguous)
{
	CountingReserve reserve(L"test code", 0x1000);
	ASSERT_NE(reserve.Reserve(1 << 20), nullptr);
	Touch(reserve.GetPtr(), 0);
	// Drops the fault of the first Touch, so the count below belongs to the far write alone.
	reserve.faults = 0;
	// Page 3 * Block + 5 lies in the fourth block, so the commit must also fill the untouched
	// blocks before it and ends at 4 * Block.
	Touch(reserve.GetPtr(), 3 * Block + 5);
	EXPECT_EQ(reserve.faults, 1) << "the whole distance in one commit";
	EXPECT_EQ(reserve.GetCommittedPageCount(), 4 * Block);
	for (uint32_t page = 0; page < 4 * Block; page += 7)
		EXPECT_EQ(KvTest::ProtectionAt(KvTest::PageAt(reserve.GetPtr(), page)).substr(0, 3), "rwx") << page;
}

TEST_F(RecompiledCodeReserveTest, ResetDecommitsAndTheNextFaultStartsOver)
{
	RecompiledCodeReserve reserve(L"test code", 2 * Block * 4096);
	ASSERT_NE(reserve.Reserve(1 << 20), nullptr);
	Touch(reserve.GetPtr(), 1, 0xAB);
	EXPECT_EQ(reserve.GetCommittedPageCount(), 2 * Block);
	reserve.Reset();
	EXPECT_EQ(reserve.GetCommittedPageCount(), 0u);
	EXPECT_EQ(KvTest::ProtectionAt(reserve.GetPtr()).substr(0, 3), "---");
	// Re-use: the first fault after the reset commits the default size again,
	// and the old contents are gone.
	EXPECT_EQ(*KvTest::PageAt(reserve.GetPtr(), 1), 0);
	// The read above raised the fault: a load from a decommitted page commits just as a store
	// does.
	EXPECT_EQ(reserve.GetCommittedPageCount(), 2 * Block);
}

TEST_F(RecompiledCodeReserveTest, ThrowsWhenNothingCanBeMapped)
{
	RecompiledCodeReserve reserve(L"EE recompiler code", 1 << 20);
	// The preferred base lies on the program's own image, and no range of
	// 16 MB fits below 64 KB.
	EXPECT_EQ(reserve.Reserve(16 << 20, reinterpret_cast<void*>(0x08048000), 0x10000), nullptr);
	try
	{
		reserve.ThrowIfNotMapped();
		FAIL() << "no exception";
	}
	catch (const Exception::OutOfMemory& e)
	{
		EXPECT_EQ(e.AllocDescription, wxString(L"EE recompiler code"));
		EXPECT_TRUE(e.DiagnosticMessage().Contains(L"Recompiled code cache could not be mapped."));
		EXPECT_TRUE(e.UserMessage().Contains(L"internal caches.  This error can be caused by low virtual memory resources"));
	}

	// A failed Reserve leaves the object usable: it maps once the base and limit are dropped.
	ASSERT_NE(reserve.Reserve(1 << 20), nullptr);
	EXPECT_NO_THROW(reserve.ThrowIfNotMapped());
}

TEST_F(RecompiledCodeReserveTest, RegistersItsRangeWithTheProfiler)
{
	// The static copy keeps the returned pointer valid after the lambda ends, but the next call
	// replaces it, so use a result before asking for another range.
	auto rangeOf = [](const wxString& name) -> const ProfilerRange* {
		static std::vector<ProfilerRange> ranges;
		ranges = ProfilerRanges();
		for (const ProfilerRange& r : ranges)
			if (r.Name == name)
				return &r;
		return nullptr;
	};
	{
		RecompiledCodeReserve named(L"named", 0);
		named.SetProfilerName("TESTrecA"); // no base yet: nothing to register
		EXPECT_EQ(rangeOf(L"TESTrecA"), nullptr);
		ASSERT_NE(named.Reserve(1 << 20), nullptr);
		// The name set before mapping was kept, and Reserve registered it.
		const ProfilerRange* r = rangeOf(L"TESTrecA");
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(r->Start, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(named.GetPtr())));
		EXPECT_EQ(r->Size, 1u << 20);
		// End is inclusive: a 1 MB range ends at Start + 0xFFFFF.
		EXPECT_EQ(r->End, r->Start + (1u << 20) - 1);

		// The other order: mapping without a name registers nothing, and naming the mapped reserve
		// registers it at once.
		RecompiledCodeReserve later(L"later", 0);
		ASSERT_NE(later.Reserve(1 << 20), nullptr);
		EXPECT_FALSE(later.IsProfilerRegistered());
		later.SetProfilerName(wxString(L"TESTrecB"));
		EXPECT_TRUE(later.IsProfilerRegistered());
		EXPECT_NE(rangeOf(L"TESTrecB"), nullptr);
	}
	// Both reserves have gone out of scope, and their destruction removed the ranges.
	EXPECT_EQ(rangeOf(L"TESTrecA"), nullptr);
	EXPECT_EQ(rangeOf(L"TESTrecB"), nullptr);
}
