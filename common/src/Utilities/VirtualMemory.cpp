// Reserves of host address space and their commit, reset, protection and release rules.

#include "Utilities/VirtualMemory.h"
#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/FastFormatString.h"

#include <algorithm>
#include <cstring>

namespace
{
	constexpr uint32_t OneMegabyte = 1024 * 1024;

	// The largest page count whose byte size still fits the 32-bit address space.
	constexpr uint32_t MaxReservePages = 0xFFFFFFFFu / HostPageSize;

	// Without a hint (or after it failed) a reserve with an upper bound is placed below it.
	void* ReserveAnywhere(size_t bytes, uintptr_t upper_bounds)
	{
		return upper_bounds ? MmapReserveBelow(bytes, upper_bounds) : MmapReserve(nullptr, bytes);
	}

	bool EndsAbove(const void* base, size_t bytes, uintptr_t upper_bounds)
	{
		// Summed in 64 bits so that a range near the top of a 32-bit space cannot wrap round to a
		// small value. A bound of 0 means no limit, and a range ending exactly on the bound
		// passes.
		return upper_bounds && (uint64_t)(uintptr_t)base + bytes > upper_bounds;
	}
} // namespace

// --------------------------------------------------------------------------------------
//  PageProtectionMode
// --------------------------------------------------------------------------------------
wxString PageProtectionMode::ToString() const
{
	wxString modeStr;

	if (m_read)
		modeStr += L"Read";
	if (m_write)
		modeStr += L"Write";
	if (m_exec)
		modeStr += L"Exec";

	if (modeStr.IsEmpty())
		return L"NoAccess";
	// A single right has at most five letters and gets the suffix, as in "ReadOnly"; two rights
	// have at least eight, so "ReadWrite" stays as it is.
	if (modeStr.Length() <= 5)
		modeStr += L"Only";

	return modeStr;
}

// --------------------------------------------------------------------------------------
//  VirtualMemoryReserve
// --------------------------------------------------------------------------------------
VirtualMemoryReserve::VirtualMemoryReserve(const wxString& name, size_t size)
	: m_name(name)
	, m_defsize((uint32_t)size)
	, m_baseptr(nullptr)
	, m_pages_reserved(0)
	, m_pages_commited(0)
	, m_allow_writes(true)
{
}

VirtualMemoryReserve::~VirtualMemoryReserve()
{
	Release();
}

void VirtualMemoryReserve::SetBaseAddress(void* addr)
{
	// Only a preference: the base itself is set by a reservation that worked,
	// so a later Reserve never hands out an address that nothing reserved.
	if (!m_pages_reserved)
		m_preferred_base = addr;
}

void* VirtualMemoryReserve::Reserve(void* baseptr, uintptr_t upper_bounds)
{
	return Reserve(m_defsize, baseptr, upper_bounds);
}

