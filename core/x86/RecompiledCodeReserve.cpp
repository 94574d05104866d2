#include "x86/RecompiledCodeReserve.h"

#include "Utilities/Exceptions.h"
#include "Utilities/StringHelpers.h"
#include "x86/SamplingProfiler.h"

RecompiledCodeReserve::RecompiledCodeReserve(const wxString& name, uint32_t defCommitBytes)
	: _parent(name)
	, m_def_pages(defCommitBytes / HostPageSize)
{
	m_blocksize = CommitBlockPages;
	m_prot_mode = PageAccess_ReadWrite().Execute();
}

RecompiledCodeReserve::~RecompiledCodeReserve()
{
	UnregisterProfiler();
}

void* RecompiledCodeReserve::Reserve(size_t size, void* baseptr, uintptr_t upper_bounds)
{
	if (!_parent::Reserve(size, baseptr, upper_bounds))
		return nullptr;
	RegisterProfiler();
	return m_baseptr;
}

RecompiledCodeReserve& RecompiledCodeReserve::SetProfilerName(const char* shortname)
{
	return SetProfilerName(wxString::FromUTF8(shortname ? shortname : ""));
}

RecompiledCodeReserve& RecompiledCodeReserve::SetProfilerName(const wxString& shortname)
{
	m_profiler_name = shortname;
	RegisterProfiler();
	return *this;
}

void RecompiledCodeReserve::ThrowIfNotMapped() const
{
	if (m_baseptr)
		return;
	throw Exception::OutOfMemory(m_name)
		.SetDiagnosticMessage(L"Recompiled code cache could not be mapped.")
		.SetUserMessage(GetTranslatedString(
			L"This recompiler was unable to reserve contiguous memory required for internal caches.  This error can be "
			L"caused by low virtual memory resources, such as a small or disabled swapfile, or by another program that is "
			L"hogging a lot of memory."));
}

uint32_t RecompiledCodeReserve::DefaultSizeInBlocks() const
{
	return (m_def_pages + m_blocksize - 1) / m_blocksize;
}

void RecompiledCodeReserve::DoCommitOnFault(uint32_t page)
{
	if (!m_pages_commited && m_def_pages)
	{
		// The first fault (also the first after a reset) commits the whole
		// default size.
		CommitBlocks(0, DefaultSizeInBlocks());
		if (page < m_pages_commited)
			return;
	}
	// Growth past the committed part: whole blocks from its end up to and
	// including the faulting page, so that the committed part stays one run
	// from the base (what reset and protection changes cover). A fault just
	// past the end commits one block.
	const uint32_t from = m_pages_commited;
	const uint32_t blocks = page >= from ? (page - from) / m_blocksize + 1 : 1;
	CommitBlocks(from, blocks);
}

void RecompiledCodeReserve::OnCommittedBlock(void* block)
{
}

void RecompiledCodeReserve::RegisterProfiler()
{
	if (m_profiler_name.IsEmpty() || !m_baseptr)
		return;
	ProfilerRegisterSource(m_profiler_name, m_baseptr, GetReserveSizeInBytes());
	m_profiler_registered = true;
}

void RecompiledCodeReserve::UnregisterProfiler()
{
	if (!m_profiler_registered)
		return;
	ProfilerUnregisterSource(m_profiler_name);
	m_profiler_registered = false;
}
