// Reserves, commits, resets and protection changes, checked against the process's own
// memory map.

#include "Utilities/VirtualMemory.h"

#include "support/ConsoleCapture.h"
#include "support/ProcMaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
	// 2 GiB. Ranges kept below this bound have addresses that fit in 32 bits, which Hex8 relies
	// on.
	constexpr uintptr_t LowMemoryBound = 0x80000000u;

	using KvTest::ConsoleCapture;
	using KvTest::PageAt;
	using KvTest::ProtectionAt;

	wxString Hex8(const void* addr)
	{
		return wxString::Format(L"0x%08X", (unsigned)(uintptr_t)addr);
	}

	// An address range that is free right now (reserved and given back at once).
	void* FreeRange(size_t bytes)
	{
		// The range is only known to be free at this moment; a later mapping may take it, so
		// callers use it at once. A failed probe comes back as null, which the callers check.
		void* probe = MmapReserveBelow(bytes, LowMemoryBound);
		MmapRelease(probe);
		return probe;
	}
} // namespace

TEST(VirtualMemoryReserve, RoundsToPagesAndLogsTheSize)
{
	struct Case
	{
		// Sizes round up to whole 4096-byte pages: 1000000 bytes need 245 pages, which is 980 KiB.
		// The text is in whole megabytes from 1 MiB up, so 769 pages, or 3076 KiB, still read as
		// 3mb.
		size_t bytes;
		uint32_t pages;
		const wchar_t* sizeText;
	};
	const Case cases[] = {
		{1, 1, L"[4kb]"},
		{4096, 1, L"[4kb]"},
		{4097, 2, L"[8kb]"},
		{1000000, 245, L"[980kb]"},
		{1024 * 1024 - 1, 256, L"[1mb]"},
		{3 * 1024 * 1024, 768, L"[3mb]"},
		{3 * 1024 * 1024 + 1, 769, L"[3mb]"},
	};

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.bytes);
		// Stands before the reserve so that it is already listening when the reservation is
		// logged.
		ConsoleCapture capture(true);
		VirtualMemoryReserve reserve(L"rounding", c.bytes);

		void* base = reserve.Reserve(nullptr, LowMemoryBound);
		ASSERT_NE(base, nullptr);
		EXPECT_EQ(reserve.GetReserveSizeInPages(), c.pages);
		// The end may equal the bound, as it is the first address after the range. The sum is
		// taken in 64 bits so it can't wrap.
		EXPECT_LE((uint64_t)(uintptr_t)base + c.pages * 4096ull, LowMemoryBound);

		// Reserved with no access, exactly the rounded pages.
		EXPECT_EQ(ProtectionAt(base), "---p");
		EXPECT_EQ(ProtectionAt(PageAt(base, c.pages - 1)), "---p");

		// The name is padded to 32 characters, and the second address is the exclusive end, one
		// page past the last.
		const wxString expected = wxString::Format(L"%-32s @ %s -> %s %s", L"rounding", Hex8(base),
			Hex8(PageAt(base, c.pages)), c.sizeText);
		EXPECT_NE(capture.text().Find(expected), wxNOT_FOUND) << capture.text();
	}
}

TEST(VirtualMemoryReserve, NothingToReserveAndSecondReserve)
{
	ConsoleCapture capture(true);

	VirtualMemoryReserve empty(L"empty");
	// With no size from the constructor or the call there is nothing to map: the result is null,
	// and no log line appears.
	EXPECT_EQ(empty.Reserve(), nullptr);
	EXPECT_EQ(empty.GetReserveSizeInPages(), 0u);
	EXPECT_TRUE(capture.text().IsEmpty());
	EXPECT_FALSE(empty.Commit());

	VirtualMemoryReserve reserve(L"twice", 8 * 4096);
	void* base = reserve.Reserve(nullptr, LowMemoryBound);
	ASSERT_NE(base, nullptr);
	// Drops the first reservation's log line, so that the emptiness checked below concerns the
	// second call alone.
	capture.clear();

	// Even with another size and a hint: the existing range is kept as it is.
	EXPECT_EQ(reserve.Reserve(64 * 4096, PageAt(base, 100), LowMemoryBound), base);
	EXPECT_EQ(reserve.GetReserveSizeInPages(), 8u);
	EXPECT_TRUE(capture.text().IsEmpty()) << capture.text();
}