// Tries the wanted address first, then any place allowed by the bound. On failure it returns null
// with m_baseptr null and m_pages_reserved 0, so another attempt can follow. If a range is already
// held, that base comes back whatever size was asked for.
void* VirtualMemoryReserve::Reserve(size_t size, void* baseptr, uintptr_t upper_bounds)
{
	if (m_baseptr)
		return m_baseptr;
	if (!baseptr)
		baseptr = m_preferred_base;

	if (!size)
		size = m_defsize;
	if (!size)
		return nullptr;

	const uint32_t pages = HostPageCount(size);
	if (pages > MaxReservePages)
		return nullptr;

	m_pages_reserved = pages;
	const size_t reserved_bytes = (size_t)pages * HostPageSize;

	m_baseptr = baseptr ? MmapReserve(baseptr, reserved_bytes) : ReserveAnywhere(reserved_bytes, upper_bounds);

	// A mapping that worked but ends above the bound counts as failed and is given back before the
	// next attempt.
	if (!m_baseptr || EndsAbove(m_baseptr, reserved_bytes, upper_bounds))
	{
		if (DevConsoleEnabled)
			DevConsole.Warning(L"%s: host memory @ %s -> %s is unavailable; attempting to map elsewhere...",
				m_name.wc_str(),
				FormatText(L"0x%08X", (uint32_t)(uintptr_t)baseptr).wc_str(),
				FormatText(L"0x%08X", (uint32_t)((uintptr_t)baseptr + size)).wc_str());

		MmapRelease(m_baseptr);
		m_baseptr = nullptr;

		// Without a hint the first attempt was already this same call, so repeating it would gain
		// nothing.
		if (baseptr)
			m_baseptr = ReserveAnywhere(reserved_bytes, upper_bounds);
	}

	// The second placement is held to the bound as well; the caller gets null rather than a range
	// reaching past its limit.
	if (m_baseptr && EndsAbove(m_baseptr, reserved_bytes, upper_bounds))
	{
		MmapRelease(m_baseptr);
		m_baseptr = nullptr;
	}

	if (!m_baseptr)
	{
		// The count was set before mapping and must go back to 0, because Commit and
		// SetBaseAddress take a non-zero count as a live reservation.
		m_pages_reserved = 0;
		return nullptr;
	}

	if (DevConsoleEnabled)
	{
		const wxString sizeText = (reserved_bytes / OneMegabyte)
			? FormatText(L"[%umb]", (uint32_t)(reserved_bytes / OneMegabyte))
			: FormatText(L"[%ukb]", (uint32_t)(reserved_bytes / 1024));

		DevConsole.WriteLn(ConsoleColor::Gray, L"%-32s @ %s -> %s %s", m_name.wc_str(),
			FormatText(L"0x%08X", (uint32_t)(uintptr_t)m_baseptr).wc_str(),
			FormatText(L"0x%08X", (uint32_t)((uintptr_t)m_baseptr + reserved_bytes)).wc_str(),
			sizeText.wc_str());
	}

	return m_baseptr;
}

uint32_t VirtualMemoryReserve::ProtectablePages() const
{
	// The committed count can exceed the reserved one: SpatialBlockReserve::Reset leaves it
	// standing, and blocks committed again add to it. The minimum keeps protection calls inside
	// the range.
	return std::min(m_pages_commited, m_pages_reserved);
}

void VirtualMemoryReserve::Reset()
{
	if (!m_pages_commited)
		return;

	SetProtection(PageAccess_None());
	MmapDecommit(m_baseptr, (size_t)ProtectablePages() * HostPageSize);
	// Zero lets a later Commit run again; the address range itself stays reserved.
	m_pages_commited = 0;
}

void VirtualMemoryReserve::Release()
{
	if (!m_baseptr)
		return;

	MmapRelease(m_baseptr);
	// The base and both counts are cleared together, since other methods test one or the other to
	// learn whether a range exists. Reserve can then start afresh.
	m_baseptr = nullptr;
	m_pages_reserved = 0;
	m_pages_commited = 0;
}

bool VirtualMemoryReserve::Commit()
{
	// Needs an earlier successful Reserve. With pages already committed it returns true and does
	// nothing.
	if (!m_pages_reserved)
		return false;
	if (m_pages_commited)
		return true;

	// Counted only once the host has given the pages, so a failed commit can be retried.
	if (!MmapCommit(m_baseptr, (size_t)m_pages_reserved * HostPageSize, m_prot_mode))
		return false;
	m_pages_commited = m_pages_reserved;
	return true;
}

void VirtualMemoryReserve::ForbidModification()
{
	// OnPageFaultEvent reads this flag too, so blocks not yet committed are refused as well.
	// m_prot_mode is left alone and a copy loses the write right, which lets AllowModification
	// restore the old access.
	m_allow_writes = false;
	if (ProtectablePages())
		HostMemProtect(m_baseptr, (size_t)ProtectablePages() * HostPageSize, PageProtectionMode(m_prot_mode).Write(false));
}

void VirtualMemoryReserve::AllowModification()
{
	m_allow_writes = true;
	if (ProtectablePages())
		HostMemProtect(m_baseptr, (size_t)ProtectablePages() * HostPageSize, m_prot_mode);
}

void VirtualMemoryReserve::SetProtection(const PageProtectionMode& mode)
{
	// The mode is not stored, so a later Commit or AllowModification applies m_prot_mode again.
	if (ProtectablePages())
		HostMemProtect(m_baseptr, (size_t)ProtectablePages() * HostPageSize, mode);
}

