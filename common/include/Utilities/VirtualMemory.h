#pragma once

// Reserved ranges of host address space: reserved once (at a preferred base where
// possible) and committed either in full or block by block when a page fault first
// touches an uncommitted page. Sizes are counted in host pages of 4096 bytes.

#include "Utilities/PageFaultSource.h"
#include "Utilities/ScopedAlloc.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

constexpr uint32_t HostPageSize = 4096;
constexpr uint32_t HostPageShift = 12;

// Page-count helpers: whole pages needed for a byte count, and back.
static inline uint32_t HostPageCount(size_t bytes)
{
	return (uint32_t)(((uint64_t)bytes + HostPageSize - 1) >> HostPageShift);
}

// --------------------------------------------------------------------------------------
//  PageProtectionMode
// --------------------------------------------------------------------------------------
// Read, write and execute access of host pages. A mode without read access is applied as
// no access at all, whatever its other flags say.
class PageProtectionMode
{
protected:
	bool m_read;
	bool m_write;
	bool m_exec;

public:
	PageProtectionMode()
		: m_read(false)
		, m_write(false)
		, m_exec(false)
	{
	}

	PageProtectionMode& Read(bool allow = true)
	{
		m_read = allow;
		return *this;
	}

	PageProtectionMode& Write(bool allow = true)
	{
		m_write = allow;
		return *this;
	}

	PageProtectionMode& Execute(bool allow = true)
	{
		m_exec = allow;
		return *this;
	}

	bool CanRead() const { return m_read; }
	bool CanWrite() const { return m_write; }
	bool CanExecute() const { return m_exec; }
	bool IsNone() const { return !m_read && !m_write && !m_exec; }

	// "Read", "Write", "Exec" for the set flags; short results get "Only" ("ReadOnly").
	wxString ToString() const;
};

static inline PageProtectionMode PageAccess_None()
{
	return PageProtectionMode();
}

static inline PageProtectionMode PageAccess_ReadOnly()
{
	return PageProtectionMode().Read();
}

static inline PageProtectionMode PageAccess_ReadWrite()
{
	return PageAccess_ReadOnly().Write();
}

// --------------------------------------------------------------------------------------
//  Host memory calls
// --------------------------------------------------------------------------------------
// Called by MmapCommit when the host runs out of memory, with the byte count it wanted;
// the commit is tried once more afterwards. Installed once by the application.
typedef void (*OutOfMemoryHandlerFn)(size_t bytes);
extern OutOfMemoryHandlerFn OutOfMemoryHandler;

// Reserves the range with no access. With a hint the range is reserved exactly there or
// not at all; a null hint lets the host choose.
extern void* MmapReserve(void* hint, size_t bytes);
// Reserves the range with no access at an address of the host's choice whose range ends
// at or below upper_bound (non-zero).
extern void* MmapReserveBelow(size_t bytes, uintptr_t upper_bound);
// Grows the reservation that starts at base to newbytes in place (pages given back by a
// shrink are still reserved; the rest is reserved directly after it), so that
// MmapRelease of the base frees it all. False when the pages after it are taken.
extern bool MmapExtend(void* base, size_t newbytes);
// Commits the range with the mode's protection.
extern bool MmapCommit(void* base, size_t bytes, const PageProtectionMode& mode);
// Gives the pages back: they keep their reservation, lose all access and read as zeros
// when committed again.
extern void MmapDecommit(void* base, size_t bytes);
// Frees the whole reservation that starts at base; null does nothing.
extern void MmapRelease(void* base);
// One committed read + write + execute page at any address (free it with MmapRelease).
extern void* MmapAllocExecPage();
// Changes the protection of committed pages. A failure is logged as an error; the result
// tells whether the change was made.
extern bool HostMemProtect(void* baseaddr, size_t size, const PageProtectionMode& mode);

// --------------------------------------------------------------------------------------
//  VirtualMemoryReserve
// --------------------------------------------------------------------------------------
class VirtualMemoryReserve
{
protected:
	wxString m_name;

	// Size reserved by Reserve calls that give none (bytes); 0 = none.
	uint32_t m_defsize;

	void* m_baseptr;
	// Base asked for by SetBaseAddress: the hint of the next Reserve that gives none.
	void* m_preferred_base = nullptr;

	uint32_t m_pages_reserved;
	uint32_t m_pages_commited;

	// Protection of pages when they are committed.
	PageProtectionMode m_prot_mode;

	// False while modification of the reserve is forbidden.
	bool m_allow_writes;

public:
	VirtualMemoryReserve(const wxString& name = wxEmptyString, size_t size = 0);
	virtual ~VirtualMemoryReserve();