// A preferred base is only a hint: the reserve must really own the range it returns.
TEST(VirtualMemoryReserve, PreferredBaseIsReservedNotAssumed)
{
	const size_t bytes = 4 * 4096;
	void* preferred = FreeRange(bytes);
	ASSERT_NE(preferred, nullptr);

	VirtualMemoryReserve reserve(L"preferred", bytes);
	reserve.SetBaseAddress(preferred);
	EXPECT_FALSE(reserve.IsOk());
	// An empty protection text means the page is in no mapping: storing the preference has not
	// touched the address space.
	EXPECT_EQ(ProtectionAt(preferred), "");

	// The size comes from the constructor and the address from SetBaseAddress, as this call gives
	// neither.
	EXPECT_EQ(reserve.Reserve(nullptr, LowMemoryBound), preferred);
	EXPECT_EQ(ProtectionAt(preferred), "---p");
	EXPECT_EQ(ProtectionAt(PageAt(preferred, 3)), "---p");

	// Once reserved, a new preference changes nothing.
	reserve.SetBaseAddress(PageAt(preferred, 100));
	EXPECT_EQ(reserve.Reserve(nullptr, LowMemoryBound), preferred);
}

TEST(VirtualMemoryReserve, HintAndUpperBound)
{
	ConsoleCapture capture(true);
	const size_t bytes = 16 * 4096;

	// A free hint is taken exactly, also when the range ends right at the bound.
	void* hint = FreeRange(bytes);
	ASSERT_NE(hint, nullptr);
	VirtualMemoryReserve exact(L"exact");
	// The bound equals hint + bytes, so this fails if the end is compared as if it belonged to the
	// range.
	EXPECT_EQ(exact.Reserve(bytes, hint, (uintptr_t)hint + bytes), hint);
	EXPECT_EQ(capture.text().Find(L"unavailable"), wxNOT_FOUND);

	// The same hint again is taken: the reserve lands elsewhere, below the bound.
	capture.clear();
	VirtualMemoryReserve moved(L"moved");
	// The reserve named exact is still alive and owns the hint, which forces the move; it must not
	// be released before this call.
	void* other = moved.Reserve(bytes, hint, LowMemoryBound);
	ASSERT_NE(other, nullptr);
	EXPECT_NE(other, hint);
	EXPECT_LE((uintptr_t)other + bytes, LowMemoryBound);
	EXPECT_EQ(ProtectionAt(other), "---p");
	const wxString warning = wxString::Format(L"moved: host memory @ %s -> %s is unavailable; attempting to map elsewhere...",
		Hex8(hint), Hex8(PageAt(hint, 16)));
	EXPECT_NE(capture.text().Find(warning), wxNOT_FOUND) << capture.text();

	// A hint whose range would cross the bound is refused and moved below it.
	VirtualMemoryReserve crossing(L"crossing");
	// Sixteen pages from one page below the bound would end fifteen pages past it.
	void* below = crossing.Reserve(bytes, (void*)(LowMemoryBound - 4096), LowMemoryBound);
	ASSERT_NE(below, nullptr);
	EXPECT_LE((uintptr_t)below + bytes, LowMemoryBound);

	// Nothing fits below a bound this low: null, and nothing stays reserved.
	VirtualMemoryReserve refused(L"refused");
	// 64 MiB can't fit under a bound of 2 MiB, even starting at address zero, so the outcome
	// doesn't depend on what else is mapped.
	EXPECT_EQ(refused.Reserve(64 * 1024 * 1024, nullptr, 0x00200000), nullptr);
	EXPECT_EQ(refused.GetPtr(), nullptr);
	EXPECT_EQ(refused.GetReserveSizeInPages(), 0u);
	EXPECT_FALSE(refused.Commit());
}

TEST(VirtualMemoryReserve, CommitResetRecommitReadsZeros)
{
	VirtualMemoryReserve reserve(L"commit", 4 * 4096);
	uint8_t* base = (uint8_t*)reserve.Reserve(nullptr, LowMemoryBound);
	ASSERT_NE(base, nullptr);
	// Set before Commit, which gives the pages this access; reserved pages have none.
	reserve.SetPageAccessOnCommit(PageAccess_ReadWrite());

	ASSERT_TRUE(reserve.Commit());
	EXPECT_EQ(reserve.GetCommittedPageCount(), 4u);
	EXPECT_EQ(ProtectionAt(base), "rw-p");
	EXPECT_EQ(ProtectionAt(PageAt(base, 3)), "rw-p");
	// Fills all four pages with a non-zero value. Later checks use it to tell whether the second
	// Commit left the data alone and whether Reset really discarded it.
	std::memset(base, 0xAB, 4 * 4096);

	// Committed already: nothing is touched.
	EXPECT_TRUE(reserve.Commit());
	EXPECT_EQ(base[4 * 4096 - 1], 0xAB);

	// Gives back the contents but keeps the address range: the pages stay mapped with no access,
	// so Commit can bring them back at the same place.
	reserve.Reset();
	EXPECT_EQ(reserve.GetCommittedPageCount(), 0u);
	EXPECT_EQ(ProtectionAt(base), "---p");
	EXPECT_EQ(ProtectionAt(PageAt(base, 3)), "---p");

	ASSERT_TRUE(reserve.Commit());
	const std::vector<uint8_t> zeros(4 * 4096, 0);
	// Covers all 16384 bytes, so one leftover 0xAB anywhere would fail.
	EXPECT_EQ(std::memcmp(base, zeros.data(), zeros.size()), 0);

	reserve.Release();
	EXPECT_EQ(reserve.GetPtr(), nullptr);
	// After Release the old address is only looked up in the memory map and must not be
	// dereferenced.
	EXPECT_EQ(ProtectionAt(base), "");
	EXPECT_FALSE(reserve.Commit());
}