// Grows or shrinks at the end while the base stays put, so pointers into the remaining range keep
// their meaning. A false result leaves the counts as they were.
bool VirtualMemoryReserve::TryResize(size_t newsize)
{
	const uint32_t newPages = HostPageCount(newsize);
	if (newPages == m_pages_reserved)
		return true;
	if (!m_baseptr || newPages > MaxReservePages)
		return false;

	uint8_t* const base = (uint8_t*)m_baseptr;

	if (newPages > m_pages_reserved)
	{
		const uint32_t toReservePages = newPages - m_pages_reserved;
		const size_t toReserveBytes = (size_t)toReservePages * HostPageSize;
		uint8_t* const start = base + GetReserveSizeInBytes();

		if (DevConsoleEnabled)
			DevConsole.WriteLn(L"%-32s is being expanded by %u pages.", m_name.wc_str(), toReservePages);

		// Takes the new total size, not the added part; start and toReserveBytes just describe the
		// addition in the messages.
		if (!MmapExtend(m_baseptr, (size_t)newPages * HostPageSize))
		{
			Console.Warning(L"%-32s could not be passively resized due to virtual memory conflict!", m_name.wc_str());
			Console.Indent().Warning(L"(attempted to map memory @ %08p -> %08p)", (void*)start, (void*)(start + toReserveBytes));
			return false;
		}

		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Gray, L"%-32s @ %08p -> %08p [%umb]", m_name.wc_str(),
				(void*)start, (void*)(start + toReserveBytes), (uint32_t)(toReserveBytes / OneMegabyte));

		m_pages_reserved = newPages;
		return true;
	}

	// Committed pages are never dropped by shrinking: with 10 committed, a request for 8 fails.
	if (m_pages_commited > newPages)
		return false;

	const uint32_t toRemovePages = m_pages_reserved - newPages;
	const size_t toRemoveBytes = (size_t)toRemovePages * HostPageSize;
	uint8_t* const start = base + (size_t)newPages * HostPageSize;

	if (DevConsoleEnabled)
		DevConsole.WriteLn(L"%-32s is being shrunk by %u pages.", m_name.wc_str(), toRemovePages);

	// The pages stay reserved: the release of the base frees them with the rest.
	MmapDecommit(start, toRemoveBytes);

	if (DevConsoleEnabled)
		DevConsole.WriteLn(ConsoleColor::Gray, L"%-32s @ %08p -> %08p [%umb]", m_name.wc_str(),
			(void*)start, (void*)(start + toRemoveBytes), (uint32_t)(toRemoveBytes / OneMegabyte));

	// From here on the cut-off tail is outside the counted range, so OnPageFaultEvent no longer
	// answers for it.
	m_pages_reserved = newPages;
	return true;
}

// --------------------------------------------------------------------------------------
//  BaseVmReserveListener
// --------------------------------------------------------------------------------------
BaseVmReserveListener::BaseVmReserveListener(const wxString& name)
	: VirtualMemoryReserve(name)
	, m_pagefault_listener(this)
	, m_blocksize(4096)
{
}

uint32_t BaseVmReserveListener::SetBlockSize(size_t bytes)
{
	// A block of no pages would commit nothing and fault forever.
	m_blocksize = std::max<uint32_t>(HostPageCount(bytes), 1);
	// Gives the size in effect, which is a whole number of pages and may differ from the bytes
	// asked for.
	return m_blocksize * HostPageSize;
}