	// Returns the base, or null when no range could be had. A non-zero upper bound refuses
	// every range that would end above it.
	virtual void* Reserve(size_t size, void* baseptr = nullptr, uintptr_t upper_bounds = 0);
	virtual void* Reserve(void* baseptr = nullptr, uintptr_t upper_bounds = 0);
	virtual void Reset();
	virtual void Release();
	virtual bool TryResize(size_t size);
	virtual bool Commit();

	virtual void ForbidModification();
	virtual void AllowModification();
	virtual void SetProtection(const PageProtectionMode& mode);

	// Only while nothing is reserved; later calls do nothing.
	void SetBaseAddress(void* addr);
	void SetPageAccessOnCommit(const PageProtectionMode& mode) { m_prot_mode = mode; }

	const wxString& GetName() const { return m_name; }
	bool IsOk() const { return m_baseptr != nullptr; }
	void* GetPtr() const { return m_baseptr; }
	void* GetPtrEnd() const { return (uint8_t*)m_baseptr + GetReserveSizeInBytes(); }
	uint32_t GetReserveSizeInPages() const { return m_pages_reserved; }
	uint32_t GetReserveSizeInBytes() const { return m_pages_reserved * HostPageSize; }
	uint32_t GetCommittedPageCount() const { return m_pages_commited; }
	uint32_t GetCommittedBytes() const { return m_pages_commited * HostPageSize; }
	const PageProtectionMode& GetPageAccessOnCommit() const { return m_prot_mode; }
	bool AreWritesAllowed() const { return m_allow_writes; }

protected:
	// The pages that protection changes apply to: the committed count, never past the
	// reserved range.
	uint32_t ProtectablePages() const;

private:
	VirtualMemoryReserve(const VirtualMemoryReserve&) = delete;
	VirtualMemoryReserve& operator=(const VirtualMemoryReserve&) = delete;
};

// --------------------------------------------------------------------------------------
//  BaseVmReserveListener
// --------------------------------------------------------------------------------------
// A reserve that commits itself in blocks when a page fault hits one of its pages.
class BaseVmReserveListener : public VirtualMemoryReserve
{
	typedef VirtualMemoryReserve _parent;

protected:
	EventListenerHelper_PageFault<BaseVmReserveListener> m_pagefault_listener;

	// Unit of on-demand commits, in pages.
	uint32_t m_blocksize;

public:
	explicit BaseVmReserveListener(const wxString& name);
	virtual ~BaseVmReserveListener() = default;

	// Rounds up to whole pages; returns the new block size in bytes.
	virtual uint32_t SetBlockSize(size_t bytes);

	uint32_t GetBlockSizeInPages() const { return m_blocksize; }

	// Reached through the embedded listener.
	void OnPageFaultEvent(const PageFaultEvent& info, bool& handled);

protected:
	// Commits what a fault on the page needs.
	virtual void DoCommitOnFault(uint32_t page) = 0;
	// Called once for every block that was just committed.
	virtual void OnCommittedBlock(void* block) = 0;

	// Commits blocks from the page on; throws Exception::OutOfMemory when the host refuses.
	virtual void CommitBlocks(uint32_t page, uint32_t blocks);
};

// --------------------------------------------------------------------------------------
//  SpatialBlockReserve
// --------------------------------------------------------------------------------------
// A listening reserve that remembers which blocks are committed: one bit per block.
class SpatialBlockReserve : public BaseVmReserveListener
{
	typedef BaseVmReserveListener _parent;

protected:
	uint32_t m_numblocks;

	// Block i is bit (i mod 8) of byte (i div 8).
	ScopedAlignedAlloc<uint8_t> m_blockbits;

public:
	explicit SpatialBlockReserve(const wxString& name);
	virtual ~SpatialBlockReserve() = default;

	using _parent::Reserve;
	void* Reserve(size_t size, void* baseptr = nullptr, uintptr_t upper_bounds = 0) override;
	void Reset() override;
	bool TryResize(size_t size) override;
	void SetProtection(const PageProtectionMode& mode) override;

	uint32_t SetBlockSize(size_t bytes) override;
	// Does nothing once any page is committed.
	void SetBlockSizeInPages(uint32_t pages);

	uint32_t GetBlockCount() const { return m_numblocks; }
	bool IsBlockCommitted(uint32_t block) const;

protected:
	void DoCommitOnFault(uint32_t page) override;
	void OnCommittedBlock(void* block) override;

	uint32_t BlockBitsBytes() const;
	void AllocBlockBits();
	void RecomputeBlockCount();
};