TEST(VirtualMemoryReserve, ForbidAndAllowModification)
{
	VirtualMemoryReserve reserve(L"forbid", 2 * 4096);
	ASSERT_NE(reserve.Reserve(nullptr, LowMemoryBound), nullptr);
	reserve.SetPageAccessOnCommit(PageAccess_ReadWrite().Execute());
	ASSERT_TRUE(reserve.Commit());
	EXPECT_EQ(ProtectionAt(reserve.GetPtr()), "rwxp");

	// Takes away write access alone; the execute right given at commit has to survive, and
	// AllowModification restores the full mode.
	reserve.ForbidModification();
	EXPECT_FALSE(reserve.AreWritesAllowed());
	EXPECT_EQ(ProtectionAt(reserve.GetPtr()), "r-xp");
	EXPECT_EQ(ProtectionAt(PageAt(reserve.GetPtr(), 1)), "r-xp");

	reserve.AllowModification();
	EXPECT_TRUE(reserve.AreWritesAllowed());
	EXPECT_EQ(ProtectionAt(reserve.GetPtr()), "rwxp");
}

TEST(VirtualMemoryReserve, ShrinkAndGrow)
{
	// Twelve free pages, so that the reserve can grow in place.
	void* base = FreeRange(12 * 4096);
	ASSERT_NE(base, nullptr);
	VirtualMemoryReserve reserve(L"resize", 8 * 4096);
	ASSERT_EQ(reserve.Reserve(base, LowMemoryBound), base);
	reserve.SetPageAccessOnCommit(PageAccess_ReadWrite());
	ASSERT_TRUE(reserve.Commit());

	// Below the committed pages: refused, nothing changes.
	EXPECT_FALSE(reserve.TryResize(4 * 4096));
	EXPECT_EQ(reserve.GetReserveSizeInPages(), 8u);
	EXPECT_EQ(ProtectionAt(PageAt(base, 7)), "rw-p");
	// Rounds up to 8 pages, the present size, so it succeeds although all the pages are committed.
	EXPECT_TRUE(reserve.TryResize(8 * 4096 - 100));

	// With no page committed any more, the shrink refused above is now allowed.
	reserve.Reset();
	EXPECT_TRUE(reserve.TryResize(4 * 4096));
	EXPECT_EQ(reserve.GetReserveSizeInPages(), 4u);
	// Shrinking lowers the reported size but leaves the dropped pages mapped without access, so
	// page 7 still shows up.
	EXPECT_EQ(ProtectionAt(PageAt(base, 7)), "---p");

	// Growing takes back the given-back pages and joins new ones; release frees them all.
	EXPECT_TRUE(reserve.TryResize(6 * 4096));
	EXPECT_EQ(reserve.GetReserveSizeInPages(), 6u);
	// Goes past the original 8 pages, so pages 8 to 11 must be free right behind the range; the
	// probe for twelve pages checked that.
	EXPECT_TRUE(reserve.TryResize(12 * 4096));
	EXPECT_EQ(reserve.GetReserveSizeInPages(), 12u);
	EXPECT_EQ(ProtectionAt(PageAt(base, 11)), "---p");
	reserve.Release();
	// Page 11 came from a later mapping than page 0, so both ends are checked to be gone.
	EXPECT_EQ(ProtectionAt(PageAt(base, 11)), "");
	EXPECT_EQ(ProtectionAt(base), "");
}