void BaseVmReserveListener::CommitBlocks(uint32_t page, uint32_t blocks)
{
	uint8_t* const init = (uint8_t*)m_baseptr + (size_t)page * HostPageSize;
	const size_t blockBytes = (size_t)m_blocksize * HostPageSize;

	// Never past the end of the range: the pages after it belong to someone else.
	const uint32_t pagesLeft = page < m_pages_reserved ? m_pages_reserved - page : 0;
	// The last block may be short: with 10 reserved pages and blocks of 4, a commit at page 8
	// takes 2 pages. The product is formed in 64 bits so that it cannot overflow before the
	// minimum cuts it.
	const uint32_t pages = (uint32_t)std::min<uint64_t>((uint64_t)blocks * m_blocksize, pagesLeft);
	const size_t bytes = (size_t)pages * HostPageSize;

	// A start page beyond the range leaves no pages and is reported like a refused commit.
	if (!pages || !MmapCommit(init, bytes, m_prot_mode))
	{
		throw Exception::OutOfMemory(m_name)
			.SetDiagnosticMessage(FormatText(L"An additional %u blocks @ 0x%08x were requested, but could not be committed!",
				blocks, (uint32_t)(uintptr_t)init));
	}

	// Runs once per block, a short last one included, and after the commit, so the callback may
	// touch the memory.
	for (size_t offset = 0; offset < bytes; offset += blockBytes)
		OnCommittedBlock(init + offset);

	m_pages_commited += pages;
}

void BaseVmReserveListener::OnPageFaultEvent(const PageFaultEvent& info, bool& handled)
{
	// Unsigned: an address below the base gives a huge index and is not ours.
	const uintptr_t offset = (info.addr - (uintptr_t)m_baseptr) / HostPageSize;
	// handled is not changed for faults outside this range.
	if (!m_baseptr || offset >= m_pages_reserved)
		return;

	if (!m_allow_writes)
	{
		// The fault stays unhandled and goes on as an ordinary access violation.
		ReportAssertionFailure(
			AssertionOrigin(L"..\\..\\src\\Utilities\\VirtualMemory", __LINE__, "BaseVmReserveListener::OnPageFaultEvent", L"false"),
			FormatText(L"Memory Protection Fault @ %s (%s)\nModification of this reserve has been disabled (m_allow_writes == false).",
				FormatText(L"0x%08X", (uint32_t)info.addr).wc_str(), m_name.wc_str()));
		return;
	}

	// CommitBlocks may throw OutOfMemory on this path, in which case handled is never set.
	DoCommitOnFault((uint32_t)offset);
	handled = true;
}

// --------------------------------------------------------------------------------------
//  SpatialBlockReserve
// --------------------------------------------------------------------------------------
SpatialBlockReserve::SpatialBlockReserve(const wxString& name)
	: BaseVmReserveListener(name)
	, m_numblocks(0)
{
	// CommitBlocks passes this mode to MmapCommit, so blocks brought in by a fault become readable
	// and writable.
	m_prot_mode = PageAccess_ReadWrite();
}

uint32_t SpatialBlockReserve::BlockBitsBytes() const
{
	// One bit per block, rounded up to bytes and then to a multiple of 16: 100 blocks need 13
	// bytes and get 16, 129 need 17 and get 32.
	return (((m_numblocks + 7) / 8) + 15) & ~15u;
}

void SpatialBlockReserve::RecomputeBlockCount()
{
	// Rounds up so that a short last block has its own bit: 10 pages in blocks of 4 make 3 blocks.
	if (m_blocksize)
		m_numblocks = (m_pages_reserved + m_blocksize - 1) / m_blocksize;
}

void SpatialBlockReserve::AllocBlockBits()
{
	// All marks are lost here, so callers have to run this while no block is committed.
	m_blockbits.Alloc(BlockBitsBytes());
	if (m_blockbits.GetPtr())
		std::memset(m_blockbits.GetPtr(), 0, BlockBitsBytes());
}

bool SpatialBlockReserve::IsBlockCommitted(uint32_t block) const
{
	// The range test comes first and keeps the lookup inside the bitmap. Block 10 is bit 2 of byte
	// 1.
	return block < m_numblocks && m_blockbits.GetPtr() && (m_blockbits[block / 8] & (1u << (block % 8)));
}

void* SpatialBlockReserve::Reserve(size_t size, void* baseptr, uintptr_t upper_bounds)
{
	if (m_baseptr)
		return m_baseptr;

	// The parent has to go first, because the block count is worked out from the m_pages_reserved
	// it sets.
	void* addr = _parent::Reserve(size, baseptr, upper_bounds);
	if (!addr)
		return nullptr;

	if (!m_pages_commited)
		RecomputeBlockCount();
	AllocBlockBits();
	return addr;
}

