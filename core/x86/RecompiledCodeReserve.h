#pragma once

// Host address space for one recompiler's generated code: reserved up front,
// read + write + execute, committed on demand when code first touches an
// uncommitted page, and registered with the sampling profiler.

#include "Utilities/VirtualMemory.h"

class RecompiledCodeReserve : public BaseVmReserveListener
{
	typedef BaseVmReserveListener _parent;

protected:
	wxString m_profiler_name; // empty: not registered
	bool m_profiler_registered = false;

public:
	// Commits in blocks of 32 pages (128 KB).
	static const uint32_t CommitBlockPages = 32;

	explicit RecompiledCodeReserve(const wxString& name = wxEmptyString, uint32_t defCommitBytes = 0);
	virtual ~RecompiledCodeReserve();

	using _parent::Reserve;
	void* Reserve(size_t size, void* baseptr = nullptr, uintptr_t upper_bounds = 0) override;

	virtual RecompiledCodeReserve& SetProfilerName(const char* shortname);
	virtual RecompiledCodeReserve& SetProfilerName(const wxString& shortname);

	// Throws Exception::OutOfMemory when nothing could be reserved.
	void ThrowIfNotMapped() const;

	uint32_t GetDefaultSizeInPages() const { return m_def_pages; }
	bool IsProfilerRegistered() const { return m_profiler_registered; }

	operator void*() { return m_baseptr; }
	operator const void*() const { return m_baseptr; }
	operator uint8_t*() { return static_cast<uint8_t*>(m_baseptr); }

protected:
	void DoCommitOnFault(uint32_t page) override;
	void OnCommittedBlock(void* block) override;

	// Blocks that cover the default size.
	uint32_t DefaultSizeInBlocks() const;
	void RegisterProfiler();
	void UnregisterProfiler();

private:
	uint32_t m_def_pages;
};