TEST(PageProtectionMode, TextAndHostProtection)
{
	struct Case
	{
		bool read, write, exec;
		const wchar_t* text;
		// Protection seen in the memory map. A mode without read access ends up with none at all,
		// so write-only and execute-only both show "---p" although their texts differ.
		const char* host;
	};
	const Case cases[] = {
		{false, false, false, L"NoAccess", "---p"},
		{true, false, false, L"ReadOnly", "r--p"},
		{false, true, false, L"WriteOnly", "---p"},
		{false, false, true, L"ExecOnly", "---p"},
		{true, true, false, L"ReadWrite", "rw-p"},
		{true, false, true, L"ReadExec", "r-xp"},
		{false, true, true, L"WriteExec", "---p"},
		{true, true, true, L"ReadWriteExec", "rwxp"},
	};

	VirtualMemoryReserve reserve(L"modes", 4096);
	ASSERT_NE(reserve.Reserve(nullptr, LowMemoryBound), nullptr);
	reserve.SetPageAccessOnCommit(PageAccess_ReadWrite());
	ASSERT_TRUE(reserve.Commit());

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		// Each flag is set explicitly and the calls chain, so the loop builds all eight
		// combinations from an empty mode.
		const PageProtectionMode mode = PageProtectionMode().Read(c.read).Write(c.write).Execute(c.exec);
		EXPECT_EQ(mode.ToString(), c.text);
		EXPECT_EQ(mode.IsNone(), !c.read && !c.write && !c.exec);
		EXPECT_TRUE(HostMemProtect(reserve.GetPtr(), 4096, mode));
		// Looks at the map after each change, as a successful return alone doesn't show which
		// rights the page got.
		EXPECT_EQ(ProtectionAt(reserve.GetPtr()), c.host);
	}

	EXPECT_EQ(PageAccess_None().ToString(), L"NoAccess");
	EXPECT_EQ(PageAccess_ReadOnly().ToString(), L"ReadOnly");
	EXPECT_EQ(PageAccess_ReadWrite().ToString(), L"ReadWrite");
}

TEST(HostMemory, FailedProtectionChangeIsReported)
{
	ConsoleCapture capture(true);
	VirtualMemoryReserve reserve(L"failing", 4096);
	uint8_t* base = (uint8_t*)reserve.Reserve(nullptr, LowMemoryBound);
	ASSERT_NE(base, nullptr);

	// Not page-aligned: the host refuses.
	EXPECT_FALSE(HostMemProtect(base + 1, 100, PageAccess_ReadOnly()));
	const wxString expected = wxString::Format(L"VirtualProtect failed @ %s -> %s  (mode=ReadOnly)", Hex8(base + 1), Hex8(base + 101));
	EXPECT_NE(capture.text().Find(expected), wxNOT_FOUND) << capture.text();
	EXPECT_EQ(ProtectionAt(base), "---p");
}

namespace
{
	int s_outOfMemoryCalls = 0;
	// Ignores the requested size; only whether it was called matters.
	void CountOutOfMemory(size_t) { ++s_outOfMemoryCalls; }
} // namespace

TEST(HostMemory, CommitOutsideAReservationFailsWithoutTheMemoryHandler)
{
	void* unmapped = FreeRange(4096);
	ASSERT_NE(unmapped, nullptr);

	s_outOfMemoryCalls = 0;
	// The handler is global, so it is removed right after the call and before the expectations.
	OutOfMemoryHandler = CountOutOfMemory;
	EXPECT_FALSE(MmapCommit(unmapped, 4096, PageAccess_ReadWrite()));
	OutOfMemoryHandler = nullptr;
	// Committing an address that was never reserved is a wrong call and not a lack of memory, so
	// the handler must stay silent.
	EXPECT_EQ(s_outOfMemoryCalls, 0);
	EXPECT_EQ(ProtectionAt(unmapped), "");
}

TEST(HostMemory, ExecPageAndRelease)
{
	void* page = MmapAllocExecPage();
	ASSERT_NE(page, nullptr);
	// The page is readable, writable and executable as soon as it is returned, with no separate
	// commit.
	EXPECT_EQ(ProtectionAt(page), "rwxp");
	MmapRelease(page);
	EXPECT_EQ(ProtectionAt(page), "");

	// Release of null or of an address that is no reservation's base does nothing.
	MmapRelease(nullptr);
	void* reserved = MmapReserve(nullptr, 2 * 4096);
	ASSERT_NE(reserved, nullptr);
	// Points inside the reservation, one page past its base, so the range must survive this call
	// and go only when its base is released.
	MmapRelease(PageAt(reserved, 1));
	EXPECT_EQ(ProtectionAt(PageAt(reserved, 1)), "---p");
	MmapRelease(reserved);
	EXPECT_EQ(ProtectionAt(reserved), "");
}