void SpatialBlockReserve::Reset()
{
	// Decommits every committed block; the committed-page count is left as it was.
	SetProtection(PageAccess_None());
	// Cleared after SetProtection, which reads these bits to find the blocks; in the other order
	// it would find none.
	if (m_blockbits.GetPtr())
		std::memset(m_blockbits.GetPtr(), 0, BlockBitsBytes());
}

uint32_t SpatialBlockReserve::SetBlockSize(size_t bytes)
{
	// Once pages are committed the size is fixed, since the existing bits are numbered by it. The
	// current size is returned instead.
	if (m_pages_commited)
		return m_blocksize * HostPageSize;

	_parent::SetBlockSize(bytes);
	RecomputeBlockCount();
	AllocBlockBits();
	return m_blocksize * HostPageSize;
}

void SpatialBlockReserve::SetBlockSizeInPages(uint32_t pages)
{
	if (m_pages_commited)
		return;

	m_blocksize = std::max<uint32_t>(pages, 1);
	RecomputeBlockCount();
	AllocBlockBits();
}

void SpatialBlockReserve::DoCommitOnFault(uint32_t page)
{
	// Steps back to the first page of the block: page 13 with blocks of 4 starts at 12.
	CommitBlocks(page - (page % m_blocksize), 1);
}

void SpatialBlockReserve::OnCommittedBlock(void* block)
{
	// The distance from the base divided by the block size gives the bit number, matching the
	// numbering used by IsBlockCommitted.
	const uint32_t index = (uint32_t)(((uint8_t*)block - (uint8_t*)m_baseptr) / ((size_t)m_blocksize * HostPageSize));
	if (index < m_numblocks && m_blockbits.GetPtr())
		m_blockbits[index / 8] |= (uint8_t)(1u << (index % 8));
}

void SpatialBlockReserve::SetProtection(const PageProtectionMode& mode)
{
	if (!m_pages_commited)
		return;

	const size_t blockBytes = (size_t)m_blocksize * HostPageSize;
	uint8_t* const base = (uint8_t*)m_baseptr;
	const size_t reserved = GetReserveSizeInBytes();

	for (uint32_t block = 0; block < m_numblocks; ++block)
	{
		if (!IsBlockCommitted(block))
			continue;

		uint8_t* const start = base + (size_t)block * blockBytes;
		// The last block is cut at the end of the reserve: with 10 pages and blocks of 4, block 2
		// covers 2 pages.
		const size_t bytes = std::min(blockBytes, reserved - (size_t)block * blockBytes);
		HostMemProtect(start, bytes, mode);
		MmapDecommit(start, bytes);
	}
}

bool SpatialBlockReserve::TryResize(size_t newsize)
{
	// A committed block must stay whole inside the range.
	uint32_t lastInUse = 0;
	bool anyInUse = false;
	// Searches downwards for the highest committed block. The test runs before the decrement, so
	// the body sees m_numblocks-1 down to 0, and nothing at all when there are no blocks.
	for (uint32_t block = m_numblocks; block-- > 0;)
	{
		if (IsBlockCommitted(block))
		{
			lastInUse = block;
			anyInUse = true;
			break;
		}
	}

	// With blocks of 4 pages and block 1 the highest in use, at least 8 pages must remain.
	if (anyInUse && (uint64_t)HostPageCount(newsize) < ((uint64_t)lastInUse + 1) * m_blocksize)
		return false;

	if (!_parent::TryResize(newsize))
		return false;

	// Taken before the recount, because BlockBitsBytes is derived from m_numblocks.
	const uint32_t oldBytes = BlockBitsBytes();
	RecomputeBlockCount();
	if (BlockBitsBytes() != oldBytes)
	{
		m_blockbits.Resize(BlockBitsBytes());
		// Added bytes must start at zero, or new blocks would pass as committed. If the rounded
		// size stays the same, the spare bits are already zero from the allocation.
		if (BlockBitsBytes() > oldBytes)
			std::memset(m_blockbits.GetPtr() + oldBytes, 0, BlockBitsBytes() - oldBytes);
	}
	return true;
}
